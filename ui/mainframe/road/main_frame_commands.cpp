// [SECTION] clicks and the road's commands: the notification and click dispatch, closing,
// starting a backup or an analysis, going back to the start and the types to scan.
#include "ui/mainframe/main_frame.h"

#include <thread>
#include <utility>

#include "foundation/language/language_text.h"
#include "foundation/language/list_text.h"
#include "foundation/language/message_keys.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/web_pages.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/core/wait_cursor.h"
#include "platform/sync/event.h"
#include "scan/data_type.h"
#include "ui/mainframe/road/device_texts.h"
#include "update/update.h"

using namespace DuiLib;

namespace {

struct TypeBox {
    const wchar_t* name;
    std::uint32_t type;
};

constexpr TypeBox kTypeBoxes[] = {
    {L"checkType-SMS", DataTypeSms},           {L"checkType-CallHistory", DataTypeCallHistory},
    {L"checkType-AddressBook", DataTypeAddressBook}, {L"checkType-BookMark", DataTypeBookMark},
    {L"checkType-Reminder", DataTypeReminder}, {L"checkType-Memo", DataTypeMemo},
    {L"checkType-Calendar", DataTypeCalendar}, {L"checkType-Photo", DataTypePhoto},
    {L"checkType-Video", DataTypeVideo},       {L"checkType-SmsAttach", DataTypeSmsAttach},
    {L"checkType-MemoAttach", DataTypeMemoAttach}, {L"checkType-Voice", DataTypeVoice},
    {L"checkType-WxAddressBook", DataTypeWxAddressBook}, {L"checkType-WxChat", DataTypeWxChat},
    {L"checkType-WxAttach", DataTypeWxAttach}, {L"checkType-WaChat", DataTypeWaChat},
    {L"checkType-WaAttach", DataTypeWaAttach},
};

std::wstring NameOf(const CControlUI* control) { return control != nullptr ? control->GetName() : std::wstring(); }

bool IsChecked(const CControlUI* control)
{
    auto* option = control != nullptr ? static_cast<COptionUI*>(const_cast<CControlUI*>(control)->GetInterface(L"Option")) : nullptr;
    return option != nullptr && option->IsSelected();
}

}  // namespace

void CMainFrame::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (OnChatPageNotify(msg)) return;
    if (msg.sType == L"click") {
        OnClick(msg);
    } else if (msg.sType == L"selectchanged") {
        const std::wstring name = NameOf(msg.pSender);
        if (name == L"iPhone-Recovery" || name == L"iTunes-Recovery" || name == L"iClound-Recovery") OnRecoverySourceChanged(msg);
    } else if (msg.sType == L"itemselect") {
        OnItemSelect(msg);
    } else if (msg.sType == L"textchanged") {
        OnSearchTextChanged(msg);
    } else if (msg.sType == L"scroll") {
        OnThumbListScroll(msg);
    } else if (msg.sType == L"thumbcheck") {
        OnThumbElementCheck(msg);
    }
}

void CMainFrame::OnClick(TNotifyUI& msg)
{
    CControlUI* sender = msg.pSender;
    CControlUI* parent = sender != nullptr ? sender->GetParent() : nullptr;
    const std::wstring name = NameOf(sender);
    const std::wstring parentName = NameOf(parent);
    if (name == L"btnClose") return CloseProgram();
    if (name == L"btnMax") return static_cast<void>(SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE));
    if (name == L"btnMin") return static_cast<void>(SendMessage(WM_SYSCOMMAND, SC_MINIMIZE));
    if (name == L"btnRestore") return static_cast<void>(SendMessage(WM_SYSCOMMAND, SC_RESTORE));
    if (name == L"btnMenu") return ShowMainMenu();
    if (name == L"btnToolbox") return ShowToolbox(msg);
    if (name == L"btnQQ" || name == L"btnDrivceOnline") return OpenChatPage(m_hWnd);
    if (name == L"btnPrivacy") return OpenPrivacy();
    if (name == L"btnPellavix") return OnPromotionButton(1);
    if (name == L"btnVossenbay") return OnPromotionButton(2);
    if (name == L"btnBackup") return OnStartBackup();
    if (name == L"btnGoBack") return GoBackToStart();
    if (name == L"btnPauseScan") return PauseScan();
    if (name == L"btnResumeScan") return ResumeScan();
    if (name == L"btnStopScan") return StopScan();
    if (name == L"btnRecovery") return OnRecover();
    if (OnChatPageClick(name)) return;
    if (OnMediaClick(msg, name)) return;
    if (name == L"checkScanAll" || parentName == L"DataTypeFirst" || parentName == L"DataTypeSecond" ||
        parentName == L"DataTypeThird")
        return UpdateScanTypeMask(msg);
    if (name == L"btnSelectBackup" || name == L"btnOpenBackup") return OnOpenBackup(msg);
    if (name == L"btnGobackBackupList") return ShowBackupList();
    if (name == L"btnReloadDevice") return BackUpAgain();
    if (name == L"optHeic2Jpg") return static_cast<void>(theSettings.SetHeic2Jpg(IsChecked(sender) ? 0 : 1));
    if (name == L"btnDownloadiTunes") return OnDeviceSoftware();
    if (name == L"btnReinstallDrvice") return static_cast<void>(PostMessage(WM_DRIVER_INSTALL));
    if (name == L"btnEncryptTutorial") return OpenHelpPage(kHelpPageEncryption, m_hWnd);
    if (name == L"btnConnectPrompt") return ShowConnectPrompt();
    if (name == L"comboFilter") return OnFilterToggle(msg);
    if (name == L"check") return OnItemCheck(msg);
    if (name.starts_with(L"checkSelAll-")) return OnSelectAll(msg);
    if (name == L"checkbox") return OnTypeTreeCheck(msg);
    if (name == L"checkDeviceName") return OnDeviceNameCheck(msg);
}

