// Media recovery: the folders, names and conversions of the copied files, the messages and
// log lines of an export, and what happens to hostile names and sources, a full disk and a
// cancel. Every test also checks that the backup folder is left exactly as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>

#include "export/files/tests/opened_export_folder.h"
#include "export/files/tests/failing_export_output.h"
#include "export/files/tests/test_backup_files.h"
#include "export/heic2jpeg.h"
#include "export/voice/lame_library.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "foundation/startup/startup_sandbox.h"
#include "platform/bitmap/picture_header.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/tests/fake_result_owner.h"
#include "scan/stores/tests/store_test_window.h"

namespace {

namespace fs = std::filesystem;

// The folder of test inputs, set at build time; the HEIC and voice samples below are read from it.
const std::string kTestData = TESSALY_TESTDATA_DIR;

std::string ReadFile(const std::string& path) { return ScopedTempFolder::Read(path); }

// Everything below the folder but folders, by its path relative to it: the bytes of a file,
// the target of a link, "<special>" for anything else (a pipe is never opened).
std::map<std::string, std::string> Files(const std::string& folder)
{
    std::map<std::string, std::string> files;
    // A folder that was never created gives an empty map, so a test can expect "nothing written"
    // without the export folder existing.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Keys are relative, so maps taken from different temporary folders can be compared; for
        // example <folder>/Photos/IMG_2.JPG becomes "Photos/IMG_2.JPG".
        const std::string path = entry.path().lexically_relative(folder).string();
        // Checked before is_regular_file, which follows links: a link is recorded by its target,
        // so the file it points to is never read.
        if (entry.is_symlink()) {
            files[path] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            files[path] = ReadFile(entry.path());
        } else if (!entry.is_directory()) {
            // A pipe lands here, and opening it for reading would block, so only a marker is kept.
            files[path] = "<special>";
        }
    }
    return files;
}

// rfind(prefix, 0) == 0 tests for a prefix: the JPEG start-of-image marker followed by the first
// byte of the next marker.
bool IsJpeg(const std::string& bytes) { return bytes.rfind("\xFF\xD8\xFF", 0) == 0; }
// Accepts an ID3 tag or a first byte of 0xFF as the start of an MP3, and only in strings longer
// than two bytes.
bool IsMp3(const std::string& bytes) { return bytes.size() > 2 && (bytes.rfind("ID3", 0) == 0 || static_cast<unsigned char>(bytes[0]) == 0xFF); }

// Each test makes records in the deque, files them into the store as chains, exports them and
// compares the resulting folders. TearDown checks that the backup is unchanged and resets the
// global settings that tests change.
class media_recovery : public testing::Test {
protected:
    void SetUp() override
    {
        // These display names become folder names in the export: DataTypePhoto gives "Photos/",
        // and MediaKindPicture below an attachment type gives "Pictures/".
        ASSERT_TRUE(sandbox.WriteLanguageFile("en.dat", {{L"DataTypePhoto", L"Photos"},
                                                         {L"DataTypeVideo", L"Videos"},
                                                         {L"DataTypeSmsAttach", L"Message Attachments"},
                                                         {L"DataTypeWxAttach", L"WeChat Attachments"},
                                                         {L"Picture", L"Pictures"},
                                                         {L"Video", L"Videos"},
                                                         {L"Voice", L"Voice"},
                                                         {L"Other", L"Other"}}));
        sandbox.Run();
        // Record sources are names relative to this global folder, such as "xx/" plus hex digits;
        // the trailing slash joins the two.
        theBackupFolder = Utf8ToWide(backup.Path()) + L"/";
        // The store's messages go to the owner's window; one test sets it to null to see the
        // export refused.
        owner.window = window.GetHWND();
        theSettings.heic2Jpg = 0;
        // A file beside the exports inside out; TearDown checks its bytes, so an export that
        // writes outside its own folder shows up there.
        sentinel = out.Write("sentinel.txt", "beside the export");
    }
    void TearDown() override
    {
        store.Clear();
        // Tests switch to a library name that does not exist to remove the encoder; this restores
        // it so the next test has an encoder again.
        SetLameLibraryName("libmp3lame.so.0");
        theSettings.heic2Jpg = 0;
        // backupBefore is filled by BackupFile and by tests that plant extra entries, so any
        // change to the backup folder shows up as a difference between the maps.
        EXPECT_EQ(Files(backup.Path()), backupBefore) << "the backup folder is read, never written";
        EXPECT_EQ(ReadFile(sentinel), "beside the export");
        theBackupFolder.clear();
    }

