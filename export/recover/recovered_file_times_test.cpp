// Every file an export takes out of the backup, whichever writer takes it (photos, videos,
// voice memos and the four kinds of attachments, the WeChat and WhatsApp chats' pictures,
// voice notes, videos and files), copied or converted, keeps the modification time the
// backup's Manifest.db records for its source. The backup is read by the manifest reader
// itself, and the export is the program's walk with the program's writers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "backup/files/backup_file_names.h"
#include "backup/manifest/mbdb_file_parser.h"
#include "backup/manifest/tests/backup_builder.h"
#include "backup/manifest/tests/parse_run.h"
#include "export/chats/tests/chat_export_fixture.h"
#include "export/chats/wx_message_text.h"
#include "export/files/tests/opened_export_folder.h"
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
#include "scan/data_type.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/result_store.h"
#include "scan/stores/tests/fake_result_owner.h"
#include "scan/stores/tests/store_test_window.h"

namespace {

namespace bb = backup_builder;

// The heic picture and silk voice inputs below are read from this build-provided folder; the other
// files' bytes are written inline.
const std::string kTestData = TESSALY_TESTDATA_DIR;
const char* const kCameraRoll = "CameraRollDomain";
const char* const kMedia = "MediaDomain";
const char* const kNotes = "AppDomainGroup-group.com.apple.notes";
const char* const kWeChat = "AppDomain-com.tencent.xin";
const char* const kWhatsApp = "AppDomainGroup-group.net.whatsapp.WhatsApp.shared";

// Hex MD5 of text: 32 digits plus the terminator fit the 33-char buffer. The WeChat account folder
// is "Documents/" followed by the digest of the account's user name, so every WeChat path below
// sits under it.
std::string Md5Of(const std::string& text)
{
    char hex[33];
    Md5Hex(text.c_str(), hex, sizeof hex);
    return hex;
}

std::string LastPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(recovered_file_times, EveryFileTakenFromTheBackupKeepsTheTimeOfTheManifest)
{
    StartupSandbox sandbox;
    std::vector<LanguageEntry> texts = kChatExportTexts;
    texts.insert(texts.end(), {{L"DataTypePhoto", L"Photos"},
                               {L"DataTypeVideo", L"Videos"},
                               {L"DataTypeVoice", L"Voice Memos"},
                               {L"DataTypeSmsAttach", L"Message Attachments"},
                               {L"DataTypeMemoAttach", L"Note Attachments"},
                               {L"DataTypeWxAttach", L"WeChat Attachments"},
                               {L"DataTypeWaAttach", L"WhatsApp Attachments"},
                               {L"Video", L"Videos"},
                               {L"Voice", L"Voice"},
                               {L"Other", L"Other"}});
    // The written folder names in files[] come from these texts, so changing one here means
    // changing the expected paths too.
    ASSERT_TRUE(sandbox.WriteLanguageFile("en.dat", texts));
    sandbox.Run();
    // The stand-ins load from the program's folder; the sandbox's folder holds its language.
    const std::wstring sandboxFolder = ProgramFolder;
    // Loading the library moves ProgramFolder to the program's folder; it is set back right after
    // so the sandbox's language stays in use.
    ASSERT_TRUE(bb::LoadAppleLibraryFrom(TESSALY_PROGRAM_DIR));
    ProgramFolder = sandboxFolder;
    // With heic2Jpg on, the heic photo is converted and expected as "Photos/IMG_0002.jpg", so
    // conversion must keep the manifest time as a plain copy does.
    theSettings.heic2Jpg = 1;
    theSettings.exportCsv = 1;

    const std::string heic = ScopedTempFolder::Read(kTestData + "/heic/arrow-exif6.heic");
    // The same silk bytes feed both WeChat voice files, each expected as an .mp3 after conversion.
    const std::string silk = ScopedTempFolder::Read(kTestData + "/silk/payload_24_kHz_40_ms_24_kbps.bit");
    const std::string account = "Documents/" + Md5Of("wxid_me");
    // How a file is reached: type and kind say which writer takes it (for the chats: the
    // message's type or kind), name is the media record's file name, the WeChat message's
    // attachment key or the WhatsApp message's media path.
    const struct {
        std::uint32_t type;
        std::int32_t kind;
        std::string name;
        const char* domain;  // null: a file the manifest does not list
        std::string path;    // in the domain
        std::string bytes;
        // Zero marks the unlisted file, whose time is only checked to be no earlier than the
        // export's start.
        std::uint32_t modified;
        const char* written;  // below the export folder
    } files[] = {
        {DataTypePhoto, MediaKindPicture, "IMG_0001.JPG", kCameraRoll, "Media/DCIM/100APPLE/IMG_0001.JPG",
         "\xFF\xD8\xFF a photo", 1533048727, "Photos/IMG_0001.JPG"},
        {DataTypePhoto, MediaKindPicture, "IMG_0002.heic", kCameraRoll, "Media/DCIM/100APPLE/IMG_0002.heic", heic,
         1533048800, "Photos/IMG_0002.jpg"},
        {DataTypePhoto, MediaKindPicture, "IMG_0004.JPG", nullptr, "", "\xFF\xD8\xFF unlisted", 0,
         "Photos/IMG_0004.JPG"},
        {DataTypeVideo, MediaKindVideo, "IMG_0003.MOV", kCameraRoll, "Media/DCIM/100APPLE/IMG_0003.MOV", "a film",
         1600000000, "Videos/IMG_0003.MOV"},
        {DataTypeVoice, MediaKindVoice, "20200101 120000.m4a", kMedia, "Media/Recordings/20200101 120000.m4a",
         "a memo", 1577880000, "Voice Memos/20200101 120000.m4a"},
        {DataTypeSmsAttach, MediaKindPicture, "IMG_0005.jpeg", kMedia, "Library/SMS/Attachments/0a/10/IMG_0005.jpeg",
         "\xFF\xD8\xFF sent", 1500000100, "Message Attachments/Pictures/IMG_0005.jpeg"},
        {DataTypeMemoAttach, MediaKindOther, "plan.pdf", kNotes, "Accounts/LocalAccount/Media/1/plan.pdf",
         "%PDF plan", 1500000200, "Note Attachments/Other/plan.pdf"},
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
    ScopedTempFolder backup;
    std::vector<bb::ManifestDbFile> rows;
    std::map<std::string, std::string> sources;  // by written path: the backup file name
    // Adds one manifest row whose archived facts carry the size and time, writes the bytes under
    // the backup file name made from the file id, and returns that name for the media record's
    // source path.
    auto list = [&](const char* domain, const std::string& path, const std::string& bytes, std::uint32_t modified) {
        const std::string id = bb::FileIdOf(domain, path);
        const bb::FileFacts facts{.relativePath = path, .size = bytes.size(), .lastModified = modified};
        rows.emplace_back(id, domain, path, bytes.size(), bb::KeyedArchiveFileBlob(facts));
        const std::string name = BackupFileName(id, 14);
        backup.Write(name, bytes);
        return name;
    };
    // These files are listed only so the reader finds one WeChat account and one WhatsApp
    // database; their bytes are never read here.
    list(kWeChat, account + "/DB/MM.sqlite", "not read here", 1400000000);
    list(kWeChat, "Documents/MMappedKV/mmsetting.archive.wxid_me", "not read here", 1400000000);
    list(kWhatsApp, "ChatStorage.sqlite", "not read here", 1400000000);
    // The unlisted file gets a numbered test backup name and bytes on disk but no manifest row, so
    // nothing gives it a recorded time.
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
    CMbdbFileParser parser;
    // The dispatcher is saved before the parse run and set back after it, so the export's messages
    // reach the test window rather than the run's ended seam.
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
    StoreTestWindow window;
    FakeResultOwner owner;
    owner.window = window.GetHWND();
    owner.fileParser = &parser;
    CResultStore store{&owner};
    CMediaResultStore media{&owner};
    // Deques keep every element at its address on emplace_back, which the record pointers, next
    // links and c_str pointers below rely on; a vector could move them.
    std::deque<MediaRecord> mediaRecords;
    WxContactRecord partner{};
    partner.userName = "wxid_friend";
    partner.nickname = "Friend";
    WxChatRecord wxChat{};
    // The chat is ticked so the record store counts it and the walk runs the WeChat chat writer.
    wxChat.flags = WxFlagChecked;
    wxChat.partner = &partner;
    std::deque<WxMessageRecord> wxMessages;
    WaChatRecord waChat{};
    waChat.name = "Friend";
    waChat.chatId = "49170@s.whatsapp.net";
    waChat.checked = 1;
    std::deque<WaMessageRecord> waMessages;
    // Holds each WhatsApp file name so the message's fileName pointer stays valid until the export
    // ends.
    std::deque<std::string> fileNames;
    for (const auto& file : files) {
        if (file.type == DataTypeWxChat) {
            WxMessageRecord& message = wxMessages.emplace_back();
            message.type = file.kind;
            // Points into files[]'s own string, which outlives the export.
            message.content = file.name.c_str();
            // Chains the previous message to this one; the chat's first and last pointers are set
            // once all are added.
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
            // The source is looked up by written path, which is unique per entry, giving the
            // backup name list or the unlisted branch stored.
            record.sourcePath.Assign(sources[file.written]);
            record.selected = 1;
            // Each selected media record is added under its own type, so the walk visits photos,
            // videos, voice memos and the four attachment types separately.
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

    ScopedTempFolder out;
    // Read before the export so the unlisted file's copy time can be bounded from below.
    const std::time_t before = std::time(nullptr);
    const std::atomic<std::int32_t> cancel{0};
    const RecoverOutcome outcome =
        RunRecoverWalk({window.GetHWND(), &store, &media, ProgramExportWriters()}, OpenedExportFolder(out.File("export")),
                       cancel, window.GetHWND());
    // Handles what the writers posted during the walk before the outcome and files are checked.
    DuiLib::test::PumpPending();
    EXPECT_EQ(outcome.end, RecoverEnd::kDone);
    // Zero missing items means every writer found its source; a failed copy would show here before
    // the time checks.
    EXPECT_EQ(outcome.missingItems, 0);

    for (const auto& file : files) {
        struct stat written {};
        // Each expected path must exist before its time is read; the message names the file that
        // is absent.
        ASSERT_EQ(::stat(out.File("export/" + std::string(file.written)).c_str(), &written), 0) << file.written;
        if (file.modified != 0) {
            EXPECT_EQ(written.st_mtime, static_cast<std::time_t>(file.modified)) << file.written;
        } else {
            // One second of slack covers file systems whose times round down to a whole second.
            EXPECT_GE(written.st_mtime, before - 1) << file.written << ": the time of its copy";
        }
    }

    // The stores are cleared while the local records they point at still exist, and the global
    // settings and backup folder are set back for later tests.
    store.Reset();
    media.Clear();
    theSettings.heic2Jpg = 0;
    theBackupFolder.clear();
}

}  // namespace
