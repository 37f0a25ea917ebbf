// [SECTION] scan intake and control: the scan's reports, the pause, resume and stop
// buttons, the backup prompts, the search layout and the clearing of the result views.
#include "ui/mainframe/main_frame.h"

#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/progress.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"

using namespace DuiLib;

namespace {

// Background of the device information icon while a scan runs; ClearResultViews sets it, and the
// end-of-scan report in OnScanResult replaces it with the ok picture.
constexpr wchar_t kScanningImage[] = L"file='../default/icon/warn.png'";

// The lists, the filled layout and the select-all box of a record type's page.
struct RecordPage {
    // A single data-type bit, tested against the mask passed to ClearResultViews.
    std::uint32_t type;
    std::vector<const wchar_t*> lists;
    // Shown on a clear, while its sibling named with "_EmptyText" appended (for example
    // LayoutSMS_EmptyText) is hidden.
    const wchar_t* layout;
    const wchar_t* selectAll;          // null: the page has none
    std::vector<const wchar_t*> ticks;  // options the page starts with ticked
};

// Built once on first call as a function-local static; every later call returns the same table.
const std::vector<RecordPage>& RecordPages()
{
    static const std::vector<RecordPage> pages = {
        {DataTypeSms, {L"listSMS", L"listSMSContent"}, L"LayoutSMS", L"checkSelAll-SMS", {}},
        {DataTypeCallHistory, {L"listCallHistory"}, L"LayoutCallHistory", L"checkSelAll-CallHistory", {}},
        {DataTypeAddressBook, {L"listAddressBook"}, L"LayoutAddressBook", L"checkSelAll-AddressBook", {}},
        {DataTypeBookMark, {L"listBookMark"}, L"LayoutBookMark", L"checkSelAll-BookMark", {}},
        {DataTypeReminder, {L"listReminder"}, L"LayoutReminder", L"checkSelAll-Reminder", {}},
        {DataTypeMemo, {L"listMemo"}, L"LayoutMemo", L"checkSelAll-Memo", {}},
        {DataTypeCalendar, {L"listCalendar"}, L"LayoutCalendar", L"checkSelAll-Calendar", {}},
        {DataTypeWxAddressBook, {L"listFriend_WxAddressBook"}, L"LayoutWxAddressBook", nullptr,
         {L"optItem_SelectAll_WxAddressBook", L"optItem_All_WxAddressBook"}},
        {DataTypeWxChat, {L"listFriend_WxChat", L"listWXChatContent"}, L"LayoutWxChat", nullptr,
         {L"optItem_SelectAll_WxChat", L"optItem_All_WxChat"}},
        {DataTypeWaChat, {L"listFriend_WaChat", L"listWAChatContent"}, L"LayoutWaChat", nullptr, {L"optItem_All_WaChat"}},
    };
    return pages;
}

// The thumbnail lists of a media or attachment type.
std::vector<std::wstring> ThumbListsOf(std::uint32_t type)
{
    // Each attachment prefix has four thumbnail lists; for example "listWx" gives
    // listWxPhotoThumb, listWxVideoThumb, listWxVoiceThumb and listWxOtherThumb.
    auto kinds = [](const std::wstring& prefix) {
        return std::vector<std::wstring>{prefix + L"PhotoThumb", prefix + L"VideoThumb", prefix + L"VoiceThumb",
                                         prefix + L"OtherThumb"};
    };
    switch (type) {
    case DataTypePhoto: return {L"listPhotoThumb"};
    case DataTypeVideo: return {L"listVideoThumb"};
    case DataTypeVoice: return {L"listVoiceThumb"};
    case DataTypeSmsAttach: return kinds(L"listSMS");
    case DataTypeMemoAttach: return kinds(L"listMemo");
    case DataTypeWxAttach: return kinds(L"listWx");
    case DataTypeWaAttach: return kinds(L"listWa");
    // Record types and unknown bits have no thumbnail lists, so ClearResultViews resets nothing
    // for them here.
    default: return {};
    }
}

}  // namespace

// Reports are dispatched in order: record types first go to FileRecordChain, chat types go to
// OnChatScanResult, and every other type, including the end report 0, reaches OnMediaScanResult.
void CMainFrame::OnScanResult(std::uint32_t type, void* firstRecord)
{
    // A chain that comes after the user left the results is dropped.
    if (m_scanCancelled) return;
    // If FileRecordChain returns true, handling stops here; if it returns false, the type goes on
    // to the checks below.
    if ((type & RecordDataTypes) != 0 && FileRecordChain(type, firstRecord)) return;
    if ((type & (DataTypeWxAddressBook | DataTypeWxChat | DataTypeWaChat)) != 0) return OnChatScanResult(type, firstRecord);
    // Type 0 marks the end of the scan: it hides the progress, shows the ok icon and tip, and
    // beeps. It then still falls through to OnMediaScanResult.
    if (type == 0) {
        m_scanFinished = true;
        SetVisible(L"ScanProgressLay", false);
        if (CControlUI* icon = Find(L"mobileInformationBg")) icon->SetBkImage(L"file='../default/icon/ok.png'");
        SetText(L"mobileInformationTip", LoadLangString(L"ScanSucTip", L"UI"));
        MessageBeep(MB_ICONINFORMATION);
    }
    if (OnMediaScanResult(type)) return;
}

