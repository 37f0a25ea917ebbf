// The toolbox panel on screen over a window of each UI language, with a package whose
// captions are in that language as the service publishes them: a web page, an installed
// tool, a row downloading and a row installing (build/screens/toolbox_<code>.png).
#include "dialogs/toolbox/toolbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "dialogs/toolbox/tests/toolbox_package_fixture.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/test_support.h"

using namespace DuiLib;
using namespace toolbox_test;

namespace {

// open, get, learn, installing.
const std::map<int, std::string> kCaptions = {
    {0, "open=Open;get=Get;learn=Learn more;installing=Installing"},
    {860, "open=Abrir;get=Obter;learn=Saiba mais;installing=Instalando"},
    {863, "open=Ouvrir;get=Obtenir;learn=En savoir plus;installing=Installation"},
    {864, "open=فتح;get=تنزيل;learn=اعرف المزيد;installing=جارٍ التثبيت"},
    {866, "open=Открыть;get=Скачать;learn=Подробнее;installing=Установка"},
    {932, "open=開く;get=入手;learn=詳細;installing=インストール中"},
    {936, "open=打开;get=获取;learn=了解更多;installing=正在安装"},
    {1057, "open=Buka;get=Dapatkan;learn=Selengkapnya;installing=Memasang"},
    {1141, "open=Öffnen;get=Laden;learn=Mehr erfahren;installing=Wird installiert"},
    {1145, "open=Abrir;get=Obtener;learn=Más información;installing=Instalando"},
    {1361, "open=열기;get=받기;learn=자세히;installing=설치 중"},
    {950, "open=開啟;get=取得;learn=瞭解更多;installing=正在安裝"},
};

class dialogs_toolbox_screens : public SkinnedDisplayTest {};

TEST_F(dialogs_toolbox_screens, ThePanelInEveryLanguage)
{
    PackageHome home;
    ScopedTempFolder registry;
    // The registry is routed into three files in the temporary folder, so the key set below lands
    // there and not in a real registry; the empty list at the end stops that routing once the
    // owner window is gone.
    SetRegistryFiles({registry.File("user.reg"), registry.File("machine.reg"), registry.File("overlay.reg")});
    // The "InstalledTool" key points at the package home, which exists, so the "Photo Repair" row
    // that names that key is drawn as an installed tool.
    RegistrySetString(RegistryRoot::LocalMachine, "Software\\InstalledTool", "Path", home.Dir().Path());
    test::XmlWindow owner(L"<Window size=\"900,600\"><VerticalLayout bkcolor=\"#FFF4F6F9\"/></Window>");
    owner.Open(nullptr, 900, 600);
    // The body runs once per UI language and gets the PNG path for it; kCaptions.at throws
    // std::out_of_range for a LanguageId missing from the map, so every language needs an entry.
    ForEachUiLanguageScreen("toolbox", [&](const std::string& path) {
        // The package is placed again on each pass, so the row captions come from the current
        // language's line.
        home.Place(MakePackage(PanelLayout({{"Help Center", "url=https://tools.example/help"},
                                            {"Photo Repair", "regedit=InstalledTool;exe=photo-repair"},
                                            {"Phone Transfer", "installer=transfer.run"},
                                            {"Disk Cleaner", "installer=cleaner.run"}},
                                           kCaptions.at(LanguageId))));
        CToolbox toolbox;
        toolbox.ShowAt(owner.m_pm.GetRoot(), 200, 120);
        ASSERT_NE(toolbox.GetHWND(), nullptr);
        // The rows are only looked up and changed after the first layout.
        ASSERT_TRUE(test::RunUntil([&] { return test::IsLaidOut(toolbox.m_pm.GetRoot()); }));
        // Row 2 downloading, row 3 installing, as their threads would report.
        auto* list = static_cast<CListUI*>(toolbox.m_pm.FindControl(L"list"));
        // The button is hidden and the bar shown by hand, as a click would do; WM_TOOL_PROGRESS
        // only sets the bar's value.
        toolbox.m_pm.FindSubControlByName(list->GetItemAt(2), L"button")->SetVisible(false);
        toolbox.m_pm.FindSubControlByName(list->GetItemAt(2), L"progress")->SetVisible(true);
        toolbox.SendMessage(WM_TOOL_PROGRESS, 60, 2);
        // A downloaded row shows the "installing" caption on a disabled button.
        toolbox.SendMessage(WM_TOOL_DOWNLOADED, 0, 3);
        test::RunUntilIdle();
        // The longer captions, such as "Wird installiert", must still fit their controls.
        ExpectTextsFit(toolbox.m_pm, toolbox.m_pm.GetRoot());
        ASSERT_TRUE(RenderWindowToPng(toolbox.GetHWND(), path));
        // Anything over 1000 bytes rules out an empty or blank image.
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    });
    owner.DestroyWindow();
    test::RunUntilIdle();
    SetRegistryFiles({});
}

}  // namespace
