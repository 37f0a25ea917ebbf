// The program's walk with the program's writers over one backup that gives every writer a file
// (a message table and the WeChat contacts' tables of friends, official accounts and a group;
// photos, a HEIC among them, videos, voice memos and the four kinds of attachments, messages'
// attachments of every kind and a WeChat voice note among them; the WeChat and WhatsApp chats'
// tables, pictures, voice notes, videos and files), read by the manifest reader itself:
// - every file taken out of the backup, copied or converted, keeps the modification time the
//   backup's Manifest.db records for its source;
// - a folder of the export swapped while the recovery runs (renamed away, replaced by a link
//   or another folder, exchanged, removed) takes nothing more, nothing reaches what was swapped
//   in, and the end tells which type stopped and where its files are.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/files/backup_file_names.h"
#include "backup/manifest/mbdb_file_parser.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"
#include "export/chats/tests/chat_export_fixture.h"
#include "export/chats/wx_message_text.h"
#include "export/files/export_output.h"
#include "export/files/tests/opened_export_folder.h"
#include "export/files/tests/swapped_folder.h"
#include "export/files/tests/test_backup_files.h"
#include "export/recover/export_writers.h"
#include "export/recover/recover_walk.h"
#include "foundation/hashes/md5.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/startup/startup_sandbox.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "platform/winmsg/window_message.h"
#include "foundation/settings/window_messages.h"
#include "scan/data_type.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/result_store.h"
#include "scan/stores/tests/fake_result_owner.h"
#include "scan/stores/tests/store_test_window.h"

namespace {

namespace bb = backup_builder;
namespace fs = std::filesystem;

const std::string kTestData = TESSALY_TESTDATA_DIR;
const char* const kCameraRoll = "CameraRollDomain";
const char* const kMedia = "MediaDomain";
const char* const kNotes = "AppDomainGroup-group.com.apple.notes";
const char* const kWeChat = "AppDomain-com.tencent.xin";
const char* const kWhatsApp = "AppDomainGroup-group.net.whatsapp.WhatsApp.shared";

std::string Md5Of(const std::string& text)
{
    char hex[33];
    Md5Hex(text.c_str(), hex, sizeof hex);
    return hex;
}

std::string LastPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The files below a folder by their paths in it, links not followed; a file being written
// (its temporary name) is not one yet.
std::set<std::string> FilesBelow(const std::string& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".partial-"))
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

// The steps of writing a file at which a swap can run: before one of its writes, before its
// close, right before and right after it takes its name.
enum class At { kWrite, kClose, kRename, kRenamed };

// Files go to the disk; once, when the recovery reaches the case's step in the folder (the
// count-th of its kind there: the count-th file closed, the second write), the swap runs.
class SwappingOutput final : public ExportOutput {
public:
    SwappingOutput(std::string folder, int count, std::function<void()> swap, At at = At::kClose)
        : folder_(std::move(folder)), count_(count), swap_(std::move(swap)), at_(at)
    {
    }

    int Write(int fd, const void* bytes, std::size_t count) override
    {
        Reach(At::kWrite, FolderOf(fd).parent_path());
        return ExportOutput::Write(fd, bytes, count);
    }
    int Close(int fd) override
    {
        Reach(At::kClose, FolderOf(fd).parent_path());
        return ExportOutput::Close(fd);
    }
    int Rename(int folderFd, const char* from, const char* to, unsigned flags) override
    {
        Reach(At::kRename, FolderOf(folderFd));
        const int error = ExportOutput::Rename(folderFd, from, to, flags);
        Reach(At::kRenamed, FolderOf(folderFd));
        return error;
    }

private:
    static fs::path FolderOf(int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)); }

    void Reach(At at, const fs::path& folder)
    {
        if (at == at_ && count_ > 0 && folder == folder_ && --count_ == 0) swap_();
    }

    const fs::path folder_;
    int count_;
    const std::function<void()> swap_;
    const At at_;
};

class recovery_of_every_writer : public testing::Test {
protected:
    struct BackupFileCase {
        std::uint32_t type;
        std::int32_t kind;
        std::string name;
        const char* domain;  // null: a file the manifest does not list
        std::string path;    // in the domain
        std::string bytes;
        std::uint32_t modified;
        const char* written;  // below the export folder
    };

