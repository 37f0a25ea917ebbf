// Tree lists of the result views: CTreeList, the indented tree of the data-type choice, and
// CThumbTreeList, the thumbnail list of the media pages (an entry row per group of files and
// the file rows below it). Both are flat lists underneath: the tree lives in the node
// records the control keeps beside its rows and in the order rows are inserted. Rows are
// built from row templates of the skin, parsed once. Both scroll smoothly on the wheel.
// Rows are bare row controls: the controls inside them exist only while a row is in view
// or looked into (see row_content.h), so that a list of 100,000 rows stays small.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/dialog_builder.h"
#include "ui/lists/row_content.h"

namespace DuiLib {
class CPaintManagerUI;
}  // namespace DuiLib

// One row of a tree list; the row control's tag points back to it. The list owns the nodes
// (and, as any list, the rows).
struct TreeListNode {
    int level = -1;      // -1 root; a row is one deeper than its parent; entries 1, items 2
    bool open = true;    // a row inserted under a node that is not open is created hidden
    bool group = false;  // a group heading (data-type tree) or a thumbnail entry
    bool ticked = false; // the state of the row's check box
    bool partial = false; // not ticked, but some of what the row stands for is
    std::uintptr_t data = 0;  // data-type flag, or the MediaRecord of an entry or item
    std::wstring text;        // the row's name; an entry's title; an item's file path
    DuiLib::CControlUI* row = nullptr;
    TreeRowContent content;   // what the row's controls show
    std::vector<std::unique_ptr<TreeListNode>> children;  // in display order
    TreeListNode* parent = nullptr;

    void AppendChild(std::unique_ptr<TreeListNode> child);
    void PrependChild(std::unique_ptr<TreeListNode> child);
    // Following the last child down to the deepest level; the node itself without children.
    TreeListNode* LastDescendant();
};

// The tag of a row that carries a node.
inline TreeListNode* NodeOfRow(const DuiLib::CControlUI* row)
{
    return row != nullptr ? reinterpret_cast<TreeListNode*>(row->GetTag()) : nullptr;
}

class CTreeList : public DuiLib::CListUI, private DuiLib::IListContentSource {
public:
    // The timer of the smooth wheel scroll.
    static constexpr UINT kScrollTimerId = 10;
    static constexpr UINT kScrollTimerMs = 50;

    explicit CTreeList(DuiLib::CPaintManagerUI* manager);
    ~CTreeList() override;

    // The container interface refuses text rows ("ListLabelElementUI") and null controls.
    bool Add(DuiLib::CControlUI* control) override;
    bool AddAt(DuiLib::CControlUI* control, int index) override;
    bool Remove(DuiLib::CControlUI* control, bool doNotDestroy = false) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;

    // A row of the row template under parent (the root when null), first among the parent's
    // children or after its last descendant; null when the row cannot be made or added.
    TreeListNode* InsertRow(const std::wstring& text, const std::wstring& icon, bool group, TreeListNode* parent,
                            bool first, bool heading, std::uintptr_t data, bool visible, bool ticked, bool deleted);
    // Empties the list and the tree; the templates stay parsed.
    void Reset();
    TreeListNode* GetRoot() const { return m_root.get(); }

    // The wheel scrolls smoothly on timer 10; everything else is the list's.
    void DoEvent(DuiLib::TEventUI& event) override;

    // The file name of the row template ("list_item_tree.xml" for the data-type tree).
    std::wstring rowTemplate;

protected:
    // A row of the kind's template (read from the file on first use) for the node, whose
    // content starts as the template's; null when the template is missing or broken.
    DuiLib::CControlUI* MakeRow(TreeRowKind kind, const std::wstring& file, TreeListNode& node);
    // The fixed size of the kind's "pic" control (template read already); 0, 0 without one.
    DuiLib::SIZE TemplatePictureSize(TreeRowKind kind) const;
    // Whether the kind's template (read already) holds a control of that name.
    bool TemplateHas(TreeRowKind kind, const wchar_t* name) const;
    // Tags the row with the node and adds it at the index (the end when -1); on failure the
    // row is deleted and false returned.
    bool PlaceRow(DuiLib::CControlUI* row, TreeListNode& node, int index);

    DuiLib::CPaintManagerUI* m_paintManager;
    std::unique_ptr<TreeListNode> m_root;

private:
    struct RowTemplate {
        DuiLib::CDialogBuilder builder;
        TreeRowContent defaults;
        std::vector<std::wstring> names;  // the names of the template's controls
        DuiLib::SIZE pictureSize{};        // the fixed size of its "pic" control
    };

    void LendContent(DuiLib::CListContainerElementUI& row) override;
    void TakeContentBack(DuiLib::CListContainerElementUI& row) override;

    RowTemplate m_templates[kTreeRowKinds];
    CRowImages m_images;
    void OnWheel(const DuiLib::TEventUI& event);
    void OnScrollTimer();
    void StopScroll();

    int m_velocity = 0;  // pixels per step, positive upwards
    unsigned m_totalSteps = 0;
    unsigned m_stepsLeft = 0;
};

class CThumbTreeList : public CTreeList {
public:
    explicit CThumbTreeList(DuiLib::CPaintManagerUI* manager);

    // The heading row of a group, "name (count)", appended at the end.
    TreeListNode* AddEntry(const std::wstring& name, int count, std::uintptr_t data, bool ticked);
    // An entry row's new name, with the count.
    void RenameEntry(TreeListNode& entry, const std::wstring& name, int count);
    // File rows of an entry, appended at the end: a picture (page 0 of "tabFileType", with
    // its path on "pic"), a video or voice file (page 1) or another file (page 2).
    TreeListNode* AddPictureItem(TreeListNode* entry, const std::wstring& path, const std::wstring& fileName,
                                 std::uintptr_t data, bool ticked);
    TreeListNode* AddMediaItem(TreeListNode* entry, const std::wstring& path, const std::wstring& fileName,
                               std::uintptr_t data, bool ticked);
    TreeListNode* AddFileItem(TreeListNode* entry, const std::wstring& path, const std::wstring& fileName,
                              std::uintptr_t data, bool ticked);
    // The box a picture row's "pic" shows its picture in (the template's fixed size); 0, 0
    // before the first file row.
    DuiLib::SIZE PictureSize() const { return TemplatePictureSize(TreeRowKind::kItem); }

private:
    static std::wstring EntryText(const std::wstring& name, int count);
    TreeListNode* AddItem(int page, TreeListNode* entry, const std::wstring& path, const std::wstring& fileName,
                          std::uintptr_t data, bool ticked);
};
