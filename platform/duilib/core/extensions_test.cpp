// The library's extensions: the popup menu and its command record, the skin manager's
// re-texting and fonts, the picture control's bitmap, and the wait cursor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/text/utf.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/core/menu_wnd.h"
#include "platform/duilib/controls/picture.h"
#include "platform/duilib/controls/render_recorder.h"
#include "platform/duilib/core/skin_manager.h"
#include "platform/duilib/core/test_support.h"
#include "platform/duilib/core/tracking_tooltip.h"
#include "platform/duilib/core/wait_cursor.h"
#include "platform/testing/scoped_temp_folder.h"

namespace DuiLib {
namespace {

using test::XmlWindow;

// There are three items, each 30 high, with a width of 180. At 100 percent this makes a 180x90
// window. The two language items share the group that the command record carries as its user data.
constexpr const wchar_t* kMenuXml = LR"(<Menu width="180">
    <MenuElement name="menuSetting" text="Settings" height="30"/>
    <MenuElement name="menuEn" text="English" group="menuLang" height="30"/>
    <MenuElement name="menuDE" text="Deutsch" group="menuLang" height="30"/></Menu>)";

// Copies and frees every menu record it receives.
class MenuOwner : public XmlWindow {
public:
    MenuOwner() : XmlWindow(LR"(<Window size="400,300"><VerticalLayout/></Window>)") {}
    // The handler takes ownership of the record. It flattens the record into
    // "name|group|text[|checked]", frees it through DeletePtr and marks the message handled.
    LRESULT HandleCustomMessage(UINT msg, WPARAM w, LPARAM, bool& handled) override
    {
        if (msg != WM_MENU_COMMAND) return 0;
        auto* record = reinterpret_cast<MenuCmd*>(w);
        chosen.push_back(std::wstring(record->szName) + L"|" + record->szUserData + L"|" + record->szText +
                         (record->bChecked ? L"|checked" : L""));
        CPaintManagerUI::DeletePtr(record);
        handled = true;
        return 0;
    }
    std::vector<std::wstring> chosen;
};

TEST(MenuWnd, AChoiceIsSentAsARecordAndClosesTheMenu)
{
    MenuOwner owner;
    owner.Open();
    CMenuCheckInfo checks;
    // The store is installed first because SetMenuItemInfoW does nothing when no store is
    // installed.
    CMenuWnd::GetGlobalContextMenuObserver().SetMenuCheckInfo(&checks);
    CMenuWnd::SetMenuItemInfoW(L"menuEn", false);
    CMenuWnd::SetMenuItemInfoW(L"menuDE", true);

    auto menu = std::make_unique<CMenuWnd>();
    menu->Init(nullptr, kMenuXml, POINT{100, 50}, &owner.m_pm, nullptr, eMenuAlignment_Left | eMenuAlignment_Top);
    HWND menuHwnd = menu->GetHWND();
    ASSERT_NE(menuHwnd, nullptr);
    test::PumpPending();
    // With left/top alignment the point is the top-left corner: 100 + 180 = 280 and 50 + 90 = 140.
    EXPECT_EQ(menu->GetWindowRect(), (RECT{100, 50, 280, 140}));
    test::Click(menuHwnd, menu->m_pm.FindControl(L"menuDE"));
    test::PumpPending();
    EXPECT_EQ(owner.chosen, (std::vector<std::wstring>{L"menuDE|menuLang|Deutsch|checked"}));
    // The menu window is already gone by the time the command has arrived.
    EXPECT_FALSE(IsWindow(menuHwnd));
    menu.reset();  // the creator deletes the object

    // Right and bottom alignment put the point at the far corner.
    CMenuWnd above;
    above.Init(nullptr, kMenuXml, POINT{300, 200}, &owner.m_pm, nullptr, eMenuAlignment_Right | eMenuAlignment_Bottom);
    // With right/bottom alignment the point is the bottom-right corner: 300 - 180 = 120 and 200 -
    // 90 = 110.
    EXPECT_EQ(above.GetWindowRect(), (RECT{120, 110, 300, 200}));
    above.DestroyWindow();
    // The observer keeps a pointer to the local map, so it is cleared before that map goes out of
    // scope.
    CMenuWnd::GetGlobalContextMenuObserver().SetMenuCheckInfo(nullptr);
    owner.DestroyWindow();
}

class SkinManagerTest : public ::testing::Test {
protected:
    // This writes a skin file into a "default" folder under a temporary resource path, so that
    // LoadLanguage and ReloadFont can find "panel.xml" by name.
    void SetUp() override
    {
        std::filesystem::create_directories(m_folder / "default");
        std::ofstream(m_folder / "default/panel.xml")
            << R"(<Window><Font id="2" name="Noto Sans Arabic" size="15" bold="true"/>
                 <VerticalLayout><Label name="txtTitle" text="Titel" tooltip="Hinweis"/>
                 <Edit name="editSearch" tipvalue="Suchen" width="120"/>
                 <Button name="btnGo" text="Los" normalimage="go_de.png"/><Label text="unnamed"/></VerticalLayout></Window>)";
        CPaintManagerUI::SetResourcePath(Utf8ToWide(m_folder.string()));
        CPaintManagerUI::SetSkinPath(L"default");
    }
    // The text map, the reload interface and both paths are process-wide, so each is put back to
    // keep the tests independent of one another.
    void TearDown() override
    {
        CSkinManager::ResetTextMap();
        CSkinManager::SetTextReloadInterface(nullptr);
        CPaintManagerUI::SetSkinPath(L"");
        CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath());
    }
    ScopedTempFolder m_temp;
    // This member is initialised after m_temp because of declaration order, which is the only
    // reason m_temp.Path() is ready here.
    const std::filesystem::path m_folder = m_temp.Path();
};