// The buttons are swapped before the manager is called, so the window shows the paused state at
// once.
void CMainFrame::PauseScan()
{
    SetVisible(L"btnPauseScan", false);
    SetVisible(L"btnResumeScan", true);
    m_scanManager.Pause();
}

void CMainFrame::ResumeScan()
{
    SetVisible(L"btnPauseScan", true);
    SetVisible(L"btnResumeScan", false);
    m_scanManager.Resume();
}

void CMainFrame::StopScan() { m_scanManager.Stop(0); }

// With show false, this only asks an existing dialog to hide. The first call to show builds the
// dialog through m_makePromptDialog and opens it on the page; later calls switch its tabMain page.
// With no factory, or a null result, nothing is shown.
void CMainFrame::ShowPromptPage(int page, bool show, std::uint32_t low, std::uint32_t high)
{
    if (!show) {
        if (m_promptDlg) ::SendMessage(m_promptDlg->GetHWND(), WM_PROMPT_HIDE, 0, 0);
        return;
    }
    if (!m_promptDlg) {
        if (!m_makePromptDialog) return;
        m_promptDlg = m_makePromptDialog(m_hWnd, page);
        if (!m_promptDlg) return;
        m_promptDlg->Open(m_hWnd);
    } else {
        m_promptDlg->ShowPage(page, L"tabMain");
    }
    if (page == 2) {
        // The size arrives split into two 32-bit halves; for example, high 1 and low 5 give
        // 4294967301. The folder is empty when there is no backup runner.
        const std::uint64_t megabytes = (static_cast<std::uint64_t>(high) << 32) | low;
        m_promptDlg->SetBackupSpace(megabytes, m_backupRunner ? m_backupRunner->GetBackupFolder() : std::wstring());
    }
}

void CMainFrame::ShowSearchLayout(bool show)
{
    SetVisible(L"layoutSearch", show);
    SetVisible(L"layoutResult", !show);
}

// Resets the progress, the pause buttons and the tip to their running state. Only pages whose type
// bit is in mask lose their rows.
void CMainFrame::ClearResultViews(std::uint32_t mask)
{
    SetVisible(L"ScanProgressLay", true);
    SetProgressValue(L"ScanProgress", 0);
    SetText(L"ScanProgress", L"");
    SetVisible(L"btnPauseScan", true);
    SetVisible(L"btnResumeScan", false);
    if (CControlUI* icon = Find(L"mobileInformationBg")) icon->SetBkImage(kScanningImage);
    SetText(L"mobileInformationTip", LoadLangString(L"ScanningTip", L"UI"));
    SetChecked(L"checkDeviceName", false);
    SetChecked(L"comboFilter", false);
    ResetChatCounters(mask);
    for (const RecordPage& page : RecordPages()) {
        if ((mask & page.type) == 0) continue;
        for (const wchar_t* name : page.lists) {
            // Names that are not found, or that are not lists, are skipped.
            if (auto* list = dynamic_cast<CListUI*>(Find(name))) list->RemoveAll();
        }
        SetVisible(page.layout, true);
        SetVisible((std::wstring(page.layout) + L"_EmptyText").c_str(), false);
        if (page.selectAll != nullptr) SetChecked(page.selectAll, false);
        // Restores the options the page starts with; for example, the WhatsApp chat page ticks
        // only optItem_All_WaChat.
        for (const wchar_t* option : page.ticks) SetChecked(option, true);
    }
    // Queued thumbnails hold rows of these lists.
    if ((mask & AllDataTypes & ~RecordDataTypes) != 0) m_mediaStore.StopThumbnails();
    // Visits each single bit from 1 upward and stops at the first bit that AllDataTypes lacks.
    for (std::uint32_t type = 1; type & AllDataTypes; type <<= 1) {
        if ((mask & type) == 0) continue;
        for (const std::wstring& name : ThumbListsOf(type)) {
            // Names that are not found, or that are not CTreeList, are skipped.
            if (auto* list = dynamic_cast<CTreeList*>(Find(name.c_str()))) list->Reset();
        }
    }
}
