// [SECTION] media pages: the thumbnail lists of photos, videos and voice notes and the four
// attachment pages with their kind tabs, filled 50 records at a time from the media store;
// the thumbnails that arrive from the store's queue; the ticking of rows and kinds.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/language/language_text.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/text/code_page.h"
#include "foundation/text/encoding.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/picture.h"
#include "platform/duilib/core/wait_cursor.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/record_flags.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/media/media_pages.h"
#include "ui/mainframe/rules/result_pages.h"

using namespace DuiLib;

namespace {

// A list never takes more new rows at once, so that thousands of files open at once.
constexpr int kThumbBatch = 50;

// Converts with the system ANSI code page and passes the length explicitly, so the conversion does
// not depend on a terminating zero in the record's text.
std::wstring FromAnsi(const RecordString& text)
{
    return MultiByteToCString(text.c_str(), static_cast<std::ptrdiff_t>(text.length), CP_ACP);
}

// A null control yields an empty name, which the media list lookups then match to no list.
std::wstring NameOf(const CControlUI* control) { return control != nullptr ? control->GetName() : std::wstring(); }

// Yields null for a null control and for any control that does not answer to the "Option"
// interface, so callers test a single pointer.
COptionUI* OptionOf(CControlUI* control)
{
    return control != nullptr ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

// The row's check box and the node's tick. A row whose controls are not in view keeps the
// state in its node's content, which its controls show when they come back.
void SetRowBox(TreeListNode& node, const wchar_t* boxName, bool checked)
{
    // The node and its content are updated before the controls, so the tick survives even when the
    // early return below skips the controls.
    node.ticked = checked;
    node.content.Set(TreeRowContent::kBoxTicked, checked);
    auto* row = dynamic_cast<CListContainerElementUI*>(node.row);
    if (row != nullptr && row->IsContentLent() && !row->HasContent()) return;
    if (auto* container = dynamic_cast<CContainerUI*>(node.row)) {
        // A row without a sub-control of that name keeps only the node state set above.
        if (COptionUI* box = OptionOf(container->FindSubControl(boxName))) box->Selected(checked, false);
    }
}

// ShowThumbList stores each row's MediaRecord pointer as the node's data, for entries and items
// alike; a node with data 0 yields null.
MediaRecord* RecordOf(const TreeListNode& node) { return reinterpret_cast<MediaRecord*>(node.data); }

// The mark of a picture that cannot be shown, centred in a picture box of that size.
std::wstring BrokenPictureImage(int width, int height)
{
    constexpr int kMarkWidth = 120;
    constexpr int kMarkHeight = 100;
    // Worked example: a 200 by 152 box gives left 40 and top 26, so the mark is drawn at 40,26 to
    // 160,126. A box narrower than the mark, say 100 wide, gives left 0 and right 100, so the mark
    // is clipped to the box.
    const int left = std::max(0, (width - kMarkWidth) / 2);
    const int top = std::max(0, (height - kMarkHeight) / 2);
    return L"file='../default/icon/broken_file.png' dest='" + std::to_wstring(left) + L"," + std::to_wstring(top) + L"," +
           std::to_wstring(left + std::min(width, kMarkWidth)) + L"," + std::to_wstring(top + std::min(height, kMarkHeight)) +
           L"'";
}

// Null entries are skipped, and an empty vector counts as all selected.
bool AllSelected(const std::vector<MediaRecord*>& records)
{
    for (const MediaRecord* record : records) {
        if (record != nullptr && !FlagSet(record->selected)) return false;
    }
    return true;
}

}  // namespace

void CMainFrame::ShowThumbList(const std::wstring& listName, const std::vector<MediaRecord*>& records)
{
    const bool empty = records.empty();
    // The list's "_Text" companion is the empty-page text and is shown only when there are no
    // records.
    SetVisible((listName + L"_Text").c_str(), empty);
    SetVisible(listName.c_str(), !empty);
    if (empty) return;
    auto* list = dynamic_cast<CThumbTreeList*>(Find(listName.c_str()));
    if (list == nullptr) return;

    // A group that spans two calls goes on under the entry of the last row.
    TreeListNode* lastEntry = nullptr;
    // When the list already has rows, the group of its last row is found so that records listed
    // earlier can hand that group on to the first new record. The method gives up if the last row
    // is missing or its group node is not a group.
    if (const int rows = list->GetCount(); rows > 0) {
        CControlUI* last = list->GetItemAt(rows - 1);
        if (last == nullptr) return;
        if (TreeListNode* node = NodeOfRow(last)) {
            // The last row is either a group entry itself or an item whose parent is the entry.
            lastEntry = node->group ? node : node->parent;
            if (lastEntry == nullptr || !lastEntry->group) return;
        }
    }

    const std::wstring& folder = theCurrentDevice.backupFolder;
    std::string currentTitle;
    TreeListNode* entry = nullptr;
    std::vector<HeicPreviewJob> jobs;
    int added = 0;
    // Only new rows count toward the batch, so every call adds at most 50. For example, 120
    // records are listed as 50, 50 and 20 over three calls, and a fourth call adds nothing.
    for (std::size_t i = 0; i < records.size() && added < kThumbBatch; ++i) {
        MediaRecord* record = records[i];
        if (record == nullptr) continue;
        const std::string_view title = record->groupTitle.View();
        // Records that already have rows are skipped. They still carry their title and group
        // forward, so the next new record with the same title joins the existing entry instead of
        // opening a duplicate.
        if (record->listed != 0) {
            currentTitle = title;
            entry = lastEntry;
            continue;
        }
        // Titles are compared byte for byte. A first record without a title still gets an
        // entry of its own, so that it is listed.
        if (title != currentTitle || entry == nullptr) {
            // An empty title is shown as the language's "Unknown" text, which RetextMediaPages
            // replaces when the language changes.
            const std::wstring shown = title.empty() ? LoadLangString(L"Unknown", L"UI") : FromAnsi(record->groupTitle);
            // The entry's data is the group's first new record. Its tick comes from that record's
            // selection flag, and its count is the record's groupItemCount, not the number of rows
            // listed so far.
            entry = list->AddEntry(shown, static_cast<int>(record->groupItemCount), reinterpret_cast<std::uintptr_t>(record),
                                   FlagSet(record->selected));
            currentTitle = title;
            if (entry == nullptr) return;  // the gathered jobs are dropped with the rows' call
        }
        const std::wstring path = folder + FromAnsi(record->sourcePath);
        const std::wstring name = FromAnsi(record->fileName);
        const auto data = reinterpret_cast<std::uintptr_t>(record);
        const bool ticked = FlagSet(record->selected);
        TreeListNode* item = nullptr;
        // Pictures get picture rows, videos and voice notes get media rows, and every other kind
        // gets a file row.
        switch (record->kind) {
        case MediaKindPicture: item = list->AddPictureItem(entry, path, name, data, ticked); break;
        case MediaKindVideo:
        case MediaKindVoice: item = list->AddMediaItem(entry, path, name, data, ticked); break;
        default: item = list->AddFileItem(entry, path, name, data, ticked); break;
        }
        // The box is known once the row template was read.
        const SIZE box = item != nullptr && record->kind == MediaKindPicture ? list->PictureSize() : SIZE{};
        // A failed item or a non-picture row leaves the size at zero, so no thumbnail job is made
        // for it.
        if (box.cx > 0 && box.cy > 0) {
            HeicPreviewJob job;
            job.sourcePath = path;
            job.fileName = Utf8ToWide(record->fileName.View());
            job.width = box.cx;
            job.height = box.cy;
            // The job holds the row control, not the picture, and OnThumbReady later looks up the
            // row's "pic" child through it.
            job.pictureControl = item->row;
            jobs.push_back(std::move(job));
        }
        // Marks the record so that later calls skip it.
        record->listed = 1;
        ++added;
    }
    // All jobs of the batch are queued in one call, only after every row exists.
    if (!jobs.empty()) m_mediaStore.QueueThumbnailJobs(jobs);
}

void CMainFrame::RetextMediaPages()
{
    // Only a group without a title shows a text of the language.
    const std::wstring unknown = LoadLangString(L"Unknown", L"UI");
    // Walks single bits upward from 1 and stops at the first bit not in AllDataTypes. For example,
    // a mask of 0b0111 visits 1, 2 and 4, then stops at 8.
    for (std::uint32_t type = 1; (type & AllDataTypes) != 0; type <<= 1) {
        for (const std::wstring& name : ThumbListsOf(type)) {
            auto* list = dynamic_cast<CThumbTreeList*>(Find(name.c_str()));
            for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
                TreeListNode* node = NodeOfRow(list->GetItemAt(i));
                const MediaRecord* record = node != nullptr && node->group ? RecordOf(*node) : nullptr;
                // Only group entries are renamed, and each keeps its record's item count.
                if (record != nullptr && record->groupTitle.View().empty())
                    list->RenameEntry(*node, unknown, static_cast<int>(record->groupItemCount));
            }
        }
    }
}

