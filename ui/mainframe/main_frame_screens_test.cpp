// Pictures of the main window for people to look at (build/screens/main_<page>_<code>.png):
// every page of the start, the result view (also at 150 %), the open menu and the message
// boxes the window opens, in every UI language; the pages of scanned backups.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "backup/runner/backup_questions.h"
#include "device/device_facts.h"
#include "foundation/language/count_text.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/list.h"
#include "scan/data_type.h"
#include "ui/lists/sms_element.h"
#include "ui/mainframe/tests/backup_folders.h"
#include "ui/mainframe/tests/every_page_backup.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/mainframe/tests/media_backup.h"

#include "platform/testing/managed_display.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

// The picture named `name` in the language of the picture at `path`.
std::string Beside(const std::string& path, const std::string& name)
{
    const fs::path picture(path);
    const std::string stem = picture.stem().string();
    return (picture.parent_path() / (name + stem.substr(stem.rfind('_')) + ".png")).string();
}

// Takes the picture of each message box the UI thread opens once it is shown, checks that
// its texts fit, and answers it with the button.
class BoxShooter {
public:
    BoxShooter(std::string path, const wchar_t* button)
        : m_watcher([this, path = std::move(path), button](CWindowWnd* window) {
              auto* box = dynamic_cast<CMessageDlg*>(window);
              CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
              if (context == nullptr || context->GetText().empty() || !window->IsWindowVisible()) return false;
              texts.push_back(context->GetText());
              EXPECT_TRUE(RenderWindowToPng(box->GetHWND(), path)) << path;
              ExpectTextsFit(box->m_pm, box->m_pm.GetRoot());
              box->m_pm.SendNotify(box->m_pm.FindControl(button), L"click");
              return true;
          })
    {
    }
    std::vector<std::wstring> texts;

private:
    WindowWatcher m_watcher;
};

class main_frame_screens : public MainFrameTest {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
        MainFrameTest::SetUp();
    }

    // Opens the window in the current language, puts it in the state, and takes the picture
    // of the window that `shown` gives (the main window when null).
    void Shoot(const std::string& path, const std::function<void(TestMainFrame&)>& state,
               const std::function<HWND(TestMainFrame&)>& shown = nullptr)
    {
        TestMainFrame& frame = Open();
        state(frame);
        test::RunUntilIdle();
        const HWND window = shown ? shown(frame) : m_hwnd;
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(RenderWindowToPng(window, path));
        EXPECT_GT(fs::file_size(path), 1000u);
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    }
};

TEST_F(main_frame_screens, EveryStartPageInEveryLanguage)
{
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        ForEachUiLanguageScreen("main_backup" + std::to_string(page), [&](const std::string& path) {
            Shoot(path, [page](TestMainFrame& frame) { frame.SelectTabPage(page, L"tabBackup"); });
        });
    }
}

// An open menu grabs the input of the whole screen: on a screen of the test's own, where it
// reaches no window of the display tests beside this one.
class main_frame_menu_screens : public main_frame_screens {
protected:
    void SetUp() override
    {
        if (const std::string& failure = ManagedDisplay::StartWithoutWindowManager(); !failure.empty())
            GTEST_SKIP() << failure;
        main_frame_screens::SetUp();
    }
};

TEST_F(main_frame_menu_screens, TheMenuInEveryLanguage)
{
    ForEachUiLanguageScreen("main_menu", [&](const std::string& path) {
        Shoot(path, [](TestMainFrame& frame) { frame.ShowMainMenu(); },
              [](TestMainFrame& frame) { return frame.GetMenu() != nullptr ? frame.GetMenu()->GetHWND() : nullptr; });
    });
}

// Every visible label of the window whose text ends in a count in brackets draws the count
// whole, however short its name is cut.
void ExpectCountsWhole(CPaintManagerUI& pm)
{
    const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    const CairoPtr cr(cairo_create(surface.get()));
    int counted = 0;
    ForEachShownText(pm, pm.GetRoot(), [&](CLabelUI& label, const CDuiRect&) {
        const std::wstring text = label.GetShownText();
        const std::size_t count = text.rfind(L" (");
        // a label out of view was not laid out and draws nothing
        const RECT rect = label.GetTextRect();
        if (!text.ends_with(L")") || count == std::wstring::npos || count == 0 || rect.right <= rect.left) return;
        ++counted;
        TTextDrawing how;
        how.rect = rect;
        how.style = label.GetTextStyle();
        how.scalePercent = pm.GetDPIObj()->GetScale();
        const PangoLayoutPtr layout = LayOutText(cr.get(), text, *pm.GetFont(label.GetFont()), how);
        const std::wstring drawn = Utf8ToWide(pango_layout_get_text(layout.get()));
        EXPECT_TRUE(drawn.ends_with(text.substr(count)) && !pango_layout_is_ellipsized(layout.get()))
            << WideToUtf8(label.GetName()) << ": " << WideToUtf8(text);
    });
    EXPECT_GT(counted, 0);
}

