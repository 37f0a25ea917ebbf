// [SECTION] backups on the computer: the recovery source, the backup list, opening a backup
// (decrypting it first when it is encrypted) and the data-type page.
#include "ui/mainframe/main_frame.h"

#include "backup/decrypt/decrypt_process_dlg.h"
#include "foundation/language/language_text.h"
#include "foundation/language/message_keys.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/code_page.h"
#include "foundation/text/encoding.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/browse_for_folder.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/controls/list.h"
#include "platform/folders/known_folders.h"
#include "platform/text/utf.h"

using namespace DuiLib;

namespace {

// Decodes bytes in the system ANSI code page (CP_ACP), passing the length explicitly; it is used
// for the backup fields other than the device name, which is UTF-8.
std::wstring FromAnsi(const std::string& text)
{
    return MultiByteToCString(text.data(), static_cast<std::ptrdiff_t>(text.size()), CP_ACP);
}

// The n-th ancestor of a control, or null.
CControlUI* Ancestor(CControlUI* control, int generations)
{
    // Climbs one parent per generation and stops early at a null parent; zero or fewer generations
    // give back the control itself, so Ancestor(button, 3) is the button's great-grandparent.
    for (; control != nullptr && generations > 0; --generations) control = control->GetParent();
    return control;
}

}  // namespace

std::wstring CMainFrame::PickFolder(const std::wstring& title)
{
    const std::wstring start = !m_lastFolder.empty() ? m_lastFolder : Utf8ToWide(UserProfileFolder());
    std::wstring folder = AskForFolder(title, start);
    // What came while the chooser was open.
    OfferNoticeTurn();
    // One trailing '/' is dropped unless it is the whole path, so "C:/Saved/" becomes "C:/Saved";
    // an empty, cancelled pick leaves the remembered folder as it was.
    if (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
    if (!folder.empty()) m_lastFolder = folder;
    return folder;
}

std::wstring CMainFrame::AskForFolder(const std::wstring& title, const std::wstring& startFolder)
{
    return BrowseForFolder(m_hWnd, title, startFolder);
}

void CMainFrame::OnOpenBackup(TNotifyUI& msg)
{
    LocalBackupInfo* backup = nullptr;
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"btnSelectBackup") {
        // The clicked button sits three levels below its list row, whose tag carries the
        // LocalBackupInfo pointer that ShowBackupList stored; a missing ancestor gives a null
        // backup and the error below.
        CControlUI* row = Ancestor(msg.pSender, 3);
        backup = row != nullptr ? reinterpret_cast<LocalBackupInfo*>(row->GetTag()) : nullptr;
    } else {
        std::wstring path = PickFolder(LoadLangString(L"ChoosePath", L"UI"));
        if (path.empty()) return;
        // The folder name is what follows the last "/" (a trailing one is not part of the
        // path); a drive's root has none.
        while (!path.empty() && path.back() == L'/') path.pop_back();
        // For "D:/Saved/DeviceA" the name is "DeviceA" and the parent "D:/Saved/" keeps its slash;
        // "D:/", trimmed to "D:", has no slash, so the name is empty and the error follows.
        const std::size_t slash = path.rfind(L'/');
        const std::wstring folderName = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
        if (!folderName.empty()) backup = m_localBackups.AddPickedBackup(folderName, path.substr(0, slash + 1));
    }
    if (backup == nullptr) {
        ShowEncodedError(std::string(EncodedErrBackup), m_hWnd);
        return;
    }
    // The backup opened before is done with: its decrypted copy goes.
    m_decryptedCopy.Delete();
    m_backup.UniqueDeviceID = FromAnsi(backup->folderName);
    m_backup.DeviceName = Utf8ToWide(backup->deviceName);
    m_backup.ProductType = FromAnsi(backup->productType);
    m_backup.ProductVersion = FromAnsi(backup->productVersion);
    m_backup.SerialNumber = FromAnsi(backup->serialNumber);
    m_backup.backupRoot = FromAnsi(backup->rootFolder);
    // backupFolder always ends in '/', so file names can be appended directly; encrypted is
    // normalized to 0 or 1.
    m_backup.backupFolder = FromAnsi(backup->backupFolder) + L"/";
    m_backup.encrypted = backup->isEncrypted != 0 ? 1 : 0;
    // The row clicked may go with the list; its deletion waits for this click's end.
    if (m_backup.encrypted != 0 && !DecryptOpenedBackup(m_backup.backupFolder)) return GoBackToStart();
    ShowDataTypePage();
}