    void SetUp() override
    {
        std::vector<LanguageEntry> texts = kChatExportTexts;
        texts.insert(texts.end(), {{L"DataTypeSms", L"Messages"},
                                   {L"DataTypeWxAddressBook", L"WeChat Contacts"},
                                   {L"DataTypePhoto", L"Photos"},
                                   {L"DataTypeVideo", L"Videos"},
                                   {L"DataTypeVoice", L"Voice Memos"},
                                   {L"DataTypeSmsAttach", L"Message Attachments"},
                                   {L"DataTypeMemoAttach", L"Note Attachments"},
                                   {L"DataTypeWxAttach", L"WeChat Attachments"},
                                   {L"DataTypeWaAttach", L"WhatsApp Attachments"},
                                   {L"Video", L"Videos"},
                                   {L"Voice", L"Voice"},
                                   {L"Other", L"Other"},
                                   {L"HaoYou", L"Friends"},
                                   {L"GongZhongHao", L"Official accounts"},
                                   {L"Qun", L"Groups"}});
        ASSERT_TRUE(sandbox.WriteLanguageFile("en.dat", texts));
        sandbox.Run();
        // The stand-ins load from the program's folder; the sandbox's folder holds its language.
        const std::wstring sandboxFolder = ProgramFolder;
        ASSERT_TRUE(bb::LoadAppleLibraryFrom(TESSALY_PROGRAM_DIR));
        ProgramFolder = sandboxFolder;
        theSettings.heic2Jpg = 1;
        theSettings.exportCsv = 1;

        const std::string heic = ScopedTempFolder::Read(kTestData + "/heic/arrow-exif6.heic");
        const std::string silk = ScopedTempFolder::Read(kTestData + "/silk/payload_24_kHz_40_ms_24_kbps.bit");
        const std::string account = "Documents/" + Md5Of("wxid_me");
        // How a file is reached: type and kind say which writer takes it (for the chats: the
        // message's type or kind), name is the media record's file name, the WeChat message's
        // attachment key or the WhatsApp message's media path.
        files = {
            {DataTypePhoto, MediaKindPicture, "IMG_0001.JPG", kCameraRoll, "Media/DCIM/100APPLE/IMG_0001.JPG",
             "\xFF\xD8\xFF a photo", 1533048727, "Photos/IMG_0001.JPG"},
            {DataTypePhoto, MediaKindPicture, "IMG_0002.heic", kCameraRoll, "Media/DCIM/100APPLE/IMG_0002.heic", heic,
             1533048800, "Photos/IMG_0002.jpg"},
            {DataTypePhoto, MediaKindPicture, "IMG_0004.JPG", nullptr, "", "\xFF\xD8\xFF unlisted", 0,
             "Photos/IMG_0004.JPG"},
            // Large enough to be written in three batches.
            {DataTypeVideo, MediaKindVideo, "IMG_0003.MOV", kCameraRoll, "Media/DCIM/100APPLE/IMG_0003.MOV",
             std::string(2500 * 1024, 'f'), 1600000000, "Videos/IMG_0003.MOV"},
            {DataTypeVoice, MediaKindVoice, "20200101 120000.m4a", kMedia, "Media/Recordings/20200101 120000.m4a",
             "a memo", 1577880000, "Voice Memos/20200101 120000.m4a"},
            {DataTypeSmsAttach, MediaKindPicture, "IMG_0005.jpeg", kMedia, "Library/SMS/Attachments/0a/10/IMG_0005.jpeg",
             "\xFF\xD8\xFF sent", 1500000100, "Message Attachments/Pictures/IMG_0005.jpeg"},
            {DataTypeSmsAttach, MediaKindPicture, "IMG_0006.jpeg", kMedia, "Library/SMS/Attachments/0b/11/IMG_0006.jpeg",
             "\xFF\xD8\xFF sent too", 1500000110, "Message Attachments/Pictures/IMG_0006.jpeg"},
            {DataTypeSmsAttach, MediaKindVideo, "IMG_0007.MOV", kMedia, "Library/SMS/Attachments/0c/12/IMG_0007.MOV",
             "a sent film", 1500000120, "Message Attachments/Videos/IMG_0007.MOV"},
            {DataTypeSmsAttach, MediaKindVoice, "Audio Message.caf", kMedia,
             "Library/SMS/Attachments/0d/13/Audio Message.caf", "caff voice", 1500000130,
             "Message Attachments/Voice/Audio Message.caf"},
            {DataTypeSmsAttach, MediaKindOther, "card.vcf", kMedia, "Library/SMS/Attachments/0e/14/card.vcf",
             "BEGIN:VCARD", 1500000140, "Message Attachments/Other/card.vcf"},
            {DataTypeMemoAttach, MediaKindOther, "plan.pdf", kNotes, "Accounts/LocalAccount/Media/1/plan.pdf",
             "%PDF plan", 1500000200, "Note Attachments/Other/plan.pdf"},
            {DataTypeWxAttach, MediaKindPicture, "wx.jpg", kWeChat, account + "/Img/friend/4.pic", "\xFF\xD8\xFF wx sent",
             1500000290, "WeChat Attachments/Pictures/wx.jpg"},
            {DataTypeWxAttach, MediaKindVoice, "note.aud", kWeChat, account + "/Audio/friend/9.aud", silk, 1500000300,
             "WeChat Attachments/Voice/note.mp3"},
            {DataTypeWaAttach, MediaKindVideo, "clip.mp4", kWhatsApp, "Message/Media/49170@s.whatsapp.net/clip.mp4",
             "a clip", 1500000400, "WhatsApp Attachments/Videos/clip.mp4"},
            {DataTypeWxChat, WxMessagePicture, "Img/friend/5", kWeChat, account + "/Img/friend/5.pic", "\xFF\xD8\xFF wx",
             1500000500, "WeChat/Account0/Pictures/1.jpg"},
            {DataTypeWxChat, WxMessageVoice, "Audio/friend/6", kWeChat, account + "/Audio/friend/6.aud", silk,
             1500000600, "WeChat/Account0/Media/2.mp3"},
            {DataTypeWxChat, WxMessageVideo, "Video/friend/7", kWeChat, account + "/Video/friend/7.mp4", "wx film",
             1500000700, "WeChat/Account0/Media/3.mp4"},
            {DataTypeWxChat, WxMessageFile, "report.pdf", kWeChat, account + "/report.pdf", "%PDF report", 1500000800,
             "WeChat/Account0/Media/report.pdf"},
            {DataTypeWaChat, WaMessagePicture, "Media/49170@s.whatsapp.net/a.jpg", kWhatsApp,
             "Message/Media/49170@s.whatsapp.net/a.jpg", "\xFF\xD8\xFF wa", 1500000900, "WhatsApp/Pictures/1.jpg"},
            {DataTypeWaChat, WaMessageAudio, "Media/49170@s.whatsapp.net/b.opus", kWhatsApp,
             "Message/Media/49170@s.whatsapp.net/b.opus", "OggS voice", 1500001000, "WhatsApp/Media/2.opus"},
            {DataTypeWaChat, WaMessageFile, "Media/49170@s.whatsapp.net/notes.txt", kWhatsApp,
             "Message/Media/49170@s.whatsapp.net/notes.txt", "notes", 1500001100, "WhatsApp/Media/notes.txt"},
        };

        // The backup: every file under its backup file name, listed in Manifest.db with its
        // time, beside the files that make a WeChat account and a WhatsApp chat database.
        std::vector<bb::ManifestDbFile> rows;
        std::map<std::string, std::string> sources;  // by written path: the backup file name
        auto list = [&](const char* domain, const std::string& path, const std::string& bytes, std::uint32_t modified) {
            const std::string id = bb::FileIdOf(domain, path);
            const bb::FileFacts facts{.relativePath = path, .size = bytes.size(), .lastModified = modified};
            rows.emplace_back(id, domain, path, bytes.size(), bb::KeyedArchiveFileBlob(facts));
            const std::string name = BackupFileName(id, 14);
            backup.Write(name, bytes);
            return name;
        };
        list(kWeChat, account + "/DB/MM.sqlite", "not read here", 1400000000);
        list(kWeChat, "Documents/MMappedKV/mmsetting.archive.wxid_me", "not read here", 1400000000);
        list(kWhatsApp, "ChatStorage.sqlite", "not read here", 1400000000);
        unsigned unlisted = 0;
        for (const auto& file : files) {
            if (file.domain != nullptr) {
                sources[file.written] = list(file.domain, file.path, file.bytes, file.modified);
            } else {
                sources[file.written] = TestBackupFileName(++unlisted);
                backup.Write(sources[file.written], file.bytes);
            }
        }
        ASSERT_TRUE(bb::WriteManifestDb(backup.Path(), rows));
        bb::WriteManifestPlist(backup.Path(), {});
        IMessageDispatcher* const windows = GetMessageDispatcher();
        {
            bb::ParseRun run;  // its own message seam, ended before the export posts
            ASSERT_EQ(run.Parse(parser, backup.Path(), L"14.3").parsed, 1);
        }
        SetMessageDispatcher(windows);
        theBackupFolder = Utf8ToWide(backup.Path()) + L"/";  // the run forgets the device it read
        // What the scan asks the reader before the chats are read.
        ASSERT_EQ(parser.FindWeChatAccounts()->count, 1u);
        ASSERT_EQ(parser.FindWhatsAppDbs()->count, 1u);

        // The records naming them, all ticked.
        owner.window = window.GetHWND();
        owner.fileParser = &parser;
        partner.userName = "wxid_friend";
        partner.nickname = "Friend";
        wxChat.flags = WxFlagChecked;
        wxChat.partner = &partner;
        waChat.name = "Friend";
        waChat.chatId = "49170@s.whatsapp.net";
        waChat.checked = 1;
        for (const auto& file : files) {
            if (file.type == DataTypeWxChat) {
                WxMessageRecord& message = wxMessages.emplace_back();
                message.type = file.kind;
                message.content = file.name.c_str();
                if (wxMessages.size() > 1) wxMessages[wxMessages.size() - 2].next = &message;
            } else if (file.type == DataTypeWaChat) {
                WaMessageRecord& message = waMessages.emplace_back();
                message.kind = file.kind;
                message.mediaPath = file.name.c_str();
                message.fileName = fileNames.emplace_back(LastPart(file.name)).c_str();
                if (waMessages.size() > 1) waMessages[waMessages.size() - 2].next = &message;
            } else {
                MediaRecord& record = mediaRecords.emplace_back();
                record.kind = static_cast<std::uint32_t>(file.kind);
                record.fileName.Assign(file.name);
                record.sourcePath.Assign(sources[file.written]);
                media.AddRecords(file.type, &record);
            }
        }
        wxChat.firstMessage = &wxMessages.front();
        wxChat.lastMessage = &wxMessages.back();
        wxChat.messageCount = static_cast<std::int32_t>(wxMessages.size());
        store.AddRecord(DataTypeWxChat, 0, &wxChat);
        waChat.firstMessage = &waMessages.front();
        waChat.lastMessage = &waMessages.back();
        waChat.messageCount = static_cast<std::int32_t>(waMessages.size());
        store.AddRecord(DataTypeWaChat, 0, &waChat);
        smsConversation.checked = 1;
        smsConversation.contactName = "Bob";
        smsConversation.address = "+15550100";
        smsConversation.firstMessage = &smsMessage;
        store.AddRecord(DataTypeSms, 0, &smsConversation);
        wxFriend.kind = WxContactFriend;
        wxFriend.checked = 1;
        wxFriend.userName = "wxid_fred";
        wxFriend.nickname = "Fred";
        store.AddRecord(DataTypeWxAddressBook, 0, &wxFriend);
        wxOfficial.kind = WxContactOfficialAccount;
        wxOfficial.checked = 1;
        wxOfficial.userName = "gh_news";
        store.AddRecord(DataTypeWxAddressBook, 1, &wxOfficial);
        wxGroup.kind = WxContactGroup;
        wxGroup.checked = 1;
        wxGroup.userName = "family@chatroom";
        wxGroup.members = &wxGroupMember;
        wxGroupMember.contact = &wxFriend;
        store.AddRecord(DataTypeWxAddressBook, 2, &wxGroup);
    }

