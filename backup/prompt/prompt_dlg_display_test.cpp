// The backup prompts on screen: the password typed into the masked native entry and
// submitted with a click, and a picture of every page in every UI language
// (build/screens/prompt_page<N>_<code>.png) for people to look at.
#include "backup/prompt/prompt_dlg.h"

#include <pango/pangocairo.h>

#include <filesystem>
#include <functional>

#include "foundation/settings/process_values.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/controls/container.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/test_support.h"

using namespace DuiLib;

namespace {

namespace fs = std::filesystem;

class prompt_dlg_display : public SkinnedDisplayTest {
protected:
    void SetUp() override
    {
        SkinnedDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        OsVersionName = L"Debian GNU/Linux 12 (bookworm) x86_64";  // named by page 4
        owner_.Open();
    }
    void TearDown() override
    {
        if (!IsSkipped()) owner_.DestroyWindow();
    }

    std::unique_ptr<CPromptDlg> Open(int page)
    {
        auto dlg = std::make_unique<CPromptDlg>(owner_.GetHWND(), page);
        dlg->Create(owner_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
        dlg->CenterWindow();
        test::RunUntilIdle();
        return dlg;
    }

    test::XmlWindow owner_{L"<Window size=\"320,200\"><Control/></Window>"};
};

TEST_F(prompt_dlg_display, ThePasswordIsTypedMaskedAndSubmitted)
{
    auto dlg = Open(kPromptPassword);
    HWND hwnd = dlg->GetHWND();
    test::SynthClick(hwnd, test::CentreOf(dlg->m_pm.FindControl(L"Password")));
    GtkWidget* entry = GetWindowNativeEntry(hwnd);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry))) << "the password is masked";
    test::SynthText(hwnd, L"Open s\u00e9same");
    test::RunUntilIdle();
    EXPECT_EQ(dlg->m_pm.FindControl(L"Password")->GetText(), L"Open s\u00e9same");

    test::SynthClick(hwnd, test::CentreOf(dlg->m_pm.FindControl(L"btnSubmit")));
    ASSERT_TRUE(test::RunUntil([hwnd] { return !::IsWindow(hwnd); }));
    EXPECT_EQ(dlg->TakePassword(), L"Open s\u00e9same");
}

TEST_F(prompt_dlg_display, ClicksOnTheButtonsOfAPageHideIt)
{
    auto dlg = Open(kPromptToolMissing);
    HWND hwnd = dlg->GetHWND();
    test::SynthClick(hwnd, test::CentreOf(dlg->m_pm.FindControl(L"btnCancel")));
    test::RunUntilIdle();
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_FALSE(dlg->IsWindowVisible());
    dlg->ShowPage(kPromptBackupStalled);
    test::RunUntilIdle();
    EXPECT_TRUE(dlg->IsWindowVisible());
    test::SynthKey(hwnd, GDK_KEY_Escape);
    test::RunUntilIdle();
    EXPECT_TRUE(dlg->IsWindowVisible()) << "Escape changes nothing";
}

// The size Pango gives the label's text in its text rectangle: wrapped at its width when
// the label breaks words, on one line otherwise (as the painter lays it out).
SIZE TextSize(CPromptDlg& dlg, CLabelUI& label)
{
    const RECT rc = label.GetTextRect();
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    CairoPtr cr(cairo_create(surface.get()));
    PangoLayoutPtr layout(pango_cairo_create_layout(cr.get()));
    FontDescriptionPtr font = MakeFontDescription(*dlg.m_pm.GetFont(label.GetFont()), 100);
    pango_layout_set_font_description(layout.get(), font.get());
    const std::string text = WideToUtf8(label.GetShownText());
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    if ((label.GetTextStyle() & DT_WORDBREAK) != 0) {
        pango_layout_set_width(layout.get(), (rc.right - rc.left) * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    SIZE size{};
    pango_layout_get_pixel_size(layout.get(), &size.cx, &size.cy);
    return size;
}

// Nothing on the page is cut: every text fits its control, wrapped texts in height too.
void ExpectPageTextsFit(CPromptDlg& dlg, int page)
{
    auto* tab = dynamic_cast<CTabLayoutUI*>(dlg.m_pm.FindControl(L"tabMain"));
    std::vector<CLabelUI*> labels;
    std::function<void(CControlUI*)> collect = [&](CControlUI* control) {
        if (control == nullptr || !control->IsVisible()) return;
        auto* label = dynamic_cast<CLabelUI*>(control);
        if (label != nullptr && dynamic_cast<CEditUI*>(control) == nullptr && !label->GetText().empty())
            labels.push_back(label);
        if (auto* container = dynamic_cast<CContainerUI*>(control))
            for (int i = 0; i < container->GetCount(); ++i) collect(container->GetItemAt(i));
    };
    collect(tab->GetItemAt(page));
    collect(dlg.m_pm.FindControl(L"layButtons"));
    for (CLabelUI* label : labels) {
        const RECT rc = label->GetTextRect();
        const SIZE needed = TextSize(dlg, *label);
        EXPECT_LE(needed.cx, rc.right - rc.left) << WideToUtf8(label->GetName()) << " on page " << page;
        EXPECT_LE(needed.cy, rc.bottom - rc.top) << WideToUtf8(label->GetName()) << " on page " << page;
    }
}

constexpr SIZE kPageSizes[] = {{400, 200}, {510, 360}, {400, 200}, {400, 200}, {400, 200}, {650, 380}};

TEST_F(prompt_dlg_display, ScreenOfEveryPageInEveryLanguage)
{
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE(page);
        ForEachUiLanguageScreen("prompt_page" + std::to_string(page), [&](const std::string& path) {
            auto dlg = Open(page);
            if (page == kPromptNoDiskSpace) dlg->SetBackupSpace(20480, L"/home/user/qo-Tessalia Temp Backup/");
            // The display answers the page's size after the window's first one.
            const SIZE size = kPageSizes[page];
            EXPECT_TRUE(test::RunUntil([&] {
                const RECT rc = dlg->GetClientRect();
                return rc.right == size.cx && rc.bottom == size.cy;
            }));
            test::RunUntilIdle();
            ExpectPageTextsFit(*dlg, page);
            EXPECT_TRUE(RenderWindowToPng(dlg->GetHWND(), path));
            EXPECT_GT(fs::file_size(path), 1000u);
            dlg->DestroyWindow();
        });
    }
}

}  // namespace