// Every shown control under box lies inside its parent and inside the window.
void ExpectInsideParentsAndWindow(CControlUI* box, const CDuiRect& window)
{
    ASSERT_NE(box, nullptr);
    // A combo's items live in its drop-down.
    auto* container = dynamic_cast<CComboUI*>(box) == nullptr ? dynamic_cast<CContainerUI*>(box) : nullptr;
    for (int i = 0; container != nullptr && i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        if (!child->IsVisible()) continue;
        const std::string name = WideToUtf8(child->GetName());
        EXPECT_EQ(CDuiRect(box->GetPos()).Intersect(child->GetPos()), child->GetPos()) << name << " leaves its parent";
        EXPECT_EQ(window.Intersect(child->GetPos()), child->GetPos()) << name << " leaves the window";
        ExpectInsideParentsAndWindow(child, window);
    }
}

// A closed combo draws each of its items' texts whole (no ellipsis).
void ExpectComboItemsWhole(CPaintManagerUI& pm, CComboUI* combo)
{
    ASSERT_NE(combo, nullptr);
    const CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    const CairoPtr cr(cairo_create(surface.get()));
    for (int item = 0; item < combo->GetCount(); ++item) {
        const std::wstring text = combo->GetItemAt(item)->GetText();
        TTextDrawing how;
        how.rect = combo->GetTextRect();
        how.style = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
        how.scalePercent = pm.GetDPIObj()->GetScale();
        const PangoLayoutPtr layout = LayOutText(cr.get(), text, *pm.GetFont(combo->GetFont()), how);
        EXPECT_FALSE(pango_layout_is_ellipsized(layout.get())) << WideToUtf8(text);
    }
}

// The result view at the window's first size and at 150 %, in every language: the type
// tree's rows and the thumbnail lists' group rows keep their counts whole (names too long
// lose letters), group headings and the device's name are drawn whole in the type column,
// the title bar's buttons fit their texts, and so do the chat pages' counts; their paging
// bars, with the largest page numbers, the WeChat chats' kind options and the WeChat contacts'
// kinds with their friends' filter lie whole inside the window with their texts uncut; a
// ticked, a partly ticked and an unticked type row
// (pictures main_result[150]_<code>.png, main_chats[150]_<code>.png, the tree's end
// main_tree[150]_<code>.png and the contacts' kinds main_wxkinds[150]_<code>.png).
TEST_F(main_frame_screens, TheResultViewKeepsEveryCountAndFitsTheTitleBarAndChatBarsInEveryLanguageAtEveryScale)
{
    const std::string longTitle =
        "Familie Müller-Lüdenscheidt, Oma Hildegard, Onkel Bernd und die Nachbarn vom Rosenweg 12 in Wuppertal";
    for (int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 100 ? "" : "150";
        ForEachUiLanguageScreen("main_result" + suffix, [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            MediaBackup media;
            for (const char* file : {"plan.pdf", "notes.pdf", "list.pdf"})
                media.Record(MediaKindOther, longTitle, file, nullptr, 3);
            TestMainFrame& frame = Open();
            media.Deliver(frame, DataTypeSmsAttach);
            m_log->records[DataTypeWaChat] = 1;
            m_log->records[DataTypeWxChat] = 1;
            m_log->records[DataTypeWxAddressBook] = 1;
            MainFrameProbe::SetResultsMask(frame, AllDataTypes);
            MainFrameProbe::SetScanFinished(frame, true);
            frame.SelectTabPage(1, L"tabMain");
            frame.BuildDataTypeTree(true);
            for (std::uint32_t type = 1; (type & AllDataTypes) != 0; type <<= 1) frame.UpdateTypeCount(type, 99999);
            // Ticked, partly ticked (and so is the heading) and unticked rows.
            frame.SetTypeTreeCheck(DataTypeSms, false, true);
            frame.SetTypeTreeCheck(DataTypeCallHistory, true);
            frame.SelectTabPage(13, L"tabScanResult");  // message attachments
            Click(L"optItem_Other_SMSAttach");
            test::RunUntilIdle();
            ExpectCountsWhole(frame.m_pm);
            ExpectTextsUncut(frame.m_pm, Find(L"layTypeColumn"));
            // the product's name may end in an ellipsis, the buttons' texts not
            for (const wchar_t* button : {L"btnPellavix", L"btnVossenbay", L"btnPrivacy"})
                ExpectTextsFit(frame.m_pm, Find(button));
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
            // the tree's end: the apps' attachments, whose names are the longest
            auto* tree = dynamic_cast<CListUI*>(Find(L"typeTree"));
            ASSERT_NE(tree, nullptr);
            tree->SetScrollPos(SIZE{0, tree->GetScrollRange().cy});
            test::RunUntilIdle();
            ExpectCountsWhole(frame.m_pm);
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, Beside(path, "main_tree" + suffix)));
            RECT client{};
            EXPECT_TRUE(GetClientRect(m_hwnd, &client));
            const CDuiRect window(client);

            // The WhatsApp and the WeChat chat pages with the largest counts.
            for (const auto& [page, chat] : {std::pair{19, L"WaChat"}, std::pair{17, L"WxChat"}}) {
                frame.SelectTabPage(page, L"tabScanResult");
                const std::wstring suffixed = std::wstring(L"_") + chat;
                Find((L"txtcurrentName" + suffixed).c_str())->SetText(L"Mia");
                Find((L"txtTotal" + suffixed).c_str())
                    ->SetText(FormatWithArguments(LoadLangString(L"CurWxChatTotal", L"UI"), {99999}));
                Find((L"txtPageNum" + suffixed).c_str())
                    ->SetText(FormatWithArguments(LoadLangString(L"PageText", L"UI"), {999, 999}));
                test::RunUntilIdle();
                ExpectTextsFit(frame.m_pm, Find((L"txtTotal" + suffixed).c_str()));
                CControlUI* bar = Find((L"btnGoFirstPage" + suffixed).c_str())->GetParent();
                EXPECT_TRUE(bar->IsVisible());
                ExpectInsideParentsAndWindow(bar, window);
                ExpectTextsFit(frame.m_pm, bar);
            }
            ExpectInsideParentsAndWindow(Find(L"layLeftType_WxChat"), window);
            ExpectTextsFit(frame.m_pm, Find(L"layLeftType_WxChat"));
            const std::string chats = std::filesystem::path(path).parent_path() /
                                      ("main_chats" + suffix + "_" + path.substr(path.size() - 6));
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, chats));

            // The WeChat contacts' kinds with the friends' filter, shown as over a listed friend
            // (the page hides them while it lists none).
            frame.SelectTabPage(16, L"tabScanResult");
            Click(L"optItem_Friend_WxAddressBook");
            Find(L"LayoutWxAddressBook")->SetVisible(true);
            test::RunUntilIdle();
            CControlUI* kinds = Find(L"layLeftType_WxAddressBook");
            EXPECT_TRUE(Find(L"comboFriendFilter_WxAddressBook")->IsVisible());
            ExpectInsideParentsAndWindow(kinds, window);
            ExpectTextsFit(frame.m_pm, kinds);
            ExpectComboItemsWhole(frame.m_pm, dynamic_cast<CComboUI*>(Find(L"comboFriendFilter_WxAddressBook")));
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, Beside(path, "main_wxkinds" + suffix)));
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
            CPaintManagerUI::SetAllDPI(100);
        });
    }
}