// Each of the four forwards its page's fixed index into AttachPages().
void CMainFrame::ShowSmsAttachKind(const std::wstring& tabName) { ShowAttachKind(0, tabName); }
void CMainFrame::ShowMemoAttachKind(const std::wstring& tabName) { ShowAttachKind(1, tabName); }
void CMainFrame::ShowWxAttachKind(const std::wstring& tabName) { ShowAttachKind(2, tabName); }
void CMainFrame::ShowWaAttachKind(const std::wstring& tabName) { ShowAttachKind(3, tabName); }

void CMainFrame::ShowAttachKind(std::size_t pageIndex, const std::wstring& tabName)
{
    // The index is not checked, so it must be below the size of AttachPages().
    const AttachPage& page = AttachPages()[pageIndex];
    const int kind = AttachKindOfTab(page, tabName);
    // A tab name that does not belong to this page is ignored.
    if (kind < 0) return;
    const int option = kind + kFirstKindSelector;
    // Re-selecting the tab already shown does nothing. OnMediaScanResult erases the stored option
    // so that the same tab can be shown again.
    if (PageKindOptionOf(page.page) == option) return;
    // Hides every other kind's list and shows only this kind's select-all box.
    for (int other = 0; other < kAttachKinds; ++other) {
        if (other != kind) SetVisible(AttachListName(page, other).c_str(), false);
        SetVisible(AttachSelectName(page, other).c_str(), other == kind);
    }
    m_pageKindOption[page.page] = option;
    const std::wstring list = AttachListName(page, kind);
    const std::vector<MediaRecord*> records = m_mediaStore.Items(page.type, static_cast<std::uint32_t>(kind));
    // ShowThumbList is called only with records, and the visibility calls below then set both the
    // list and the page's empty text.
    if (!records.empty()) ShowThumbList(list, records);
    SetVisible(list.c_str(), !records.empty());
    SetVisible(page.emptyText, records.empty());
}

