#include "export/recover/recover_process_dlg.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "foundation/diagnostics/log.h"
#include "foundation/language/count_text.h"
#include "foundation/language/language_text.h"
#include "foundation/language/list_text.h"
#include "foundation/system/run_process.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/controls/progress.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "foundation/text/format_arguments.h"

using namespace DuiLib;

namespace {

std::wstring UiText(const wchar_t* key) { return LoadLangString(key, L"UI"); }

// "InRecovering" with the step and the step count.
std::wstring StepLine(int step, int stepCount)
{
    return FormatWithArguments(UiText(L"InRecovering"), {step, stepCount});
}

std::wstring MessageText(const wchar_t* key) { return LoadLangString(key, L"Message"); }

std::wstring TypeName(int type) { return UiText(DataTypeLangKey(static_cast<std::uint32_t>(type)).c_str()); }

// "Messages: 6, Photos: 1": a count per type, in type order, by the type's name, as the
// language writes a list (a type without a count by its name alone); empty when none is.
std::wstring TypeCountsText(const std::map<int, int>& counts)
{
    std::wstring text;
    for (const auto& [type, count] : counts) {
        if (count == RecoverOutcome::kNotCounted) AppendListItem(text, TypeName(type));
        else if (count > 0)
            AppendListItem(text, FormatWithArguments(UiText(L"RecoveredTypeCount"), {TypeName(type), count}));
    }
    return text;
}

// The links left alone, one a line after their notice: as many as the box holds, then how
// many more and the log, which names them all, on a line of its own.
std::wstring LinksText(const std::vector<std::string>& links)
{
    constexpr std::size_t kLinesShown = 3;
    std::wstring text = LoadLangString(L"RecoverLinksLeft", L"Message");
    for (std::size_t i = 0; i < links.size() && i < kLinesShown; ++i) text += L"\n" + Utf8ToWide(links[i]);
    if (links.size() > kLinesShown) {
        const int more = static_cast<int>(links.size() - kLinesShown);
        text += L"\n" + FormatWithArguments(LoadCountText(L"RecoverLinksMore", L"Message", more), {more}) + L"\n" +
                GetLogFilePath();
    }
    return text;
}

// The types stopped by a moved folder after their notice: which type, the folder where it
// stopped and, when files had been written there, where they are now, each path on a line of
// its own (so that a right-to-left language does not reorder it). A folder that held none is
// never said to hold what was written.
std::wstring StoppedText(const std::vector<StoppedType>& stopped)
{
    const bool anyFiles = std::any_of(stopped.begin(), stopped.end(),
                                      [](const StoppedType& stop) { return stop.holdsFiles || stop.filesLost; });
    std::wstring text = LoadLangString(anyFiles ? L"RecoverFoldersMoved" : L"RecoverFoldersMovedEmpty", L"Message");
    for (const StoppedType& stop : stopped) {
        text += L"\n" + FormatWithArguments(MessageText(L"RecoverTypeStopped"), {TypeName(stop.type)});
        text += L"\n" + Utf8ToWide(stop.folder);
        if (stop.filesLost) text += L"\n" + MessageText(L"RecoverFolderRemoved");
        else if (stop.holdsFiles)
            text += L"\n" + LoadLangString(L"RecoverFilesNowIn", L"Message") + L"\n" + Utf8ToWide(stop.now);
        else if (anyFiles)
            text += L"\n" + LoadLangString(L"RecoverFolderHeldNoFiles", L"Message");
    }
    return text;
}

// The box at the end of a recovery.
struct EndBox {
    std::wstring title;
    std::wstring text;
    int icon = kMessageWarning;
    bool offersFolder = false;  // asks whether to open the recovery's folder
};

// How the recovery ended (finished, stopped by the user, cut short by the disk or by a moved
// folder), what was written per type and, unless it finished, what was not; then the offer to
// open the recovery's folder when it holds something of this recovery, or
// where the kept files are, or that none were kept. A recovery that finished with something
// written is told as ever.
EndBox ComposeEnd(const RecoverOutcome& outcome)
{
    EndBox box;
    const bool kept = std::any_of(outcome.written.begin(), outcome.written.end(),
                                  [](const auto& entry) { return entry.second > 0; });
    const std::wstring recovered = TypeCountsText(outcome.written);
    const std::wstring log = std::wstring(GetLogFilePath());
    const bool finished = outcome.end == RecoverEnd::kDone && outcome.stopped.empty();
    box.offersFolder = kept;
    if (finished && kept) {
        // As ever: what was written, then the question, or its failures and the question.
        const bool trouble = outcome.missingItems > 0;
        box.title = trouble ? MessageText(L"Title") : UiText(L"SuccessTitle");
        box.text = FormatWithArguments(UiText(L"RecoveredItems"), {recovered}) + L"\n";
        if (trouble)
            box.text += FormatWithArguments(LoadCountText(L"RecoverFailedItems", L"Message", outcome.missingItems),
                                            {outcome.missingItems, std::wstring_view(log)});
        else box.text += UiText(L"RecoverSuccess");
        if (!trouble) box.icon = kMessageInformation;
        return box;
    }
    std::vector<std::wstring> lines;
    if (outcome.end == RecoverEnd::kDiskFull) {
        box.title = UiText(L"RecoverDiskFullTitle");
        lines.push_back(MessageText(L"RecoverStoppedDiskFull"));
    } else if (outcome.end == RecoverEnd::kStopped) {
        box.title = UiText(L"RecoverStoppedTitle");
        lines.push_back(MessageText(L"RecoverStoppedByUser"));
    } else if (!outcome.stopped.empty()) {
        box.title = UiText(L"RecoverIncompleteTitle");
        lines.push_back(MessageText(L"RecoverCutByMovedFolder"));
    } else {
        box.title = MessageText(L"Title");
    }
    // Files kept in a folder that moved, and those that went with one that was deleted.
    std::vector<std::wstring> keptElsewhere;
    for (const StoppedType& stop : outcome.stopped) {
        if (stop.holdsFiles && !stop.removed &&
            std::find(keptElsewhere.begin(), keptElsewhere.end(), Utf8ToWide(stop.now)) == keptElsewhere.end())
            keptElsewhere.push_back(Utf8ToWide(stop.now));
    }
    const bool removedWithFiles = std::any_of(outcome.stopped.begin(), outcome.stopped.end(),
                                              [](const StoppedType& stop) { return stop.filesLost; });
    if (kept) lines.push_back(FormatWithArguments(UiText(L"RecoveredItems"), {recovered}));
    else if (keptElsewhere.empty() && !removedWithFiles) lines.push_back(UiText(L"RecoveredNothing"));
    if (const std::wstring left = TypeCountsText(outcome.notRecovered); !left.empty())
        lines.push_back(FormatWithArguments(UiText(L"NotRecoveredItems"), {left}));
    if (outcome.missingItems > 0)
        lines.push_back(FormatWithArguments(MessageText(L"RecoverLogNamesMissing"), {std::wstring_view(log)}));
    if (box.offersFolder) {
        lines.push_back(MessageText(L"RecoverOpenFolder"));
    } else if (!kept && !keptElsewhere.empty()) {
        // Each path on a line of its own, as in the notice of the moved folders.
        std::wstring where = MessageText(L"RecoverKeptElsewhere");
        for (const std::wstring& path : keptElsewhere) where += L"\n" + path;
        lines.push_back(where);
    } else if (!kept && removedWithFiles) {
        lines.push_back(MessageText(L"RecoverNoneKept"));
    }
    for (const std::wstring& line : lines) box.text += (box.text.empty() ? L"" : L"\n") + line;
    return box;
}

}  // namespace

