// [SECTION] result page rules: ticking. A tick spreads from a row, a select-all box, a
// row of the data-type tree or the device's box to the stores and to the other boxes; the
// tree's boxes follow the stores (partly ticked for a type recovered in part), a heading's
// box its types'. Also the counts
// and names of the tree's rows.
#include "foundation/language/language_text.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/list.h"
#include "scan/data_type.h"
#include "scan/stores/record_flags.h"
#include "scan/stores/result_store.h"
#include "ui/lists/record_rows.h"
#include "ui/lists/thumb_element.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/rules/result_pages.h"

using namespace DuiLib;

namespace {

COptionUI* OptionOf(CControlUI* control)
{
    return control != nullptr ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

// A tree row's box and its node's tick (partly ticked only when not ticked); a row whose
// controls are lent out keeps them in its content until it shows again.
void SetNodeBox(CPaintManagerUI& pm, TreeListNode& node, const wchar_t* box, bool checked, bool partial = false)
{
    node.ticked = checked;
    node.partial = partial && !checked;
    auto* row = dynamic_cast<CListContainerElementUI*>(node.row);
    if (row != nullptr && row->IsContentLent() && !row->HasContent()) {
        node.content.Set(TreeRowContent::kBoxTicked, checked);
        node.content.Set(TreeRowContent::kBoxPartial, node.partial);
        return;
    }
    COptionUI* option = OptionOf(node.row != nullptr ? pm.FindSubControlByName(node.row, box) : nullptr);
    if (option == nullptr) return;
    option->Selected(checked, false);
    if (auto* check = dynamic_cast<CCheckBoxUI*>(option)) check->SetPartial(node.partial);
}

// A heading's box: ticked while every type below it is (also when it has none), partly
// while some of them are ticked or partly ticked.
void SetHeadingBox(CPaintManagerUI& pm, TreeListNode& heading)
{
    bool all = true;
    bool some = false;
    for (const auto& child : heading.children) {
        all = all && child->ticked;
        some = some || child->ticked || child->partial;
    }
    SetNodeBox(pm, heading, L"checkbox", all, some);
}

bool IsHeading(const TreeListNode* node) { return node != nullptr && node->row != nullptr; }

}  // namespace

void CMainFrame::UpdateSelectAllBox(std::uint32_t type)
{
    const ResultPage* page = FindResultPage(type);
    auto* list = page != nullptr && page->selectAll != nullptr ? dynamic_cast<CListUI*>(Find(page->list)) : nullptr;
    bool shown = false;
    bool all = true;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        const void* record = row != nullptr ? reinterpret_cast<const void*>(row->GetTag()) : nullptr;
        if (record == nullptr || !row->IsSelfVisible()) continue;
        shown = true;
        all = all && IsRecordChecked(type, record);
    }
    // A list that shows nothing leaves the box as it is: new rows take its state.
    if (shown) SetChecked(page->selectAll, all);
}

void CMainFrame::SetTypeChecked(std::uint32_t type, bool checked, bool visibleOnly, bool setSelectAll)
{
    const ResultPage* page = FindResultPage(type);
    auto* list = page != nullptr ? dynamic_cast<CListUI*>(Find(page->list)) : nullptr;
    if (page == nullptr) return;
    CResultStore* store = Records();
    if (!visibleOnly && store != nullptr) {
        // A whole type ticked under the deleted-only filter is what the filter shows.
        if (checked && m_deletedOnly) store->CheckDeletedOnly(static_cast<int>(type));
        else store->SetChecked(static_cast<int>(type), checked, -1);
    }
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        if (visibleOnly) {
            if (!row->IsSelfVisible()) continue;
            if (store != nullptr) store->SetChecked(static_cast<int>(type), checked, i);
        }
        const void* record = reinterpret_cast<const void*>(row->GetTag());
        const bool ticked = store != nullptr && record != nullptr ? IsRecordChecked(type, record) : checked;
        if (auto* element = dynamic_cast<CListThumbElementUI*>(row)) element->SetCheck(ticked);
        else SetRowOption(m_pm, row, L"check", ticked);
    }
    if (setSelectAll && page->selectAll != nullptr) {
        SetChecked(page->selectAll, checked);
        UpdateSelectAllBox(type);
    }
}

void CMainFrame::SetMediaChecked(std::uint32_t type, bool checked, int kindSelector, bool setOption)
{
    m_mediaStore.SetSelected(type, checked ? 1 : 0, static_cast<std::uint32_t>(kindSelector));
    for (const std::wstring& name : ThumbListsOf(type, kindSelector)) {
        auto* list = dynamic_cast<CTreeList*>(Find(name.c_str()));
        for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
            TreeListNode* node = NodeOfRow(list->GetItemAt(i));
            if (node == nullptr) continue;
            SetNodeBox(m_pm, *node, node->content.kind == TreeRowKind::kEntry ? L"cbThumbEntry" : L"cbThumb", checked);
        }
    }
    if (setOption)
        for (const std::wstring& option : KindOptionsOf(type, kindSelector)) SetChecked(option.c_str(), checked);
}

void CMainFrame::SetTypeTreeCheck(std::uint32_t type, bool checked, bool partial)
{
    auto found = m_typeTreeItems.find(type);
    TreeListNode* node = found != m_typeTreeItems.end() ? found->second : nullptr;
    if (node == nullptr || node->row == nullptr || m_pm.FindSubControlByName(node->row, L"checkbox") == nullptr) return;
    SetNodeBox(m_pm, *node, L"checkbox", checked, partial);
    if (IsHeading(node->parent)) SetHeadingBox(m_pm, *node->parent);
    UpdateDeviceBox();
}

