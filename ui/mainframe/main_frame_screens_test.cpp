// Pictures of the main window for people to look at (build/screens/main_<page>_<code>.png):
// every page of the start, the result view (also at 150 %) and the open menu, in every UI
// language.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "foundation/language/language_text.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/backend/pango_text.h"
#include "scan/data_type.h"
#include "ui/mainframe/tests/every_page_backup.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/mainframe/tests/media_backup.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

class main_frame_screens : public MainFrameTest {
protected:
    void SetUp() override
    {
        if (!InitDisplayBackend()) GTEST_SKIP() << "no display";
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

TEST_F(main_frame_screens, EveryStartPageAndTheMenuInEveryLanguage)
{
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        ForEachUiLanguageScreen("main_backup" + std::to_string(page), [&](const std::string& path) {
            Shoot(path, [page](TestMainFrame& frame) { frame.SelectTabPage(page, L"tabBackup"); });
        });
    }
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
    auto* container = dynamic_cast<CContainerUI*>(box);
    for (int i = 0; container != nullptr && i < container->GetCount(); ++i) {
        CControlUI* child = container->GetItemAt(i);
        if (!child->IsVisible()) continue;
        const std::string name = WideToUtf8(child->GetName());
        EXPECT_EQ(CDuiRect(box->GetPos()).Intersect(child->GetPos()), child->GetPos()) << name << " leaves its parent";
        EXPECT_EQ(window.Intersect(child->GetPos()), child->GetPos()) << name << " leaves the window";
        ExpectInsideParentsAndWindow(child, window);
    }
}

// The result view at the window's first size and at 150 %, in every language: the type
// tree's rows and the thumbnail lists' group rows keep their counts whole (names too long
// lose letters), group headings and the device's name are drawn whole in the type column,
// the title bar's buttons fit their texts, and so do the chat pages' counts; their paging
// bars, with the largest page numbers, and the WeChat chats' kind options lie whole inside
// the window with their texts uncut (pictures main_result[150]_<code>.png,
// main_chats[150]_<code>.png).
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
            MainFrameProbe::SetResultsMask(frame, AllDataTypes);
            MainFrameProbe::SetScanFinished(frame, true);
            frame.SelectTabPage(1, L"tabMain");
            frame.BuildDataTypeTree(true);
            for (std::uint32_t type = 1; (type & AllDataTypes) != 0; type <<= 1) frame.UpdateTypeCount(type, 99999);
            frame.SelectTabPage(13, L"tabScanResult");  // message attachments
            Click(L"optItem_Other_SMSAttach");
            test::RunUntilIdle();
            ExpectCountsWhole(frame.m_pm);
            ExpectTextsUncut(frame.m_pm, Find(L"layTypeColumn"));
            // the product's name may end in an ellipsis, the buttons' texts not
            for (const wchar_t* button : {L"btnPellavix", L"btnVossenbay", L"btnPrivacy"})
                ExpectTextsFit(frame.m_pm, Find(button));
            EXPECT_TRUE(RenderWindowToPng(m_hwnd, path));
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
        if (!InitDisplayBackend()) GTEST_SKIP() << "no display";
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

}  // namespace
}  // namespace mainframe_test