CRecoverProcessDlg::CRecoverProcessDlg(RecoverSources sources, ExportFolder target,
                                       std::function<void(const std::wstring&)> openFolder)
    : m_sources(std::move(sources)), m_target(std::move(target)), m_openFolder(std::move(openFolder))
{
    // The dialog is gone long before a slow opener gives up: the main window says so.
    if (!m_openFolder)
        m_openFolder = [mainWindow = m_sources.mainWindow](const std::wstring& folder) {
            OpenInDesktop(folder, mainWindow, WM_OPEN_FAILED);
        };
}

CRecoverProcessDlg::~CRecoverProcessDlg()
{
    if (!m_exportThread.joinable()) return;
    m_cancelRequested.store(1);
    // Gone, the window answers the thread's sends at once and drops its posts.
    if (GetHWND() != nullptr) DestroyWindow();
    m_exportThread.join();
}

void CRecoverProcessDlg::InitWindow(TNotifyUI&)
{
    SetDlgItemTextW(L"caption", UiText(L"RecoverTitle"));
    SetDlgItemTextW(L"btnStop", UiText(L"RecoverStop"));
    // The step lines are the first step's to fill.
    SetDlgItemTextW(L"titleTotal", L"");
    SetDlgItemTextW(L"titleProgress", L"");
    m_progressBar = dynamic_cast<CProgressUI*>(m_pm.FindControl(L"recoverProgress"));
    if (m_progressBar != nullptr) {
        m_progressBar->SetMinValue(0);
        m_progressBar->SetMaxValue(1000);
        m_progressBar->SetValue(0);
    }
    m_running = true;
    m_exportThread = std::thread(RecoverThreadProc, this, GetHWND());
}

