// bench_scan BACKUP_FOLDER [MASK]: parses the backup's manifest, runs the scan bridge with
// the scan library over the backup, and prints the records of each data type with those
// marked deleted (records and messages), each type whose database was skipped ("skipped:
// TYPE REASON", REASON damaged, unreadable or refused), the SMS, WhatsApp and WeChat
// messages, the total, the time from CScanManager::Start to the type-0 chain and the
// process's peak memory.
//
// Then it runs the same scan once more in this process to time its passes over deleted
// rows: the bytes they read of each database copy and its -wal (bytes_read), their time
// (recovery_ms), the time of "cat FILES > /dev/null" on the same files right after each
// pass, in the same cache state (cat_ms), and recovery_ms / cat_ms (ratio); and the time of
// one sequential read of the same files from the disk itself, past the page cache
// (disk_ms, "n/a" where the file system reads nothing past its cache), with
// recovery_ms / disk_ms (disk_ratio).
// Exit 0 when the scan ended, 2 (with a reason) when the backup could not be read.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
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
#include "scan/scanmanager/scan_run.h"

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
    std::size_t deleted = 0;  // records and messages marked deleted, of the chain counted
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

// [SECTION] The passes over deleted rows beside a plain read of the same files

// "cat FILES > /dev/null"; false when it could not run or failed.
bool CatToNull(const std::vector<std::string>& files)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments{"cat"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads the files one after the other with O_DIRECT, in 1 MB blocks: the disk's own speed,
// whatever the page cache holds. nullopt where the file system refuses direct reads.
std::optional<std::chrono::nanoseconds> ReadFromDisk(const std::vector<std::string>& files)
{
    constexpr std::size_t kBlock = 1 << 20;
    constexpr std::size_t kAlignment = 4096;
    void* raw = nullptr;
    if (posix_memalign(&raw, kAlignment, kBlock) != 0) return std::nullopt;
    const std::unique_ptr<void, decltype(&std::free)> buffer(raw, &std::free);
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
        const int fd = open(file.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        ssize_t got = 0;
        while ((got = read(fd, buffer.get(), kBlock)) > 0) {
        }
        close(fd);
        if (got < 0) return std::nullopt;
    }
    return std::chrono::steady_clock::now() - started;
}

class RecoveryTiming final : public RecoveryObserver {
public:
    void DatabaseRead(const std::vector<std::string>& files, std::uint64_t bytesRead,
                      std::chrono::nanoseconds elapsed) override
    {
        bytesRead_ += bytesRead;
        recovery_ += elapsed;
        if (std::getenv("BENCH_SCAN_EACH")) {
            std::printf("  %s: %llu bytes read, %.1f ms\n", files.front().c_str(), static_cast<unsigned long long>(bytesRead),
                        std::chrono::duration<double, std::milli>(elapsed).count());
        }
        const auto started = std::chrono::steady_clock::now();
        catFailed_ = !CatToNull(files) || catFailed_;
        cat_ += std::chrono::steady_clock::now() - started;
        if (const auto disk = ReadFromDisk(files)) {
            disk_ += *disk;
        } else {
            diskFailed_ = true;
        }
        for (const std::string& file : files) {
            std::error_code error;
            fileBytes_ += std::filesystem::file_size(file, error);
        }
    }

    void Print() const
    {
        const auto ms = [](std::chrono::nanoseconds time) { return std::chrono::duration<double, std::milli>(time).count(); };
        std::printf("recovery_files_bytes: %llu\n", static_cast<unsigned long long>(fileBytes_));
        std::printf("bytes_read: %llu\n", static_cast<unsigned long long>(bytesRead_));
        std::printf("recovery_ms: %.1f\n", ms(recovery_));
        std::printf("cat_ms: %.1f%s\n", ms(cat_), catFailed_ ? " (cat failed)" : "");
        std::printf("ratio: %.2f\n", cat_.count() > 0 ? ms(recovery_) / ms(cat_) : 0.0);
        if (diskFailed_ || disk_.count() == 0) {
            std::printf("disk_ms: n/a\n");
        } else {
            std::printf("disk_ms: %.1f\n", ms(disk_));
            std::printf("disk_ratio: %.2f\n", ms(recovery_) / ms(disk_));
        }
    }

private:
    std::uint64_t bytesRead_ = 0;
    std::uint64_t fileBytes_ = 0;
    std::chrono::nanoseconds recovery_{};
    std::chrono::nanoseconds cat_{};
    bool catFailed_ = false;
    std::chrono::nanoseconds disk_{};
    bool diskFailed_ = false;
};

class QuietProgress final : public IScanProgress {
public:
    int OnScanData(int, void*) override { return 0; }
    int OnScanProgress(int, int, int, int, int, int, int) override { return 0; }
};

// The scan once more, in this process, with the recovery timed.
void TimeRecovery(std::uint32_t mask, const std::filesystem::path& folder, const LocalBackupInfo& facts,
                  CMbdbFileParser& parser)
{
    // what the scan bridge asks of the manifest reader before a scan
    parser.FindWeChatAccounts();
    parser.FindWhatsAppDbs();
    RecoveryTiming timing;
    QuietProgress quiet;
    ScanRequest request;
    request.typeMask = mask;
    request.backupFolder = folder.string() + "/";
    request.iosMajorVersion = std::atoi(facts.productVersion.c_str());
    request.progress = &quiet;
    request.files = &parser;
    request.extensions = ExtensionLists("*.jpg;*.jpeg;*.png;*.heic;*.gif;", "*.mov;*.mp4;", "*.m4a;*.mp3;*.aud;*.caf;",
                                        "*.pdf;*.doc;*.txt;");
    request.recoveryObserver = &timing;
    RecordArena arena;
    const std::atomic<bool> stop{false};
    RunScan(request, arena, stop);
    timing.Print();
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
    std::map<std::uint32_t, std::size_t> deletedOf;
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
            tally.deleted = 0;
            counts[type] += CountChain(type, reinterpret_cast<const void*>(post.lParam), tally);
            deletedOf[type] += tally.deleted;
        }
    }
    manager.WaitScanEnd();

    std::size_t total = 0;
    std::size_t deleted = 0;
    for (const auto& [type, count] : counts) {
        if (count == 0) continue;
        std::printf("type 0x%x: %zu deleted: %zu\n", type, count, deletedOf[type]);
        total += count;
        deleted += deletedOf[type];
    }
    for (const auto& [type, reason] : skipped) {
        std::printf("skipped: 0x%x %s\n", type, SkipReasonWord(reason));
    }
    std::printf("sms_messages: %zu\n", tally.smsMessages);
    std::printf("wa_messages: %zu\n", tally.waMessages);
    std::printf("wx_messages: %zu\n", tally.wxMessages);
    std::printf("deleted: %zu\n", deleted);
    std::printf("records: %zu\n", total);
    std::printf("scan_ms: %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    std::printf("peak_rss_mb: %.1f\n", PeakRssMb());
    TimeRecovery(mask, folder, facts, parser);
    return 0;
}