    void TearDown() override
    {
        store.Reset();
        media.Clear();
        theSettings.heic2Jpg = 0;
        theBackupFolder.clear();
    }

    // The recovery into target with the program's writers, every file through output; a
    // walk ends with its media selection spent, so each run selects all again.
    RecoverOutcome Recover(const ExportFolder& target, ExportOutput& output)
    {
        for (MediaRecord& record : mediaRecords) record.selected = 1;
        store.SetExportOutput(&output);
        ExportWriters writers = ProgramExportWriters();
        writers.recoverMedia = [&](HWND progressWindow, std::uint32_t type, int kind, const ExportFolder& folder,
                                   const std::atomic<std::int32_t>* cancel) {
            return media.RecoverFiles(progressWindow, type, kind, folder, cancel, &output);
        };
        const std::atomic<std::int32_t> cancel{0};
        RecoverOutcome outcome =
            RunRecoverWalk({window.GetHWND(), &store, &media, std::move(writers)}, target, cancel, window.GetHWND());
        DuiLib::test::PumpPending();
        store.SetExportOutput(nullptr);
        return outcome;
    }

    // When a folder of the recovery is swapped: at the n-th step of a type (an attachment type's
    // first is before its pictures, its second between its videos and its voice notes), or else
    // right before the close of the count-th file staged in a folder (below "Recovered Data").
    struct Stage {
        std::uint32_t stepType = 0;
        int stepOfType = 0;
        const char* fileFolder = nullptr;
        int count = 0;
    };