void CMainFrame::OnThumbReady(HeicPreviewJob* job)
{
    if (job == nullptr || job->pictureControl == nullptr) return;
    // An empty bitmap means the thumbnail could not be made.
    const bool failed = job->bitmap.Empty();
    std::error_code error;
    // A thumbnail whose source is no longer a regular file is dropped, and the row keeps its
    // loading text. The error_code overload reports failure instead of throwing.
    if (!failed && !std::filesystem::is_regular_file(std::filesystem::path(WideToUtf8(job->sourcePath)), error)) return;
    // The row lends itself its controls when they are out of view; they keep the picture.
    auto* row = dynamic_cast<CContainerUI*>(job->pictureControl);
    auto* picture = row != nullptr ? dynamic_cast<CPictureUI*>(row->FindSubControl(L"pic")) : nullptr;
    if (picture == nullptr) return;
    // The loading text is hidden for both outcomes.
    if (CControlUI* loading = row->FindSubControl(L"txtLoading")) loading->SetVisible(false);
    if (failed) {
        // The mark stays with the row as its picture's background; the picture stays disabled.
        picture->SetBkImage(BrokenPictureImage(picture->GetFixedWidth(), picture->GetFixedHeight()));
        return;
    }
    picture->SetEnabled(true);
    picture->SetBkImage(L"");
    // The bitmap is moved into the picture and drawn at the job's width and height.
    picture->SetBitmap(std::move(job->bitmap), RECT{0, 0, job->width, job->height});
}

