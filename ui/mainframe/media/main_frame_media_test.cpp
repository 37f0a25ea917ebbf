// The media pages headless: thumbnail lists that grow 50 records at a time as they are
// scrolled, pictures that arrive from the thumbnail queue, the kind tabs of the attachment
// pages, ticking rows and kinds, and the preview and player launchers.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "platform/duilib/controls/picture.h"
#include "scan/data_type.h"
#include "scan/stores/record_flags.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/media/media_pages.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/mainframe/tests/media_backup.h"

namespace mainframe_test {
namespace {

const std::string kTestData = TESSALY_TESTDATA_DIR;

// One call to the fake viewers. The what field is "preview" or "player", and kind stays -1 for a
// preview.
struct ViewerCall {
    std::string what;
    int kind = -1;
    std::wstring path;
    std::wstring name;  // display name or extension
};

// Appends every viewer call to a vector the test keeps a share of, so the calls can be read after
// the frame owns the fake. RunMediaPlayer returns m_replay, and when it is true the frame opens
// the player once more.
class FakeViewers final : public IMediaViewers {
public:
    FakeViewers(std::shared_ptr<std::vector<ViewerCall>> calls, bool replay) : m_calls(std::move(calls)), m_replay(replay) {}
    void PreviewPicture(HWND, const std::wstring& path, const std::wstring& name) override
    {
        m_calls->push_back({"preview", -1, path, name});
    }
    bool RunMediaPlayer(HWND, int kind, const std::wstring& path, const std::wstring& extension) override
    {
        m_calls->push_back({"player", kind, path, extension});
        return m_replay;
    }

private:
    std::shared_ptr<std::vector<ViewerCall>> m_calls;
    bool m_replay;
};

// Records are made through a MediaBackup member and delivered to the window the fixture opens.
// m_records refers to the backup's records, so tests can read their listed and selected flags
// after clicks.
class media_pages : public MainFrameTest {
protected:
    void TearDown() override
    {
        // The store is cleared while the frame still exists, before the base teardown runs.
        if (m_frame != nullptr) m_frame->GetMediaStore().Clear();
        MainFrameTest::TearDown();
    }
    MediaRecord& Record(std::uint32_t kind, const std::string& title, const std::string& fileName,
                        const std::string* bytes = nullptr, std::uint32_t groupCount = 0)
    {
        return m_media.Record(kind, title, fileName, bytes, groupCount);
    }
    void Deliver(std::uint32_t type) { m_media.Deliver(*m_frame, type); }
    // The result view on the page, so that its controls take clicks.
    void ShowPage(int page)
    {
        // Tab 1 of tabMain holds the results; the page index is then chosen within tabScanResult,
        // for example 11 for photos and 13 for message attachments.
        m_frame->SelectTabPage(1, L"tabMain");
        m_frame->SelectTabPage(page, L"tabScanResult");
        test::PumpPending();
    }
    CThumbTreeList* List(const wchar_t* name) { return dynamic_cast<CThumbTreeList*>(Find(name)); }
    // Entry titles and item counts of a list, in row order.
    std::vector<std::wstring> Entries(const wchar_t* name)
    {
        std::vector<std::wstring> titles;
        for (const auto& entry : List(name)->GetRoot()->children) titles.push_back(entry->text);
        return titles;
    }
    int Items(const wchar_t* name)
    {
        int items = 0;
        for (const auto& entry : List(name)->GetRoot()->children) items += static_cast<int>(entry->children.size());
        return items;
    }
    void ScrollToEnd(const wchar_t* name, bool end = true)
    {
        // The two numbers sent with the scroll notify are 500 of 500 for the end and 100 of 500
        // otherwise. The end asks the list for the next records and the other does not.
        m_frame->m_pm.SendNotify(List(name), L"scroll", end ? 500 : 100, 500);
        test::PumpPending();
    }
    // Clicks a control inside a row, as the library sends it.
    void ClickIn(TreeListNode* node, const wchar_t* name)
    {
        auto* button = dynamic_cast<CButtonUI*>(static_cast<CContainerUI*>(node->row)->FindSubControl(name));
        ASSERT_NE(button, nullptr);
        // Activate goes through the button the way a click does, so the frame's handler runs, and
        // PumpPending lets what it queued finish.
        button->Activate();
        test::PumpPending();
    }
    bool BoxOf(TreeListNode* node, const wchar_t* name)
    {
        auto* box = dynamic_cast<COptionUI*>(static_cast<CContainerUI*>(node->row)->FindSubControl(name));
        // A row without a box of that name counts as unticked.
        return box != nullptr && box->IsSelected();
    }