TEST_F(SkinManagerTest, ReloadTextHandsEveryLocalizedAttributeWithItsKind)
{
    struct Recorder : IReloadControlText {
        void ReloadControlText(const CDuiString& name, const CDuiString& text, int kind) override
        {
            seen.push_back(name + L"=" + text + L"#" + std::to_wstring(kind));
        }
        std::vector<std::wstring> seen;
    } recorder;
    CSkinManager::SetTextReloadInterface(&recorder);
    ASSERT_TRUE(CSkinManager::LoadLanguage(L"panel.xml"));
    // A failed load returns false. The next ReloadText still reports the panel's entries, so the
    // map that was loaded before is kept.
    EXPECT_FALSE(CSkinManager::LoadLanguage(L"missing.xml"));
    CSkinManager::ReloadText();
    // Only named controls are reported, and in document order. The kinds seen here are 0 for text,
    // 1 for tooltip, 2 for tipvalue, 4 for width and 6 for normalimage.
    EXPECT_EQ(recorder.seen, (std::vector<std::wstring>{L"txtTitle=Titel#0", L"txtTitle=Hinweis#1",
                                                         L"editSearch=Suchen#2", L"editSearch=120#4",
                                                         L"btnGo=Los#0", L"btnGo=go_de.png#6"}));
    CSkinManager::ResetTextMap();
    recorder.seen.clear();
    // After ResetTextMap there is nothing left to hand out.
    CSkinManager::ReloadText();
    EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(SkinManagerTest, WindowsApplyTextsAndTooltipsAndTakeNewFonts)
{
    XmlWindow w(LR"(<Window size="200,100"><Font id="2" name="Noto Sans" size="14"/><VerticalLayout>
                      <Label name="txtTitle" text="Title"/></VerticalLayout></Window>)");
    w.Open();
    // Here the window itself receives the reloaded texts, so the label takes both its new text and
    // its tooltip.
    CSkinManager::SetTextReloadInterface(&w);
    CSkinManager::LoadLanguage(L"panel.xml");
    CSkinManager::ReloadText();
    EXPECT_EQ(w.Find(L"txtTitle")->GetText(), L"Titel");
    EXPECT_EQ(w.Find(L"txtTitle")->GetToolTip(), L"Hinweis");

    // Font 2 of the open window is replaced by the definition of font 2 in the file.
    ASSERT_TRUE(CSkinManager::ReloadFont(L"panel.xml", &w.m_pm));
    EXPECT_EQ(w.m_pm.GetFont(2)->name, L"Noto Sans Arabic");
    EXPECT_EQ(w.m_pm.GetFont(2)->size, 15);
    EXPECT_FALSE(CSkinManager::ReloadFont(L"missing.xml", &w.m_pm));
    w.DestroyWindow();
}

TEST(PictureControl, HoldsABitmapAndItsSourceRectangle)
{
    CPictureUI picture;
    EXPECT_EQ(picture.GetBitmap(), nullptr);
    picture.SetBitmap(Bitmap::Create(30, 20));
    ASSERT_NE(picture.GetBitmap(), nullptr);
    EXPECT_EQ(picture.GetBitmap()->Width(), 30);
    // Without an explicit rectangle, the source is the whole bitmap.
    EXPECT_EQ(picture.GetBitmapSource(), (RECT{0, 0, 30, 20}));
    picture.SetBitmap(Bitmap::Create(30, 20), RECT{5, 5, 10, 10});
    EXPECT_EQ(picture.GetBitmapSource(), (RECT{5, 5, 10, 10}));
    // Destroying the bitmap also empties the source rectangle.
    picture.DestoryBitmap();
    EXPECT_EQ(picture.GetBitmap(), nullptr);
    EXPECT_EQ(picture.GetBitmapSource(), (RECT{}));
}

TEST(PictureControl, DrawsItsPictureCentredAndNeverEnlarged)
{
    struct Case {
        int width, height;  // of the bitmap
        RECT source;        // empty: the whole bitmap
        RECT drawn;         // in the control at 10, 20, 210, 172
    };
    // The control is 200x152. A 100x50 bitmap is smaller, so it is centred unscaled: 10 + 50 = 60
    // and 20 + 51 = 71. A 400x152 bitmap is halved to 200x76 and centred vertically: 20 + 38 = 58.
    // A 76x76 source part is centred as 72, 58.
    const Case cases[] = {
        {100, 50, {}, {60, 71, 160, 121}},
        {400, 152, {}, {10, 58, 210, 134}},
        {200, 152, {}, {10, 20, 210, 172}},
        {300, 300, {0, 0, 76, 76}, {72, 58, 148, 134}},
    };
    for (const Case& c : cases) {
        CPictureUI picture;
        picture.SetPos(RECT{10, 20, 210, 172});
        picture.SetBitmap(Bitmap::Create(c.width, c.height), c.source);
        test::CRenderRecorder recorder;
        picture.DoPaint(reinterpret_cast<HDC>(1), picture.GetPos());
        ASSERT_EQ(recorder.calls.size(), 1u) << c.width;
        EXPECT_EQ(recorder.calls[0].what, L"bitmap");
        EXPECT_EQ(recorder.calls[0].rc, c.drawn) << c.width << "x" << c.height;
        // The source part passed to the draw call is the stored source rectangle.
        EXPECT_EQ(recorder.calls[0].part, picture.GetBitmapSource());
    }
    CPictureUI empty;
    empty.SetPos(RECT{0, 0, 10, 10});
    test::CRenderRecorder recorder;
    empty.DoPaint(reinterpret_cast<HDC>(1), empty.GetPos());
    // A picture without a bitmap draws nothing.
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(WaitCursor, ShownWhileAnyGuardLives)
{
    EXPECT_FALSE(CWaitCursor::IsShown());
    {
        CWaitCursor outer;
        {
            CWaitCursor inner;
            EXPECT_TRUE(CWaitCursor::IsShown());
        }
        EXPECT_TRUE(CWaitCursor::IsShown());
    }
    // The cursor stays shown until the last live guard is destroyed, not the first one.
    EXPECT_FALSE(CWaitCursor::IsShown());
}

TEST(TrackingToolTip, BelongsToALiveWindowAndKeepsWhatItShows)
{
    // A tooltip cannot be created without an owner window.
    EXPECT_EQ(CTrackingToolTip::Create(nullptr, L"x"), nullptr);
    test::XmlWindow w(LR"(<Window size="100,60"><Control/></Window>)");
    w.Open();
    std::unique_ptr<CTrackingToolTip> tip = CTrackingToolTip::Create(w, L"first");
    ASSERT_NE(tip, nullptr);
    // A new tooltip is inactive until TrackActivate(true) is called. The position it keeps may be
    // negative.
    EXPECT_FALSE(tip->IsActive());
    tip->SetText(L"second");
    tip->SetTitle(L"Notice", CTrackingToolTip::kIconInfo);
    tip->TrackPosition(7, -3);
    tip->TrackActivate(true);
    EXPECT_EQ(tip->GetOwner(), w.GetHWND());
    EXPECT_EQ(tip->GetText(), L"second");
    EXPECT_EQ(tip->GetTitle(), L"Notice");
    EXPECT_EQ(tip->GetPosition(), (POINT{7, -3}));
    EXPECT_TRUE(tip->IsActive());
    w.DestroyWindow();
}

}  // namespace
}  // namespace DuiLib