void CMainFrame::UpdateTypeTreeFromStore(std::uint32_t type)
{
    CResultStore* store = Records();
    if (store == nullptr) return SetTypeTreeCheck(type, false);
    const CResultStore::TypeTicks ticks = store->CountTicks(static_cast<int>(type));
    SetTypeTreeCheck(type, ticks.All(), !ticks.None());
}

void CMainFrame::UpdateDeviceBox()
{
    bool all = !m_typeTreeItems.empty();
    for (const auto& [type, node] : m_typeTreeItems) all = all && node != nullptr && node->ticked;
    SetChecked(L"checkDeviceName", all);
}

void CMainFrame::OnTypeTreeCheck(TNotifyUI& msg)
{
    COptionUI* box = OptionOf(msg.pSender);
    CControlUI* row = msg.pSender;
    while (row != nullptr && ListItemOf(row) == nullptr) row = row->GetParent();
    CListItemCore* item = ListItemOf(row);
    auto* tree = item != nullptr ? dynamic_cast<CTreeList*>(item->GetOwner()) : nullptr;
    TreeListNode* node = tree != nullptr && tree->GetName() == L"typeTree" ? NodeOfRow(row) : nullptr;
    if (box == nullptr || node == nullptr) return;
    // The box toggles after this click, and leaves any partial state.
    const bool checked = !box->IsSelected();
    node->ticked = checked;
    node->partial = false;
    const auto type = static_cast<std::uint32_t>(node->data);
    if (type != 0) {
        SetTypeChecked(type, checked, false, true);
        SetMediaChecked(type, checked, 1, true);
        if (IsHeading(node->parent)) SetHeadingBox(m_pm, *node->parent);
        return UpdateDeviceBox();
    }
    for (const auto& child : node->children) {
        SetNodeBox(m_pm, *child, L"checkbox", checked);
        SetTypeChecked(static_cast<std::uint32_t>(child->data), checked, false, true);
        SetMediaChecked(static_cast<std::uint32_t>(child->data), checked, 1, true);
    }
    UpdateDeviceBox();
}

void CMainFrame::OnDeviceNameCheck(TNotifyUI& msg)
{
    COptionUI* box = OptionOf(msg.pSender);
    if (box == nullptr) return;
    const bool checked = !box->IsSelected();
    const TreeListNode* heading = nullptr;
    for (const auto& [type, node] : m_typeTreeItems) {
        if (node == nullptr) continue;
        SetNodeBox(m_pm, *node, L"checkbox", checked);
        SetTypeChecked(type, checked, false, true);
        SetMediaChecked(type, checked, 1, true);
        if (node->parent != heading && IsHeading(node->parent)) SetNodeBox(m_pm, *node->parent, L"checkbox", checked);
        heading = node->parent;
    }
}

void CMainFrame::OnThumbElementCheck(TNotifyUI& msg)
{
    auto* element = dynamic_cast<CListThumbElementUI*>(msg.pSender);
    auto* record = element != nullptr ? reinterpret_cast<std::uint8_t*>(element->GetTag()) : nullptr;
    if (record == nullptr) return;
    std::uint32_t type = 0;
    switch (element->rowStyle) {
    case CListThumbElementUI::kWxContact: type = DataTypeWxAddressBook; SetFlag(record[1], element->ticked); break;
    case CListThumbElementUI::kWxChat: type = DataTypeWxChat; SetBits(record[0], WxFlagChecked, element->ticked); break;
    case CListThumbElementUI::kWaChat: type = DataTypeWaChat; SetFlag(record[1], element->ticked); break;
    default: return;
    }
    UpdateTypeTreeFromStore(type);
}

std::wstring CMainFrame::TypeRowText(std::uint32_t type) const
{
    const auto name = m_dataTypeNames.names.find(static_cast<int>(type));
    std::wstring text = name != m_dataTypeNames.names.end() ? name->second : std::wstring();
    const auto counted = m_typeCounts.find(type);
    if (counted == m_typeCounts.end()) return text;
    const int count = counted->second;
    text += L" (";
    if (count > 9999) text += std::to_wstring(count / 10000) + LoadLangString(L"UnitWan", L"UI");
    else text += std::to_wstring(count);
    return text + L")";
}

void CMainFrame::UpdateTypeCount(std::uint32_t type, int count)
{
    m_typeCounts[type] = count;
    auto found = m_typeTreeItems.find(type);
    TreeListNode* node = found != m_typeTreeItems.end() ? found->second : nullptr;
    CControlUI* label = node != nullptr && node->row != nullptr ? m_pm.FindSubControlByName(node->row, L"itemName") : nullptr;
    if (label != nullptr) label->SetText(TypeRowText(type));
}

void CMainFrame::AddToTypeCount(std::uint32_t type, int added)
{
    UpdateTypeCount(type, m_typeCounts[type] + added);
}

void CMainFrame::RetextTypeTree()
{
    m_dataTypeNames.ReloadNames();
    // Each row's controls are looked up before its node takes the new name: a row whose
    // controls were lent out gets them showing the old one.
    for (const auto& [group, node] : m_typeTreeGroups) {
        CControlUI* box = node->row != nullptr ? m_pm.FindSubControlByName(node->row, L"checkbox") : nullptr;
        node->text = DataTypeGroupName(group);
        if (box != nullptr) box->SetText(node->text);
    }
    for (const auto& [type, node] : m_typeTreeItems) {
        CControlUI* label = node->row != nullptr ? m_pm.FindSubControlByName(node->row, L"itemName") : nullptr;
        node->text = m_dataTypeNames.names[static_cast<int>(type)];
        // The count after the name stays, in the new language's words.
        if (label != nullptr) label->SetText(TypeRowText(type));
    }
}
