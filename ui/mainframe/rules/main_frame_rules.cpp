// [SECTION] result page rules: which record a page shows, the deleted-only filter, the
// refresh after a search or a filter change, the detail pane of the selected row, the
// running store index per type, avatars and head images, and emptying the result views.
#include <algorithm>
#include <filesystem>

#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "foundation/system/image_loader.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/combo.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/picture.h"
#include "platform/duilib/controls/progress.h"
#include "platform/duilib/core/wait_cursor.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/head_image_worker.h"
#include "scan/stores/record_flags.h"
#include "scan/stores/result_store.h"
#include "ui/lists/sms_element.h"
#include "ui/lists/thumb_element.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/rules/result_pages.h"

using namespace DuiLib;

namespace {

// Decides what each result page shows, and keeps the page, its detail pane, its select-all box and
// the data-type tree in step with the records. Each page's controls and callbacks come from
// ResultPageTable, found by type through FindResultPage. A record is the row's tag, and its first
// bytes hold the deleted, checked and hidden flags that HeadFlag reads. A filter toggle or the end
// of a search reaches CallPageRefresh, which runs the page's own refresh or RefreshRecordPage,
// then updates the select-all box and, when the store holds records of the type, the tree.
// FileRecord hands each record to the store under a per-type running index, which ClearResultViews
// erases along with the lists, panes and thumbnail trees.
constexpr wchar_t kScanningImage[] = L"file='../default/icon/warn.png'";

// The pages whose refresh takes the argument 1.
constexpr std::uint32_t kChatListTypes = DataTypeWxChat | DataTypeWaChat;
// The seven record pages with a select-all box, whose refresh is the generic one unless the
// page brings its own.
constexpr std::uint32_t kPlainRecordTypes = 0x7f;

// The record head: deleted, checked and hidden bytes; a WeChat chat keeps them as bits.
bool HeadFlag(std::uint32_t type, const void* record, int byte, std::uint8_t wxBit)
{
    // byte picks the head byte for every type but WxChat: 0 is deleted, 1 is checked and 2 is
    // hidden. A WeChat chat keeps all three as bits of head[0], selected by wxBit. For example,
    // IsRecordChecked reads head[1] of a calendar record but tests WxFlagChecked in head[0] of a
    // WeChat chat.
    const auto* head = static_cast<const std::uint8_t*>(record);
    return type == DataTypeWxChat ? BitsSet(head[0], wxBit) : FlagSet(head[byte]);
}

bool FileExists(const std::wstring& path)
{
    std::error_code error;
    // The empty test comes first, so an empty path never reaches the file system. The error_code
    // overload does not throw, and a path it cannot check counts as absent. The wide path is
    // converted to UTF-8 for std::filesystem.
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(WideToUtf8(path)), error);
}

// The picture at path, fitted into width x height, on the control; false when it does not load.
bool ShowPicture(CControlUI* control, const std::wstring& path, int width, int height)
{
    // Only a CPictureUI can hold a bitmap; a null control or any other control makes this return
    // false.
    auto* picture = dynamic_cast<CPictureUI*>(control);
    if (picture == nullptr) return false;
    Bitmap bitmap;
    int loadedWidth = 0;
    int loadedHeight = 0;
    // The size the loader reports, not the requested width and height, becomes the source
    // rectangle handed to SetBitmap.
    if (!LoadImageFileAsBitmap(path, width, height, &bitmap, &loadedWidth, &loadedHeight)) return false;
    // The background is cleared so that a default image set earlier by SetAvatarImage does not
    // remain behind the bitmap.
    picture->SetBkImage(L"");
    picture->SetBitmap(std::move(bitmap), RECT{0, 0, loadedWidth, loadedHeight});
    return true;
}

// The nearest list row above a control, or null.
CControlUI* RowOf(CControlUI* control)
{
    // The walk starts at the parent, so the control itself is never returned. The first ancestor
    // that ListItemOf recognises is the row; in the test's row template, the check box sits four
    // levels below its ListContainerElement.
    for (CControlUI* c = control != nullptr ? control->GetParent() : nullptr; c != nullptr; c = c->GetParent())
        if (ListItemOf(c) != nullptr) return c;
    return nullptr;
}

}  // namespace