    // The recovery into "Recovered Data" in the picked folder, opened as the program opens them
    // when the user picks the folder, with the swap run once at the stage.
    RecoverOutcome RecoverSwapping(const std::string& picked, const Stage& stage, const std::function<void()>& swap)
    {
        const std::string fileFolder =
            stage.fileFolder != nullptr ? fs::canonical(picked).string() + "/Recovered Data/" + stage.fileFolder : "";
        SwappingOutput output(fileFolder, stage.count, swap);
        int steps = 0;
        window.onMessage = [&](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
            const auto* step = reinterpret_cast<const RecoverStepInfo*>(wParam);
            if (msg == WM_RECOVER_STEP && static_cast<std::uint32_t>(step->type) == stage.stepType &&
                steps++ == stage.stepOfType)
                swap();
            return 0;  // the step stays the walk's to free
        };
        RecoverOutcome outcome = Recover(ExportFolder::Open(picked).Child("Recovered Data", true), output);
        window.onMessage = nullptr;
        return outcome;
    }

    StartupSandbox sandbox;
    std::vector<BackupFileCase> files;
    ScopedTempFolder backup;
    CMbdbFileParser parser;
    StoreTestWindow window;
    FakeResultOwner owner;
    CResultStore store{&owner};
    CMediaResultStore media{&owner};
    std::deque<MediaRecord> mediaRecords;
    WxContactRecord partner{};
    WxChatRecord wxChat{};
    std::deque<WxMessageRecord> wxMessages;
    WaChatRecord waChat{};
    std::deque<WaMessageRecord> waMessages;
    std::deque<std::string> fileNames;
    SmsMessageRecord smsMessage{0, 0, 1, 0, "hi", 0, 0, nullptr};
    SmsConversationRecord smsConversation{};
    WxContactRecord wxFriend{};
    WxContactRecord wxOfficial{};
    WxContactRecord wxGroup{};
    WxMemberNode wxGroupMember{};
};