// Every type's name fits its row of the type tree with its widest count, at the window's
// default and least size, in every language at 100% and 150%: the rows out of view and the
// group headings too (pictures main_typetree[150]_<code>.png, the tree's end).
TEST_F(main_frame_screens, EveryTypeNameFitsTheTypeTreeWithItsCountInEveryLanguageAtEveryScale)
{
    for (int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 100 ? "" : "150";
        ForEachUiLanguageScreen("main_typetree" + suffix, [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            TestMainFrame& frame = Open();
            const RECT window = frame.GetWindowRect();
            EXPECT_EQ(window.right - window.left, frame.m_pm.GetDPIObj()->Scale(frame.m_pm.GetMinInfo().cx))
                << "opens at its least size";
            MainFrameProbe::SetResultsMask(frame, AllDataTypes);
            frame.SelectTabPage(1, L"tabMain");
            frame.BuildDataTypeTree(true);
            auto* tree = dynamic_cast<CListUI*>(Find(L"typeTree"));
            ASSERT_NE(tree, nullptr);
            // Four digits, and the largest count that the tree shows with the language's unit.
            for (int count : {9999, 999999}) {
                for (std::uint32_t type = 1; (type & AllDataTypes) != 0; type <<= 1) frame.UpdateTypeCount(type, count);
                for (int top = 0;; top += (tree->GetPos().bottom - tree->GetPos().top) / 2) {
                    tree->SetScrollPos(SIZE{0, top});
                    test::RunUntilIdle();
                    ExpectTextsFit(frame.m_pm, tree);
                    if (top >= tree->GetScrollRange().cy) break;
                }
            }
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
            CPaintManagerUI::SetAllDPI(100);
        });
    }
}