// This is a linear search in which the first entry with an equal type wins. A mask that combines
// several types matches no entry.
const ResultPage* CMainFrame::FindResultPage(std::uint32_t type)
{
    for (const ResultPage& page : ResultPageTable())
        if (page.type == type) return &page;
    return nullptr;
}

// Returns null when there is no result store, so every caller checks the result.
CResultStore* CMainFrame::Records() const { return m_resultStore ? m_resultStore->Records() : nullptr; }

bool CMainFrame::IsRecordDeleted(std::uint32_t type, const void* record)
{
    // A null record counts as not deleted.
    return record != nullptr && HeadFlag(type, record, 0, WxFlagDeleted);
}

bool CMainFrame::IsRecordChecked(std::uint32_t type, const void* record)
{
    return record != nullptr && HeadFlag(type, record, 1, WxFlagChecked);
}

// A record hidden by a search is never shown. Otherwise, under the deleted-only filter it must
// also be deleted: a deleted, unhidden record shows in both modes, while a live, unhidden one
// shows only without the filter.
bool CMainFrame::IsRecordShown(std::uint32_t type, const void* record) const
{
    if (record == nullptr || HeadFlag(type, record, 2, WxFlagHidden)) return false;
    return !m_deletedOnly || IsRecordDeleted(type, record);
}

// Returns false and leaves state untouched when the type has no page, the page has no select-all
// name, no control has that name, or the control is not an Option.
bool CMainFrame::ReadSelectAllState(std::uint32_t type, bool& state)
{
    const ResultPage* page = FindResultPage(type);
    CControlUI* box = page != nullptr && page->selectAll != nullptr ? Find(page->selectAll) : nullptr;
    auto* option = box != nullptr ? static_cast<COptionUI*>(box->GetInterface(L"Option")) : nullptr;
    if (option == nullptr) return false;
    state = option->IsSelected();
    return true;
}

// Returns -1 without touching the index when there is no store or no record. m_recordIndex[type]++
// creates a zero entry on first use. A chain of three bookmarks therefore gets 0 to 2 and a second
// chain of two gets 3 and 4; ClearResultViews erases the entry, so the next scan starts again at
// 0.
int CMainFrame::FileRecord(std::uint32_t type, void* record)
{
    CResultStore* store = Records();
    if (store == nullptr || record == nullptr) return -1;
    // One count per type for the whole scan: a type can arrive in several chains.
    const int index = m_recordIndex[type]++;
    store->AddRecord(static_cast<int>(type), index, record);
    return index;
}

void CMainFrame::OnFilterToggle(TNotifyUI& msg)
{
    auto* box = msg.pSender != nullptr ? static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option")) : nullptr;
    if (box == nullptr) return;
    // The click comes before the box toggles.
    const bool deletedOnly = !box->IsSelected();
    // A repeated notification carrying the state already in force ends here without a refresh.
    if (deletedOnly == m_deletedOnly) return;
    m_deletedOnly = deletedOnly;
    // SendMessage has the message handled before this click handler returns.
    SendMessage(WM_REFILTER);
}

// A page's own refresh callback wins. A type in kPlainRecordTypes falls back to RefreshRecordPage
// only when it has no callback, and other types get no list refresh but still update their
// select-all box. The tree is updated only when the store exists and holds records of the type. A
// type with no page returns before touching any box.
void CMainFrame::CallPageRefresh(std::uint32_t type, int argument)
{
    const ResultPage* page = FindResultPage(type);
    if (page == nullptr) return;
    if (page->refresh != nullptr) page->refresh(*this, nullptr, argument);
    else if ((type & kPlainRecordTypes) != 0) RefreshRecordPage(type);
    // The boxes follow what the list shows now.
    UpdateSelectAllBox(type);
    CResultStore* store = Records();
    if (store != nullptr && store->Count(static_cast<int>(type)) > 0) UpdateTypeTreeFromStore(type);
}

