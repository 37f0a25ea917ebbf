/*
 * Keeps a tree in node records beside a flat list of rows. InsertRow, AddEntry and AddItem get a
 * row from MakeRow, which parses each kind's template on first use, and fill a node. PlaceRow then
 * tags the row with that node and inserts it at an index worked out from the tree, and only after
 * that is the node linked to its parent. Rows that lend their content get their controls from
 * LendContent, built from the template with the node's content; TakeContentBack saves them into
 * the node and deletes them. Wheel notches start a timer-driven scroll whose steps shrink
 * quadratically.
 */
#include "ui/lists/tree_list.h"

#include <algorithm>
#include <cmath>

#include "platform/duilib/core/paint_manager.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kEntryTemplate = L"list_item_thumb_entry.xml";
constexpr const wchar_t* kItemTemplate = L"list_item_thumb_image.xml";
// The label colour of a row marked deleted; kNormalColor is used otherwise.
constexpr std::uint32_t kDeletedColor = 0xFFFF7F27;
constexpr std::uint32_t kNormalColor = 0xFF444444;

// The four container overrides all go through this check.
bool IsRefused(CControlUI* control)
{
    return control == nullptr || std::wstring_view(control->GetClass()) == L"ListLabelElementUI";
}

// The row's place in the list, read through its list item; -1 when the control is no list item.
int IndexOfRow(const CControlUI* row)
{
    CListItemCore* item = ListItemOf(const_cast<CControlUI*>(row));
    return item != nullptr ? item->GetIndex() : -1;
}

}  // namespace

// [SECTION] nodes

void TreeListNode::AppendChild(std::unique_ptr<TreeListNode> child)
{
    child->parent = this;
    children.push_back(std::move(child));
}

void TreeListNode::PrependChild(std::unique_ptr<TreeListNode> child)
{
    child->parent = this;
    children.insert(children.begin(), std::move(child));
}

// For example, a root with children A and B, where B has a child C, gives C. A row placed after
// this node therefore follows the whole last subtree.
TreeListNode* TreeListNode::LastDescendant()
{
    TreeListNode* node = this;
    while (!node->children.empty()) node = node->children.back().get();
    return node;
}

// [SECTION] tree list

CTreeList::CTreeList(CPaintManagerUI* manager) : m_paintManager(manager), m_root(std::make_unique<TreeListNode>())
{
    SetContentSource(this);
    SetItemShowHtml(true);
    SetTweenScroll(false);
}

CTreeList::~CTreeList()
{
    // Stops the scroll timer so the manager sends no timer event to a destroyed list.
    if (m_pManager != nullptr) m_pManager->KillTimer(this, kScrollTimerId);
}

bool CTreeList::Add(CControlUI* control) { return !IsRefused(control) && CListUI::Add(control); }

bool CTreeList::AddAt(CControlUI* control, int index) { return !IsRefused(control) && CListUI::AddAt(control, index); }

bool CTreeList::Remove(CControlUI* control, bool doNotDestroy)
{
    return !IsRefused(control) && CListUI::Remove(control, doNotDestroy);
}

bool CTreeList::RemoveAt(int index, bool doNotDestroy)
{
    // An index out of range gives a null control and false, before the base class is asked.
    CControlUI* control = GetItemAt(index);
    return control != nullptr && !IsRefused(control) && CListUI::RemoveAt(index, doNotDestroy);
}

CControlUI* CTreeList::MakeRow(TreeRowKind kind, const std::wstring& file, TreeListNode& node)
{
    RowTemplate& kept = m_templates[static_cast<std::size_t>(kind)];
    // Parsed only while the builder holds no valid markup. A later call with another file name for
    // the same kind reuses the first template. The first build is used only to read the defaults,
    // the control names and the "pic" size, and is freed at the end of this block.
    if (!kept.builder.GetMarkup()->IsValid()) {
        std::unique_ptr<CControlUI> first(kept.builder.Create(file, nullptr, nullptr, m_paintManager, nullptr));
        if (!first) return nullptr;
        kept.defaults = TreeRowContent{};
        kept.defaults.kind = kind;
        ReadRowContent(*first, kept.defaults, std::wstring(), m_images);
        kept.names.clear();
        kept.pictureSize = SIZE{};
        first->ForEachControl([&kept](CControlUI* c) {
            if (!c->GetName().empty()) kept.names.push_back(c->GetName());
            if (c->GetName() == L"pic") kept.pictureSize = SIZE{c->GetFixedWidth(), c->GetFixedHeight()};
        });
    }
    node.content = kept.defaults;
    // A list row lends its content; any other root is built whole (and refused or kept as is).
    CControlUI* shell = kept.builder.CreateShell(m_paintManager);
    if (auto* row = dynamic_cast<CListContainerElementUI*>(shell)) {
        row->SetContentLent(true);
        return row;
    }
    // Any other root: the shell is dropped and the whole template is built.
    delete shell;
    return kept.builder.Create(nullptr, m_paintManager, nullptr);
}

