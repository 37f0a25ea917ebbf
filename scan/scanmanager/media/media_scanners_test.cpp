// The media scanners over fake backups laid out the way iOS keeps photos, voice memos and
// attachments: which files become records, under which names, in which groups.
#include <map>

#include "scan/data_type.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/media/media_names.h"
#include "scan/scanmanager/media/media_test_support.h"

namespace {

// The category that the camera roll, recordings and voice-memo database files are added under in
// these fakes.
constexpr std::uint32_t kMedia = backup_category::kMedia;

// [SECTION] Names and kinds

// No name hides its file behind a leading dot, and a name without an extension takes its
// kind's.
TEST(scan_media_names, ExportNamesAreBaseNamesWithLowerCaseExtensions)
{
    // Each case gives a path or name, its kind, and the export name MediaFileName must make of its
    // base name.
    const struct {
        std::string given;
        MediaKind kind;
        std::string expected;
    } cases[] = {
        {"IMG_0001.HEIC", MediaKindPicture, "IMG_0001.heic"},
        {"Media/DCIM/100APPLE/IMG_0002.JPG", MediaKindPicture, "IMG_0002.jpg"},
        {"clip.Mov", MediaKindVideo, "clip.mov"},
        {"..", MediaKindOther, "file"},
        {"..", MediaKindPicture, "file.jpg"},
        {"...", MediaKindVideo, "file.mov"},
        {"", MediaKindOther, "file"},
        {"", MediaKindVoice, "file.m4a"},
        {"a\\b\x01.TXT", MediaKindOther, "a_b_.txt"},
        {"..\\..\\..\\escape1bs.JPG", MediaKindPicture, "_.._.._escape1bs.jpg"},
        {"no extension", MediaKindOther, "no extension"},
        {"no extension", MediaKindPicture, "no extension.jpg"},
        {"Recording", MediaKindVoice, "Recording.m4a"},
        {".hidden", MediaKindOther, "hidden"},
        {".hidden.PNG", MediaKindPicture, "hidden.png"},
        {"....JPG", MediaKindPicture, "file.jpg"},
        {"..Memo", MediaKindVoice, "file.memo"},  // the last dot begins an extension
        {"name.with.dots.PDF", MediaKindOther, "name.with.dots.pdf"},
    };
    // BaseName splits only at '/', so the backslash case stays one component: its backslashes
    // become '_' to give ".._.._.._escape1bs", whose leading dots then go.
    for (const auto& c : cases) EXPECT_EQ(MediaFileName(BaseName(c.given), c.kind), c.expected) << c.given;
    // 300 'a's cut to 200, plus ".jpg", make 204 bytes.
    EXPECT_EQ(MediaFileName(std::string(300, 'a') + ".JPG", MediaKindPicture).size(), 204u);  // cut, extension kept
    // With no extension, the cut stem takes the picture kind's ".jpg".
    EXPECT_EQ(MediaFileName(std::string(300, 'a'), MediaKindPicture), std::string(200, 'a') + ".jpg");
}

TEST(scan_media_names, TakenNamesGetACounterInAnyLetterCase)
{
    UniqueNames names;
    EXPECT_EQ(names.Claim("IMG_0001.jpg"), "IMG_0001.jpg");
    // The lower-case key "img_0001.jpg" is taken; the counter goes before the extension, which
    // keeps its given case.
    EXPECT_EQ(names.Claim("img_0001.JPG"), "img_0001 (2).JPG");
    // "img_0001 (2).jpg" is taken as well, so the count moves on to 3.
    EXPECT_EQ(names.Claim("IMG_0001.jpg"), "IMG_0001 (3).jpg");
    // That name was claimed by the second call in other letter case, so it gets a counter of its
    // own.
    EXPECT_EQ(names.Claim("IMG_0001 (2).jpg"), "IMG_0001 (2) (2).jpg");
    EXPECT_EQ(names.Claim("README"), "README");
    // Without a dot the counter goes at the end.
    EXPECT_EQ(names.Claim("README"), "README (2)");
    // Names that lost their leading dots meet the names they became.
    EXPECT_EQ(names.Claim(MediaFileName("..", MediaKindPicture)), "file.jpg");
    EXPECT_EQ(names.Claim(MediaFileName("..", MediaKindPicture)), "file (2).jpg");
    // ".file.JPG" loses its leading dot and lower-cases its extension to "file.jpg", the name
    // already taken twice above.
    EXPECT_EQ(names.Claim(MediaFileName(".file.JPG", MediaKindPicture)), "file (3).jpg");
}

TEST(scan_media_names, KindsFromTheListsInAnyCaseElseFromTheMimeType)
{
    // Patterns end with a trailing ';', and the upper-case "HEIC" is stored in lower case.
    const ExtensionLists lists("*.jpg;*.HEIC;", "*.mov;", "*.m4a;", "*.pdf;");
    EXPECT_EQ(lists.KindOf("a.JPG"), MediaKindPicture);
    // Only the last component's extension counts; the directory "dir.jpg" does not.
    EXPECT_EQ(lists.KindOf("dir.jpg/a.heic"), MediaKindPicture);
    EXPECT_EQ(lists.KindOf("a.MoV"), MediaKindVideo);
    EXPECT_EQ(lists.KindOf("a.m4a"), MediaKindVoice);
    EXPECT_EQ(lists.KindOf("a.pdf"), MediaKindOther);
    EXPECT_EQ(lists.KindOf("a.exe"), std::nullopt);
    // "jpg" has no dot and so no extension, even though the lists name "jpg".
    EXPECT_EQ(lists.KindOf("jpg"), std::nullopt);
    EXPECT_EQ(ExtensionLists(nullptr, nullptr, nullptr, nullptr).KindOf("a.jpg"), std::nullopt);
    EXPECT_EQ(KindOfMimeType("image/heic"), MediaKindPicture);
    // The prefix is compared after lowering the type's first six bytes.
    EXPECT_EQ(KindOfMimeType("Video/quicktime"), MediaKindVideo);
    EXPECT_EQ(KindOfMimeType("audio/x-caf"), MediaKindVoice);
    // "text/" is not one of the three prefixes.
    EXPECT_EQ(KindOfMimeType("text/vcard"), std::nullopt);
}

// [SECTION] Camera roll

// Originals in two DCIM folders (one base name in both), an iCloud download, a video, and
// what lies beside them that is no original.
void AddCameraRoll(FakeBackup& backup)
{
    // Each file is dated by the manifest on a day of March 2023; the expected day titles below
    // follow these days.
    backup.AddBytes(kMedia, "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", "first", March2023(1));
    // This file has the same base name as the one above but lies in another folder, and the tests
    // expect it as "IMG_0001 (2).jpg".
    backup.AddBytes(kMedia, "/var/mobile/Media/DCIM/101APPLE/IMG_0001.JPG", "second", March2023(2));
    backup.AddBytes(kMedia, "/var/mobile/Media/DCIM/101APPLE/IMG_0002.HEIC", "third", March2023(2));
    backup.AddBytes(kMedia, "/var/mobile/Media/DCIM/101APPLE/IMG_0003.MOV", "video", March2023(2));
    // A downloaded iCloud original, expected under its own base name when Photos.sqlite gives no
    // other.
    backup.AddBytes(kMedia, "/var/mobile/Media/PhotoData/CPLAssets/group7/0C3A9E1F-UUID.JPG", "cloud", March2023(5));
    for (const char* notOriginal : {"/var/mobile/Media/DCIM/101APPLE/IMG_0002.AAE",
                                    "/var/mobile/Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5003.JPG",
                                    "/var/mobile/Media/PhotoData/Metadata/DCIM/100APPLE/IMG_0001.JPG",
                                    "/var/mobile/Media/DCIM/IMG_0009.JPG",
                                    "/var/mobile/Media/Downloads/IMG_0010.JPG"}) {
        // All five are dated day 3, and no expected record carries "2023-03-03", so none of them
        // becomes a record: a sidecar, a thumbnail, metadata, a file straight in DCIM and one
        // under Downloads.
        backup.AddBytes(kMedia, notOriginal, "not an original", March2023(3));
    }
}

// Without Photos.sqlite, or with a damaged copy that lacks its assets' table (which is
// told), the manifest's dates serve.
TEST(scan_media, CameraRollWithoutPhotosDatabaseUsesTheManifestDates)
{
    struct Case {
        const char* name;
        const char* photosDb;  // null: none in the backup
        // The missing tables the sink must be told of, by data type.
        std::map<std::uint32_t, std::vector<std::string>> told;
    };
    const Case cases[] = {
        {"no Photos.sqlite", nullptr, {}},
        {"Photos.sqlite without ZASSET", "CREATE TABLE ZADDITIONALASSETATTRIBUTES (Z_PK INTEGER PRIMARY KEY, ZASSET INTEGER);",
         {{DataTypePhoto, {"ZASSET"}}, {DataTypeVideo, {"ZASSET"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaHarness media;
        AddCameraRoll(media.backup);
        ScanTestFolder sources;
        if (c.photosDb) {
            ExecuteSql(sources.File("Photos.sqlite"), c.photosDb);
            media.backup.AddDatabase(kMedia, "/var/mobile/Media/PhotoData/Photos.sqlite", sources.File("Photos.sqlite"));
        }
        MediaScan scan = media.Scan(DataTypePhoto | DataTypeVideo);
        ASSERT_TRUE(ScanCameraRoll(scan).ok());
        // Groups follow the manifest days: day 1 and day 5 hold one photo each, and day 2 holds
        // two. The second "IMG_0001.jpg" gets its counter, and the video goes to its own type.
        EXPECT_EQ(media.Facts(DataTypePhoto), (std::vector<MediaFacts>{
                                                  {0, "2023-03-01", "IMG_0001.jpg", 1, ""},
                                                  {0, "2023-03-02", "IMG_0001 (2).jpg", 2, ""},
                                                  {0, "2023-03-02", "IMG_0002.heic", 2, ""},
                                                  {0, "2023-03-05", "0C3A9E1F-UUID.jpg", 1, ""},
                                              }));
        // The video's name is unique within the video type, whose names are kept apart from the
        // photos'.
        EXPECT_EQ(media.Facts(DataTypeVideo), (std::vector<MediaFacts>{{1, "2023-03-02", "IMG_0003.mov", 1, ""}}));
        // Progress comes as the shared media type, not as the photo or video type.
        for (const auto& progress : media.bench.sink.progress) EXPECT_EQ(progress.type, 0u);  // "Media"
        // With no Photos.sqlite at all, nothing is reported.
        EXPECT_EQ(media.bench.sink.missingTables, c.told);
    }
}

TEST(scan_media, PhotosDatabaseGivesDatesAndOriginalNames)
{
    MediaHarness media;
    AddCameraRoll(media.backup);
    ScanTestFolder sources;
    // ZDATECREATED is the Unix time less 978307200 seconds; the expected "2023-03-04" shows that
    // the scanner adds that back.
    const double march4 = March2023(4) - 978307200.0;
    // Asset 1 redates IMG_0002.HEIC to day 4 and has no attributes. Asset 2 dates the CPLAssets
    // file three days earlier, to day 1, and names it IMG_4242.JPG through attributes row 1.
    ExecuteSql(sources.File("Photos.sqlite"),
               "CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZDIRECTORY VARCHAR, ZFILENAME VARCHAR,"
               " ZDATECREATED TIMESTAMP, ZADDITIONALATTRIBUTES INTEGER, ZKIND INTEGER);"
               "CREATE TABLE ZADDITIONALASSETATTRIBUTES (Z_PK INTEGER PRIMARY KEY, ZORIGINALFILENAME VARCHAR);"
               "INSERT INTO ZADDITIONALASSETATTRIBUTES VALUES (1, 'IMG_4242.JPG');"
               "INSERT INTO ZASSET VALUES (1, 'DCIM/101APPLE', 'IMG_0002.HEIC', " + std::to_string(march4) +
                   ", NULL, 0), (2, 'CPLAssets/group7', '0C3A9E1F-UUID.JPG', " + std::to_string(march4 - 3 * 86400) +
                   ", 1, 0);");
    media.backup.AddDatabase(kMedia, "/var/mobile/Media/PhotoData/Photos.sqlite", sources.File("Photos.sqlite"));
    MediaScan scan = media.Scan(DataTypePhoto);
    ASSERT_TRUE(ScanCameraRoll(scan).ok());
    // The 100APPLE and 101APPLE copies of IMG_0001 are absent from the database and keep their
    // manifest days. The cloud file joins day 1 under its original name, which makes that group
    // two.
    EXPECT_EQ(media.Facts(DataTypePhoto), (std::vector<MediaFacts>{
                                              {0, "2023-03-01", "IMG_0001.jpg", 2, ""},
                                              {0, "2023-03-01", "IMG_4242.jpg", 2, ""},
                                              {0, "2023-03-02", "IMG_0001 (2).jpg", 1, ""},
                                              {0, "2023-03-04", "IMG_0002.heic", 1, ""},
                                          }));
    // The scan mask asks only for photos.
    EXPECT_TRUE(media.Facts(DataTypeVideo).empty());  // not asked for
}

TEST(scan_media, FilterRepeatDeliversEqualContentOncePerType)
{
    for (const bool filterRepeat : {false, true}) {
        MediaHarness media;
        // The returned source path identifies the first copy, which must be the one kept.
        const std::string a = media.backup.AddBytes(kMedia, "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG", "same!",
                                                    March2023(1));
        media.backup.AddBytes(kMedia, "/var/mobile/Media/DCIM/100APPLE/IMG_0002.JPG", "other", March2023(1));
        // Same content as IMG_0001, on a later day.
        media.backup.AddBytes(kMedia, "/var/mobile/Media/DCIM/100APPLE/IMG_0003.JPG", "same!", March2023(2));
        // Same content again, but a video.
        media.backup.AddBytes(kMedia, "/var/mobile/Media/DCIM/100APPLE/IMG_0004.MOV", "same!", March2023(2));
        MediaScan scan = media.Scan(DataTypePhoto | DataTypeVideo, filterRepeat);
        ASSERT_TRUE(ScanCameraRoll(scan).ok());
        const auto photos = media.Facts(DataTypePhoto, true);
        // With the filter on, IMG_0003 repeats IMG_0001 and is dropped.
        ASSERT_EQ(photos.size(), filterRepeat ? 2u : 3u);
        EXPECT_EQ(photos[0].sourcePath, a);
        // With the filter, the last photo is IMG_0002 in the day-1 group of two; without it, the
        // last is IMG_0003 alone on day 2.
        EXPECT_EQ(photos.back().fileName, filterRepeat ? "IMG_0002.jpg" : "IMG_0003.jpg");
        EXPECT_EQ(photos.back().groupCount, filterRepeat ? 2u : 1u);
        // The filter works within one data type, so the video with the photos' content is kept.
        EXPECT_EQ(media.Facts(DataTypeVideo).size(), 1u);  // once per type: another type keeps its copy
    }
}

// [SECTION] Voice memos

void AddRecordingsTable(const std::string& path, const char* table, const std::vector<std::pair<std::string, int>>& rows)
{
    // Builds a recordings table with one row per (file, day): its ZDATE is shifted the same way as
    // Photos.sqlite's, with a duration of 12 and the label "Label".
    std::string sql = std::string("CREATE TABLE ") + table + " (Z_PK INTEGER PRIMARY KEY, ZDATE TIMESTAMP,"
                      " ZDURATION FLOAT, ZCUSTOMLABEL VARCHAR, ZPATH VARCHAR);";
    for (const auto& [file, day] : rows) {
        sql += std::string("INSERT INTO ") + table + " (ZDATE, ZDURATION, ZCUSTOMLABEL, ZPATH) VALUES (" +
               std::to_string(March2023(day) - 978307200.0) + ", 12, 'Label', '" + file + "');";
    }
    ExecuteSql(path, sql);
}

TEST(scan_media, VoiceMemosOfBothLayouts)
{
    MediaHarness media;
    ScanTestFolder sources;
    // the older layout: MediaDomain's Media/Recordings with Recordings.db (full paths)
    AddRecordingsTable(sources.File("Recordings.db"), "ZRECORDING",
                       {{"/var/mobile/Media/Recordings/20230301 080000.m4a", 6}});
    media.backup.AddBytes(kMedia, "/var/mobile/Media/Recordings/20230301 080000.m4a", "memo one", March2023(1));
    // This file is not in the database, so it keeps its manifest day and its upper-case extension
    // is lowered.
    media.backup.AddBytes(kMedia, "/var/mobile/Media/Recordings/20230302 080000.M4A", "memo two", March2023(2));
    // No expected record is named notes.plist.
    media.backup.AddBytes(kMedia, "/var/mobile/Media/Recordings/notes.plist", "not a memo", March2023(2));
    media.backup.AddDatabase(kMedia, "/var/mobile/Media/Recordings/Recordings.db", sources.File("Recordings.db"));
    // the newer layout: the Voice Memos app group, in no category, with CloudRecordings.db
    AddRecordingsTable(sources.File("CloudRecordings.db"), "ZCLOUDRECORDING", {{"20230303 090909-AB12.m4a", 9}});
    const std::string domain = "AppDomainGroup-group.com.apple.VoiceMemos.shared";
    // Creating a SQLite file is a quick way to get some bytes on disk.
    ExecuteSql(sources.File("memo.m4a"), "CREATE TABLE x (y);");  // any bytes will do
    media.backup.AddToManifestOnly(domain, "Recordings/20230303 090909-AB12.m4a", sources.File("memo.m4a"));
    media.backup.AddToManifestOnly(domain, "Recordings/CloudRecordings.db", sources.File("CloudRecordings.db"));

    MediaScan scan = media.Scan(DataTypeVoice);
    ASSERT_TRUE(ScanVoiceMemos(scan).ok());
    // Groups are ordered by day, one memo each: the database's day 6 places memo one after memo
    // two.
    EXPECT_EQ(media.Facts(DataTypeVoice), (std::vector<MediaFacts>{
                                              {2, "2023-03-02", "20230302 080000.m4a", 1, ""},
                                              {2, "2023-03-06", "20230301 080000.m4a", 1, ""},
                                              {2, "2023-03-09", "20230303 090909-AB12.m4a", 1, ""},
                                          }));
}

// [SECTION] Attachments

// sms.db with five attachments: two of a one-to-one chat, one of a group, one whose name
// leads outside the messages' folder, one the backup lacks.
const std::string kAttachmentsSmsDb =
    "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);"
    "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, chat_identifier TEXT, display_name TEXT);"
    "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);"
    "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);"
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT, date INTEGER, is_from_me INTEGER, handle_id INTEGER);"
    "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, filename TEXT, mime_type TEXT, transfer_name TEXT);"
    "CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);"
    "INSERT INTO handle VALUES (1, '+15550001');"
    "INSERT INTO chat VALUES (1, '+15550001', NULL), (2, 'chat77', 'Family');"
    "INSERT INTO chat_handle_join VALUES (1, 1);"
    "INSERT INTO message VALUES (1, NULL, 20, 0, 1), (2, NULL, 10, 1, 1), (3, NULL, 30, 0, 0), (4, NULL, 5, 0, 0);"
    "INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (2, 3), (2, 4);"
    "INSERT INTO attachment VALUES"
    " (1, '~/Library/SMS/Attachments/ab/01/GUID1/IMG_0005.HEIC', 'image/heic', 'IMG_0005.HEIC'),"
    " (2, '/var/mobile/Library/SMS/Attachments/cd/02/GUID2/voice.caf', 'audio/x-caf', 'voice.caf'),"
    " (3, '~/Library/SMS/Attachments/ef/03/GUID3/Contact.vcf', 'text/vcard', 'Contact.vcf'),"
    " (4, '~/../../etc/passwd', 'text/plain', 'passwd'),"
    " (5, '~/Library/SMS/Attachments/00/04/GUID4/missing.jpg', 'image/jpeg', 'missing.jpg');"
    "INSERT INTO message_attachment_join VALUES (1, 1), (2, 2), (3, 3), (4, 4), (4, 5);";

struct MessageAttachmentHarness : MediaHarness {
    explicit MessageAttachmentHarness(const std::string& sql)
    {
        // Each harness writes its own sms.db from the given SQL, so a test can append statements
        // such as DROP TABLE.
        ExecuteSql(sources.File("sms.db"), sql);
        backup.AddDatabase(1, "/var/mobile/Library/SMS/sms.db", sources.File("sms.db"));
        // Only attachments 1 to 3 have files; 4 ('~/../../etc/passwd') and 5 (missing.jpg) have
        // none in the backup.
        backup.AddBytes(1, "/var/mobile/Library/SMS/Attachments/ab/01/GUID1/IMG_0005.HEIC", "heic");
        backup.AddBytes(1, "/var/mobile/Library/SMS/Attachments/cd/02/GUID2/voice.caf", "caf");
        backup.AddBytes(1, "/var/mobile/Library/SMS/Attachments/ef/03/GUID3/Contact.vcf", "vcard");
        // Expected as the title of chat 1, whose identifier and only handle are this number.
        bench.contacts.Add("+15550001", "Ann Example");
    }
    // Members are built before the constructor body runs, so the body can use this member even
    // though it is declared below it.
    ScanTestFolder sources;
};

TEST(scan_media, MessageAttachmentsByConversationFromTheManifestOnly)
{
    MessageAttachmentHarness media(kAttachmentsSmsDb);
    MediaScan scan = media.Scan(DataTypeSmsAttach);
    ASSERT_TRUE(ScanMessageAttachments(scan).ok());
    // In Ann's chat, voice.caf (on message 2, date 10) comes before the image (on message 1, date
    // 20). Contact.vcf, typed text/vcard, is kind 3, and attachments 4 and 5 give no record.
    EXPECT_EQ(media.Facts(DataTypeSmsAttach), (std::vector<MediaFacts>{
                                                  {2, "Ann Example", "voice.caf", 2, ""},
                                                  {0, "Ann Example", "IMG_0005.heic", 2, ""},
                                                  {3, "Family", "Contact.vcf", 1, ""},
                                              }));
    // A complete database reports no missing table.
    EXPECT_TRUE(media.bench.sink.missingTables.empty());
}

// A damaged copy of sms.db without one of the tables its attachments are read with: every
// attachment comes back, in its sender's conversation where the chats are gone, in none
// where its message is.
TEST(scan_media, MessageAttachmentsWithoutAJoinedTable)
{
    // The same three records as with every table present.
    const std::vector<MediaFacts> whole{{2, "Ann Example", "voice.caf", 2, ""},
                                        {0, "Ann Example", "IMG_0005.heic", 2, ""},
                                        {3, "Family", "Contact.vcf", 1, ""}};
    // Grouped by the message's sender: message 3 has handle 0, so Contact.vcf comes first in an
    // untitled group.
    const std::vector<MediaFacts> bySender{{3, "", "Contact.vcf", 1, ""},
                                           {2, "Ann Example", "voice.caf", 2, ""},
                                           {0, "Ann Example", "IMG_0005.heic", 2, ""}};
    // Without the link from message to attachment, all three come in one untitled group, in the
    // order of the attachment rows.
    const std::vector<MediaFacts> unlinked{{0, "", "IMG_0005.heic", 3, ""},
                                           {2, "", "voice.caf", 3, ""},
                                           {3, "", "Contact.vcf", 3, ""}};
    struct Case {
        const char* table;
        std::vector<MediaFacts> expected;
    };
    // Dropping either handle table leaves the expected records unchanged.
    const Case cases[] = {
        {"chat", bySender},    {"chat_message_join", bySender}, {"message_attachment_join", unlinked},
        {"message", unlinked}, {"handle", whole},               {"chat_handle_join", whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // The DROP runs after the inserts, so the other tables keep their rows.
        MessageAttachmentHarness media(kAttachmentsSmsDb + "DROP TABLE " + c.table + ";");
        MediaScan scan = media.Scan(DataTypeSmsAttach);
        const ScanStatus status = ScanMessageAttachments(scan);
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(media.Facts(DataTypeSmsAttach), c.expected);
        // The dropped table, and only it, is reported for the attachments type.
        EXPECT_EQ(media.bench.sink.missingTables[DataTypeSmsAttach], std::vector<std::string>{c.table});
    }
}

TEST(scan_media, NoteAttachmentsByNoteFoundByMediaIdentifier)
{
    MediaHarness media;
    ScanTestFolder sources;
    // Z_PRIMARYKEY names entity 5 as attachments, 11 as media and 12 as notes. Attachment rows
    // point to their media by ZMEDIA and to note 1, "Trip", by ZNOTE.
    ExecuteSql(sources.File("NoteStore.sqlite"),
               "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR);"
               "INSERT INTO Z_PRIMARYKEY VALUES (5, 'ICAttachment'), (11, 'ICMedia'), (12, 'ICNote');"
               "CREATE TABLE ZICCLOUDSYNCINGOBJECT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZMEDIA INTEGER,"
               " ZNOTE INTEGER, ZTYPEUTI VARCHAR, ZIDENTIFIER VARCHAR, ZFILENAME VARCHAR, ZTITLE1 VARCHAR);"
               "INSERT INTO ZICCLOUDSYNCINGOBJECT VALUES"
               " (1, 12, NULL, NULL, NULL, 'NOTE-1', NULL, 'Trip'),"
               " (2, 5, 3, 1, 'public.jpeg', 'ATT-1', NULL, NULL),"
               " (3, 11, NULL, NULL, NULL, 'MEDIA-1', 'Photo.JPG', NULL),"
               " (4, 5, 5, 1, 'com.apple.m4a-audio', 'ATT-2', NULL, NULL),"
               " (5, 11, NULL, NULL, NULL, 'MEDIA-2', 'Recording.caf', NULL),"
               " (6, 5, 7, 1, 'public.jpeg', 'ATT-3', NULL, NULL),"
               " (7, 11, NULL, NULL, NULL, 'MEDIA-3', 'gone.jpg', NULL),"
               // an attachment whose entity is NULL: its media says what it is
               " (8, NULL, 9, 1, 'public.jpeg', 'ATT-4', NULL, NULL),"
               " (9, 11, NULL, NULL, NULL, 'MEDIA-4', 'Sketch.png', NULL);");
    // Media files lie under Accounts/<account>/Media/<media identifier>/, either directly or one
    // folder deeper.
    const std::string container = "/var/mobile/Applications/group.com.apple.notes/";
    media.backup.AddDatabase(4, container + "NoteStore.sqlite", sources.File("NoteStore.sqlite"));
    media.backup.AddBytes(4, container + "Accounts/ACC-1/Media/MEDIA-1/1_GEN/Photo.JPG", "jpeg");
    media.backup.AddBytes(4, container + "Accounts/ACC-1/Media/MEDIA-2/Recording.caf", "caf");
    // MEDIA-3's only file is a preview, so ATT-3 is expected to give no record.
    media.backup.AddBytes(4, container + "Accounts/ACC-1/Previews/MEDIA-3/gone.jpg", "a preview, not the file");
    media.backup.AddBytes(4, container + "Accounts/ACC-1/Media/MEDIA-4/Sketch.png", "png");

    MediaScan scan = media.Scan(DataTypeMemoAttach);
    ASSERT_TRUE(ScanNoteAttachments(scan).ok());
    // One group is titled by the note. Photo.JPG's extension is lowered, and row 8 counts even
    // though its entity is NULL.
    EXPECT_EQ(media.Facts(DataTypeMemoAttach), (std::vector<MediaFacts>{
                                                   {0, "Trip", "Photo.jpg", 3, ""},
                                                   {2, "Trip", "Recording.caf", 3, ""},
                                                   {0, "Trip", "Sketch.png", 3, ""},
                                               }));
}

TEST(scan_media, StopEndsAMediaScanWithoutItsPendingChain)
{
    MediaHarness media;
    AddCameraRoll(media.backup);
    // With the sink stopped before the scan starts, nothing may be delivered.
    media.bench.sink = CollectingSink(0);  // stopped from the start
    MediaScan scan = media.Scan(DataTypePhoto | DataTypeVideo);
    // The scan reports Stopped rather than success.
    EXPECT_EQ(ScanCameraRoll(scan).code, ScanStatus::Stopped);
    // No chain at all reaches the sink, not even an empty one.
    EXPECT_TRUE(media.bench.sink.chains.empty());
}

}  // namespace