    // A file of the backup under a new backup file name ("xx/" and 40 hex digits).
    std::string BackupFile(const std::string& bytes)
    {
        // The counter gives each call a new name, so no two records share a source.
        const std::string name = TestBackupFileName(++fileCount);
        backup.Write(name, bytes);
        backupBefore[name] = bytes;
        return name;
    }
    MediaRecord& Record(std::uint32_t kind, const std::string& fileName, const std::string& source, bool selected = true)
    {
        // A deque keeps earlier elements in place on emplace_back, so the next pointers already
        // stored in earlier records stay valid.
        MediaRecord& record = records.emplace_back();
        record.kind = kind;
        record.fileName.Assign(fileName);
        record.sourcePath.Assign(source);
        record.selected = selected ? 1 : 0;
        if (records.size() > 1) records[records.size() - 2].next = &record;
        return record;
    }
    // Files the records made so far as one chain of the type.
    void File(std::uint32_t type)
    {
        // Hands the store the first record not yet filed; the store walks the chain from there
        // through next. With no records, nothing is filed.
        if (!records.empty()) store.AddRecords(type, &records[chainStart]);
        chainStart = records.size();
    }
    int Recover(std::uint32_t type, int kind, const std::string& base, ExportOutput* output = nullptr)
    {
        // No cancel flag is passed, and a null output leaves the writing to the store's default.
        // The pump afterwards delivers posted messages to window.Received. The result is 1 for a
        // finished export, -1 when a full disk stops it and 0 when it is refused.
        const int result = store.RecoverFiles(window.GetHWND(), type, kind, OpenedExportFolder(base), nullptr, output);
        DuiLib::test::PumpPending();
        return result;
    }
    // The whole log file as text; tests look for single lines in it.
    std::string Log() const { return ReadFile(WideToUtf8(GetLogFilePath())); }

    StartupSandbox sandbox;
    ScopedTempFolder backup;
    ScopedTempFolder out;
    StoreTestWindow window;
    FakeResultOwner owner;
    CMediaResultStore store{&owner};
    std::deque<MediaRecord> records;
    std::size_t chainStart = 0;
    std::map<std::string, std::string> backupBefore;
    std::string sentinel;
    unsigned fileCount = 0;
};

TEST_F(media_recovery, CopiesTheSelectedPhotosWithProgressAndALogLine)
{
    for (int i = 1; i <= 5; ++i) {
        // Only records 2 and 4 are selected (i % 2 == 0), so two files are written out of five
        // records.
        Record(MediaKindPicture, "IMG_" + std::to_string(i) + ".JPG", BackupFile("photo " + std::to_string(i)), i % 2 == 0);
    }
    File(DataTypePhoto);
    // Kind 0 with DataTypePhoto puts files straight into Photos/, with no folder for the kind.
    ASSERT_EQ(Recover(DataTypePhoto, 0, out.File("export")), 1);

    EXPECT_EQ(Files(out.File("export")), (std::map<std::string, std::string>{{"Photos/IMG_2.JPG", "photo 2"},
                                                                               {"Photos/IMG_4.JPG", "photo 4"}}));
    // wParam counts the selected records handled so far and lParam is the chain's total,
    // unselected records included: 1/5, then 2/5.
    const auto progress = window.Received(WM_EXPORT_PROGRESS);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].wParam, 1u);
    EXPECT_EQ(progress[0].lParam, 5);
    EXPECT_EQ(progress[1].wParam, 2u);
    EXPECT_EQ(progress[1].lParam, 5);
    EXPECT_NE(Log().find("[Photo]:T=2"), std::string::npos);
    // No copy failed, so the failed count is zero.
    EXPECT_EQ(store.TakeFailedCopyCount(), 0);
}