// After the program's own backup of a device of iOS 13 or later the call history page says
// why there is none, without advice to encrypt; the quit question while a device's
// encryption is still off, and while one is left off and the record of them cannot be read,
// and the box of the device software buttons with the device support installed; their texts
// fit at the first size and at 150 %, in every language (main_ownbackup_calls[150]_<code>.png,
// box_quit_encryption[_left][150]_<code>.png, box_device_software[150]_<code>.png); and the
// ones at the next start naming the device whose encryption stayed off as its user knows it
// (box_encryption_left_off[150]_<code>.png) and the record that cannot be read
// (box_encryption_record_unreadable[150]_<code>.png).
TEST_F(main_frame_screens, TheOwnBackupsCallPageAndTheQuitAndDeviceSoftwareBoxesInEveryLanguageAtEveryScale)
{
    for (int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 100 ? "" : "150";
        ForEachUiLanguageScreen("main_ownbackup_calls" + suffix, [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            *m_log = RoadLog{};
            TestMainFrame& frame = Open();
            theCurrentDevice = DeviceConnectInfo{};
            theCurrentDevice.ProductVersion = L"17.1";
            MainFrameProbe::SetMode(frame, kModeDevice);
            MainFrameProbe::SetResultsMask(frame, AllDataTypes & ~std::uint32_t{DataTypeCallHistory});
            MainFrameProbe::SetScanFinished(frame, true);
            frame.SelectTabPage(1, L"tabMain");
            frame.BuildDataTypeTree(true);
            frame.SelectTabPage(5, L"tabScanResult");
            test::RunUntilIdle();
            EXPECT_TRUE(Shown(L"labCallHistoryOwnBackup"));
            ExpectTextsFit(frame.m_pm, Find(L"layCallHistoryEncrypt"));
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));

            {
                m_log->encryptionMayBeOff = {{L"00008030a1b2c3d4e5f60718293a4b5c6d7e8f90", {1765827600, L"Mia's iPhone"}}};
                BoxShooter quit(Beside(path, "box_quit_encryption" + suffix), L"btnClose");
                Click(L"btnClose");
                ASSERT_TRUE(PumpUntil([&] { return !quit.texts.empty(); }));
                EXPECT_EQ(quit.texts, std::vector{FormatWithArguments(LoadLangString(L"CloseEncryptionOff", L"UI"),
                                                                      {std::wstring_view(L"\u2068Mia's iPhone\u2069")}) +
                                                  L"\n\n" + LoadLangString(L"CloseEncryptionQuestion", L"UI")});
                m_log->encryptionMayBeOff.clear();
            }
            {
                const std::wstring ipad = L"00008030-001A2B3C4D5E802E";
                m_log->encryptionMayBeOff = {{ipad, {1765827600, L"Mia's iPad"}}};
                m_log->encryptionOutlooks = {{ipad, EncryptionOutlook::kMayStayOff}};
                m_log->unreadableRecord = L"/home/mia/.config/Tessaly/EncryptionOff.ini";
                BoxShooter quit(Beside(path, "box_quit_encryption_left" + suffix), L"btnClose");
                Click(L"btnClose");
                ASSERT_TRUE(PumpUntil([&] { return !quit.texts.empty(); }));
                EXPECT_EQ(quit.texts,
                          std::vector{FormatWithArguments(LoadLangString(L"CloseEncryptionLeftOff", L"UI"),
                                                          {std::wstring_view(L"\u2068Mia's iPad\u2069")}) +
                                      L"\n\n" +
                                      FormatWithArguments(LoadLangString(L"CloseEncryptionRecordUnreadable", L"UI"),
                                                          {std::wstring_view(L"\u2066" + m_log->unreadableRecord + L"\u2069")}) +
                                      L"\n\n" + LoadLangString(L"CloseEncryptionQuestion", L"UI")});
                m_log->encryptionMayBeOff.clear();
                m_log->encryptionOutlooks.clear();
                m_log->unreadableRecord.clear();
            }
            {
                m_log->supportInstalled = true;
                BoxShooter software(Beside(path, "box_device_software" + suffix), L"btnYes");
                Post(WM_DEVICE_SOFTWARE, 0, 0);
                ASSERT_TRUE(PumpUntil([&] { return !software.texts.empty(); }));
                EXPECT_EQ(software.texts, std::vector{LoadLangString(L"DeviceSupportInstalled", L"UI")});
            }
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();

            // Started again, the devices away: their encryption left off by the run before. The
            // device that an older record keeps without its name is named by its id; the picture
            // is of the last notice, of the device named as its user knows it.
            const std::wstring udid = L"00008030a1b2c3d4e5f60718293a4b5c6d7e8f90";
            const std::wstring unnamed = L"00008030-001A2B3C4D5E802E";
            m_log->encryptionOffWithoutPassword = {{unnamed, {std::nullopt, L""}},
                                                   {udid, {std::time_t{1765827600}, L"Mia's iPhone"}}};
            {
                BoxShooter notice(Beside(path, "box_encryption_left_off" + suffix), L"btnYes");
                MainFrameProbe::EndEncryptionLeftOffWait(Open());
                ASSERT_TRUE(PumpUntil([&] { return notice.texts.size() == 2; }, 30));
                const std::wstring connect = LoadLangString(L"EncryptionOffConnect", L"Message");
                const std::wstring unnamedNamed = L"\u2068" + unnamed + L"\u2069";
                const std::wstring mia = L"\u2068Mia's iPhone\u2069";
                EXPECT_EQ(notice.texts[0], EncryptionOffSinceText(unnamedNamed, std::nullopt) + L" " +
                                               FormatWithArguments(connect, {std::wstring_view(unnamedNamed)}));
                EXPECT_EQ(notice.texts[1], EncryptionOffSinceText(mia, std::time_t{1765827600}) + L" " +
                                               FormatWithArguments(connect, {std::wstring_view(mia)}));
            }
            m_log->encryptionOffWithoutPassword.clear();
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();

            // Started again with a record of them that cannot be read: it is named.
            m_log->unreadableRecord = L"/home/mia/.config/Tessaly/EncryptionOff.ini";
            {
                BoxShooter notice(Beside(path, "box_encryption_record_unreadable" + suffix), L"btnYes");
                MainFrameProbe::EndEncryptionLeftOffWait(Open());
                ASSERT_TRUE(PumpUntil([&] { return !notice.texts.empty(); }, 30));
                EXPECT_EQ(notice.texts, std::vector{FormatWithArguments(
                                            LoadLangString(L"EncryptionRecordUnreadableAtStart", L"Message"),
                                            {std::wstring_view(L"\u2066" + m_log->unreadableRecord + L"\u2069")})});
            }
            m_log->unreadableRecord.clear();
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
            theCurrentDevice = DeviceConnectInfo{};
            CPaintManagerUI::SetAllDPI(100);
        });
    }
}