void CRecoverProcessDlg::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CRecoverProcessDlg::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose") Close(1);
    else if (name == L"btnStop") RequestStop();
}

LRESULT CRecoverProcessDlg::ResponseDefaultKeyEvent(WPARAM wParam)
{
    return wParam == VK_ESCAPE ? 1 : MyBaseWindow::ResponseDefaultKeyEvent(wParam);
}

void CRecoverProcessDlg::RequestStop()
{
    m_cancelRequested.store(1);
    SetDlgItemTextW(L"titleProgress", UiText(L"StopRecover"));
    EnableWindow(L"btnStop", false);
}

void CRecoverProcessDlg::RecoverThreadProc(CRecoverProcessDlg* dialog, HWND window)
{
    if (dialog != nullptr) dialog->RecoverThread(window);
}

void CRecoverProcessDlg::RecoverThread(HWND window)
{
    m_outcome = RunRecoverWalk(m_sources, m_target, m_cancelRequested, window);
    ::PostMessage(window, WM_RECOVER_DONE, 0, 0);
}

void CRecoverProcessDlg::OnStep(const RecoverStepInfo& info)
{
    if (m_progressBar != nullptr) m_progressBar->SetValue(0);
    SetDlgItemTextW(L"titleTotal", StepLine(info.step, info.stepCount));
    // The stop notice stays until the export has ended.
    if (m_cancelRequested.load() != 0) return;
    const std::wstring key = DataTypeLangKey(static_cast<std::uint32_t>(info.type));
    SetDlgItemTextW(L"titleProgress", key.empty() ? StepLine(info.step, info.stepCount) : UiText(key.c_str()));
}

LRESULT CRecoverProcessDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    bHandled = false;
    if (uMsg == WM_RECOVER_STEP) {
        // Answering 1 tells the thread that the payload is taken.
        const std::unique_ptr<RecoverStepInfo> info = TakePayload<RecoverStepInfo>(wParam);
        if (info != nullptr) OnStep(*info);
        bHandled = true;
        return 1;
    }
    if (uMsg == WM_EXPORT_PROGRESS) {
        if (m_progressBar != nullptr) {
            const auto steps = static_cast<long long>(lParam);
            m_progressBar->SetValue(steps == 0 ? 0 : static_cast<int>(static_cast<long long>(wParam) * 1000 / steps));
        }
        return 0;
    }
    if (uMsg == WM_RECOVER_DONE) {
        bHandled = true;
        OnRecoverDone();
    }
    return 0;
}

LRESULT CRecoverProcessDlg::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    if (!m_running) return MyBaseWindow::OnClose(uMsg, wParam, lParam, bHandled);
    // A close is a stop: the thread reports to this window, which closes after the end's boxes.
    RequestStop();
    bHandled = true;
    return 0;
}

void CRecoverProcessDlg::OnRecoverDone()
{
    m_running = false;
    if (m_exportThread.joinable()) m_exportThread.join();  // posting was its last act
    if (m_outcome.end != RecoverEnd::kNothing) {
        // Out of sight while the boxes are open; the modal loop ends after the last answer.
        ShowWindow(false);
        TellEnd();
    }
    Close(1);
}

void CRecoverProcessDlg::TellEnd()
{
    // Boxes of their own: the paths would crowd out the end.
    if (!m_outcome.links.empty())
        ShowMessageText(m_sources.mainWindow, LinksText(m_outcome.links), MessageText(L"Title"), kMessageWarning, false);
    if (!m_outcome.stopped.empty())
        ShowMessageText(m_sources.mainWindow, StoppedText(m_outcome.stopped), MessageText(L"Title"), kMessageWarning,
                        false);
    const EndBox end = ComposeEnd(m_outcome);
    const int answer = ShowMessageText(m_sources.mainWindow, end.text, end.title,
                                       end.offersFolder ? kMessageYesNo | end.icon : end.icon, false);
    if (answer == kAnswerYes && end.offersFolder) OpenFolder();
}

void CRecoverProcessDlg::OpenFolder()
{
    // The folder may have gone while the question was open: a folder that is not where the
    // recovery made it is not opened (another could have taken its name), and not named.
    if (!m_target.InPlace()) {
        ShowMessageText(m_sources.mainWindow, MessageText(L"OpenFolderGone"), MessageText(L"Title"), kMessageWarning,
                        false);
        return;
    }
    m_openFolder(Utf8ToWide(m_target.Path()));
}