void CMainFrame::OnRefilter()
{
    constexpr std::uint32_t kOrder[] = {DataTypeAddressBook, DataTypeCallHistory, DataTypeSms,
                                        DataTypeBookMark,    DataTypeMemo,        DataTypeCalendar,
                                        DataTypeReminder,    DataTypeWxAddressBook, DataTypeWxChat,
                                        DataTypeWaChat};
    // Only the types selected for the scan are refreshed, in this fixed order. Chat lists get
    // argument 1 and every other page gets 0.
    for (std::uint32_t type : kOrder)
        if ((m_dataTypeNames.selectedTypes & type) != 0) CallPageRefresh(type, (type & kChatListTypes) != 0 ? 1 : 0);
}

void CMainFrame::OnSearchDone(std::uint32_t type)
{
    ShowSearchLayout(false);
    // The search layout is hidden for any type. A page refreshes only when type lies within
    // RecordDataTypes and is a single bit, because type & (type - 1) clears the lowest set bit. A
    // mask of two types such as 0x6 leaves 0x4 after the clear and refreshes nothing.
    if ((type & RecordDataTypes) == type && (type & (type - 1)) == 0)
        CallPageRefresh(type, (type & kChatListTypes) != 0 ? 1 : 0);
}

int CMainFrame::RefreshRecordPage(std::uint32_t type)
{
    const ResultPage* page = FindResultPage(type);
    auto* list = page != nullptr ? dynamic_cast<CListUI*>(Find(page->list)) : nullptr;
    // Returns -1 when the type had no results in this scan or its list is missing; otherwise it
    // returns the number of rows left visible.
    if ((m_resultsMask & type) == 0 || list == nullptr) return -1;
    int shown = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        const void* record = reinterpret_cast<const void*>(row->GetTag());
        // Rows without a record tag are neither counted nor changed.
        if (record == nullptr) continue;
        const bool visible = IsRecordShown(type, record);
        if (row->IsSelfVisible() != visible) row->SetVisible(visible);
        shown += visible ? 1 : 0;
    }
    // The pane shows a row the list shows, or nothing.
    if (!IsSelectionShown(*list)) {
        list->SelectItem(-1);
        if (page->clearDetail != nullptr) page->clearDetail(*this, nullptr, 0);
    }
    // When no row remains shown, the page layout hides and the empty text takes its place. A
    // search that hides every record gives shown = 0.
    SetVisible(page->layout, shown > 0);
    SetVisible(page->emptyText, shown == 0);
    return shown;
}

bool CMainFrame::IsSelectionShown(CListUI& list)
{
    // No selection counts as not shown, so RefreshRecordPage also clears the pane when nothing was
    // selected.
    CControlUI* row = list.GetCurSel() >= 0 ? list.GetItemAt(list.GetCurSel()) : nullptr;
    return row != nullptr && row->IsSelfVisible();
}

void CMainFrame::OnItemCheck(TNotifyUI& msg)
{
    auto* box = msg.pSender != nullptr ? static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option")) : nullptr;
    CControlUI* row = RowOf(msg.pSender);
    // The work goes from the clicked box up to its row and then to the list that owns it. The
    // list's name identifies the type, and the record is written only after that.
    CListItemCore* item = ListItemOf(row);
    auto* list = item != nullptr ? dynamic_cast<CListUI*>(item->GetOwner()) : nullptr;
    if (box == nullptr || list == nullptr) return;
    // As with the filter box, the notification arrives before the toggle, so the new tick is the
    // inverse of the current one.
    const bool checked = !box->IsSelected();
    std::uint32_t type = 0;
    // Doubling t visits each single-bit type from DataTypeSms to DataTypeCalendar. If more than
    // one page matched, the last match would set type.
    for (std::uint32_t t = DataTypeSms; t <= DataTypeCalendar; t <<= 1)
        if (const ResultPage* page = FindResultPage(t); page != nullptr && list->GetName() == page->list) type = t;
    auto* record = reinterpret_cast<std::uint8_t*>(row->GetTag());
    if (type == 0 || record == nullptr) return;
    // Byte 1 is the checked flag that HeadFlag reads for record types other than WeChat chats.
    SetFlag(record[1], checked);
    // The select-all box and the tree are then brought in line with the new tick.
    UpdateSelectAllBox(type);
    UpdateTypeTreeFromStore(type);
}