    MediaBackup m_media;
    // This refers into m_media, which is declared earlier and so is built first.
    std::deque<MediaRecord>& m_records = m_media.records;
};

TEST_F(media_pages, ThousandsOfPhotosOpenFiftyAtATimeAndGrowOnScrolling)
{
    Open();
    // There are 120 records in one group of 120. The first delivery lists 50, and each scroll to
    // the end adds up to 50 more, giving 100, then 120, then 120 again once nothing is left.
    for (int i = 0; i < 120; ++i) Record(MediaKindPicture, "Camera Roll", "IMG_" + std::to_string(i) + ".JPG", nullptr, 120);
    Deliver(DataTypePhoto);
    EXPECT_TRUE(Shown(L"listPhotoThumb"));
    EXPECT_FALSE(Shown(L"listPhotoThumb_Text"));
    EXPECT_EQ(Entries(L"listPhotoThumb"), std::vector<std::wstring>{L"Camera Roll (120)"});
    EXPECT_EQ(Items(L"listPhotoThumb"), 50);
    EXPECT_TRUE(m_frame->GetResultsMask() & DataTypePhoto);
    ScrollToEnd(L"listPhotoThumb", false);  // not at the end yet
    EXPECT_EQ(Items(L"listPhotoThumb"), 50);
    for (int expected : {100, 120, 120}) {
        ScrollToEnd(L"listPhotoThumb");
        EXPECT_EQ(Items(L"listPhotoThumb"), expected);
    }
    EXPECT_EQ(Entries(L"listPhotoThumb").size(), 1u);  // the group went on under its entry
    // Across all the growth, each record is listed exactly once.
    for (const MediaRecord& record : m_records) EXPECT_EQ(record.listed, 1);
}

TEST_F(media_pages, GroupTitlesAreComparedByteForByteAndAnUntitledOneFollowsTheLanguage)
{
    struct Case {
        const char* name;
        std::uint32_t type;  // a list of its own for each case
        const wchar_t* list;
        std::vector<std::string> titles;
        std::vector<std::wstring> entries;
    };
    // Titles are compared byte for byte, so "Holiday" and "holiday" make two entries, and a change
    // of title opens a new entry, so "A", "B", "A" make three. Each entry shows the group count
    // passed in (3), not the number of rows under it.
    const Case cases[] = {
        {"titles differing in case", DataTypePhoto, L"listPhotoThumb", {"Holiday", "holiday", "holiday"},
         {L"Holiday (3)", L"holiday (3)"}},
        {"a first record without a title", DataTypeVideo, L"listVideoThumb", {"", "", "Trip"},
         {L"Unknown (3)", L"Trip (3)"}},
        {"a title coming back later", DataTypeVoice, L"listVoiceThumb", {"A", "B", "A"}, {L"A (3)", L"B (3)", L"A (3)"}},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.titles.size(); ++i) Record(MediaKindVideo, c.titles[i], "v" + std::to_string(i) + ".MOV", nullptr, 3);
        Deliver(c.type);
        EXPECT_EQ(Entries(c.list), c.entries);
        EXPECT_EQ(Items(c.list), 3);
    }
    // The group without a title follows the language, on its row too.
    m_frame->SwitchLanguage(L"menuDE");
    // After the switch, the untitled entry reads "Unbekannt" both in its tree text and in its
    // row's Title label. English is restored at the end.
    EXPECT_EQ(Entries(L"listVideoThumb"), (std::vector<std::wstring>{L"Unbekannt (3)", L"Trip (3)"}));
    TreeListNode* untitled = List(L"listVideoThumb")->GetRoot()->children.front().get();
    EXPECT_EQ(static_cast<CContainerUI*>(untitled->row)->FindSubControl(L"Title")->GetText(), L"Unbekannt (3)");
    m_frame->SwitchLanguage(L"menuEn");
}

TEST_F(media_pages, PicturesArriveFromTheQueueAndOnesThatCannotBeReadAreMarked)
{
    const std::string heic = ScopedTempFolder::Read(kTestData + "/heic/arrow.heic");
    const std::string broken = "not a picture";
    Open();
    Record(MediaKindPicture, "Roll", "arrow.HEIC", &heic, 3);
    Record(MediaKindPicture, "Roll", "broken.jpg", &broken, 3);
    Record(MediaKindPicture, "Roll", "gone.jpg", &heic, 3);
    // The third record's backup file is removed before delivery, so the queue meets a file that is
    // gone.
    const std::string gone = TestBackupFileName(3);
    std::filesystem::remove(m_media.File(gone));
    Deliver(DataTypePhoto);
    TreeListNode* entry = List(L"listPhotoThumb")->GetRoot()->children.front().get();
    ASSERT_EQ(entry->children.size(), 3u);
    auto picture = [&](int i) {
        return dynamic_cast<CPictureUI*>(static_cast<CContainerUI*>(entry->children[i]->row)->FindSubControl(L"pic"));
    };
    auto loading = [&](int i) {
        return static_cast<CContainerUI*>(entry->children[i]->row)->FindSubControl(L"txtLoading")->IsSelfVisible();
    };
    // The queue answers in order: once the last row is answered the others have had their turn.
    ASSERT_TRUE(PumpUntil([&] { return !loading(2); }));
    // A decoded picture enables its control, hides the loading text and clears any background
    // image.
    ASSERT_NE(picture(0)->GetBitmap(), nullptr);
    EXPECT_TRUE(picture(0)->IsEnabled());
    EXPECT_FALSE(loading(0));
    EXPECT_EQ(picture(0)->GetBkImage(), L"");
    const Bitmap* bitmap = picture(0)->GetBitmap();
    // The thumbnail fits within 200 by 152.
    EXPECT_LE(bitmap->Width(), 200);
    EXPECT_LE(bitmap->Height(), 152);
    // A picture that cannot be decoded, and one whose file went, show the mark instead of
    // loading for ever.
    for (int i : {1, 2}) {
        EXPECT_EQ(picture(i)->GetBitmap(), nullptr);
        EXPECT_FALSE(picture(i)->IsEnabled());
        EXPECT_FALSE(loading(i));
        // Failed rows are disabled and show the broken-file icon as a background, drawn in the
        // rectangle 40,26 to 160,126.
        EXPECT_EQ(picture(i)->GetBkImage(), L"file='../default/icon/broken_file.png' dest='40,26,160,126'");
    }
    // A thumbnail whose file went while it was made is not shown.
    HeicPreviewJob late;
    late.sourcePath = theCurrentDevice.backupFolder + Utf8ToWide(gone);
    late.bitmap = Bitmap::Create(20, 10);
    late.width = 20;
    late.height = 10;
    // The job names the row its picture is meant for.
    late.pictureControl = entry->children[2]->row;
    // The job's source is the removed file, so it is dropped and the row keeps no bitmap, even
    // though the job carries one.
    m_frame->OnThumbReady(&late);
    EXPECT_EQ(picture(2)->GetBitmap(), nullptr);
    late.sourcePath = theCurrentDevice.backupFolder + Utf8ToWide(TestBackupFileName(2));
    // The same job with a source file that exists is shown, and its source rectangle is the job's
    // 20 by 10.
    m_frame->OnThumbReady(&late);
    ASSERT_NE(picture(2)->GetBitmap(), nullptr);
    EXPECT_EQ(picture(2)->GetBitmapSource(), (RECT{0, 0, 20, 10}));
}

TEST_F(media_pages, GoingBackWhileThumbnailsAreQueuedDropsThem)
{
    const std::string heic = ScopedTempFolder::Read(kTestData + "/heic/zPug_3.heic");
    Open();
    // Fifty HEIC records fill the first batch, so thumbnails are still queued when the page is
    // left.
    for (int i = 0; i < 50; ++i) Record(MediaKindPicture, "Roll", "p" + std::to_string(i) + ".heic", &heic, 50);
    Deliver(DataTypePhoto);
    ShowPage(11);
    Click(L"btnGoBack");
    EXPECT_EQ(Items(L"listPhotoThumb"), 0);
    // Nothing arrives for the rows that went.
    for (int i = 0; i < 20; ++i) test::PumpPending();
}

TEST_F(media_pages, KindTabsShowOneKindAndGrowOnReturn)
{
    Open();
    // Sixty photos and one other attachment go to the message page, and the photo tab opens first
    // with 50 listed.
    for (int i = 0; i < 60; ++i) Record(MediaKindPicture, "Chat", "p" + std::to_string(i) + ".jpg", nullptr, 60);
    Record(MediaKindOther, "Chat", "doc.pdf", nullptr, 1);
    Deliver(DataTypeSmsAttach);
    ShowPage(13);
    // The kind selector starts at 2 for photo (kFirstKindSelector), so video is 3; going back sets
    // it to 0.
    EXPECT_EQ(m_frame->PageKindOptionOf(13), 2);
    EXPECT_TRUE(Checked(L"optItem_Photo_SMSAttach"));
    EXPECT_TRUE(Shown(L"listSMSPhotoThumb"));
    EXPECT_TRUE(Shown(L"optItem_SelectPhoto_SMSAttach"));
    EXPECT_FALSE(Shown(L"optItem_SelectVideo_SMSAttach"));
    EXPECT_FALSE(Checked(L"optItem_SelectPhoto_SMSAttach"));
    EXPECT_EQ(Items(L"listSMSPhotoThumb"), 50);

    Click(L"optItem_Video_SMSAttach");  // no videos
    EXPECT_EQ(m_frame->PageKindOptionOf(13), 3);
    EXPECT_FALSE(Shown(L"listSMSPhotoThumb"));
    EXPECT_FALSE(Shown(L"listSMSVideoThumb"));
    // A kind with no records shows the page's text list in place of a thumbnail list, along with
    // that kind's select-all option.
    EXPECT_TRUE(Shown(L"listSMSAttachThumb_Text"));
    EXPECT_TRUE(Shown(L"optItem_SelectVideo_SMSAttach"));
    EXPECT_FALSE(Shown(L"optItem_SelectPhoto_SMSAttach"));

    Click(L"optItem_Other_SMSAttach");
    EXPECT_TRUE(Shown(L"listSMSOtherThumb"));
    EXPECT_FALSE(Shown(L"listSMSAttachThumb_Text"));
    EXPECT_EQ(Items(L"listSMSOtherThumb"), 1);
    Click(L"optItem_Other_SMSAttach");  // the tab already shown: nothing more
    EXPECT_EQ(Items(L"listSMSOtherThumb"), 1);

    Click(L"optItem_Photo_SMSAttach");  // back: the next records of the kind
    // Returning to the photo tab lists the next batch, so the 10 records left after the first 50
    // make 60.
    EXPECT_EQ(Items(L"listSMSPhotoThumb"), 60);
    EXPECT_FALSE(Shown(L"listSMSOtherThumb"));

    // The WhatsApp lists grow on scrolling too.
    for (int i = 0; i < 70; ++i) Record(MediaKindPicture, "Wa", "w" + std::to_string(i) + ".jpg", nullptr, 70);
    Deliver(DataTypeWaAttach);
    EXPECT_EQ(Items(L"listWaPhotoThumb"), 50);
    ScrollToEnd(L"listWaPhotoThumb");
    // Seventy records list as 50, then 20 more on the first scroll to the end.
    EXPECT_EQ(Items(L"listWaPhotoThumb"), 70);

    Click(L"btnGoBack");
    EXPECT_EQ(m_frame->PageKindOptionOf(13), 0);
}

TEST_F(media_pages, TickingItemsEntriesAndKindsKeepsTheStoreInStep)
{
    Open();
    for (int i = 0; i < 3; ++i) Record(MediaKindPicture, "Chat", "p" + std::to_string(i) + ".jpg", nullptr, 3);
    Deliver(DataTypeSmsAttach);
    ShowPage(13);
    TreeListNode* entry = List(L"listSMSPhotoThumb")->GetRoot()->children.front().get();
    ASSERT_EQ(entry->children.size(), 3u);

    // Ticking an item sets its record's selected flag. The entry and the kind's select-all option
    // tick only once every item is ticked.
    ClickIn(entry->children[0].get(), L"cbThumb");
    ClickIn(entry->children[1].get(), L"cbThumb");
    EXPECT_EQ(m_records[0].selected, 1);
    EXPECT_EQ(m_records[1].selected, 1);
    EXPECT_FALSE(entry->ticked);
    EXPECT_FALSE(Checked(L"optItem_SelectPhoto_SMSAttach"));
    ClickIn(entry->children[2].get(), L"cbThumb");  // the last one ticks the entry and the kind
    EXPECT_TRUE(entry->ticked);
    EXPECT_TRUE(BoxOf(entry, L"cbThumbEntry"));
    EXPECT_TRUE(Checked(L"optItem_SelectPhoto_SMSAttach"));
    ClickIn(entry->children[1].get(), L"cbThumb");  // any one unticked unticks them
    EXPECT_EQ(m_records[1].selected, 0);
    EXPECT_FALSE(entry->ticked);
    EXPECT_FALSE(BoxOf(entry, L"cbThumbEntry"));
    EXPECT_FALSE(Checked(L"optItem_SelectPhoto_SMSAttach"));

    ClickIn(entry, L"cbThumbEntry");  // the entry ticks every item
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_records[i].selected, 1);
        EXPECT_TRUE(entry->children[i]->ticked);
        EXPECT_TRUE(BoxOf(entry->children[i].get(), L"cbThumb"));
    }
    // An empty kind counts as fully selected for its option.
    m_frame->UpdateMediaSelectAll(L"listSMSVideoThumb", true);
    EXPECT_TRUE(Checked(L"optItem_SelectVideo_SMSAttach"));

    // The store copies exactly the ticked photos.
    ClickIn(entry->children[0].get(), L"cbThumb");
    std::map<int, int> counts;
    m_frame->GetMediaStore().CountSelected(counts);
    // With two of the three photos ticked, the store counts 2 under the message-attachment type,
    // and no other type is in the map.
    EXPECT_EQ(counts, (std::map<int, int>{{static_cast<int>(DataTypeSmsAttach), 2}}));
}

