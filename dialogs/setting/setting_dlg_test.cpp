// The settings dialog headless: the controls from a table of settings, "btnYes" writing all
// six values, "btnDefault" emptying only the WeChat account at once, the format options, and
// the standby switch moving the statistics endpoint.
#include "dialogs/setting/setting_dlg.h"

#include <gtest/gtest.h>

#include "dialogs/small/dialog_support.h"
#include "dialogs/small/tests/dialog_fixture.h"
#include "dialogs/small/tests/modal_driver.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/layouts.h"
#include "update/server_ini_sandbox.h"

using namespace DuiLib;
using namespace dialogs_test;

namespace {

// Both helpers take the named control as an option without checking, and are only given option
// names from the skin.
bool Checked(CSettingDlg& dialog, const wchar_t* name)
{
    return static_cast<COptionUI*>(dialog.m_pm.FindControl(name))->IsSelected();
}

void Check(CSettingDlg& dialog, const wchar_t* name, bool checked)
{
    static_cast<COptionUI*>(dialog.m_pm.FindControl(name))->Selected(checked);
}

// The five switches are kept as ints, the way the stored settings read back, plus the scan
// account; Shown turns checked states into 0 or 1.
struct Values {
    int newApi, standby, heic, csv, wxIdPath;
    std::wstring wxScan;
};

class dialogs_setting : public DialogTest {
protected:
    // Sets memory only, not the settings file, so Stored reads -1 for keys no dialog has written,
    // which the default test relies on.
    void SetTo(const Values& v)
    {
        theSettings.enableUseNewAPI = v.newApi;
        theSettings.standbyServer = v.standby;
        theSettings.heic2Jpg = v.heic;
        theSettings.exportCsv = v.csv;
        theSettings.useWxIdPath = v.wxIdPath != 0;
        SetWxScanAccount(v.wxScan);
    }
    // The values the dialog shows.
    Values Shown()
    {
        Values shown{};
        // The values are read just before "btnClose" is clicked, so the dialog closes without
        // writing anything.
        ModalDriver driver({ClickIn<CSettingDlg>(L"btnClose", [&shown](CSettingDlg& d) {
            shown = {Checked(d, L"EnableUseNewAPI"), Checked(d, L"StandbyServer"), Checked(d, L"optHeic2Jpg"),
                     Checked(d, L"ExportCsv"),       Checked(d, L"optUseWxIdPath"), d.GetDlgItemTextW(L"editWxScan")};
            // Exactly one format option is checked.
            EXPECT_NE(Checked(d, L"ExportCsv"), Checked(d, L"ExportTxt"));
        })});
        RunSelfDeletingDialog(new CSettingDlg, Owner());
        EXPECT_TRUE(driver.Done());
        return shown;
    }
    // Runs the dialog: act on it, then click the button.
    void Run(const wchar_t* button, std::function<void(CSettingDlg&)> act)
    {
        ModalDriver driver({ClickIn<CSettingDlg>(button, std::move(act))});
        RunSelfDeletingDialog(new CSettingDlg, Owner());
        EXPECT_TRUE(driver.Done());
    }
    // Reads what the settings file and the account store hold, not the in-memory copy.
    Values Stored() const
    {
        return {UserSetting("EnableUseNewAPI"), UserSetting("StandbyServer"), UserSetting("Heic2Jpg"),
                UserSetting("ExportCsv"), UserSetting("UseWxIdPath"), GetWxScanAccount(false)};
    }
};

void ExpectSame(const Values& a, const Values& b)
{
    EXPECT_EQ(a.newApi, b.newApi);
    EXPECT_EQ(a.standby, b.standby);
    EXPECT_EQ(a.heic, b.heic);
    EXPECT_EQ(a.csv, b.csv);
    EXPECT_EQ(a.wxIdPath, b.wxIdPath);
    EXPECT_EQ(a.wxScan, b.wxScan);
}

TEST_F(dialogs_setting, ControlsShowTheCurrentSettings)
{
    // The last case stores 5 and 2, so any nonzero value must show checked and compare as 1.
    for (const Values& v : {Values{0, 0, 0, 0, 0, L""}, Values{1, 1, 1, 1, 1, L"wxid_abc"},
                            Values{0, 1, 0, 1, 0, L"Zhang San"}, Values{5, 0, 2, 0, 1, L""}}) {
        SetTo(v);
        // Each comparison becomes 0 or 1; for example 5 != 0 is true, which is stored as 1.
        const Values expected{v.newApi != 0, v.standby != 0, v.heic != 0, v.csv != 0, v.wxIdPath != 0, v.wxScan};
        ExpectSame(Shown(), expected);
        // Shown, not taken: the next scan still finds the account.
        EXPECT_EQ(GetWxScanAccount(false), v.wxScan);
    }
}

TEST_F(dialogs_setting, YesWritesAllSixValuesAsTheControlsStand)
{
    SetTo({0, 0, 0, 0, 0, L"old"});
    Run(L"btnYes", [](CSettingDlg& d) {
        for (const wchar_t* name : {L"EnableUseNewAPI", L"StandbyServer", L"optHeic2Jpg", L"optUseWxIdPath"}) Check(d, name, true);
        Check(d, L"ExportCsv", true);
        d.SetDlgItemTextW(L"editWxScan", L"wxid_new");
    });
    ExpectSame(Stored(), {1, 1, 1, 1, 1, L"wxid_new"});
    EXPECT_EQ(theSettings.exportCsv, 1);
    // Unchanged controls write the same values again; "ExportTxt" writes 0.
    for (const char* key : {"EnableUseNewAPI", "StandbyServer", "Heic2Jpg", "ExportCsv", "UseWxIdPath"})
        theSettings.WriteInt("Setting", key, 9);
    Run(L"btnYes", [](CSettingDlg& d) { Check(d, L"ExportTxt", true); });
    // Only the format changes: with ExportTxt checked, ExportCsv reads 0.
    ExpectSame(Stored(), {1, 1, 1, 0, 1, L"wxid_new"});
    // An empty account is stored empty: every account is scanned.
    Run(L"btnYes", [](CSettingDlg& d) { d.SetDlgItemTextW(L"editWxScan", L""); });
    EXPECT_EQ(GetWxScanAccount(false), L"");
}

TEST_F(dialogs_setting, DefaultThenCloseEmptiesOnlyTheAccount)
{
    SetTo({1, 1, 1, 1, 1, L"wxid_abc"});
    Values shownAfterDefault{};
    // The dialog is closed with "btnClose" after "btnDefault", so Apply never runs.
    Run(L"btnClose", [&](CSettingDlg& d) {
        test::Click(d.GetHWND(), d.m_pm.FindControl(L"btnDefault"));
        shownAfterDefault = {Checked(d, L"EnableUseNewAPI"), Checked(d, L"StandbyServer"), Checked(d, L"optHeic2Jpg"),
                             Checked(d, L"ExportCsv"),       Checked(d, L"optUseWxIdPath"), d.GetDlgItemTextW(L"editWxScan")};
        EXPECT_TRUE(Checked(d, L"ExportTxt"));
    });
    ExpectSame(shownAfterDefault, {0, 0, 0, 0, 0, L""});
    EXPECT_EQ(GetWxScanAccount(false), L"");
    // The switches: neither in memory nor in the file.
    EXPECT_EQ(theSettings.enableUseNewAPI, 1);
    EXPECT_EQ(theSettings.exportCsv, 1);
    EXPECT_EQ(UserSetting("ExportCsv"), -1);
    EXPECT_EQ(UserSetting("EnableUseNewAPI"), -1);
}

TEST_F(dialogs_setting, PageButtonsChooseThePage)
{
    // Starts on page 0, and the three clicks go to 1, 0 and 1, so each button gives its own page
    // whatever the current one is.
    std::vector<int> pages;
    Run(L"btnClose", [&](CSettingDlg& d) {
        auto* tab = static_cast<CTabLayoutUI*>(d.m_pm.FindControl(L"tabMain"));
        pages.push_back(tab->GetCurSel());
        for (const wchar_t* name : {L"tabConmonSetting", L"tabExportSetting", L"tabConmonSetting"}) {
            test::Click(d.GetHWND(), d.m_pm.FindControl(name));
            pages.push_back(tab->GetCurSel());
        }
    });
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(dialogs_setting, StandbySwitchMovesTheStatisticsEndpoint)
{
    // Uses the loopback server file, in which the primary statistics endpoint is on port 8102 and
    // the standby one on 8103.
    ServerIniSandbox servers(kLoopbackServerIni);
    // The sandbox moved the program folder: the skin stays the build's.
    ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
    theSettings.standbyServer = 0;
    const std::wstring primary = ServerUrls().BackupStatsUrl;
    ASSERT_NE(primary.find(L"127.0.0.1:8102"), std::wstring::npos);
    // Checking the switch and pressing "btnYes" moves the endpoint within the same run.
    Run(L"btnYes", [](CSettingDlg& d) { Check(d, L"StandbyServer", true); });
    EXPECT_NE(ServerUrls().BackupStatsUrl.find(L"127.0.0.1:8103"), std::wstring::npos);
    EXPECT_EQ(Shown().standby, 1) << "the second opening in one run shows the switch on";
    // Turning the switch off again brings back exactly the primary address.
    Run(L"btnYes", [](CSettingDlg& d) { Check(d, L"StandbyServer", false); });
    EXPECT_EQ(ServerUrls().BackupStatsUrl, primary);
}

}  // namespace