void CMainFrame::OnThumbCheck(TNotifyUI& msg)
{
    COptionUI* box = OptionOf(msg.pSender);
    if (box == nullptr) return;
    // The click comes before the box toggles.
    const bool checked = !box->IsSelected();
    // The row is three parents above the box.
    CControlUI* first = box->GetParent();
    CControlUI* second = first != nullptr ? first->GetParent() : nullptr;
    if (second == nullptr) return;
    TreeListNode* node = NodeOfRow(second->GetParent());
    if (node == nullptr) return;
    // The node is set directly rather than through SetRowBox, because the box toggles its own
    // state after the click.
    node->ticked = checked;
    auto* row = dynamic_cast<CListContainerElementUI*>(node->row);
    // The list's name is its owner's name; a row that is not a list element gives an empty name,
    // which matches no list.
    const std::wstring listName = NameOf(row != nullptr ? dynamic_cast<CControlUI*>(row->GetOwner()) : nullptr);
    if (box->GetName() == L"cbThumb") {
        if (MediaRecord* record = RecordOf(*node)) SetFlag(record->selected, checked);
        // An item's entry is ticked only while all of its listed children are ticked. For example,
        // unticking one of three rows unticks the entry.
        if (TreeListNode* entry = node->parent; entry != nullptr && entry->group) {
            bool all = checked;
            for (const auto& child : entry->children) all = all && child->ticked;
            SetRowBox(*entry, L"cbThumbEntry", all);
        }
    } else {
        // An entry's box reaches only its listed rows and their records. Records of the group that
        // have no rows yet keep their flags.
        for (const auto& child : node->children) {
            SetRowBox(*child, L"cbThumb", checked);
            if (MediaRecord* record = RecordOf(*child)) SetFlag(record->selected, checked);
        }
    }
    UpdateMediaSelectAll(listName, checked);
}

void CMainFrame::UpdateMediaSelectAll(const std::wstring& listName, bool checked)
{
    const MediaList list = MediaListOf(listName);
    // Names of lists that are not media lists are ignored.
    if (list.type == 0) return;
    if (list.page == nullptr) {
        // For a single-list page, the type's tree box is ticked only when the click ticked, the
        // store holds records of the type and every one of them is selected.
        const bool all = checked && m_mediaStore.Count(list.type) > 0 && m_mediaStore.IsAllSelected(list.type);
        SetTypeTreeCheck(list.type, all);
        return;
    }
    // The kind's select-all box reflects every record of the kind in the store, whether it has a
    // row or not.
    SetChecked(AttachSelectName(*list.page, list.kind).c_str(),
               AllSelected(m_mediaStore.Items(list.type, static_cast<std::uint32_t>(list.kind))));
    bool tree = checked;
    // The tree box is ticked only when the click ticked and every kind's select-all box is
    // selected; the loop stops at the first one that is not.
    for (int kind = 0; kind < kAttachKinds && tree; ++kind) tree = IsSelectedOption(AttachSelectName(*list.page, kind));
    SetTypeTreeCheck(list.type, tree);
}

