// The built skin packages: one per language, each a readable zip whose message box builds
// into a window with every control the message box code uses and images that exist.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/utf.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/image_string.h"
#include "platform/duilib/core/test_support.h"

namespace DuiLib {
namespace {

// Packages are read from the skin folder under the built program directory.
const std::string kSkinDir = std::string(TESSALY_PROGRAM_DIR) + "/skin/";

// A bare window that builds dlg_message.xml from the default folder of whatever package the paint
// manager holds.
class MessageBoxWindow : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"TessalyDlg"; }
    CDuiString GetSkinFolder() override { return L"default"; }
    CDuiString GetSkinFile() override { return L"dlg_message.xml"; }
};

class SkinPackageTest : public ::testing::Test {
protected:
    // Resource zip and DPI are set on the paint manager for every window, so each test puts them
    // back before the next one runs.
    void TearDown() override
    {
        CPaintManagerUI::SetResourceZip(L"");
        CPaintManagerUI::SetAllDPI(100);
    }
};

TEST_F(SkinPackageTest, EveryLanguageHasAPackageWithTheMessageBox)
{
    // Eleven languages must have a package, and no skin_cn.skin may exist, as the check after the
    // loop asserts.
    for (const char* code : {"pt", "fr", "ar", "ru", "jp", "tr", "id", "de", "es", "ko", "en"}) {
        std::string path = kSkinDir + "skin_" + code + ".skin";
        std::shared_ptr<CSkinPackage> package = CSkinPackage::FromZipFile(path);
        ASSERT_NE(package, nullptr) << path;
        EXPECT_TRUE(package->ReadFile(L"default/dlg_message.xml").has_value()) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(kSkinDir + "skin_cn.skin"));
}

TEST_F(SkinPackageTest, MessageBoxHasItsControlsImagesAndAClearLayout)
{
    // The zip name below is taken relative to this resource path, so the path is set first.
    CPaintManagerUI::SetResourcePath(Utf8ToWide(kSkinDir));
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(L"skin_en.skin"));
    // Each scale builds the window anew, so the control, image and layout checks run at 100% and
    // at 150%.
    for (int scale : {100, 150}) {
        CPaintManagerUI::SetAllDPI(scale);
        MessageBoxWindow box;
        ASSERT_NE(box.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0), nullptr);
        // Lets the messages of creation run so the controls have positions before they are read.
        test::PumpPending();
        CPaintManagerUI& pm = box.m_pm;
        const std::pair<const wchar_t*, const wchar_t*> controls[] = {
            {L"caption", L"Label"},      {L"context", L"Label"},      {L"infoLogo", L"Label"},
            {L"errorLogo", L"Label"},    {L"warnLogo", L"Label"},     {L"btnYes", L"Button"},
            {L"btnClose", L"Button"},    {L"btnDownload", L"Button"}, {L"btnNoDownload", L"Button"},
            {L"btnTutorial", L"Button"}, {L"optNoShowAgain", L"Option"}, {L"DlgFrame", L"Container"},
        };
        for (const auto& [name, kind] : controls) {
            CControlUI* c = pm.FindControl(name);
            ASSERT_NE(c, nullptr) << std::wstring(name);
            EXPECT_NE(c->GetInterface(kind), nullptr) << std::wstring(name);
        }
        // These controls must start hidden in the built window.
        for (const wchar_t* hidden : {L"infoLogo", L"errorLogo", L"warnLogo", L"btnDownload", L"btnNoDownload",
                                      L"btnTutorial", L"optNoShowAgain"})
            EXPECT_FALSE(pm.FindControl(hidden)->IsVisible()) << std::wstring(hidden);

        // Every image the controls name is in the package.
        std::shared_ptr<CSkinPackage> package = pm.GetPackage();
        // Collects the background image of every control, plus the normal image of buttons and the
        // selected image of options; empty names are skipped.
        pm.GetRoot()->ForEachControl([&package](CControlUI* c) {
            std::vector<CDuiString> images{c->GetBkImage()};
            if (auto* button = dynamic_cast<CButtonUI*>(c)) images.push_back(button->GetNormalImage());
            if (auto* option = dynamic_cast<COptionUI*>(c)) images.push_back(option->GetSelectedImage());
            for (const CDuiString& image : images) {
                if (image.empty()) continue;
                // ParseImageString takes the file out of the image string, and the package stores
                // that file under default/.
                std::wstring file = L"default/" + ParseImageString(image).file;
                EXPECT_TRUE(package->ReadFile(file).has_value()) << file;
            }
        });

        // Yes and No sit side by side inside the window, the text above them.
        RECT client = box.GetClientRect();
        // The width scales with DPI: 420 at 100%, 630 at 150%.
        EXPECT_EQ(client.right, 420 * scale / 100);
        RECT yes = pm.FindControl(L"btnYes")->GetPos();
        RECT no = pm.FindControl(L"btnClose")->GetPos();
        RECT text = pm.FindControl(L"context")->GetPos();
        EXPECT_EQ(yes.top, no.top);
        // Yes lies wholly left of No, and No lies inside the client area.
        EXPECT_LT(yes.right, no.left);
        EXPECT_LE(no.right, client.right);
        EXPECT_LE(no.bottom, client.bottom);
        EXPECT_LE(text.bottom, yes.top);
        EXPECT_GT(text.right - text.left, 0);
        box.DestroyWindow();
    }
}

}  // namespace
}  // namespace DuiLib