TEST_F(media_recovery, ConvertsByTheExtensionOfTheNameOnly)
{
    // A SILK voice sample; with the encoder it must come out as MP3.
    const std::string voice = ReadFile(kTestData + "/silk/payload_24_kHz_40_ms_24_kbps.bit");
    const std::string heic = ReadFile(kTestData + "/heic/zPug_3.heic");
    enum Check { kSame, kJpeg, kMp3 };
    struct Case {
        const char* name;
        std::uint32_t kind;
        const char* fileName;
        const std::string* bytes;
        bool heicToJpeg;
        bool encoder;
        const char* base;      // the export folder, whose own name holds extensions too
        const char* expected;  // the one file written, below the export folder
        Check check;
    };
    const std::string photo = "just a photo";
    // a photo kept in the compatible format under a HEIC name (the HEIC's thumbnail)
    unsigned char* converted = nullptr;
    std::uint64_t convertedSize = 0;
    int rotation = 0;
    // JPEG bytes made from the HEIC by the converter; the case "a JPEG named HEIC" stores them
    // under a .heic name and expects the bytes unchanged, renamed to .jpg.
    ASSERT_EQ(HeicBufferToJpegBuffer(reinterpret_cast<const unsigned char*>(heic.data()), heic.size(), &converted,
                                     &convertedSize, true, &rotation),
              0);
    const std::string jpeg(reinterpret_cast<const char*>(converted), convertedSize);
    // The converter's buffer is freed once its bytes are copied into the string.
    std::free(converted);
    // Only a lower-case ".heic" ending converts, and only with the setting on. ".thm" becomes
    // ".jpg" with the same bytes, and ".aud" becomes ".mp3" only for the voice kind with the
    // encoder loadable. Extensions in folder names never count: "x.heic.d" triggers nothing.
    const Case cases[] = {
        {"voice note with the encoder", MediaKindVoice, "a.aud", &voice, false, true, "e1", "Voice/a.mp3", kMp3},
        {"voice note without it", MediaKindVoice, "a.aud", &voice, false, false, "e2", "Voice/a.aud", kSame},
        {"\".aud\" of another kind", MediaKindOther, "a.aud", &voice, false, true, "e3", "Other/a.aud", kSame},
        {"a stored thumbnail", MediaKindPicture, "IMG_1.thm", &photo, false, false, "e4", "Pictures/IMG_1.jpg", kSame},
        {"HEIC to JPEG", MediaKindPicture, "IMG_2.heic", &heic, true, false, "e5", "Pictures/IMG_2.jpg", kJpeg},
        {"upper-case HEIC stays", MediaKindPicture, "IMG_2.HEIC", &heic, true, false, "e6", "Pictures/IMG_2.HEIC", kSame},
        {"HEIC without the setting", MediaKindPicture, "IMG_2.heic", &heic, false, false, "e7", "Pictures/IMG_2.heic", kSame},
        {"a JPEG named HEIC", MediaKindPicture, "IMG_4.heic", &jpeg, true, false, "e9", "Pictures/IMG_4.jpg", kSame},
        {"... without the setting", MediaKindPicture, "IMG_4.heic", &jpeg, false, false, "e10", "Pictures/IMG_4.heic",
         kSame},
        {"extensions in the folder's name", MediaKindPicture, "IMG_3.JPG", &photo, true, true, "x.heic.d",
         "Pictures/IMG_3.JPG", kSame},
        {"... and in a voice folder's name", MediaKindVoice, "b.m4a", &photo, false, true, "v.aud.d", "Voice/b.m4a", kSame},
        {"a name that only holds \".heic\"", MediaKindPicture, "x.heic.jpg", &photo, true, false, "e8",
         "Pictures/x.heic.jpg", kSame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theSettings.heic2Jpg = c.heicToJpeg ? 1 : 0;
        // A library name that cannot be loaded leaves the voice note as it was, still named
        // ".aud".
        SetLameLibraryName(c.encoder ? "libmp3lame.so.0" : "libmissing-encoder.so.0");
        Record(c.kind, c.fileName, BackupFile(*c.bytes));
        // Each case files its one new record as a WeChat attachment; c.kind picks the subfolder:
        // Voice, Other or Pictures.
        File(DataTypeWxAttach);
        const std::string base = out.File(c.base) + "/WeChat Attachments";
        // The trailing slash checks that a base ending in "/" still ends up as the single folder
        // "<base>/WeChat Attachments".
        ASSERT_EQ(Recover(DataTypeWxAttach, static_cast<int>(c.kind), out.File(c.base) + "/"), 1);
        store.SetSelected(DataTypeWxAttach, 0, 1);  // the next case exports its own record only
        const auto files = Files(base);
        // Exactly one file means no original is left beside a converted copy.
        ASSERT_EQ(files.size(), 1u);
        ASSERT_EQ(files.begin()->first, c.expected);
        const std::string& written = files.begin()->second;
        switch (c.check) {
            case kSame: EXPECT_EQ(written, *c.bytes); break;
            case kJpeg: EXPECT_TRUE(IsJpeg(written)); break;
            case kMp3: EXPECT_TRUE(IsMp3(written)); break;
        }
    }
}

TEST_F(media_recovery, TheArrowComesOutUprightAsJpeg)
{
    theSettings.heic2Jpg = 1;
    const std::string arrow = kTestData + "/heic/arrow.heic";
    Record(MediaKindPicture, "IMG_0007.heic", BackupFile(ReadFile(arrow)));
    File(DataTypePhoto);
    ASSERT_EQ(Recover(DataTypePhoto, 0, out.File("export")), 1);

    // The HEIC name comes out with a ".jpg" ending.
    const std::string jpeg = ReadFile(out.File("export/Photos/IMG_0007.jpg"));
    const auto header = ReadPictureHeader(std::span(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()));
    ASSERT_TRUE(header);
    // Upright means portrait here: 3024 wide by 4032 high.
    EXPECT_EQ(header->width, 3024);
    EXPECT_EQ(header->height, 4032);
    // The converter's own picture of the file, which its tests match against libheif upright.
    int rotation = 0;
    // Equal bytes show that the export used the same conversion and rotation as the converter used
    // on its own.
    ASSERT_EQ(HeicFileToJpegFile(Utf8ToWide(arrow), Utf8ToWide(out.File("reference.jpg")), &rotation), 0);
    EXPECT_EQ(jpeg, ReadFile(out.File("reference.jpg")));
    EXPECT_EQ(Files(out.File("export")).size(), 1u) << "no HEIC copy is left beside it";
}

TEST_F(media_recovery, NamesWrittenEarlierInTheExportAreNumbered)
{
    theSettings.heic2Jpg = 1;
    const std::string heic = ReadFile(kTestData + "/heic/zPug_3.heic");
    Record(MediaKindPicture, "IMG_0001.JPG", BackupFile("from 100APPLE"));
    Record(MediaKindPicture, "IMG_0001.JPG", BackupFile("from 101APPLE"));
    Record(MediaKindPicture, "img_0001.jpg", BackupFile("other case"));
    Record(MediaKindPicture, "IMG_1.heic", BackupFile(heic));
    Record(MediaKindPicture, "IMG_1.jpg", BackupFile("a jpeg"));
    Record(MediaKindPicture, "IMG_2.thm", BackupFile("thumbnail"));
    Record(MediaKindPicture, "IMG_2.jpg", BackupFile("picture"));
    File(DataTypePhoto);
    // An earlier export's file with the first record's name is already in place.
    out.Write("export/Photos/IMG_0001.JPG", "an earlier export");

    ASSERT_EQ(Recover(DataTypePhoto, 0, out.File("export")), 1);
    auto files = Files(out.File("export/Photos"));
    // The earlier file is overwritten, not numbered, while names repeated within this export get "
    // (n)" before the extension.
    EXPECT_EQ(files["IMG_0001.JPG"], "from 100APPLE") << "an earlier export's file is replaced";
    EXPECT_EQ(files["IMG_0001 (2).JPG"], "from 101APPLE");
    // "img_0001.jpg" matches the two earlier IMG_0001.JPG names when case is ignored, so it takes
    // number 3.
    EXPECT_EQ(files["img_0001 (3).jpg"], "other case") << "sticks compare names without case";
    EXPECT_TRUE(IsJpeg(files["IMG_1.jpg"]));
    // IMG_1.heic is converted to IMG_1.jpg first, so the real IMG_1.jpg that follows becomes
    // "(2)"; IMG_2.thm and IMG_2.jpg work the same way.
    EXPECT_EQ(files["IMG_1 (2).jpg"], "a jpeg");
    EXPECT_EQ(files["IMG_2.jpg"], "thumbnail");
    EXPECT_EQ(files["IMG_2 (2).jpg"], "picture");
    EXPECT_EQ(files.size(), 7u);
}

TEST_F(media_recovery, HostileNamesAndSourcesStayInsideTheFolder)
{
    // Only the last path component is kept. Device names get a "_" prefix, and an empty name
    // becomes "_". ".." also becomes "_", then " (2)" because "_" is already taken. Control
    // characters and :?| become "_", and an invalid byte becomes U+FFFD. The long name has 250 + 2
    // + 10 + 4 = 266 bytes. With ".jpg" kept, 251 bytes remain, and the two-byte character would
    // fill bytes 251-252, so the cut falls before it: 250 x's plus ".jpg", 254 bytes.
    const struct {
        std::string fileName;
        std::string expected;
    } names[] = {
        {"../../escape.jpg", "escape.jpg"},
        {"DCIM/100APPLE/IMG_9.JPG", "IMG_9.JPG"},
        {"con.txt", "_con.txt"},
        {"LPT1", "_LPT1"},
        {"", "_"},
        {"..", "_ (2)"},
        {"a\x01" "b:c?|.txt", "a_b_c__.txt"},
        {"bad\xFF" ".jpg", "bad\xEF\xBF\xBD.jpg"},
        // 255 bytes at most, cut before the character the limit falls into, extension kept.
        {std::string(250, 'x') + "\xC3\xA4" + std::string(10, 'y') + ".jpg", std::string(250, 'x') + ".jpg"},
    };
    // Each file's bytes are its own hostile name, so every output can be matched to its source.
    for (const auto& name : names) Record(MediaKindOther, name.fileName, BackupFile(name.fileName));

    // Sources that are no backup file, or no regular file below the backup folder.
    fs::create_directories(out.File("outside"));
    const std::string secret = out.Write("outside/secret.txt", "not the backup's");
    // Creates the backup's "ab" folder for the planted entries; it is recorded too, so TearDown
    // expects it unchanged.
    backup.Write("ab/.keep", "");
    backupBefore["ab/.keep"] = "";
    const std::string linkName = "ab/ab" + std::string(37, '0') + "1";
    // Named like a backup file but a link to a file outside the backup.
    fs::create_symlink(secret, backup.File(linkName));
    const std::string pipeName = "ab/ab" + std::string(37, '0') + "2";
    ASSERT_EQ(::mkfifo(backup.File(pipeName).c_str(), 0600), 0);
    backupBefore[linkName] = "-> " + secret;
    backupBefore[pipeName] = "<special>";
    const std::string missing = "ab/ab" + std::string(37, '0') + "3";
    // Upper-case and without a folder, unlike the "xx/" form of backup names.
    const std::string tooLong = "AB" + std::string(38, '0') + "4";
    // Five refused sources: a relative path leading out of the backup, the link, the pipe, a
    // missing file and the odd-form name.
    for (const std::string& source : {std::string("../outside/secret.txt"), linkName, pipeName, missing, tooLong}) {
        Record(MediaKindOther, "refused.txt", source);
    }
    File(DataTypeSmsAttach);

    ASSERT_EQ(Recover(DataTypeSmsAttach, MediaKindOther, out.File("export") + "/"), 1);
    const auto files = Files(out.File("export/Message Attachments"));
    for (const auto& name : names) {
        const auto found = files.find("Other/" + name.expected);
        ASSERT_NE(found, files.end()) << name.expected;
        EXPECT_EQ(found->second, name.fileName);
    }
    EXPECT_EQ(files.size(), std::size(names)) << "no refused source was copied";
    // Each of the five refused sources counts as a failed copy.
    EXPECT_EQ(store.TakeFailedCopyCount(), 5);
    // Progress is sent for all fourteen records, the refused ones included.
    EXPECT_EQ(window.Count(WM_EXPORT_PROGRESS), std::size(names) + 5) << "a failed copy is still handled";
    EXPECT_NE(Log().find("[SmsAttach]:copy failed=refused.txt"), std::string::npos);
    // The two extra files are sentinel.txt and outside/secret.txt; Files leaves out folders.
    EXPECT_EQ(Files(out.Path()).size(), files.size() + 2) << "nothing beside the export but the sentinel and the secret";
}

// A link planted where a folder or file of the export goes (pointing outside) is refused and
// named in the log; nothing reaches where it points, and the other types are written.
TEST_F(media_recovery, NothingIsWrittenThroughAPlantedLink)
{
    const struct {
        const char* link;  // below the export's folder
        std::uint32_t type;
        const char* written;  // the file that would have been written, below the export's folder
    } cases[] = {
        {"Photos", DataTypePhoto, "Photos/IMG_1.JPG"},
        {"Photos/IMG_1.JPG", DataTypePhoto, "Photos/IMG_1.JPG"},
        {"Message Attachments", DataTypeSmsAttach, "Message Attachments/Pictures/IMG_1.JPG"},
        {"Message Attachments/Pictures", DataTypeSmsAttach, "Message Attachments/Pictures/IMG_1.JPG"},
    };
    Record(MediaKindPicture, "IMG_1.JPG", BackupFile("photo"));
    File(DataTypePhoto);
    Record(MediaKindPicture, "IMG_1.JPG", BackupFile("photo"));
    File(DataTypeSmsAttach);
    Record(MediaKindVideo, "clip.mp4", BackupFile("video"));
    File(DataTypeVideo);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const ScopedTempFolder export_;
        const ScopedTempFolder outside;
        const std::string link = export_.File(c.link);
        fs::create_directories(fs::path(link).parent_path());
        // The file case points at a missing file in outside; the folder cases point at the outside
        // folder itself.
        const std::string pointsTo = std::string(c.link).ends_with(".JPG") ? outside.File("IMG_1.JPG") : outside.Path();
        ASSERT_EQ(::symlink(pointsTo.c_str(), link.c_str()), 0);
        // Kind 0 for photos; for message attachments the picture kind picks the Pictures
        // subfolder.
        ASSERT_EQ(Recover(c.type, c.type == DataTypePhoto ? 0 : static_cast<int>(MediaKindPicture), export_.Path()), 1);
        // A second type exported into the same folder must still be written despite the link.
        ASSERT_EQ(Recover(DataTypeVideo, 0, export_.Path()), 1);

        EXPECT_TRUE(fs::is_empty(outside.Path()));
        EXPECT_TRUE(fs::is_symlink(link)) << "left as it was";
        std::vector<std::string> written;
        // Links are skipped, so only files really written are listed.
        for (const auto& [path, bytes] : Files(export_.Path()))
            if (!fs::is_symlink(export_.File(path))) written.push_back(path + "=" + bytes);
        EXPECT_EQ(written, std::vector<std::string>{"Videos/clip.mp4=video"});
        // The refused link counts as one failed copy in each case.
        EXPECT_EQ(store.TakeFailedCopyCount(), 1);
        EXPECT_NE(Log().find("link refused=" + link), std::string::npos);
        EXPECT_FALSE(fs::exists(export_.File(c.written)));
    }
}