TEST_F(recovery_of_every_writer, EveryFileTakenFromTheBackupKeepsTheTimeOfTheManifest)
{
    ScopedTempFolder out;
    const std::time_t before = std::time(nullptr);
    const RecoverOutcome outcome = Recover(OpenedExportFolder(out.File("export")), ExportOutput::Files());
    EXPECT_EQ(outcome.end, RecoverEnd::kDone);
    EXPECT_EQ(outcome.missingItems, 0);
    EXPECT_TRUE(outcome.stopped.empty());

    for (const auto& file : files) {
        struct stat written {};
        ASSERT_EQ(::stat(out.File("export/" + std::string(file.written)).c_str(), &written), 0) << file.written;
        if (file.modified != 0) {
            EXPECT_EQ(written.st_mtime, static_cast<std::time_t>(file.modified)) << file.written;
        } else {
            EXPECT_GE(written.st_mtime, before - 1) << file.written << ": the time of its copy";
        }
    }
}

// A folder of the recovery swapped by someone who can write in the picked folder, at each stage:
// before a type begins (the walk's step), inside one type's files; over every writer. Nothing
// reaches a link's target nor a folder put in the place, and the end tells the type and, when
// files had been written into the folder (or one inside it), where they are. A folder moved
// after its type's last file is told too.
TEST_F(recovery_of_every_writer, AFolderSwappedWhileRecoveringTakesNothingMoreAndIsTold)
{
    const struct {
        const char* name;
        Stage stage;
        const char* swapped;  // below the picked folder
        Swap swap;
        std::uint32_t stopped;  // the type told
    } cases[] = {
        {"the picked folder before the message table", {DataTypeSms}, "", Swap::kLinkInItsPlace, DataTypeSms},
        {"the recovery's folder before the photos", {DataTypePhoto}, "Recovered Data", Swap::kLinkInItsPlace,
         DataTypePhoto},
        {"the picked folder between the photos", {0, 0, "Photos", 1}, "", Swap::kFolderInItsPlace, DataTypePhoto},
        {"the recovery's folder while a HEIC becomes a JPEG", {0, 0, "Photos", 2}, "Recovered Data",
         Swap::kFolderInItsPlace, DataTypePhoto},
        {"the photos' folder between its files", {0, 0, "Photos", 1}, "Recovered Data/Photos", Swap::kLinkInItsPlace,
         DataTypePhoto},
        {"the photos' folder after its last file", {DataTypeVideo}, "Recovered Data/Photos", Swap::kRemoved,
         DataTypePhoto},
        {"the videos' folder during its file", {0, 0, "Videos", 1}, "Recovered Data/Videos", Swap::kRemoved,
         DataTypeVideo},
        {"an attachment type's folder", {0, 0, "Message Attachments/Pictures", 1}, "Recovered Data/Message Attachments",
         Swap::kLinkInItsPlace, DataTypeSmsAttach},
        {"a kind's folder", {0, 0, "Note Attachments/Other", 1}, "Recovered Data/Note Attachments/Other",
         Swap::kFolderInItsPlace, DataTypeMemoAttach},
        {"the recovery's folder before a voice note becomes MP3", {DataTypeWxAttach}, "Recovered Data",
         Swap::kRemoved, DataTypeWxAttach},
        {"the WeChat contacts' folder at a table", {0, 0, "WeChat Contacts/Account0", 1},
         "Recovered Data/WeChat Contacts", Swap::kRemoved, DataTypeWxAddressBook},
        {"a WeChat account's folder at its table", {0, 0, "WeChat/Account0", 1}, "Recovered Data/WeChat/Account0",
         Swap::kLinkInItsPlace, DataTypeWxChat},
        {"WeChat's media at a voice note", {0, 0, "WeChat/Account0/Media", 1}, "Recovered Data/WeChat/Account0/Media",
         Swap::kLinkInItsPlace, DataTypeWxChat},
        {"the WhatsApp chats' folder at a picture", {0, 0, "WhatsApp/Pictures", 1}, "Recovered Data/WhatsApp",
         Swap::kLinkInItsPlace, DataTypeWaChat},
        {"WhatsApp's media at its first file", {0, 0, "WhatsApp/Media", 1}, "Recovered Data/WhatsApp/Media",
         Swap::kFolderInItsPlace, DataTypeWaChat},
        {"the recovery's folder during the last type", {0, 0, "WhatsApp Attachments/Videos", 1}, "Recovered Data",
         Swap::kLinkInItsPlace, DataTypeWaAttach},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTempFolder base;
        const ScopedTempFolder outside;
        const std::string picked = base.File("picked");
        fs::create_directories(picked);
        const std::string swapped = c.swapped[0] == '\0' ? picked : picked + "/" + c.swapped;
        const std::string away = base.File("away");
        std::set<std::string> filesBefore;
        const RecoverOutcome outcome = RecoverSwapping(picked, c.stage, [&] {
            filesBefore = FilesBelow(swapped);
            SwapFolder(swapped, c.swap, away, outside.Path());
        });

        EXPECT_TRUE(fs::is_empty(outside.Path())) << "nothing through the link";
        EXPECT_TRUE(c.swap != Swap::kLinkInItsPlace || fs::is_symlink(swapped)) << "left as it was";
        if (c.swap != Swap::kRemoved) {
            EXPECT_EQ(FilesBelow(away), filesBefore) << "nothing more where it went";
        }
        EXPECT_TRUE(c.swap != Swap::kFolderInItsPlace || fs::is_empty(swapped))
            << "nothing into the folder put in the place";
        EXPECT_EQ(outcome.stopped.size(), 1u) << "the swap is told";
        if (outcome.stopped.empty()) continue;
        EXPECT_EQ(outcome.stopped[0].type, static_cast<int>(c.stopped));
        EXPECT_EQ(outcome.stopped[0].folder, swapped);
        EXPECT_EQ(outcome.stopped[0].holdsFiles, !filesBefore.empty());
        if (c.swap == Swap::kRemoved) {
            EXPECT_TRUE(outcome.stopped[0].now.ends_with(" (deleted)")) << outcome.stopped[0].now;
        } else {
            EXPECT_EQ(outcome.stopped[0].now, fs::canonical(away).string());
        }
        EXPECT_EQ(outcome.written.count(static_cast<int>(c.stopped)), 0u) << "not counted as recovered";
        // A type folder swapped: the types after it are still written where the user looks.
        if (std::string_view(c.swapped).find('/') != std::string_view::npos) {
            EXPECT_TRUE(fs::exists(picked + "/Recovered Data/WhatsApp Attachments/Videos/clip.mp4"));
        } else {
            EXPECT_TRUE(outcome.written.empty()) << "the recovery's own folder moved: nothing is where the user looks";
        }
    }
}