SIZE CTreeList::TemplatePictureSize(TreeRowKind kind) const
{
    return m_templates[static_cast<std::size_t>(kind)].pictureSize;
}

bool CTreeList::TemplateHas(TreeRowKind kind, const wchar_t* name) const
{
    const std::vector<std::wstring>& names = m_templates[static_cast<std::size_t>(kind)].names;
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool CTreeList::PlaceRow(CControlUI* row, TreeListNode& node, int index)
{
    row->SetTag(reinterpret_cast<UINT_PTR>(&node));
    auto* element = dynamic_cast<CListContainerElementUI*>(row);
    // A lending row has no controls yet; it gets the node's content when it is lent. Other rows
    // are written now.
    if (element == nullptr || !element->IsContentLent()) WriteRowContent(*row, node.content, node.text);
    bool added = index < 0 ? CListUI::Add(row) : CListUI::AddAt(row, index);
    // On failure the row is freed here. The caller's node is freed by its unique_ptr, so the tree
    // is left unchanged.
    if (!added) delete row;
    return added;
}

void CTreeList::LendContent(CListContainerElementUI& row)
{
    TreeListNode* node = NodeOfRow(&row);
    if (node == nullptr) return;
    RowTemplate& kept = m_templates[static_cast<std::size_t>(node->content.kind)];
    // A full row is built from the node's kind template each time the row is lent.
    std::unique_ptr<CControlUI> built(kept.builder.Create(nullptr, m_paintManager, nullptr));
    auto* container = built ? static_cast<CContainerUI*>(built->GetInterface(L"Container")) : nullptr;
    if (container == nullptr) return;
    // Written while still outside the window, so that no new layout is asked for.
    WriteRowContent(*built, node->content, node->text);
    std::vector<CControlUI*> controls;
    controls.reserve(static_cast<std::size_t>(container->GetCount()));
    for (int i = 0; i < container->GetCount(); ++i) controls.push_back(container->GetItemAt(i));
    // The children are taken out of the built container and handed to the row. The empty container
    // is freed with built.
    container->RemoveAll(true);
    row.AdoptContent(controls);
}

void CTreeList::TakeContentBack(CListContainerElementUI& row)
{
    // Saves what the controls show now, such as a changed tick, into the node before they go, so
    // the next lending shows it.
    if (TreeListNode* node = NodeOfRow(&row)) ReadRowContent(row, node->content, node->text, m_images);
    // Uses the window's manager, else the one given at construction. With neither, the controls
    // are plainly deleted.
    CPaintManagerUI* pm = m_pManager != nullptr ? m_pManager : m_paintManager;
    for (CControlUI* control : row.ReleaseContent()) {
        if (pm != nullptr) pm->DeleteControl(control);
        else delete control;
    }
}

TreeListNode* CTreeList::InsertRow(const std::wstring& text, const std::wstring& icon, bool group,
                                   TreeListNode* parent, bool first, bool heading, std::uintptr_t data, bool visible,
                                   bool ticked, bool deleted)
{
    if (parent == nullptr) parent = m_root.get();
    if (parent == nullptr || m_paintManager == nullptr) return nullptr;
    auto node = std::make_unique<TreeListNode>();
    CControlUI* row = MakeRow(TreeRowKind::kTree, rowTemplate, *node);
    if (row == nullptr) return nullptr;

    node->level = parent->level + 1;
    // Only children of the root (level 0) start open. Rows inserted later under a deeper node are
    // created hidden.
    node->open = node->level == 0;
    node->group = group;
    node->ticked = ticked;
    node->data = data;
    node->text = text;
    node->row = row;
    if (!parent->open || !visible) row->SetVisible(false);

    TreeRowContent& content = node->content;
    if (node->level == 0) {
        content.Set(TreeRowContent::kSpaceShown, false);
        // Top-level heading rows are disabled.
        if (heading) {
            row->SetEnabled(false);
            content.number = 200;
            content.SetCaption(text, text);
        }
    }
    if (!icon.empty()) {
        content.Set(TreeRowContent::kIconShown, true);
        content.image = m_images.Get(icon);
        content.SetLabel(text, text);
        content.color = deleted ? kDeletedColor : kNormalColor;
    }
    content.Set(TreeRowContent::kWxTicked, ticked);

    // For example, with a parent row at index 3 whose last descendant is at 7, a first child goes
    // to 4 and any other child to 8. A first child of a childless parent goes right below its row.
    // When the parent is the root, "first" and a childless root both give index 0.
    int index = 0;
    if (!parent->children.empty()) {
        const CControlUI* after = first ? parent->row : parent->LastDescendant()->row;
        index = after != nullptr ? IndexOfRow(after) + 1 : 0;
    } else if (parent != m_root.get()) {
        index = parent->row != nullptr ? IndexOfRow(parent->row) + 1 : 0;
    }
    // The node is linked only after the row is placed, so a failure leaves the tree as it was.
    if (!PlaceRow(row, *node, index)) return nullptr;
    TreeListNode* result = node.get();
    if (first) parent->PrependChild(std::move(node));
    else parent->AppendChild(std::move(node));
    return result;
}

void CTreeList::Reset()
{
    // The rows go before the tree, so no row keeps a tag pointing to a freed node.
    CListUI::RemoveAll();
    m_root = std::make_unique<TreeListNode>();
}

// [SECTION] smooth wheel scroll

void CTreeList::DoEvent(TEventUI& event)
{
    // Event types up to the wheel count as mouse events. When the list takes no mouse input, they
    // go to the parent, or to the layout base when there is none, and CListUI never sees them.
    const bool mouse = event.Type <= UIEVENT_SCROLLWHEEL;
    if (!IsMouseEnabled() && mouse) {
        if (m_pParent != nullptr) m_pParent->DoEvent(event);
        else CVerticalLayoutUI::DoEvent(event);
        return;
    }
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        OnWheel(event);
        return;
    }
    if (event.Type == UIEVENT_TIMER && event.wParam == kScrollTimerId) {
        OnScrollTimer();
        return;
    }
    CListUI::DoEvent(event);
}