// What is said of a device's backup encryption, in every language at every scale: the notice
// of an unplug while its encryption may be off, for each thing the program can say of it
// (box_disconnect_encryption[_ask|_left][150]_<code>.png); the runner's boxes when the device
// is back (box_encryption_still_on, box_encryption_still_on_new_unset,
// box_encryption_new_password) or when the switch-off could not be recorded
// (box_encryption_not_recorded, box_encryption_not_recorded_no_folder); and the running page
// naming another device whose encryption may be off (main_backup_other_device[150]_<code>.png).
TEST_F(main_frame_screens, WhatIsSaidOfADevicesEncryptionInEveryLanguageAtEveryScale)
{
    const std::pair<EncryptionOutlook, const wchar_t*> notices[] = {
        {EncryptionOutlook::kBackOnAtReturn, L"ConnectErrorEncryptionOff"},
        {EncryptionOutlook::kNewPasswordAtReturn, L"ConnectErrorEncryptionOffAsk"},
        {EncryptionOutlook::kMayStayOff, L"ConnectErrorEncryptionOffLeft"},
    };
    const std::wstring udid = L"00008030a1b2c3d4e5f60718293a4b5c6d7e8f90";
    for (int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 100 ? "" : "150";
        ForEachUiLanguageScreen("main_backup_other_device" + suffix, [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            *m_log = RoadLog{};
            for (const auto& [outlook, key] : notices) {
                // The device unplugged on the start page (the window knows it by no id here),
                // named as the record keeps it.
                m_log->encryptionOutlooks = {{L"", outlook}};
                m_log->encryptionMayBeOff = {{L"", {std::nullopt, L"Mia's iPhone"}}};
                Open();
                const std::string name = outlook == EncryptionOutlook::kBackOnAtReturn       ? ""
                                         : outlook == EncryptionOutlook::kNewPasswordAtReturn ? "_ask"
                                                                                              : "_left";
                {
                    BoxShooter notice(Beside(path, "box_disconnect_encryption" + name + suffix), L"btnYes");
                    Post(WM_DEVICE_REMOVED, 0, 0);
                    ASSERT_TRUE(PumpUntil([&] { return !notice.texts.empty(); }));
                    EXPECT_EQ(notice.texts, std::vector{FormatWithArguments(LoadLangString(key, L"Message"),
                                                                            {std::wstring_view(L"\u2068Mia's iPhone\u2069")})});
                }
                DestroyWindow(m_hwnd);
                test::PumpPending();
                CUiMessageLoop::Get().TakeQuit();
            }
            m_log->encryptionOutlooks.clear();
            m_log->encryptionMayBeOff.clear();

            TestMainFrame& frame = Open();
            const std::shared_ptr<IBackupQuestions> questions = MakeUiThreadBackupQuestions();
            for (const auto& [notice, picture] :
                 {std::pair{EncryptionNotice::kStillOn, "box_encryption_still_on"},
                  std::pair{EncryptionNotice::kStillOnNewPasswordUnset, "box_encryption_still_on_new_unset"},
                  std::pair{EncryptionNotice::kRestoredNewPassword, "box_encryption_new_password"}}) {
                BoxShooter box(Beside(path, picture + suffix), L"btnYes");
                questions->ShowEncryptionNotice(m_hwnd, notice, NoticeDeviceName(L"00008030-001A2B3C4D5E802E", L"Mia's iPhone"));
                ASSERT_TRUE(PumpUntil([&] { return !box.texts.empty(); }));
            }
            for (const auto& [change, picture] :
                 {std::pair{EncryptionRecordChange{.error = ENOSPC}, "box_encryption_not_recorded"},
                  std::pair{EncryptionRecordChange{.unusablePath = true, .error = EINVAL},
                            "box_encryption_not_recorded_no_folder"}}) {
                const std::wstring text = EncryptionNotRecordedText(
                    change.unusablePath ? L"" : L"/home/mia/.local/share/Tessaly", change);
                BoxShooter box(Beside(path, picture + suffix), L"btnYes");
                questions->ShowEncryptionNotRecorded(m_hwnd, text);
                ASSERT_TRUE(PumpUntil([&] { return !box.texts.empty(); }));
                EXPECT_EQ(box.texts, std::vector{text});
            }

            // Another device whose encryption may be off arrives while this one's backup runs; its
            // switch back on waits for the passcode on it.
            m_log->encryptionOutlooks = {{udid, EncryptionOutlook::kNewPasswordAtReturn}};
            m_log->encryptionMayBeOff = {{udid, {1765827600, L"Mia's iPhone"}}};
            m_log->switchingOn = {udid};
            m_log->runWaits = {{udid, RunWait::kOwner}};
            frame.ShowDataTypePage();
            Click(L"btnBackup");
            auto arrived = std::make_unique<DeviceConnectInfo>();
            arrived->device = reinterpret_cast<void*>(std::uintptr_t{0x5B});
            arrived->UniqueDeviceID = udid;
            Post(WM_DEVICE_INFO, reinterpret_cast<WPARAM>(arrived.release()), 0);
            test::RunUntilIdle();
            EXPECT_EQ(Page(L"tabBackup"), 4);
            EXPECT_TRUE(Shown(L"backupEncryptionNote"));
            ExpectTextsFit(frame.m_pm, Find(L"layBackupProgress"));
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
            // Its wait on the owner outlasts the no-answer bound: the device may as well have
            // stopped answering (main_backup_other_device_long[150]_<code>.png).
            m_log->runWaits = {{udid, RunWait::kOwnerLong}};
            Post(WM_ENCRYPTION_STATE, 0, 0);
            test::RunUntilIdle();
            EXPECT_EQ(Find(L"backupEncryptionNote")->GetText(),
                      FormatWithArguments(LoadLangString(L"EncryptionPasscodeOrNoAnswer", L"UI"),
                                          {std::wstring_view(L"\u2068Mia's iPhone\u2069")}));
            ExpectTextsFit(frame.m_pm, Find(L"layBackupProgress"));
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, Beside(path, "main_backup_other_device_long" + suffix)));
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
            *m_log = RoadLog{};
            CPaintManagerUI::SetAllDPI(100);
        });
    }
}