TEST(media_pages_rules, TheTreeRowFollowsTheFourKindOptions)
{
    struct Case {
        int setBefore;
        bool checked;
        bool tree;
    };
    // setBefore counts how many of the page's four options were set before the click. Only (3,
    // true) gives a ticked tree, while (0, true), (2, true), (3, false) and (4, false) do not.
    for (const Case& c : {Case{0, true, false}, Case{2, true, false}, Case{3, true, true}, Case{3, false, false},
                          Case{4, false, false}}) {
        EXPECT_EQ(AttachTreeState(c.setBefore, c.checked), c.tree) << c.setBefore << " " << c.checked;
    }
    // listWaVoiceThumb is the WhatsApp page's voice list, which is kind 2 in the order photo,
    // video, voice, other. A bare prefix such as listSMS is no list and gives type 0.
    const MediaList wa = MediaListOf(L"listWaVoiceThumb");
    EXPECT_EQ(wa.type, DataTypeWaAttach);
    EXPECT_EQ(wa.kind, 2);
    EXPECT_EQ(MediaListOf(L"listPhotoThumb").type, DataTypePhoto);
    EXPECT_EQ(MediaListOf(L"listSMS").type, 0u);
    // The page is 4 plus the type's bit number, so 20 means bit 16 and 11 means bit 7.
    EXPECT_EQ(ResultPageOfType(DataTypeWaAttach), 20);
    EXPECT_EQ(ResultPageOfType(DataTypePhoto), 11);
}

