#include "app/program_dialogs.h"

#include "backup/runner/backup_drives.h"
#include "dialogs/setting/setting_dlg.h"
#include "dialogs/small/about_dlg.h"
#include "dialogs/small/backup_error_dlg.h"
#include "dialogs/small/connect_prompt_dlg.h"
#include "dialogs/small/dialog_support.h"
#include "dialogs/small/export_conf_dlg.h"
#include "dialogs/small/feedback_dlg.h"
#include "dialogs/small/scan_tip_dlg.h"
#include "dialogs/update/update_dlg.h"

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
    dialogs.backupError = [](HWND owner, std::int32_t errorCode) {
        CBackupErrorDlg dialog(errorCode);
        RunModalDialog(dialog, owner);
    };
    dialogs.exportConfirm = ShowExportConfirm;
    dialogs.scanTip = [](HWND owner) {
        CScanTipDlg dialog;
        RunModalDialog(dialog, owner);
        return dialog.GetResult();
    };
    dialogs.findEarlierBackup = [](const std::wstring& uniqueDeviceId) {
        return FindTempBackupRoot(SystemBackupDrives(), uniqueDeviceId);
    };
    return dialogs;
}