// The start page while a plugged-in device is read (main_start_reading[150]_<code>.png) and
// once it was said not to answer, named as the record of its encryption knows it
// (main_start_silent[150]_<code>.png), in every language at every scale.
TEST_F(main_frame_screens, TheStartPageOfAPluggedInDeviceInEveryLanguageAtEveryScale)
{
    const std::wstring udid = L"00008030a1b2c3d4e5f60718293a4b5c6d7e8f90";
    const WPARAM device = 0x5C;
    for (int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 100 ? "" : "150";
        ForEachUiLanguageScreen("main_start_reading" + suffix, [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            *m_log = RoadLog{};
            m_log->encryptionMayBeOff = {{udid, {std::nullopt, L"Mia's iPhone"}}};
            TestMainFrame& frame = Open();
            Post(WM_DEVICE_READING, device, 0);
            test::RunUntilIdle();
            EXPECT_EQ(Find(L"labConnectTitle")->GetText(), LoadLangString(L"ConnectReadingTitle", L"UI"));
            ExpectTextsFit(frame.m_pm, Find(L"layWaitDevice"));
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));

            auto silent = std::make_unique<DeviceConnectInfo>();
            silent->device = reinterpret_cast<void*>(device);
            silent->UniqueDeviceID = udid;
            silent->result = kDeviceFactsNoAnswer;
            Post(WM_DEVICE_INFO, reinterpret_cast<WPARAM>(silent.release()), 0);
            test::RunUntilIdle();
            EXPECT_EQ(Find(L"labConnectTitle")->GetText(), LoadLangString(L"PromptNoAnswerTitle", L"UI"));
            ExpectTextsFit(frame.m_pm, Find(L"layWaitDevice"));
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, Beside(path, "main_start_silent" + suffix)));
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
            *m_log = RoadLog{};
            CPaintManagerUI::SetAllDPI(100);
        });
    }
}

// The box of a folder that no file manager opened names the folder whole, in every language
// at every scale (box_folder_not_opened[150]_<code>.png).
TEST_F(main_frame_screens, TheBoxOfAFolderNotOpenedInEveryLanguageAtEveryScale)
{
    // A folder that is there: one gone is said to be gone, unnamed.
    const std::string there = m_sandbox->Home() + "/Dokumente/Wiederhergestellte Daten 2024-03-01/Mias iPhone";
    fs::create_directories(there);
    const std::wstring folder = Utf8ToWide(there);
    for (int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 100 ? "" : "150";
        ForEachUiLanguageScreen("box_folder_not_opened" + suffix, [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            Open();
            {
                BoxShooter box(path, L"btnYes");
                PostPayload(m_hwnd, WM_OPEN_FAILED, std::make_unique<std::wstring>(folder));
                ASSERT_TRUE(PumpUntil([&] { return !box.texts.empty(); }));
                EXPECT_EQ(box.texts, std::vector{LoadLangString(L"OpenFolderFailed", L"Message") + L"\n" + folder});
            }
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
            CPaintManagerUI::SetAllDPI(100);
        });
    }
}