bool CMainFrame::DecryptOpenedBackup(const std::wstring& backupFolder)
{
    // The dialog is owned here and destroyed below whatever the outcome; a dialog that cannot be
    // created counts as a failed decryption.
    auto dialog = std::make_unique<CDecryptProcessDlg>(m_hWnd, backupFolder, m_backup.UniqueDeviceID,
                                                       m_backup.ProductVersion, m_decryptDrives);
    bool decrypted = false;
    if (dialog->Create(m_hWnd, L"", kDialogStyle, 0, 0, 0, 0, 0) != nullptr) {
        dialog->CenterWindow();
        dialog->ShowModal();
        // ShowModal returns when the dialog closes, but its worker may still run; waiting for it
        // makes the result and the copy final before they are read.
        dialog->WaitForWorker();
        decrypted = dialog->GetResult() != 0;
        // What a failed or cancelled decryption wrote is plaintext all the same: it goes with
        // the dialog.
        if (decrypted) m_decryptedCopy = dialog->TakeCopy();
    }
    dialog.reset();
    if (!decrypted) return false;
    // From here the pages read the decrypted copy: the id is appended to the copy's folder without
    // adding a separator, so "T:/copy/" and "DeviceA" give "T:/copy/DeviceA/".
    m_backup.backupRoot = m_decryptedCopy.Folder();
    m_backup.backupFolder = m_backup.backupRoot + m_backup.UniqueDeviceID + L"/";
    return true;
}

bool CMainFrame::OfferDecryptAgain()
{
    // Returns false, doing nothing, unless the decrypted copy of the open backup was removed;
    // otherwise true, whether or not the user decrypts again.
    if (!m_decryptedCopy.Removed(m_backup.UniqueDeviceID)) return false;
    const std::wstring source = m_decryptedCopy.Source();
    // Saved first because GoBackToStart can clear m_backup's id, directly or through
    // ShowBackupList, and the copy is deleted below.
    const DeviceConnectInfo backup = m_backup;
    const bool again = ShowMessageText(m_hWnd, LoadLangString(L"DecryptCopyRemoved", L"Message"),
                                       LoadLangString(L"Title", L"Message"), kMessageYesNo | kMessageWarning,
                                       false) == 6;
    // What was read from the copy goes with it: back at the list, as after opening it failed.
    GoBackToStart();
    m_decryptedCopy.Delete();
    if (!again) return true;
    m_backup = backup;
    // Decryption starts again from the original backup folder; a failure ends back at the start,
    // as when opening failed.
    if (DecryptOpenedBackup(source)) ShowDataTypePage();
    else GoBackToStart();
    return true;
}