void CMainFrame::OnAttachKindSelectAll(TNotifyUI& msg, std::uint32_t type)
{
    COptionUI* option = OptionOf(msg.pSender);
    const AttachPage* page = AttachPageOfType(type);
    if (option == nullptr || page == nullptr) return;
    const int kind = AttachKindOfSelect(*page, option->GetName());
    if (kind < 0) return;
    // As in OnThumbCheck, the option toggles after the click, so the new state is the inverse of
    // the current one.
    const bool checked = !option->IsSelected();
    SetMediaChecked(type, checked, kind + kFirstKindSelector, false);
    int setBefore = 0;
    // Counted before the clicked option toggles, so the clicked one counts with its old state.
    for (int other = 0; other < kAttachKinds; ++other) setBefore += IsSelectedOption(AttachSelectName(*page, other)) ? 1 : 0;
    SetTypeTreeCheck(type, AttachTreeState(setBefore, checked));
}

void CMainFrame::OnThumbListScroll(TNotifyUI& msg)
{
    // The list reports its position and its range: only its end asks for more.
    if (msg.wParam < static_cast<WPARAM>(msg.lParam)) return;
    const MediaList list = MediaListOf(NameOf(msg.pSender));
    if (list.type == 0) return;
    CWaitCursor waitCursor;
    ShowThumbList(NameOf(msg.pSender),
                  m_mediaStore.Items(list.type, list.page != nullptr ? static_cast<std::uint32_t>(list.kind) : 0));
}

bool CMainFrame::OnMediaScanResult(std::uint32_t type)
{
    // Types that have neither a single list nor an attachment page are not handled here, and the
    // method returns false for them.
    if (const wchar_t* list = SingleMediaList(type)) {
        ShowThumbList(list, m_mediaStore.Items(type, 0));
    } else if (const AttachPage* attach = AttachPageOfType(type)) {
        if (COptionUI* photo = OptionOf(Find(AttachTabName(*attach, 0).c_str()))) photo->Selected(true, false);
        // Only the photo kind's select-all box is shown, and every box starts unticked.
        for (int kind = 0; kind < kAttachKinds; ++kind) {
            const std::wstring select = AttachSelectName(*attach, kind);
            SetVisible(select.c_str(), kind == 0);
            SetChecked(select.c_str(), false);
        }
        // A later chain of the type is shown too, also when the photo tab is shown already.
        m_pageKindOption.erase(attach->page);
        // The index is derived from the pointer's offset, which needs AttachPageOfType to point
        // into the array that AttachPages() returns.
        ShowAttachKind(static_cast<std::size_t>(attach - AttachPages().data()), AttachTabName(*attach, 0));
    } else {
        return false;
    }
    UpdateTypeCount(type, static_cast<int>(m_mediaStore.Count(type)));
    m_resultsMask |= type;
    // The page switches to the scan result tab only when the result page currently shown belongs
    // to this type.
    if (m_resultPage == ResultPageOfType(type)) SelectTabPage(m_resultPage, L"tabScanResult");
    return true;
}

bool CMainFrame::OnMediaClick(TNotifyUI& msg, const std::wstring& name)
{
    // Returns true for every name it handles, including "preViewFile", which it takes and does
    // nothing with.
    if (name == L"preViewPic") return PreviewPicture(msg), true;
    if (name == L"preViewVideo") return PreviewVideo(msg), true;
    if (name == L"preViewFile") return true;
    if (name == L"cbThumbEntry" || name == L"cbThumb") return OnThumbCheck(msg), true;
    // Each page is asked for both its tab names and its select-all names.
    for (std::size_t i = 0; i < AttachPages().size(); ++i) {
        const AttachPage& page = AttachPages()[i];
        if (AttachKindOfTab(page, name) >= 0) return ShowAttachKind(i, name), true;
        if (AttachKindOfSelect(page, name) >= 0) return OnAttachKindSelectAll(msg, page.type), true;
    }
    return false;
}

bool CMainFrame::IsSelectedOption(const std::wstring& name) const
{
    // A missing option reads as not selected.
    const COptionUI* option = OptionOf(Find(name.c_str()));
    return option != nullptr && option->IsSelected();
}