void CMainFrame::OnSelectAll(TNotifyUI& msg)
{
    auto* box = msg.pSender != nullptr ? static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option")) : nullptr;
    if (box == nullptr) return;
    const bool checked = !box->IsSelected();
    for (std::uint32_t type = DataTypeSms; type <= DataTypeCalendar; type <<= 1) {
        const ResultPage* page = FindResultPage(type);
        // Only the page whose select-all name is the sender's is handled, and the loop then ends.
        // A box that matches no page does nothing.
        if (page == nullptr || page->selectAll == nullptr || box->GetName() != page->selectAll) continue;
        SetTypeChecked(type, checked, true, false);
        UpdateTypeTreeFromStore(type);
        return;
    }
}

void CMainFrame::OnResultListSelect(TNotifyUI& msg)
{
    if (msg.pSender == nullptr) return;
    // Only these eight types are looked up. A selection in any other list ends without showing a
    // detail.
    for (std::uint32_t type : {DataTypeAddressBook, DataTypeSms, DataTypeCalendar, DataTypeReminder, DataTypeMemo,
                               DataTypeWxAddressBook, DataTypeWxChat, DataTypeWaChat}) {
        const ResultPage* page = FindResultPage(type);
        if (page != nullptr && msg.pSender->GetName() == page->list) return ShowItemDetail(type, page->list);
    }
}

void CMainFrame::ShowItemDetail(std::uint32_t type, const wchar_t* listName)
{
    // The wait cursor lasts until the function returns.
    CWaitCursor wait;
    auto* list = listName != nullptr ? dynamic_cast<CListUI*>(Find(listName)) : nullptr;
    CControlUI* row = list != nullptr && list->GetCurSel() >= 0 ? list->GetItemAt(list->GetCurSel()) : nullptr;
    void* record = row != nullptr ? reinterpret_cast<void*>(row->GetTag()) : nullptr;
    // Nothing is shown unless there is a current selection carrying a record tag.
    if (record == nullptr) return;
    // The first type of the flag in this order chooses; call history and bookmarks have no pane.
    for (std::uint32_t t : {DataTypeAddressBook, DataTypeSms, DataTypeReminder, DataTypeMemo, DataTypeCalendar,
                            DataTypeWxAddressBook, DataTypeWxChat, DataTypeWaChat}) {
        if ((type & t) == 0) continue;
        const ResultPage* page = FindResultPage(t);
        if (page != nullptr && page->detail != nullptr) page->detail(*this, record, 0);
        // The loop returns after the first matching type, even when that page has no detail
        // callback.
        return;
    }
}

// The picture loads at the control's fixed size or at the least size, whichever is larger in each
// dimension; a 40 x 40 control with a least size of 64 x 32 loads at 64 x 40. The return value
// says whether the real picture shows. An unknown control name returns false and changes nothing.
bool CMainFrame::SetAvatarImage(const wchar_t* controlName, const std::wstring& path, const std::wstring& defaultImage,
                                int leastWidth, int leastHeight)
{
    CControlUI* control = controlName != nullptr ? Find(controlName) : nullptr;
    if (control == nullptr) return false;
    const int width = std::max(control->GetFixedWidth(), leastWidth);
    const int height = std::max(control->GetFixedHeight(), leastHeight);
    if (FileExists(path) && ShowPicture(control, path, width, height)) return true;
    // The old bitmap is dropped so that an earlier avatar does not cover the default image set
    // next.
    if (auto* picture = dynamic_cast<CPictureUI*>(control)) picture->DestoryBitmap();
    control->SetBkImage(L"file='" + defaultImage + L"'");
    return false;
}