void CMainFrame::ShowBackupList()
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listBackup"));
    if (list == nullptr) return;
    // A cleared id makes OnRecoverySourceChanged show this list rather than the data-type page.
    m_backup.UniqueDeviceID.clear();
    SelectTabPage(1, L"tabBackup");
    list->RemoveAll();
    // Read again each time: backups made or copied while the program runs are listed too.
    // The rows holding the old records are gone first.
    m_localBackups.Refresh();
    const BackupRowTexts texts;
    for (const std::unique_ptr<LocalBackupInfo>& backup : m_localBackups.Backups()) {
        if (!backup) continue;
        // The first row is built from the markup file; later rows reuse the markup the builder
        // already parsed.
        CControlUI* row = m_backupRowBuilder.GetMarkup()->IsValid()
                              ? m_backupRowBuilder.Create(nullptr, &m_pm)
                              : m_backupRowBuilder.Create(L"list_item_itunes.xml", nullptr, nullptr, &m_pm);
        if (row == nullptr) continue;
        if (CControlUI* date = m_pm.FindSubControlByName(row, L"Date")) date->SetText(FromAnsi(backup->backupDate));
        if (CControlUI* number = m_pm.FindSubControlByName(row, L"SN")) number->SetText(FromAnsi(backup->serialNumber));
        SetBackupRowTexts(row, *backup, texts);
        // The tag points into m_localBackups and stays valid until its next Refresh; OnOpenBackup
        // reads it back.
        row->SetTag(reinterpret_cast<UINT_PTR>(backup.get()));
        // A row the list did not take is still owned here, so it is deleted.
        if (!list->Add(row)) delete row;
    }
}

CMainFrame::BackupRowTexts::BackupRowTexts()
    : plainTitle(LoadLangString(L"iTunesItemTitle1", L"UI")),
      encryptedTitle(LoadLangString(L"iTunesItemTitle2", L"UI")),
      select(LoadLangString(L"BtnSelectBackup", L"UI"))
{
}

void CMainFrame::SetBackupRowTexts(CControlUI* row, const LocalBackupInfo& backup, const BackupRowTexts& texts)
{
    const std::wstring& title = backup.isEncrypted != 0 ? texts.encryptedTitle : texts.plainTitle;
    if (CControlUI* name = m_pm.FindSubControlByName(row, L"Name"))
        name->SetText(FormatWithArguments(title, {std::wstring_view(Utf8ToWide(backup.deviceName))}));
    if (CControlUI* button = m_pm.FindSubControlByName(row, L"btnSelectBackup")) button->SetText(texts.select);
}

void CMainFrame::OnRecoverySourceChanged(TNotifyUI& msg)
{
    const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName() : std::wstring();
    if (name == L"iPhone-Recovery") {
        m_mode = kModeDevice;
        if (m_connectedDevice.load() != nullptr) {
            ShowDataTypePage();
        } else {
            // Without a connected device the page is tab 5 when the runner has no tool path, else
            // tab 0; WM_DEVICE_RESUBSCRIBE is handled after this notification returns.
            SelectTabPage(m_backupRunner && m_backupRunner->GetToolPath().empty() ? 5 : 0, L"tabBackup");
            PostMessage(WM_DEVICE_RESUBSCRIBE);
        }
        SetChecked(L"iPhone-Selected", true);
        SetChecked(L"iTunes-Selected", false);
    } else if (name == L"iTunes-Recovery") {
        // SendMessage returns only after the prompt window has handled the close, so the prompt is
        // gone before the mode changes.
        if (m_promptDlg) ::SendMessage(m_promptDlg->GetHWND(), WM_PROMPT_CLOSE, 0, 0);
        m_mode = kModeLocalBackup;
        if (!m_backup.UniqueDeviceID.empty()) ShowDataTypePage();
        else ShowBackupList();
        SetChecked(L"iPhone-Selected", false);
        SetChecked(L"iTunes-Selected", true);
    } else if (name == L"iClound-Recovery") {
        m_mode = kModeICloud;
        SelectTabPage(2, L"tabBackup");
        SetChecked(L"iPhone-Selected", false);
        SetChecked(L"iTunes-Selected", true);
    }
}

void CMainFrame::ShowDataTypePage()
{
    SelectTabPage(3, L"tabBackup");
    // The back-to-list button shows only for a local backup, and the reload button only for a
    // device whose backup is already done.
    SetVisible(L"btnGobackBackupList", m_mode == kModeLocalBackup);
    SetVisible(L"btnReloadDevice", m_mode == kModeDevice && m_backupDone);
}