void CTreeList::OnWheel(const TEventUI& event)
{
    // What is left of the running scroll's speed carries into the new one.
    int residual = 0;
    if (m_totalSteps != 0) {
        // residual = velocity × share². For example, velocity 20 with 10 of 20 steps left gives 20
        // × 0.25 = 5.
        double share = static_cast<double>(m_stepsLeft) / m_totalSteps;
        residual = static_cast<int>(m_velocity * share * share);
    }
    // The low word of wParam holds the scroll code.
    const int direction = static_cast<int>(event.wParam & 0xFFFF);
    // Up adds 8 from rest or while already going up, and 12 when reversing a downward scroll. Down
    // mirrors this. Any other code leaves the velocity as it was.
    if (direction == SB_LINEUP) m_velocity = m_velocity >= 0 ? residual + 8 : residual + 12;
    else if (direction == SB_LINEDOWN) m_velocity = m_velocity > 0 ? residual - 12 : residual - 8;
    m_velocity = std::clamp(m_velocity, -100, 100);
    // For example, one notch up from rest gives velocity 8 and 5 × floor(√8) = 10 steps; velocity
    // 100 gives 50 steps. Zero velocity gives zero steps, which the first timer tick stops.
    m_totalSteps = m_stepsLeft = 5u * static_cast<unsigned>(std::sqrt(static_cast<double>(std::abs(m_velocity))));
    if (m_pManager != nullptr) m_pManager->SetTimer(this, kScrollTimerId, kScrollTimerMs);
}

void CTreeList::OnScrollTimer()
{
    if (m_stepsLeft == 0) {
        StopScroll();
        return;
    }
    --m_stepsLeft;
    double share = static_cast<double>(m_stepsLeft) / m_totalSteps;
    // The step shrinks quadratically. For example, with velocity 8 and 10 steps, the first tick
    // uses 9 of 10 left: 8 × 0.81 = 6 pixels. The last tick moves 0 and the scroll stops.
    const int step = static_cast<int>(m_velocity * share * share);
    SIZE pos = GetScrollPos();
    const int bottom = GetScrollRange().cy;
    // A positive step lowers the scroll position, that is, scrolls up. The scroll stops at the top
    // (0), at the bottom of the range, or on a zero step.
    if ((step > 0 && pos.cy != 0) || (step < 0 && pos.cy != bottom)) SetScrollPos(SIZE{pos.cx, pos.cy - step}, true);
    else StopScroll();
}

void CTreeList::StopScroll()
{
    // Clears the speed and steps, so the next notch starts with no residual.
    m_velocity = 0;
    m_totalSteps = m_stepsLeft = 0;
    if (m_pManager != nullptr) m_pManager->KillTimer(this, kScrollTimerId);
}