// A listed backup whose file list is cut short: Start Scan says it is damaged, and after the
// box the window is back at the backup list, the other backup there to be chosen
// (box_damaged_backup[150]_<code>.png, main_damaged_list[150]_<code>.png).
TEST_F(main_frame_screens, ADamagedBackupLeadsBackToTheBackupListInEveryLanguageAtEveryScale)
{
    LoadDeviceLibrary();
    const fs::path root = fs::path(m_sandbox->ConfigHome()) / "Apple Computer" / "MobileSync" / "backup";
    const fs::path damaged = root / std::string(40, 'd');
    WriteBackupFolder(damaged, BackupFacts{.deviceName = "Damaged iPhone", .lastBackupDate = "2024-03-01T10:00:00Z"});
    std::vector<backup_builder::ManifestDbFile> files;
    for (int i = 0; i < 100; ++i) files.push_back({"", "HomeDomain", "Library/Notes/file" + std::to_string(i), 100});
    ASSERT_TRUE(backup_builder::WriteManifestDb(damaged, files));
    fs::resize_file(damaged / "Manifest.db", 1000);
    WriteBackupFolder(root / std::string(40, 'e'), BackupFacts{.deviceName = "Mia's iPad", .serialNumber = "DMPX5678",
                                                               .lastBackupDate = "2024-02-01T09:00:00Z"});
    for (int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        const std::string suffix = scale == 100 ? "" : "150";
        ForEachUiLanguageScreen("main_damaged_list" + suffix, [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            TestMainFrame& frame = Open();
            static_cast<COptionUI*>(Find(L"iTunes-Recovery"))->Activate();
            test::PumpPending();
            auto* list = dynamic_cast<CListUI*>(Find(L"listBackup"));
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->GetCount(), 2);
            const auto rowOf = [&](const wchar_t* device) -> CControlUI* {
                for (int i = 0; i < list->GetCount(); ++i) {
                    CControlUI* name = frame.m_pm.FindSubControlByName(list->GetItemAt(i), L"Name");
                    if (name != nullptr && name->GetText().find(device) != std::wstring::npos) return list->GetItemAt(i);
                }
                return nullptr;
            };
            ASSERT_NE(rowOf(L"Damaged iPhone"), nullptr);
            dynamic_cast<CButtonUI*>(frame.m_pm.FindSubControlByName(rowOf(L"Damaged iPhone"), L"btnSelectBackup"))
                ->Activate();
            test::PumpPending();
            ASSERT_EQ(Page(L"tabBackup"), 3);
            {
                BoxShooter error(Beside(path, "box_damaged_backup" + suffix), L"btnYes");
                Click(L"btnBackup");
                ASSERT_TRUE(PumpUntil([&] { return !error.texts.empty(); }));
                EXPECT_EQ(error.texts, std::vector{FormatWithArguments(LoadLangString(L"BackupFileListDamaged", L"Message"),
                                                                       {std::wstring_view(L"Manifest.db")})});
            }
            test::RunUntilIdle();
            EXPECT_EQ(Page(L"tabMain"), 0);
            EXPECT_EQ(Page(L"tabBackup"), 1) << "the backup list";
            EXPECT_EQ(list->GetCount(), 2);
            ASSERT_NE(rowOf(L"Mia's iPad"), nullptr) << "the other backup, to be chosen";
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
            DestroyWindow(m_hwnd);
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
            CPaintManagerUI::SetAllDPI(100);
        });
    }
}

// A backup on the computer scanned in English, then its pages after a switch to German,
// Arabic and Japanese (build/screens/scan_<page>_<code>.png): rows, panes, chat headers and
// bubbles, group rows and the backup list in the new language.
class scanned_screens : public ScannedBackupTest {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
        ScannedBackupTest::SetUp();
    }
    void TearDown() override
    {
        LanguageId = 0;
        ScannedBackupTest::TearDown();
    }
};

TEST_F(scanned_screens, EveryPageOfAScannedBackupAfterALanguageSwitch)
{
    ComputerBackup backup;
    ASSERT_TRUE(AddEveryPageData(backup));
    TestMainFrame& frame = OpenAndScan(backup);
    ASSERT_TRUE(frame.IsScanFinished());
    const struct {
        int page;
        const char* name;
        const wchar_t* list;  // its row selected, or none
        int row;
    } pages[] = {
        {4, "sms", L"listSMS", 1},           {5, "calls", nullptr, 0},
        {6, "contacts", L"listAddressBook", 1}, {8, "reminders", L"listReminder", 0},
        {11, "photos", nullptr, 0},          {16, "wxcontacts", L"listFriend_WxAddressBook", 0},
        {17, "wxchats", L"listFriend_WxChat", 0}, {19, "wachats", L"listFriend_WaChat", 0},
    };
    // A row is selected on its page as it shows, laid out, as a click selects it.
    for (const auto& page : pages) {
        frame.SelectTabPage(page.page, L"tabScanResult");
        test::RunUntilIdle();
        if (page.list != nullptr) List(page.list)->SelectItem(page.row);
    }
    const fs::path folder = fs::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
    fs::create_directories(folder);
    for (const auto& [entry, code] : {std::pair{L"menuDE", "de"}, std::pair{L"menuAR", "ar"}, std::pair{L"menuJP", "jp"}}) {
        frame.SwitchLanguage(entry);
        for (const auto& page : pages) {
            frame.SelectTabPage(page.page, L"tabScanResult");
            test::RunUntilIdle();
            const fs::path path = folder / ("scan_" + std::string(page.name) + "_" + code + ".png");
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path.string())) << path;
        }
    }
    frame.SwitchLanguage(L"menuEn");
}

