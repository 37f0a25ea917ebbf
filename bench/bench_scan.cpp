// bench_scan BACKUP_FOLDER [MASK]: parses the backup's manifest, runs the scan bridge with
// the scan library over the backup, and prints the records of each data type, each type
// whose database was skipped ("skipped: TYPE REASON", REASON damaged, unreadable or
// refused), the SMS, WhatsApp and WeChat messages, the records and messages marked deleted,
// the total, the time from CScanManager::Start to the type-0 chain and the process's peak
// memory. Exit 0 when the scan ended, 2 (with a reason) when the backup could not be read.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <type_traits>

#include "backup/local/local_backup_info.h"
#include "backup/manifest/tests/parse_run.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "platform/text/utf.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scan_manager.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kScanTimeLimit = 3600s;

class BenchOwner final : public IScanOwner {
public:
    BenchOwner(HWND window, std::uint32_t mask, IFileParser& files) : window_(window), mask_(mask), files_(files) {}
    HWND GetScanWindow() override { return window_; }
    std::uint32_t GetSelectedTypes() override { return mask_; }
    IFileParser* GetFileParser() override { return &files_; }
    CMediaResultStore& GetMediaStore() override { return media_; }

private:
    HWND window_;
    std::uint32_t mask_;
    IFileParser& files_;
    CMediaResultStore media_;
};

template <class Record>
std::size_t ChainLength(const void* first)
{
    std::size_t length = 0;
    for (auto* record = static_cast<const Record*>(first); record; record = record->next) ++length;
    return length;
}

// What the chains hold besides their records.
struct Tally {
    std::size_t smsMessages = 0;
    std::size_t waMessages = 0;
    std::size_t wxMessages = 0;
    std::size_t deleted = 0;  // records and messages marked deleted
};

template <class Chat, class Message>
std::size_t CountChats(const void* first, std::size_t& messages, std::size_t& deleted)
{
    std::size_t chats = 0;
    for (auto* chat = static_cast<const Chat*>(first); chat; chat = chat->next, ++chats) {
        if constexpr (std::is_same_v<Chat, WxChatRecord>) {
            deleted += (chat->flags & WxFlagDeleted) != 0;
        } else {
            deleted += chat->deleted != 0;
        }
        for (auto* message = chat->firstMessage; message; message = message->next) {
            ++messages;
            if constexpr (std::is_same_v<Message, WxMessageRecord>) {
                deleted += (message->flags & WxFlagDeleted) != 0;
            } else {
                deleted += message->deleted != 0;
            }
        }
    }
    return chats;
}

template <class Record>
std::size_t CountRecords(const void* first, std::size_t& deleted)
{
    std::size_t length = 0;
    for (auto* record = static_cast<const Record*>(first); record; record = record->next, ++length) {
        deleted += record->deleted != 0;
    }
    return length;
}

// Records of a chain of the type; for chats also their messages.
std::size_t CountChain(std::uint32_t type, const void* first, Tally& tally)
{
    switch (type) {
    case DataTypeSms: return CountChats<SmsConversationRecord, SmsMessageRecord>(first, tally.smsMessages, tally.deleted);
    case DataTypeCallHistory: return CountRecords<CallHistoryRecord>(first, tally.deleted);
    case DataTypeAddressBook: return CountRecords<AddressBookRecord>(first, tally.deleted);
    case DataTypeBookMark: return CountRecords<BookMarkRecord>(first, tally.deleted);
    case DataTypeReminder: return CountRecords<ReminderRecord>(first, tally.deleted);
    case DataTypeMemo: return CountRecords<MemoRecord>(first, tally.deleted);
    case DataTypeCalendar: return CountRecords<CalendarRecord>(first, tally.deleted);
    case DataTypeWxAddressBook: return CountRecords<WxContactRecord>(first, tally.deleted);
    case DataTypeWxChat: return CountChats<WxChatRecord, WxMessageRecord>(first, tally.wxMessages, tally.deleted);
    case DataTypeWaChat: return CountChats<WaChatRecord, WaMessageRecord>(first, tally.waMessages, tally.deleted);
    default: return ChainLength<MediaRecord>(first);
    }
}

// The process's peak resident memory (VmHWM) in MiB; 0 when unknown.
double PeakRssMb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