TEST_F(media_recovery, AFullDiskStopsTheExportAndLeavesNoPartialFile)
{
    struct Case {
        const char* name;
        int error;
        bool heic;  // the second file is a HEIC converted to JPEG
        int result;
    };
    const Case cases[] = {
        {"no space", ENOSPC, false, -1},
        {"quota exceeded", EDQUOT, false, -1},
        {"no space for a converted JPEG", ENOSPC, true, -1},
        {"another write error", EIO, false, 1},
    };
    const std::string heic = ReadFile(kTestData + "/heic/zPug_3.heic");
    const std::string first(1000, '1');
    const std::string second(200000, '2');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theSettings.heic2Jpg = c.heic ? 1 : 0;
        // Clears the messages of earlier cases, so the counts below belong to this case alone.
        window.received.clear();
        // A separate folder per case, named by the error number plus "h" for the HEIC case.
        const std::string base = out.File(std::string("full-") + std::to_string(c.error) + (c.heic ? "h" : ""));
        Record(MediaKindPicture, "first.jpg", BackupFile(first));
        Record(MediaKindPicture, c.heic ? "second.heic" : "second.jpg", BackupFile(c.heic ? heic : second));
        Record(MediaKindPicture, "third.jpg", BackupFile("third"));
        File(DataTypeVideo);
        // Room for the first file plus 10 bytes; the 200000-byte second file, or the converted
        // JPEG, meets the error.
        FailingExportOutput disk(first.size() + 10, c.error);
        // ENOSPC and EDQUOT stop the export with -1; EIO only fails that copy, so the export goes
        // on and returns 1.
        EXPECT_EQ(Recover(DataTypeVideo, 0, base, &disk), c.result);
        // Resets the chain's selection flags before the next case files its three new records.
        store.SetSelected(DataTypeVideo, 0, 1);
        const auto files = Files(base);
        if (c.result == -1) {
            EXPECT_EQ(files, (std::map<std::string, std::string>{{"Videos/first.jpg", first}}))
                << "no partial or temporary file";
            EXPECT_EQ(window.Count(WM_DISK_FULL), 1u);
            EXPECT_EQ(window.Count(WM_EXPORT_PROGRESS), 1u) << "none for the failed record";
        } else {
            // After EIO the second and third copies both fail, so only first.jpg is written, two
            // failures are counted and three progress messages are sent.
            EXPECT_EQ(files.size(), 1u) << "the third file, too, meets the failing disk";
            EXPECT_EQ(window.Count(WM_DISK_FULL), 0u);
            EXPECT_EQ(store.TakeFailedCopyCount(), 2);
            EXPECT_EQ(window.Count(WM_EXPORT_PROGRESS), 3u);
        }
    }
    const std::string log = Log();
    EXPECT_NE(log.find("[Video]:T=3"), std::string::npos);
    // The first and last match positions are equal, so only the EIO case logged a count.
    EXPECT_EQ(log.find("[Video]:T="), log.rfind("[Video]:T=")) << "an export stopped by a full disk logs no count";
}

