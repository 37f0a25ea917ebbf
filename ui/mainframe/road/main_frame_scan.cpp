// [SECTION] scan intake and control: the scan's reports, the pause, resume and stop
// buttons, the backup prompts and the search layout.
#include "ui/mainframe/main_frame.h"

#include "backup/prompt/prompt_dlg.h"
#include "foundation/language/count_text.h"
#include "foundation/language/list_text.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/controls/progress.h"
#include "scan/data_type.h"

using namespace DuiLib;

void CMainFrame::OnScanResult(std::uint32_t type, void* firstRecord)
{
    // A chain that comes after the user left the results is dropped.
    if (m_scanCancelled) return;
    if ((type & RecordDataTypes) != 0 && FileRecordChain(type, firstRecord)) return;
    if (type == 0) {
        m_scanFinished = true;
        SetVisible(L"ScanProgressLay", false);
        // Its last line would stay in the language of the scan.
        SetText(L"ScanProgress", L"");
        if (CControlUI* icon = Find(L"mobileInformationBg")) icon->SetBkImage(L"file='../default/icon/ok.png'");
        SetText(L"mobileInformationTip", LoadLangString(L"ScanSucTip", L"UI"));
        MessageBeep(MB_ICONINFORMATION);
        SayWhenFree([this] {
            if (OfferDecryptAgain()) return;
            if (m_skippedTypes != 0 || !m_missingFiles.empty() || m_partialTypes != 0) ShowScanGaps();
        });
    }
    if (OnMediaScanResult(type)) return;
}

void CMainFrame::OnScanProgress(std::unique_ptr<ScanProgressInfo> info)
{
    if (!info) return;
    if (info->missingType != 0) {
        // Told at the end, with the skipped types; the progress line stays as it is.
        if (!m_scanCancelled) m_missingFiles[info->missingType] += info->missingFiles;
        return;
    }
    if (info->partialType != 0) {
        if (!m_scanCancelled) m_partialTypes |= info->partialType;
        return;
    }
    SetProgressValue(L"ScanProgress", info->permille);
    SetText(L"ScanProgress", info->text);
    if (!m_scanCancelled) {
        m_skippedTypes |= info->skippedType;
        if (info->skipReason == kScanSkipDamaged) m_damagedTypes |= info->skippedType;
    }
}

void CMainFrame::ShowScanGaps()
{
    // The progress line that said it is gone by the end: the types are named once more.
    std::wstring names;
    std::wstring missing;
    std::wstring partial;
    for (const auto& [type, name] : m_dataTypeNames.names) {
        const auto flag = static_cast<std::uint32_t>(type);
        if ((m_skippedTypes & flag) != 0) AppendListItem(names, name);
        if ((m_partialTypes & flag) != 0) AppendListItem(partial, name);
        const auto files = m_missingFiles.find(flag);
        if (files == m_missingFiles.end()) continue;
        AppendListItem(missing, FormatWithArguments(LoadCountText(L"MissingFileCount", L"Message", files->second),
                                                    {std::wstring_view(name), files->second}));
    }
    // What the end has to say about the backup, in one box, a paragraph for each kind of gap.
    std::wstring text;
    const auto add = [&text](const wchar_t* key, const std::wstring& list) {
        if (list.empty()) return;
        text += (text.empty() ? L"" : L"\n\n") + FormatWithArguments(LoadLangString(key, L"Message"), {std::wstring_view(list)});
    };
    add(L"ScanTypesSkipped", names);
    add(L"TablesMissing", partial);
    add(L"MissingFiles", missing);
    m_skippedTypes = 0;
    m_partialTypes = 0;
    if (!text.empty()) ShowMessageText(m_hWnd, text, LoadLangString(L"Title", L"Message"), kMessageWarning, false);
}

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

void CMainFrame::ShowPromptPage(int page, bool show, std::uint32_t low, std::uint32_t high, const std::wstring& device)
{
    if (!show) {
        if (m_promptDlg) ::SendMessage(m_promptDlg->GetHWND(), WM_PROMPT_HIDE, 0, 0);
        return;
    }
    // Every page but the missing backup tool's is about the device, and closes when it goes.
    SayWhenFree([this, page, low, high, device] { OpenPromptPage(page, low, high, device); },
                page == kPromptToolMissing ? NoticeLapse::kNever : NoticeLapse::kWhenDeviceGoes);
}

void CMainFrame::OpenPromptPage(int page, std::uint32_t low, std::uint32_t high, const std::wstring& device)
{
    m_promptPage = page;
    const bool opening = !m_promptDlg;
    if (opening) {
        if (!m_makePromptDialog) return;
        m_promptDlg = m_makePromptDialog(m_hWnd, page);
        if (!m_promptDlg) return;
    }
    // Named before the page shows.
    if (page == kPromptDeviceNoAnswer) m_promptDlg->SetSilentDevice(device);
    if (opening) m_promptDlg->Open(m_hWnd);
    else m_promptDlg->ShowPage(page, L"tabMain");
    if (page == 2) {
        const std::uint64_t megabytes = (static_cast<std::uint64_t>(high) << 32) | low;
        m_promptDlg->SetBackupSpace(megabytes, m_backupRunner ? m_backupRunner->GetBackupFolder() : std::wstring());
    }
}

void CMainFrame::ShowSearchLayout(bool show)
{
    SetVisible(L"layoutSearch", show);
    SetVisible(L"layoutResult", !show);
}