// A copy of a backup that did not finish (Manifest.db lists the calendar's database, a
// Reminders store, the voice memos' database and 52 photos; the folder holds 2 of the
// photos), scanned in each language: the one box at the scan's end with the counts in the
// language's plural forms, voice memos among them (box_missing_files_<code>.png), and the
// empty reminders and voice memo pages that say their files are missing
// (scan_files_missing_<code>.png, scan_voice_files_missing_<code>.png).
TEST_F(scanned_screens, TheBoxAndThePageOfFilesTheFolderLacksInEveryLanguage)
{
    ComputerBackup backup;
    backup.AddUnfinishedCopy();
    LoadDeviceLibrary();
    backup.Finish();
    ForEachUiLanguageScreen("scan_files_missing", [&](const std::string& path) {
        TestMainFrame& frame = OpenWithStore();
        {
            BoxShooter box(Beside(path, "box_missing_files"), L"btnYes");
            ScanTheOnlyBackup();
            ASSERT_TRUE(PumpUntil([&] { return !box.texts.empty(); }));
            ASSERT_EQ(box.texts.size(), 1u);
            const std::wstring voice = frame.GetDataTypeNames().names.at(DataTypeVoice);
            const std::wstring voiceCount =
                FormatWithArguments(LoadCountText(L"MissingFileCount", L"Message", 1), {std::wstring_view(voice), 1});
            EXPECT_NE(box.texts[0].find(voiceCount), std::wstring::npos) << WideToUtf8(box.texts[0]);
        }
        frame.SelectTabPage(15, L"tabScanResult");  // voice memos
        test::RunUntilIdle();
        EXPECT_TRUE(Shown(L"labFilesMissing"));
        EXPECT_TRUE(RenderWindowToPng(m_hwnd, Beside(path, "scan_voice_files_missing")));
        frame.SelectTabPage(8, L"tabScanResult");  // reminders
        test::RunUntilIdle();
        EXPECT_TRUE(Shown(L"labFilesMissing"));
        ExpectTextsFit(frame.m_pm, Find(L"layNoRecord"));
        EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    });
}

// A message recovered from the database's free space whose date went with the end of its
// record (its overflow page became the free list's trunk, and the next deletion wrote its
// list of freed pages there) reads "time unknown" in the language shown after a switch,
// and does not stand first (scan_sms_undated_<code>.png).
TEST_F(scanned_screens, ARecoveredMessageWithoutItsDateInEveryLanguage)
{
    const UtcTime utc;
    const auto longText = [](std::string text, const std::string& sentence) {
        while (text.size() < 5000) text += sentence;
        return text;
    };
    const std::string undated = longText("Gelöscht:", " ruf mich bitte heute Abend zurück, es geht um das Wochenende.");
    ComputerBackup backup;
    ASSERT_TRUE(backup.AddDatabase(
        "HomeDomain", "Library/SMS/sms.db",
        "PRAGMA secure_delete=OFF;" + every_page::kSms +
            "INSERT INTO message VALUES (3, 'c', '" + undated + "', NULL, 1, 699357710000000000, 0, 0),"
            " (4, 'd', 'Schönes Wochenende!', NULL, 1, 699357720000000000, 1, 0),"
            " (5, 'e', '" + longText("", "明天见，") + "', NULL, 2, 699357730000000000, 0, 0);"
            "INSERT INTO chat_message_join VALUES (1, 3, 0), (1, 4, 0), (2, 5, 0);"
            "DELETE FROM chat_message_join WHERE message_id = 3; DELETE FROM message WHERE ROWID = 3;"
            "DELETE FROM chat_message_join WHERE message_id = 5; DELETE FROM message WHERE ROWID = 5;"));
    TestMainFrame& frame = OpenAndScan(backup);
    ASSERT_TRUE(frame.IsScanFinished());
    frame.SelectTabPage(4, L"tabScanResult");
    test::RunUntilIdle();
    ASSERT_EQ(RowText(L"listSMS", 0, L"PhoneNumber"), L"+4915112345678");
    List(L"listSMS")->SelectItem(0);
    test::RunUntilIdle();
    const auto timeLines = [&] {
        std::vector<std::wstring> lines;
        for (int i = 0; i < List(L"listSMSContent")->GetCount(); ++i) {
            auto* bubble = dynamic_cast<CListSMSElementUI*>(List(L"listSMSContent")->GetItemAt(i));
            if (bubble != nullptr && bubble->bubbleType == CListSMSElementUI::kTimeLine) lines.push_back(bubble->GetText());
        }
        return lines;
    };
    const fs::path folder = fs::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
    fs::create_directories(folder);
    for (const auto& [entry, code] :
         {std::pair{L"menuDE", "de"}, std::pair{L"menuAR", "ar"}, std::pair{L"menuJP", "jp"}, std::pair{L"menuEn", "en"},
          std::pair{L"menuTR", "tr"}, std::pair{L"menuES", "es"}, std::pair{L"menuKO", "ko"}, std::pair{L"menuFR", "fr"},
          std::pair{L"menuRU", "ru"}, std::pair{L"menuPT", "pt"}, std::pair{L"menuID", "id"}}) {
        SCOPED_TRACE(code);
        frame.SwitchLanguage(entry);
        frame.SelectTabPage(4, L"tabScanResult");
        test::RunUntilIdle();
        const std::vector<std::wstring> lines = timeLines();
        // its start went with the free block's header: without its rowid it stands last
        EXPECT_EQ(lines, (std::vector<std::wstring>{L"2023/03/01 10:00:00", L"2023/03/01 10:02:00",
                                                    LoadLangString(L"TimeUnknown", L"UI")}));
        const fs::path path = folder / (std::string("scan_sms_undated_") + code + ".png");
        EXPECT_TRUE(RenderWindowToPng(m_hwnd, path.string())) << path;
    }
    frame.SwitchLanguage(L"menuEn");
}

}  // namespace
}  // namespace mainframe_test
