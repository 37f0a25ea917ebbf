// [SECTION] record intake, common search box and recovery: the record chains of the scan
// listed on their pages and filed in the result store, the search of the common box, and
// the recovery of the ticked records and files into a folder the user picks.
#include "ui/mainframe/main_frame.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "export/files/export_folder.h"
#include "export/recover/export_writers.h"
#include "export/recover/recover_process_dlg.h"
#include "foundation/language/language_text.h"
#include "foundation/language/message_keys.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/stores/result_store.h"
#include "ui/mainframe/rules/result_pages.h"

using namespace DuiLib;

namespace {

constexpr int kFirstTypePage = 4;

// The data type searched by the common box on a result page; 0 for a page without records.
std::uint32_t SearchTypeOfPage(int page)
{
    switch (page) {
    case 4: return DataTypeSms;
    case 5: return DataTypeCallHistory;
    case 6: return DataTypeAddressBook;
    case 7: return DataTypeBookMark;
    case 8: return DataTypeReminder;
    case 9: return DataTypeMemo;
    case 10: return DataTypeCalendar;
    case 16: return DataTypeWxAddressBook;
    case 17: return DataTypeWxChat;
    case 19: return DataTypeWaChat;
    default: return 0;
    }
}

int PageOfType(std::uint32_t type)
{
    int bit = 0;
    while (bit < 31 && (type >> bit) != 1u) ++bit;
    return kFirstTypePage + bit;
}

// Unicode white space (the White_Space property), so that a no-break or ideographic space
// typed around a search text starts no new search.
bool IsWhiteSpace(wchar_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::wstring CMainFrame::TrimSearchText(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin])) ++begin;
    while (end > begin && IsWhiteSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool CMainFrame::FileRecordChain(std::uint32_t type, void* first)
{
    const ResultPage* page = FindResultPage(type);
    if (page == nullptr || page->add == nullptr) return false;
    page->add(*this, first, 0);
    m_resultsMask |= type;
    // The open page shows the new records at once.
    if (m_resultPage == PageOfType(type)) SelectTabPage(m_resultPage, L"tabScanResult");
    return true;
}

void CMainFrame::OnSearchTextChanged(TNotifyUI& msg)
{
    CControlUI* box = msg.pSender;
    if (box == nullptr || box->GetName() != L"editSearch_Common") return;
    const std::wstring text = TrimSearchText(box->GetText());
    // A page whose box was never used holds the empty text: its records show unfiltered.
    std::wstring& last = m_searchTexts[m_resultPage];
    if (last == text) return;
    last = text;
    if (m_dataTypeNames.HasRecordTypes()) {
        const std::uint32_t type = SearchTypeOfPage(m_resultPage);
        if (CResultStore* store = Records(); store != nullptr && type != 0) {
            store->StartSearch(static_cast<int>(type), text);
        }
    }
    if (m_resultPage == 16 || m_resultPage == 17) {
        SetText(L"editSearch_WxAddressBook", L"");
        SetText(L"editSearch_WxChat", L"");
    } else if (m_resultPage == 19) {
        SetText(L"editSearch_WaChat", L"");
    }
    ForgetChatSearchTexts(m_resultPage);
}

void CMainFrame::OnRecover()
{
    // The files to recover are gone with the working copy: said as the scan says it.
    if (OfferDecryptAgain()) return;
    std::map<int, int> ticked;
    std::map<int, int> selected;
    CResultStore* store = Records();
    const int recordTypes = store != nullptr ? store->CountChecked(ticked) : 0;
    const int mediaTypes = m_mediaStore.CountSelected(selected);
    if (recordTypes + mediaTypes == 0) {
        ShowEncodedError(std::string(EncodedNoSelectFile), m_hWnd);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(501));
    // Only records are exported as tables: with media alone the format is not asked.
    if (recordTypes > 0) AskExportFormat();
    const std::wstring chosen = PickFolder(LoadLangString(L"ChooseRecoverFolder", L"UI"));
    if (chosen.empty()) return;
    // The picked folder opened once, as it stands (a link there is the user's choice); the
    // folder made in it is never a link that could lead elsewhere. Both stay open for the
    // whole recovery, which writes below them and never through the paths again.
    ExportFolder folder =
        ExportFolder::Open(WideToUtf8(chosen)).Child(WideToUtf8(LoadLangString(L"RecoverFile", L"UI")), true);
    if (folder.Error() == ELOOP) {
        ShowMessageText(m_hWnd,
                        FormatWithArguments(LoadLangString(L"RecoverFolderIsLink", L"Message"),
                                            {Utf8ToWide(folder.Path())}),
                        LoadLangString(L"Title", L"Message"), kMessageWarning, false);
        return;
    }
    if (!folder.Ok()) {
        // Nothing is exported into a folder that is not there.
        ShowLangError(L"RecoverFolderFailed", m_hWnd);
        return;
    }
    RecoverSources sources{m_hWnd, store, &m_mediaStore, ProgramExportWriters()};
    auto dialog = std::make_unique<CRecoverProcessDlg>(std::move(sources), std::move(folder));
    if (dialog->Create(m_hWnd, L"", kDialogStyle, 0, 0, 0, 0, 0) == nullptr) return;
    dialog->CenterWindow();
    m_recovering = true;
    dialog->ShowModal();
    m_recovering = false;
}