const char* SkipReasonWord(int reason)
{
    switch (reason) {
    case kScanSkipDamaged: return "damaged";
    case kScanSkipUnreadable: return "unreadable";
    case kScanSkipRefused: return "refused";
    default: return "unknown";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_scan BACKUP_FOLDER [MASK]\n");
        return 2;
    }
    std::uint32_t mask = AllDataTypes;
    if (argc == 3) {
        char* end = nullptr;
        mask = static_cast<std::uint32_t>(std::strtoul(argv[2], &end, 16));
        if (std::string_view(argv[2]).substr(0, 2) != "0x" || *end != '\0') {
            std::printf("cannot read: the mask \"%s\" is no 0x hexadecimal number\n", argv[2]);
            return 2;
        }
    }
    std::filesystem::path folder;
    LocalBackupInfo facts;
    if (!backup_builder::OpenBenchBackup(argv[1], TESSALY_PROGRAM_DIR, folder, facts)) return 2;

    CMbdbFileParser parser;
    {
        backup_builder::ParseRun run;
        const auto outcome = run.Parse(parser, folder, Utf8ToWide(facts.productVersion));
        const ManifestReadError& error = parser.LastReadError();
        if (!outcome.finished || outcome.encrypted || !outcome.parsed) {
            std::printf("cannot read: %s\n", outcome.encrypted      ? "the backup is encrypted"
                                               : error.reason.empty() ? "no readable manifest"
                                                                      : error.reason.c_str());
            return 2;
        }
        if (error.kind == ManifestReadError::Kind::kDamaged) std::printf("damaged: %s\n", error.reason.c_str());
    }

    // the parse runner forgets the backup when it ends; the scan needs it again
    theBackupRoot = Utf8ToWide(folder.parent_path().string() + "/");
    theBackupFolder = Utf8ToWide(folder.string() + "/");
    theDeviceVersion = Utf8ToWide(facts.productVersion);

    FakeMessageDispatcher dispatcher;
    ScopedMessageDispatcher scope(dispatcher);
    BenchOwner owner(dispatcher.CreateWindow(), mask, parser);
    ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
    // the extension lists a program folder's Option.ini gives
    GraphicExtList = L"*.jpg;*.jpeg;*.png;*.heic;*.gif;";
    VideoExtList = L"*.mov;*.mp4;";
    AudioExtList = L"*.m4a;*.mp3;*.aud;*.caf;";
    OtherExtList = L"*.pdf;*.doc;*.txt;";
    CScanManager manager(&owner);
    if (!manager.IsLibraryLoaded()) {
        std::printf("cannot read: %s/%s did not load\n", TESSALY_PROGRAM_DIR, kScanLibraryName);
        return 2;
    }
    std::map<std::uint32_t, std::size_t> counts;
    Tally tally;
    std::map<std::uint32_t, int> skipped;
    const auto started = std::chrono::steady_clock::now();
    manager.Start();
    std::chrono::steady_clock::duration elapsed{};
    for (bool ended = false; !ended;) {
        if (!dispatcher.WaitForPosts(1, kScanTimeLimit)) {
            std::printf("cannot read: the scan did not end\n");
            return 2;
        }
        for (const RecordedMessage& post : dispatcher.TakePosted()) {
            if (post.msg == WM_SCAN_PROGRESS) {
                const auto info = TakePayload<ScanProgressInfo>(post.wParam);
                if (info->skippedType != 0) skipped[info->skippedType] = info->skipReason;
            }
            if (post.msg != WM_SCAN_DATA) continue;
            if (post.wParam == 0) {
                elapsed = std::chrono::steady_clock::now() - started;
                ended = true;
                continue;
            }
            const auto type = static_cast<std::uint32_t>(post.wParam);
            counts[type] += CountChain(type, reinterpret_cast<const void*>(post.lParam), tally);
        }
    }
    manager.WaitScanEnd();

    std::size_t total = 0;
    for (const auto& [type, count] : counts) {
        if (count == 0) continue;
        std::printf("type 0x%x: %zu\n", type, count);
        total += count;
    }
    for (const auto& [type, reason] : skipped) {
        std::printf("skipped: 0x%x %s\n", type, SkipReasonWord(reason));
    }
    std::printf("sms_messages: %zu\n", tally.smsMessages);
    std::printf("wa_messages: %zu\n", tally.waMessages);
    std::printf("wx_messages: %zu\n", tally.wxMessages);
    std::printf("deleted: %zu\n", tally.deleted);
    std::printf("records: %zu\n", total);
    std::printf("scan_ms: %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    std::printf("peak_rss_mb: %.1f\n", PeakRssMb());
    return 0;
}
