/*
 * Builds the table of callbacks the main window calls to open the program's dialogs; each lambda
 * takes the owner window and makes its dialog only when called. Heap-made dialogs go to
 * RunSelfDeletingDialog and stack-made ones to RunModalDialog. The earlier-backup lookup searches
 * the system backup drives for a device's temporary backup root, and the sibling installer is
 * wrapped so the window sees only the ISiblingInstaller interface.
 */
#include "app/program_dialogs.h"

#include "backup/runner/backup_drives.h"
#include "dialogs/install/online_installer.h"
#include "dialogs/setting/setting_dlg.h"
#include "dialogs/small/about_dlg.h"
#include "dialogs/small/backup_error_dlg.h"
#include "dialogs/small/connect_prompt_dlg.h"
#include "dialogs/small/dialog_support.h"
#include "dialogs/small/export_conf_dlg.h"
#include "dialogs/small/feedback_dlg.h"
#include "dialogs/small/scan_tip_dlg.h"
#include "dialogs/update/update_dlg.h"
#include "dialogs/web/web_browser_dlg.h"

namespace {

// Adapts COnlineInstaller to ISiblingInstaller; the installer lives exactly as long as this
// wrapper, which the caller owns through the unique_ptr made in makeSiblingInstaller.
class SiblingInstallerPart final : public ISiblingInstaller {
public:
    explicit SiblingInstallerPart(HWND owner) : m_installer(owner) {}
    bool Start(int mode) override { return m_installer.Start(mode); }

private:
    COnlineInstaller m_installer;
};

}  // namespace

MainFrameDialogs ProgramDialogs()
{
    MainFrameDialogs dialogs;
    dialogs.about = [](HWND owner) { RunSelfDeletingDialog(new CAboutDlg, owner); };
    dialogs.settings = [](HWND owner) { RunSelfDeletingDialog(new CSettingDlg, owner); };
    dialogs.feedback = [](HWND owner) { ShowFeedbackDialog(owner); };
    dialogs.connectPrompt = [](HWND owner) {
        CConnectPromptDlg dialog;
        RunModalDialog(dialog, owner);
    };
    dialogs.updateFound = [](HWND owner) { RunSelfDeletingDialog(new CUpdateDlg(owner), owner); };
    dialogs.backupError = [](HWND owner, std::int32_t errorCode, WPARAM failure) {
        CBackupErrorDlg dialog(errorCode, failure);
        RunModalDialog(dialog, owner);
    };
    dialogs.exportConfirm = ShowExportConfirm;
    dialogs.scanTip = AskScanTip;
    dialogs.findEarlierBackup = [](const std::wstring& uniqueDeviceId) {
        return FindTempBackupRoot(SystemBackupDrives(), uniqueDeviceId);
    };
    dialogs.privacyPage = OpenPrivacyPage;
    dialogs.makeSiblingInstaller = [](HWND owner) -> std::unique_ptr<ISiblingInstaller> {
        return std::make_unique<SiblingInstallerPart>(owner);
    };
    return dialogs;
}