std::wstring CMainFrame::CloseWarning() const
{
    // A device whose backup encryption was switched off and not yet seen on again (cut off,
    // still backing up, or left so before a crash) may stay unencrypted after the program ends.
    // The user hears which, and what the program would still do for it, before deciding.
    if (!m_backupRunner) return {};
    // A connected device's switch that is under way, or waits on the device, is said as such.
    std::wstring waiting;
    std::wstring switching;
    std::wstring passcode;
    std::wstring passcodeOrSilent;
    std::wstring silent;
    std::wstring left;
    for (const auto& [udid, device] : m_backupRunner->EncryptionMayBeOff()) {
        const bool leftOff = m_backupRunner->EncryptionOutlookOf(udid) == EncryptionOutlook::kMayStayOff;
        const RunWait wait = IsAttached(udid) ? m_backupRunner->WaitOf(udid) : RunWait::kNone;
        std::wstring& list = leftOff                                                ? left
                             : wait == RunWait::kOwner                              ? passcode
                             : wait == RunWait::kOwnerLong                          ? passcodeOrSilent
                             : wait == RunWait::kNoAnswer                           ? silent
                             : IsAttached(udid) && m_backupRunner->SwitchesOn(udid) ? switching
                                                                                    : waiting;
        AppendListItem(list, NoticeDeviceName(udid, device.name));
    }
    // A paragraph for each thing said, and the question in one of its own, as the scan's end
    // puts its gaps: with two devices in different states, each is read apart.
    std::wstring warning;
    const auto add = [&warning](const wchar_t* key, const std::wstring& argument) {
        if (argument.empty()) return;
        if (!warning.empty()) warning += L"\n\n";
        warning += FormatWithArguments(LoadLangString(key, L"UI"), {std::wstring_view(argument)});
    };
    add(L"CloseEncryptionOff", waiting);
    add(L"CloseEncryptionSwitching", switching);
    add(L"CloseEncryptionPasscode", passcode);
    add(L"CloseEncryptionPasscodeOrNoAnswer", passcodeOrSilent);
    add(L"CloseEncryptionNoAnswer", silent);
    add(L"CloseEncryptionLeftOff", left);
    const std::wstring record = m_backupRunner->UnreadableEncryptionRecord();
    add(L"CloseEncryptionRecordUnreadable", record.empty() ? record : IsolatedPath(record));
    if (warning.empty()) return {};
    return warning + L"\n\n" + LoadLangString(L"CloseEncryptionQuestion", L"UI");
}

void CMainFrame::CloseProgram()
{
    // One quit question at a time: asked again, the open one comes to the front.
    if (CWindowWnd* open = DuiLib::WindowFromHandle(m_quitQuestion)) return open->BringToFront();
    const bool close = ConfirmCloseProgram(m_hWnd, CloseWarning(), [this](HWND box) { m_quitQuestion = box; });
    if (!close) return;
    // From here the program's end is bounded, whatever its workers still wait for.
    if (m_endBegins) m_endBegins();
    // What waited for the answer no longer matters, nor what comes while the window goes.
    m_quitting = true;
    m_waitingNotices.Clear();
    m_promptDlg.reset();
    if (m_backupRunner) m_backupRunner->StopAppleBackup();
    // Nothing the scan still reports is wanted any more.
    m_scanCancelled = true;
    m_scanManager.Stop(1);
    WaitForScanEnd();
    m_mediaStore.Clear();
    if (m_resultStore) m_resultStore->Reset();
    Close(1);
}