TEST_F(media_recovery, ACancelOrAMissingWindowEndsBeforeTheNextRecord)
{
    Record(MediaKindPicture, "IMG_1.JPG", BackupFile("one"));
    File(DataTypePhoto);
    std::atomic<std::int32_t> cancel{1};
    // The flag is set before the first record, so the export returns 0 and writes nothing.
    EXPECT_EQ(store.RecoverFiles(window.GetHWND(), DataTypePhoto, 0, ExportFolder::Open(out.File("a")), &cancel), 0);
    EXPECT_TRUE(Files(out.File("a")).empty());
    // For DataTypeSms and for WhatsApp attachments with no records the result is 1, and folder b
    // is never created.
    EXPECT_EQ(store.RecoverFiles(window.GetHWND(), DataTypeSms, 0, ExportFolder::Open(out.File("b")), nullptr), 1);
    EXPECT_EQ(store.RecoverFiles(window.GetHWND(), DataTypeWaAttach, 4, ExportFolder::Open(out.File("b")), nullptr), 1);
    owner.window = nullptr;
    // With no owner window the export returns 0 and never creates its folder.
    EXPECT_EQ(store.RecoverFiles(window.GetHWND(), DataTypePhoto, 0, ExportFolder::Open(out.File("c")), nullptr), 0);
    EXPECT_FALSE(fs::exists(out.File("b")));
    EXPECT_FALSE(fs::exists(out.File("c")));
}

}  // namespace