// A folder of a type that writes into several folders or files, exchanged for a plain folder
// someone else made (in one step: there is no moment without a folder at its name) between two
// of the type's kinds. The type's later folders are refused rather than made or found in the
// folder put in the place: nothing lands there, the type is told as stopped, and each of its
// items is either in the folder that moved (told) or counted: as not recovered for the media
// copies, which log only the moved folder, as missing for the chats' and contacts' files and
// tables, which the log names; every other type is recovered whole.
TEST_F(recovery_of_every_writer, AFolderExchangedBetweenTheKindsOfATypeTakesNoneOfItsLaterKinds)
{
    ScopedTempFolder unswapped;
    const RecoverOutcome whole = Recover(OpenedExportFolder(unswapped.File("export")), ExportOutput::Files());
    ASSERT_EQ(whole.missingItems, 0);

    const struct {
        const char* name;
        Stage stage;
        const char* exchanged;  // below "Recovered Data"
        std::uint32_t stopped;
        int missing;  // the items refused once it was exchanged
    } cases[] = {
        // The second picture (refused as it takes its name), the video, the voice note, the card.
        {"message attachments at their second picture", {0, 0, "Message Attachments/Pictures", 2},
         "Message Attachments", DataTypeSmsAttach, 4},
        {"message attachments between their videos and voice notes", {DataTypeSmsAttach, 1}, "Message Attachments",
         DataTypeSmsAttach, 2},
        {"WeChat attachments between their picture and voice note (to MP3)", {DataTypeWxAttach, 1},
         "WeChat Attachments", DataTypeWxAttach, 1},
        // The picture, then the voice note, the file of the media folder.
        {"WhatsApp chats at their picture, before their media", {0, 0, "WhatsApp/Pictures", 1}, "WhatsApp",
         DataTypeWaChat, 3},
        // The picture, then the video and file of the media folder; the voice note (to MP3) went
        // with its row.
        {"a WeChat account at its picture, before its media", {0, 0, "WeChat/Account0/Pictures", 1}, "WeChat/Account0",
         DataTypeWxChat, 3},
        {"WeChat chats at their picture, before their media", {0, 0, "WeChat/Account0/Pictures", 1}, "WeChat",
         DataTypeWxChat, 3},
        // The official accounts' table, then the group's folder and table.
        {"a WeChat contacts account at its second table, before its groups", {0, 0, "WeChat Contacts/Account0", 2},
         "WeChat Contacts/Account0", DataTypeWxAddressBook, 2},
        {"WeChat contacts at their second table, before their groups", {0, 0, "WeChat Contacts/Account0", 2},
         "WeChat Contacts", DataTypeWxAddressBook, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTempFolder base;
        const std::string picked = base.File("picked");
        fs::create_directories(picked);
        const std::string exchanged = picked + "/Recovered Data/" + c.exchanged;
        const std::string away = base.File("away");
        std::set<std::string> filesBefore;
        const RecoverOutcome outcome = RecoverSwapping(picked, c.stage, [&] {
            filesBefore = FilesBelow(exchanged);
            SwapFolder(exchanged, Swap::kExchanged, away, "");
        });

        EXPECT_TRUE(fs::is_empty(exchanged)) << "nothing lands in the folder put in the place";
        EXPECT_FALSE(filesBefore.empty());
        EXPECT_EQ(FilesBelow(away), filesBefore) << "nothing more where it went";
        ASSERT_EQ(outcome.stopped.size(), 1u) << "the exchange is told";
        EXPECT_EQ(outcome.stopped[0].type, static_cast<int>(c.stopped));
        EXPECT_EQ(outcome.stopped[0].folder, exchanged);
        EXPECT_TRUE(outcome.stopped[0].holdsFiles);
        EXPECT_EQ(outcome.stopped[0].now, fs::canonical(away).string());
        const bool copies = c.stopped == DataTypeSmsAttach || c.stopped == DataTypeWxAttach;
        EXPECT_EQ(outcome.missingItems, copies ? 0 : c.missing);
        if (copies) {
            EXPECT_EQ(outcome.notRecovered, (std::map<int, int>{{static_cast<int>(c.stopped), c.missing}}));
        }
        std::map<int, int> others = whole.written;
        others.erase(static_cast<int>(c.stopped));
        EXPECT_EQ(outcome.written, others) << "the stopped type is not counted as recovered, every other type is";
    }
}

// A recovery again into the folder of the first, a folder moved while the video is written
// (before its second write, at its close, right before and right after it takes its name):
// renamed away, "Recovered Data" renamed, moved out of the picked folder. No file of the first
// recovery is lost: each is where it was or where its folder went, the video the first one
// wrote among them; nothing partial is left, nothing is made where the folder was, and the end
// names where the files are when this recovery had written any into the moved folder (the
// first one's do not count).
TEST_F(recovery_of_every_writer, ARecoveryAgainNeverCostsAFileOfTheFirst)
{
    const struct {
        const char* name;
        const char* moved;  // below the picked folder
        const char* to;     // below the base
        bool holdsFiles;    // this recovery's
    } moves[] = {
        {"the videos' folder renamed away", "Recovered Data/Videos", "picked/Recovered Data/Videos.away", false},
        {"the recovery's folder renamed", "Recovered Data", "picked/Recovered Data.away", true},
        {"the videos' folder moved out", "Recovered Data/Videos", "elsewhere", false},
    };
    const struct {
        At at;
        int count;
    } steps[] = {{At::kWrite, 2}, {At::kClose, 1}, {At::kRename, 1}, {At::kRenamed, 1}};
    const std::string video = "Recovered Data/Videos/IMG_0003.MOV";
    for (const auto& move : moves) {
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(move.name) + " at step " + std::to_string(static_cast<int>(step.at)));
            const ScopedTempFolder base;
            const std::string picked = base.File("picked");
            fs::create_directories(picked);
            ASSERT_EQ(Recover(ExportFolder::Open(picked).Child("Recovered Data", true), ExportOutput::Files()).end,
                      RecoverEnd::kDone);
            // Each file of the first recovery tells itself apart from a copy made again.
            std::map<std::string, std::string> earlier;
            for (const std::string& file : FilesBelow(picked)) {
                earlier[file] = "earlier " + file;
                base.Write("picked/" + file, earlier[file]);
            }
            ASSERT_TRUE(earlier.count(video));

            const std::string moved = picked + "/" + move.moved;
            SwappingOutput output(fs::canonical(picked).string() + "/Recovered Data/Videos", step.count,
                                  [&] { fs::rename(moved, base.File(move.to)); }, step.at);
            const RecoverOutcome outcome = Recover(ExportFolder::Open(picked).Child("Recovered Data", true), output);

            // Where a file of the first recovery is now.
            const auto now = [&](const std::string& file) {
                return file.starts_with(std::string(move.moved) + "/")
                           ? base.File(move.to) + file.substr(std::string(move.moved).size())
                           : picked + "/" + file;
            };
            for (const auto& [file, content] : earlier) {
                SCOPED_TRACE(file);
                EXPECT_TRUE(fs::is_regular_file(now(file))) << "lost";
            }
            EXPECT_EQ(ScopedTempFolder::Read(now(video)), earlier[video]) << "the file being written left it whole";
            EXPECT_FALSE(fs::exists(moved)) << "nothing made where it was";
            for (const auto& entry : fs::recursive_directory_iterator(base.Path()))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".partial-")) << entry.path();
            ASSERT_EQ(outcome.stopped.size(), 1u);
            EXPECT_EQ(outcome.stopped[0].folder, moved);
            EXPECT_EQ(outcome.stopped[0].now, fs::canonical(base.File(move.to)).string());
            EXPECT_EQ(outcome.stopped[0].holdsFiles, move.holdsFiles);
            EXPECT_EQ(outcome.written.count(DataTypeVideo), 0u);
        }
    }
}

}  // namespace