void CMainFrame::WaitForScanEnd()
{
    // The wait runs beside the UI thread, which serves the window messages meanwhile: a
    // worker that sends to the window and waits for the answer is answered. The window
    // takes no input in the meantime, so nothing can close it under this call.
    Event ended(Event::ResetMode::Manual, false);
    std::thread waiter([this, &ended] {
        m_scanManager.WaitScanEnd();
        ended.Set();
    });
    const bool enabled = IsWindowEnabled();
    EnableWindow(false);
    while (!ended.Wait(0)) WaitWithMessagePump(&ended, Event::kInfiniteWait);
    waiter.join();
    EnableWindow(enabled);
    OfferNoticeTurn();
}

void CMainFrame::OnStartBackup()
{
    if (m_dataTypeNames.selectedTypes == 0) {
        ShowEncodedError(std::string(EncodedNoSelectType), m_hWnd);
        return;
    }
    if (!OfferEarlierBackup()) return;
    SetVisible(L"RecoverySource", false);
    SelectTabPage(4, L"tabBackup");
    m_backupReportDue = true;
    m_disconnectNoticed = false;
    StopAwaitingRemoval();
    ShowEncryptionStateNotes();
    if (m_mode == kModeLocalBackup) {
        SetVisible(L"backupTipText", false);
        SetLanguageText(L"backupProgressText", L"TitleAnalysing");
        SetVisible(L"backupProgress", true);
        SetProgressValue(L"backupProgress", 0);
        theCurrentDevice.CopyFrom(m_backup, true);
        PostMessage(WM_BACKUP_DONE, 0, kBackupDone);
        return;
    }
    if (m_mode != kModeDevice) return;
    theCurrentDevice.CopyFrom(m_device, false);
    SetVisible(L"backupTipText", true);
    SetText(L"backupProgressText", L"");
    SetProgressValue(L"backupProgress", 0);
    if (m_backupDone) {
        // The backup made before is parsed again.
        PostMessage(WM_BACKUP_DONE, 0, kBackupDone);
        return;
    }
    const bool ownEngine = theUpdate.GetIMobile() != 0;
    SetVisible(L"backupiTunesGif", !ownEngine);
    SetVisible(L"backupProgress", ownEngine);
    if (!m_backupRunner) return;
    if (ownEngine) m_backupRunner->StartEngineBackup(m_hWnd);
    else m_backupRunner->StartAppleToolBackup(m_hWnd);
}

void CMainFrame::BackUpAgain()
{
    // The next "btnBackup" makes the new backup asked for here, without the question about
    // the earlier one; the button goes until that backup is made and parsed.
    m_backupDone = false;
    m_newBackupAsked = true;
    SetVisible(L"btnReloadDevice", false);
}

void CMainFrame::GoBackToStart()
{
    CWaitCursor waitCursor;
    m_scanCancelled = true;
    m_scanManager.Stop(0);
    WaitForScanEnd();
    m_mediaStore.Clear();
    if (m_resultStore) m_resultStore->Reset();
    m_deletedOnly = false;
    m_scanFinished = false;
    m_resultsMask = 0;
    m_missingFiles.clear();
    m_partialTypes = 0;
    m_damagedTypes = 0;
    m_resultPage = -1;
    m_searchTexts.clear();
    ResetChatPaging();
    m_pageKindOption.clear();
    ClearResultViews(AllDataTypes);
    SelectTabPage(0, L"tabMain");
    SetVisible(L"RecoverySource", true);
    if (std::exchange(m_scanningEarlierBackup, false)) {
        // The earlier backup was the device's: back to the device.
        m_backup.UniqueDeviceID.clear();
        m_mode = kModeDevice;
        if (auto* option = dynamic_cast<COptionUI*>(Find(L"iPhone-Recovery"))) option->Selected(true);
    }
    if (m_mode == kModeDevice) {
        if (CControlUI* option = Find(L"iPhone-Recovery")) m_pm.SendNotify(option, L"selectchanged");
    } else if (m_mode == kModeLocalBackup) {
        if (CControlUI* option = Find(L"iTunes-Recovery")) m_pm.SendNotify(option, L"selectchanged");
        ShowBackupList();
    }
}

void CMainFrame::UpdateScanTypeMask(TNotifyUI& msg)
{
    const std::wstring name = NameOf(msg.pSender);
    // The click arrives before the box toggles.
    const bool wasChecked = IsChecked(msg.pSender);
    std::uint32_t& mask = m_dataTypeNames.selectedTypes;
    if (name == L"checkScanAll") {
        mask = wasChecked ? 0 : AllDataTypes;
        for (const TypeBox& box : kTypeBoxes) SetChecked(box.name, !wasChecked);
        return;
    }
    for (const TypeBox& box : kTypeBoxes) {
        if (name != box.name) continue;
        if (wasChecked) mask &= ~box.type;
        else mask |= box.type;
        // "Select all" says whether every type is ticked, whichever way the last click went.
        SetChecked(L"checkScanAll", mask == AllDataTypes);
        return;
    }
}
