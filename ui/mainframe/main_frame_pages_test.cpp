// The main window's objects and pages: which class names its builder callback makes, which
// page of "tabScanResult" a data type shows, the start page, the data-type tree, the
// remaining backup time and the device's name.
#include <gtest/gtest.h>

#include <set>

#include "foundation/settings/app_settings.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/road/device_texts.h"
#include "ui/mainframe/road/remaining_time.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/panels/result_panels.h"

namespace mainframe_test {
namespace {

TEST_F(MainFrameTest, TheBuilderCallbackMakesItsThreeClassesByExactName)
{
    TestMainFrame& frame = Open();
    struct Case {
        const wchar_t* name;
        bool (*made)(CControlUI*);  // null: nothing
    };
    const Case cases[] = {
        {L"DeviceConnect", [](CControlUI* c) { return dynamic_cast<CDeviceConnectUI*>(c) != nullptr; }},
        {L"ScanResult", [](CControlUI* c) { return dynamic_cast<CScanResultUI*>(c) != nullptr; }},
        {L"TreeList", [](CControlUI* c) { return dynamic_cast<CTreeList*>(c) != nullptr && dynamic_cast<CThumbTreeList*>(c) == nullptr; }},
        {L"treelist", nullptr},
        {L"ThumbTreeList", nullptr},
        {L"ListSMSCtrl", nullptr},
        {L"MobileInformationCtrl", nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CControlUI> made(frame.CreateControl(c.name));
        if (c.made == nullptr) EXPECT_EQ(made, nullptr) << WideToUtf8(c.name);
        else EXPECT_TRUE(c.made(made.get())) << WideToUtf8(c.name);
    }
    EXPECT_EQ(frame.CreateControl(nullptr), nullptr);
    // The skin's own elements were made through it.
    EXPECT_NE(dynamic_cast<CTreeList*>(Find(L"typeTree")), nullptr);
    EXPECT_NE(Find(L"tabBackup"), nullptr);
    EXPECT_NE(Find(L"listPhotoThumb"), nullptr);
}

TEST_F(MainFrameTest, AResultPageShowsWhatTheScanFoundForItsType)
{
    TestMainFrame& frame = Open();
    struct Case {
        int asked;
        std::uint32_t ticked;       // the types chosen for the scan
        std::uint32_t delivered;    // the results mask: types whose records arrived
        std::size_t records;        // of the asked type
        const wchar_t* version;
        int encrypted;
        int shown;
        bool search;                // "editSearch_Common" and "comboFilter"
    };
    constexpr std::uint32_t kAll = AllDataTypes;
    const Case cases[] = {
        // Scanned, nothing found: no records arrive, so the results mask never has the type.
        {5, kAll, 0, 0, L"13.0", 0, 3, false},   // call history lives in encrypted backups
        {5, kAll, 0, 0, L"12.4", 0, 2, false},
        {5, kAll, 0, 0, L"16.1", 1, 2, false},
        {4, DataTypeSms, 0, 0, L"16.1", 0, 2, false},
        {9, kAll, DataTypeSms, 0, L"10.3", 0, 2, false},
        {11, DataTypePhoto, 0, 0, L"16.1", 0, 2, false},
        {16, kAll, 0, 0, L"16.1", 0, 2, false},
        {20, DataTypeWaAttach, 0, 0, L"16.1", 0, 2, false},
        // Delivered, and the store is empty again.
        {5, kAll, DataTypeCallHistory, 0, L"13.0", 0, 3, false},
        {16, kAll, DataTypeWxAddressBook, 0, L"16.1", 0, 2, false},
        // Found.
        {5, kAll, DataTypeCallHistory, 4, L"16.1", 0, 5, true},
        {4, kAll, DataTypeSms, 9, L"16.1", 0, 4, true},
        // Not ticked for the scan: whatever the store holds.
        {4, kAll & ~DataTypeSms, DataTypeCallHistory, 9, L"16.1", 0, 1, false},
        {5, DataTypeSms, 0, 0, L"13.0", 0, 1, false},
        {0, kAll, 0, 0, L"16.1", 0, 0, false},
    };
    for (const Case& c : cases) {
        m_log->records.clear();
        if (c.asked >= 4) m_log->records[1u << (c.asked - 4)] = c.records;
        frame.GetDataTypeNames().selectedTypes = c.ticked;
        MainFrameProbe::SetResultsMask(frame, c.delivered);
        theCurrentDevice = DeviceConnectInfo{};
        theCurrentDevice.ProductVersion = c.version;
        theCurrentDevice.encrypted = c.encrypted;
        SetTextLookup({});
        Find(L"editSearch_Common")->SetText(L"old search");
        ASSERT_TRUE(frame.SelectTabPage(c.asked, L"tabScanResult"));
        const std::string label = "page " + std::to_string(c.asked) + " of " + WideToUtf8(c.version) + " ticked " +
                                  std::to_string(c.ticked) + " delivered " + std::to_string(c.delivered);
        EXPECT_EQ(Page(L"tabScanResult"), c.shown) << label;
        EXPECT_EQ(frame.GetResultPage(), c.asked) << label;
        EXPECT_EQ(Shown(L"editSearch_Common"), c.search) << label;
        EXPECT_EQ(Shown(L"comboFilter"), c.search) << label;
        EXPECT_EQ(Find(L"editSearch_Common")->GetText(), L"") << label;
        EXPECT_EQ(Shown(L"optHeic2Jpg"), c.shown == 11) << label;
    }
    frame.GetDataTypeNames().selectedTypes = kAll;
    // The layout of a record page is shown whatever the final page, its empty text hidden.
    Find(L"LayoutSMS")->SetVisible(false);
    Find(L"LayoutSMS_EmptyText")->SetVisible(true);
    MainFrameProbe::SetResultsMask(frame, 0);
    frame.SelectTabPage(4, L"tabScanResult");
    EXPECT_TRUE(Shown(L"LayoutSMS"));
    EXPECT_FALSE(Shown(L"LayoutSMS_EmptyText"));
    EXPECT_FALSE(frame.SelectTabPage(1, L"tabNoSuchLayout"));
}

// A backup without call history from iOS 13 on: one made by the program (from the device)
// was made without encryption, and no advice to encrypt is given, as its next backup would
// switch encryption off again; one on the computer gets the advice and the tutorial.
TEST_F(MainFrameTest, TheCallHistoryHintFitsWhoMadeTheBackup)
{
    TestMainFrame& frame = Open();
    frame.GetDataTypeNames().selectedTypes = AllDataTypes;
    MainFrameProbe::SetResultsMask(frame, 0);
    theCurrentDevice = DeviceConnectInfo{};
    theCurrentDevice.ProductVersion = L"17.1";
    for (const int mode : {kModeDevice, kModeLocalBackup, kModeDevice}) {
        SCOPED_TRACE(mode);
        MainFrameProbe::SetMode(frame, mode);
        ASSERT_TRUE(frame.SelectTabPage(5, L"tabScanResult"));
        EXPECT_EQ(Page(L"tabScanResult"), 3);
        const bool own = mode == kModeDevice;
        EXPECT_EQ(Shown(L"labCallHistoryOwnBackup"), own);
        EXPECT_EQ(Shown(L"labCallHistoryEncrypt"), !own);
        EXPECT_EQ(Shown(L"btnEncryptTutorial"), !own);
    }
    EXPECT_FALSE(LoadLangString(L"CallHistoryNotInOwnBackup", L"UI").empty());
    EXPECT_EQ(Find(L"labCallHistoryOwnBackup")->GetText(), LoadLangString(L"CallHistoryNotInOwnBackup", L"UI"));
}

TEST_F(MainFrameTest, OnlyThePhotoPageOffersTheHeicConversionAsTheSettingSays)
{
    TestMainFrame& frame = Open();
    MainFrameProbe::SetResultsMask(frame, DataTypePhoto | DataTypeVideo);
    MediaRecord photo{}, video{};
    frame.GetMediaStore().AddRecords(DataTypePhoto, &photo);
    frame.GetMediaStore().AddRecords(DataTypeVideo, &video);
    for (int setting : {1, 0}) {
        theSettings.SetHeic2Jpg(setting);
        frame.SelectTabPage(11, L"tabScanResult");
        EXPECT_TRUE(Shown(L"optHeic2Jpg"));
        EXPECT_EQ(Checked(L"optHeic2Jpg"), setting != 0);
        frame.SelectTabPage(12, L"tabScanResult");
        EXPECT_FALSE(Shown(L"optHeic2Jpg"));
    }
    frame.GetMediaStore().Clear();
}

TEST_F(MainFrameTest, TheDevicePageShowsTheDeviceWithItsModelName)
{
    TestMainFrame& frame = Open();
    ProductModelMap = {{L"iPhone14,2", L"iPhone 13 Pro"}, {L"iPhone14", L"wrong"}};
    theCurrentDevice = DeviceConnectInfo{};
    theCurrentDevice.DeviceName = L"Mia's iPhone";
    theCurrentDevice.ProductVersion = L"17.2";
    theCurrentDevice.SerialNumber = L"F2LX1234";
    for (const auto& [type, model] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"iPhone14,2", L"iPhone 13 Pro"}, {L"iPhone14,3", L"Unknown"}}) {
        theCurrentDevice.ProductType = type;
        frame.SelectTabPage(0, L"tabScanResult");
        EXPECT_EQ(Find(L"MobileModel")->GetText(), model);
        EXPECT_EQ(Find(L"MobileName")->GetText(), L"Mia's iPhone");
        EXPECT_EQ(Find(L"MobileVerison")->GetText(), L"17.2");
        EXPECT_EQ(Find(L"MobileSerialno")->GetText(), L"F2LX1234");
        EXPECT_EQ(Find(L"checkDeviceName")->GetText(), L"Mia's iPhone");
    }
    ProductModelMap.clear();
}

// The [Product] table of the program's Option.ini, as the start-up loaded it.
TEST_F(MainFrameTest, TheShippedModelTableNamesEveryKindOfDevice)
{
    TestMainFrame& frame = Open();
    const std::wstring unknown = LoadLangString(L"Unknown", L"UI");
    const std::pair<const wchar_t*, std::wstring> cases[] = {
        {L"iPhone1,1", L"iPhone"},
        {L"iPhone3,3", L"iPhone 4"},
        {L"iPhone10,6", L"iPhone X"},
        {L"iPhone12,8", L"iPhone SE (2nd generation)"},
        {L"iPhone14,2", L"iPhone 13 Pro"},
        {L"iPhone17,5", L"iPhone 16e"},
        {L"iPad6,12", L"iPad (5th generation)"},
        {L"iPad13,18", L"iPad (10th generation)"},
        {L"iPad16,6", L"iPad Pro 13-inch (M4)"},
        {L"iPod9,1", L"iPod touch (7th generation)"},
        {L"iphone14,2", unknown},  // compared exactly
        {L"iPhone14", unknown},
        {L"Watch6,1", unknown},
    };
    theCurrentDevice = DeviceConnectInfo{};
    for (const auto& [type, model] : cases) {
        theCurrentDevice.ProductType = type;
        frame.SelectTabPage(0, L"tabScanResult");
        EXPECT_EQ(Find(L"MobileModel")->GetText(), model) << WideToUtf8(type);
    }
    // Every entry a device's ProductType, each once, with a name.
    std::set<std::wstring> seen;
    for (const auto& [type, model] : ProductModelMap) {
        const std::wstring family = type.substr(0, type.find_first_of(L"0123456789"));
        const std::wstring numbers = type.substr(family.size());
        const std::size_t comma = numbers.find(L',');
        const bool shaped = (family == L"iPhone" || family == L"iPad" || family == L"iPod") && comma > 0 &&
                            comma != std::wstring::npos && comma + 1 < numbers.size() &&
                            numbers.find_first_not_of(L"0123456789") == comma &&
                            numbers.find_first_not_of(L"0123456789", comma + 1) == std::wstring::npos;
        EXPECT_TRUE(shaped) << WideToUtf8(type);
        EXPECT_TRUE(seen.insert(type).second) << WideToUtf8(type) << " twice";
        EXPECT_FALSE(model.empty()) << WideToUtf8(type);
    }
}

TEST_F(MainFrameTest, TheStartPageWaitsForADeviceOrForTheDriver)
{
    {
        TestMainFrame& frame = Open(Parts(L""));
        // No backup tool and the own device library: the driver job starts at once.
        EXPECT_EQ(Page(L"tabBackup"), 5);
        EXPECT_EQ(m_log->Count("StartDriverInstall"), 1);
        frame.ShowStartPage();
        EXPECT_EQ(Page(L"tabBackup"), 5);
        DestroyWindow(m_hwnd);
    }
    TestMainFrame& frame = Open();
    Find(L"RecoverySource")->SetVisible(false);
    frame.ShowStartPage();
    EXPECT_EQ(Page(L"tabMain"), 0);
    EXPECT_EQ(Page(L"tabBackup"), 0);
    EXPECT_TRUE(Shown(L"RecoverySource"));
    EXPECT_TRUE(Checked(L"iPhone-Selected"));
    EXPECT_FALSE(Checked(L"iTunes-Selected"));
}

TEST_F(MainFrameTest, TheDataTypeTreeHoldsTheChosenTypesUnderTheirGroups)
{
    TestMainFrame& frame = Open();
    frame.GetDataTypeNames().selectedTypes = DataTypeSms | DataTypeMemo | DataTypeWaChat | DataTypeWxChat;
    frame.BuildDataTypeTree(true);
    frame.BuildDataTypeTree(true);  // cleared first: no row twice
    auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"));
    ASSERT_NE(tree, nullptr);
    std::vector<std::pair<std::wstring, std::uintptr_t>> rows;
    for (int i = 0; i < tree->GetCount(); ++i) {
        const TreeListNode* node = NodeOfRow(tree->GetItemAt(i));
        ASSERT_NE(node, nullptr);
        rows.emplace_back(node->text, node->data);
    }
    const std::vector<std::pair<std::wstring, std::uintptr_t>> expected = {
        {L"Personal Data", 0}, {L"Messages", DataTypeSms},        {L"Notes", DataTypeMemo},
        {L"App Data", 0},      {L"WeChat Chats", DataTypeWxChat}, {L"WhatsApp Chats", DataTypeWaChat},
    };
    EXPECT_EQ(rows, expected);
    frame.GetDataTypeNames().selectedTypes = 0;
    frame.BuildDataTypeTree(true);
    EXPECT_EQ(tree->GetCount(), 0);
}

TEST(RemainingTime, TheEstimateStartsAtTheFirstFigureAndFollowsTheMean)
{
    struct Step {
        float percent;
        std::int64_t start;
        std::int64_t now;
        const wchar_t* shown;
    };
    RemainingTimeEstimate estimate;
    const Step steps[] = {
        {0, 1000, 1100, L"00:00:00"},   {1, 1000, 1100, L"00:00:00"},
        {50, 0, 1100, L"00:00:00"},     {101, 1000, 1100, L"00:00:00"},
        {10, 1000, 1100, L"00:15:00"},  // 100 s for 10 %: 1000 s in all, 900 left
        // The clock stands still: every figure is 0 and the estimate halves.
        {10, 1000, 1000, L"00:07:30"},  {10, 1000, 1000, L"00:03:45"},
    };
    for (const Step& s : steps) EXPECT_EQ(estimate.Format(s.percent, 100, s.start, s.now), s.shown) << s.percent;

    RemainingTimeEstimate slow;
    EXPECT_EQ(slow.Format(2, 100, 1, 1 + 10000), L"99:06:40");   // 490000 s left: the hours capped at 99
    RemainingTimeEstimate edge;
    EXPECT_EQ(edge.Format(50, 100, 1, 1 + 356399), L"98:59:59");  // 356399 s left: shown as it is
}

TEST(DeviceTexts, TypographicQuotesBecomeStraightOnes)
{
    EXPECT_EQ(StraightenDeviceName(L"\u201CMia\u201Ds iPhone"), L"\"Mia\" s iPhone");
    EXPECT_EQ(StraightenDeviceName(L"\u201C\u201D"), L"\"\" ");
    EXPECT_EQ(StraightenDeviceName(L"Ali\u2019s iPad"), L"Ali\u2019s iPad");
}

}  // namespace
}  // namespace mainframe_test
