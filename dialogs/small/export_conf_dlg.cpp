/*
 * Asks the export-format question and stores the answer in two places: the format in the user
 * settings and, on request, a machine registry value that silences later asks. ShowExportConfirm
 * reads that value first and runs the dialog modally only when the value is missing or 1. OnClick
 * writes both values only on "btnYes".
 */
#include "dialogs/small/export_conf_dlg.h"

#include "dialogs/small/dialog_support.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/process_values.h"
#include "platform/duilib/controls/button.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

using namespace DuiLib;

namespace {

// A missing control, or one that is not an option, counts as unselected, so an absent "ExportCsv"
// stores format 0.
bool IsSelected(const CPaintManagerUI& pm, const wchar_t* name)
{
    const auto* option = dynamic_cast<const COptionUI*>(pm.FindControl(name));
    return option != nullptr && option->IsSelected();
}

}  // namespace

void CExportConfDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CExportConfDlg::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose") {
        Close(1);
    } else if (name == L"btnYes") {
        theSettings.SetExportCsv(IsSelected(m_pm, L"ExportCsv") ? 1 : 0);
        if (IsSelected(m_pm, L"optNoShowAgain"))
            RegistrySetDword(RegistryRoot::LocalMachine, WideToUtf8(MachineProductKey), kExportConfirmValue, 0);
        Close(1);
    }
}

void ShowExportConfirm(HWND parent)
{
    const auto stored =
        RegistryGetDword(RegistryRoot::LocalMachine, WideToUtf8(MachineProductKey), kExportConfirmValue);
    // value_or(1) treats a missing or unreadable value as 1, which asks. A stored 0 or 2 returns
    // at once with nothing shown.
    if (stored.value_or(1) != 1) return;
    CExportConfDlg dialog;
    RunModalDialog(dialog, parent);
}