TEST_F(media_pages, PreviewAndPlayButtonsOpenTheViewers)
{
    TestMainFrame& frame = Open();
    auto calls = std::make_shared<std::vector<ViewerCall>>();
    // The frame takes ownership of the fake, while calls stays shared with the test.
    frame.SetMediaViewers(std::make_unique<FakeViewers>(calls, false));
    Record(MediaKindPicture, "Roll", "IMG_0001.HEIC", nullptr, 1);
    Deliver(DataTypePhoto);
    ShowPage(11);
    Record(MediaKindVideo, "Roll", "IMG_0002.MOV", nullptr, 3);
    Record(MediaKindVoice, "Roll", "noextension", nullptr, 3);
    Record(MediaKindVoice, "Roll", "trailing.", nullptr, 3);
    // Three records are delivered as videos: one ending in .MOV, one with no dot and one ending in
    // a dot.
    Deliver(DataTypeVideo);

    TreeListNode* photo = List(L"listPhotoThumb")->GetRoot()->children.front()->children.front().get();
    ClickIn(photo, L"preViewPic");
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_EQ((*calls)[0].what, "preview");
    // The preview gets the backup folder joined with the record's backup file name, and the
    // record's own file name to display.
    EXPECT_EQ((*calls)[0].path, theCurrentDevice.backupFolder + Utf8ToWide(TestBackupFileName(1)));
    EXPECT_EQ((*calls)[0].name, L"IMG_0001.HEIC");

    ShowPage(12);
    const auto& videos = List(L"listVideoThumb")->GetRoot()->children.front()->children;
    for (const auto& video : videos) ClickIn(video.get(), L"preViewVideo");
    // Added to the three play clicks above, this makes four clicks, yet only one player call
    // follows.
    ClickIn(videos[0].get(), L"preViewFile");
    ASSERT_EQ(calls->size(), 2u);  // names without an extension open nothing
    EXPECT_EQ((*calls)[1].kind, 1);  // "MOV" in capitals is a video
    EXPECT_EQ((*calls)[1].name, L"MOV");
}