// [SECTION] thumbnail tree list

CThumbTreeList::CThumbTreeList(CPaintManagerUI* manager) : CTreeList(manager) {}

std::wstring CThumbTreeList::EntryText(const std::wstring& name, int count)
{
    // For example, "Photos" with 12 gives "Photos (12)".
    return name + L" (" + std::to_wstring(count) + L")";
}

void CThumbTreeList::RenameEntry(TreeListNode& entry, const std::wstring& name, int count)
{
    const std::wstring text = EntryText(name, count);
    // A row holding its controls shows the name at once; a bare row's come with the node's.
    auto* element = dynamic_cast<CListContainerElementUI*>(entry.row);
    const bool bare = element != nullptr && element->IsContentLent() && !element->HasContent();
    if (!bare && entry.row != nullptr && m_paintManager != nullptr)
        if (CControlUI* title = m_paintManager->FindSubControlByName(entry.row, L"Title")) title->SetText(text);
    entry.text = text;
    // The node is updated in every case, so a later lending or write shows the new name.
    entry.content.SetLabel(text, text);
}

TreeListNode* CThumbTreeList::AddEntry(const std::wstring& name, int count, std::uintptr_t data, bool ticked)
{
    if (m_paintManager == nullptr) return nullptr;
    auto node = std::make_unique<TreeListNode>();
    CControlUI* row = MakeRow(TreeRowKind::kEntry, kEntryTemplate, *node);
    if (row == nullptr) return nullptr;
    node->level = 1;
    node->open = true;
    node->group = true;
    node->ticked = ticked;
    node->data = data;
    node->text = EntryText(name, count);
    node->row = row;
    node->content.Set(TreeRowContent::kBoxTicked, ticked);
    node->content.SetLabel(node->text, node->text);
    // Entries are 24 pixels high and appended at the end of the list and of the root's children.
    row->SetFixedHeight(24);
    if (!PlaceRow(row, *node, -1)) return nullptr;
    TreeListNode* result = node.get();
    m_root->AppendChild(std::move(node));
    return result;
}

TreeListNode* CThumbTreeList::AddPictureItem(TreeListNode* entry, const std::wstring& path,
                                             const std::wstring& fileName, std::uintptr_t data, bool ticked)
{
    // The page selects the "tabFileType" tab: 0 picture, 1 video or voice, 2 other file.
    return AddItem(0, entry, path, fileName, data, ticked);
}

TreeListNode* CThumbTreeList::AddMediaItem(TreeListNode* entry, const std::wstring& path,
                                           const std::wstring& fileName, std::uintptr_t data, bool ticked)
{
    return AddItem(1, entry, path, fileName, data, ticked);
}

TreeListNode* CThumbTreeList::AddFileItem(TreeListNode* entry, const std::wstring& path,
                                          const std::wstring& fileName, std::uintptr_t data, bool ticked)
{
    return AddItem(2, entry, path, fileName, data, ticked);
}

TreeListNode* CThumbTreeList::AddItem(int page, TreeListNode* entry, const std::wstring& path,
                                      const std::wstring& fileName, std::uintptr_t data, bool ticked)
{
    if (entry == nullptr || m_paintManager == nullptr) return nullptr;
    auto node = std::make_unique<TreeListNode>();
    CControlUI* row = MakeRow(TreeRowKind::kItem, kItemTemplate, *node);
    if (row == nullptr) return nullptr;
    // The template's control names are known only after MakeRow parses it. A template without
    // "tabFileType" gets no rows at all.
    if (!TemplateHas(TreeRowKind::kItem, L"tabFileType")) {
        delete row;
        return nullptr;
    }
    node->level = 2;
    node->open = true;
    node->group = false;
    node->ticked = ticked;
    node->data = data;
    node->text = path;
    node->row = row;
    TreeRowContent& content = node->content;
    content.number = page;
    content.Set(TreeRowContent::kBoxTicked, ticked);
    content.SetLabel(fileName, path);
    // Picture rows show the path as caption, start with the picture disabled and are 160 pixels
    // high. The other pages keep the template's height.
    if (page == 0) {
        content.SetCaption(path, path);
        content.Set(TreeRowContent::kPictureEnabled, false);
        row->SetFixedHeight(160);
    }
    // Items go to the end of the list, so an entry's items stay below it only if they are added
    // before the next entry.
    if (!PlaceRow(row, *node, -1)) return nullptr;
    TreeListNode* result = node.get();
    entry->AppendChild(std::move(node));
    return result;
}