void CMainFrame::OnHeadImageReady(const HeadImageJob* job)
{
    // A job whose file no longer exists is dropped. A job with no list name puts the picture
    // straight on the named control. A job with a list but neither selection flag targets a row of
    // the list. Any other job targets the picture beside the selected item of a combo box or list.
    if (job == nullptr || !FileExists(job->filePath)) return;
    const std::wstring& path = job->filePath;
    if (job->listName.empty()) {
        ShowPicture(Find(job->controlName.c_str()), path, job->width, job->height);
        return;
    }
    // Row tags hold record pointers. Comparing a tag with job->record detects a row that has come
    // to show another record since the job was queued.
    const auto tagOf = [](CControlUI* item) { return item != nullptr ? reinterpret_cast<const void*>(item->GetTag()) : nullptr; };
    if (job->listSelectionPicture == 0 && job->comboSelectionPicture == 0) {
        // A row of the list: the row must still show the job's record.
        auto* list = dynamic_cast<CListUI*>(Find(job->listName.c_str()));
        CControlUI* row = list != nullptr ? list->GetItemAt(job->index) : nullptr;
        // An index past the end gives a null row, and the job is dropped.
        if (row == nullptr || tagOf(row) != job->record) return;
        // A named sub-control of the row takes the bitmap. Failing that, a thumbnail row (when
        // rowPicture is set) or an SMS bubble keeps only the path, and Invalidate has the row
        // repainted.
        CControlUI* target = job->controlName.empty() ? nullptr : m_pm.FindSubControlByName(row, job->controlName);
        if (target != nullptr) {
            ShowPicture(target, path, job->width, job->height);
        } else if (job->rowPicture != 0) {
            if (auto* element = dynamic_cast<CListThumbElementUI*>(row)) element->avatarPath = path;
        } else if (auto* bubble = dynamic_cast<CListSMSElementUI*>(row)) {
            bubble->picturePath = path;
        }
        row->Invalidate();
        return;
    }
    // A picture beside the selected item of a combo box or list.
    CControlUI* owner = Find(job->listName.c_str());
    CControlUI* item = nullptr;
    if (job->comboSelectionPicture != 0) {
        auto* combo = dynamic_cast<CComboUI*>(owner);
        // The selection must still be the job's index, so a picture for an item that is no longer
        // selected is dropped.
        if (combo == nullptr || combo->GetCurSel() != job->index) return;
        item = combo->GetItemAt(job->index);
    } else {
        auto* list = dynamic_cast<CListUI*>(owner);
        if (list == nullptr || list->GetCurSel() != job->index) return;
        item = list->GetItemAt(job->index);
    }
    if (item == nullptr || tagOf(item) != job->record) return;
    ShowPicture(Find(job->controlName.c_str()), path, job->width, job->height);
}

void CMainFrame::ClearResultViews(std::uint32_t mask)
{
    // The scan header goes back to its scanning state: the progress bar shows 0 with no text,
    // Pause shows, Resume hides, and the warning icon and scanning tip appear.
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
    // For each page in mask, the lists and detail pane are emptied, the layout is shown and the
    // empty text hidden, select-all is unticked, and every tick option is ticked again.
    for (const ResultPage& page : ResultPageTable()) {
        if ((mask & page.type) == 0) continue;
        // Erasing the running index makes the next FileRecord of this type start at 0.
        m_recordIndex.erase(page.type);
        // A null name, or a control that is not a list, is skipped.
        for (const wchar_t* name : {page.list, page.content}) {
            if (auto* list = name != nullptr ? dynamic_cast<CListUI*>(Find(name)) : nullptr) list->RemoveAll();
        }
        if (page.clearDetail != nullptr) page.clearDetail(*this, nullptr, 0);
        SetVisible(page.layout, true);
        SetVisible(page.emptyText, false);
        if (page.selectAll != nullptr) SetChecked(page.selectAll, false);
        for (const wchar_t* option : page.ticks) SetChecked(option, true);
    }
    // Queued thumbnails hold rows of these lists.
    if ((mask & AllDataTypes & ~RecordDataTypes) != 0) m_mediaStore.StopThumbnails();
    // The loop walks the bits of AllDataTypes from bit 0 upward and stops at the first bit not in
    // it. For each type in mask, its count entry is erased and every thumbnail tree of the type is
    // reset.
    for (std::uint32_t type = 1; type & AllDataTypes; type <<= 1) {
        if ((mask & type) == 0) continue;
        m_typeCounts.erase(type);
        for (const std::wstring& name : ThumbListsOf(type)) {
            if (auto* list = dynamic_cast<CTreeList*>(Find(name.c_str()))) list->Reset();
        }
    }
}