TEST_F(media_pages, ThePlayerKindComesFromTheExtensionInAnyCase)
{
    struct Case {
        const wchar_t* extension;
        int kind;
    };
    TestMainFrame& frame = Open();
    // Runs once with a player that never asks to be reopened and once with one that always does.
    for (bool replay : {false, true}) {
        auto calls = std::make_shared<std::vector<ViewerCall>>();
        frame.SetMediaViewers(std::make_unique<FakeViewers>(calls, replay));
        // Extensions are compared without regard to case: mov, MOV and Mp4 are video (1), aud and
        // AMR are audio (0), and anything else, empty included, is other (2). The extension is
        // passed on as given.
        for (const Case& c : {Case{L"mov", 1}, Case{L"MOV", 1}, Case{L"Mp4", 1}, Case{L"aud", 0}, Case{L"AMR", 0},
                              Case{L"pdf", 2}, Case{L"", 2}}) {
            calls->clear();
            frame.OpenMediaPlayer(L"/b/f", c.extension);
            // A player that installed its decoders is opened once more, not again after that.
            ASSERT_EQ(calls->size(), replay ? 2u : 1u) << WideToUtf8(c.extension);
            for (const ViewerCall& call : *calls) {
                EXPECT_EQ(call.kind, c.kind) << WideToUtf8(c.extension);
                EXPECT_EQ(call.name, c.extension);
            }
        }
    }
    // With no viewers set, the call must return without opening anything.
    frame.SetMediaViewers(nullptr);
    frame.OpenMediaPlayer(L"/b/f", L"mov");  // nothing to open: nothing happens
}

}  // namespace
}  // namespace mainframe_test
