// The content of tree-list rows: what the named controls inside a row show (its check box,
// names, icon, picture), kept as a small record beside the row's node while the row holds
// no controls. A row of a large tree list is a bare row control; the list lends it a set of
// controls built from its template while it is in view or looked into, writes the record
// onto them, and reads back what the program changed before it takes them away again.
// Only the values listed here are kept: those the lists and the result pages set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap/bitmap.h"
#include "platform/duilib/core/ui_types.h"

namespace DuiLib {
class CControlUI;
}  // namespace DuiLib

// The templates of the rows: the data-type tree's row, a thumbnail entry, a thumbnail item.
enum class TreeRowKind : std::uint8_t { kTree, kEntry, kItem };
constexpr std::size_t kTreeRowKinds = 3;

// A picture kept for a row while no picture control shows it.
struct KeptPicture {
    Bitmap bitmap;
    DuiLib::RECT source{};
};

// What a row's named controls show. A text equal to the node's own is only flagged; images
// that repeat from row to row are shared.
struct TreeRowContent {
    enum Flag : std::uint16_t {
        kBoxTicked = 1u << 0,       // "checkbox", "cbThumbEntry" or "cbThumb" selected
        kWxTicked = 1u << 1,        // "checkboxWx" selected
        kSpaceShown = 1u << 2,      // "itemSpace" visible
        kIconShown = 1u << 3,       // "itemIco" visible
        kPictureEnabled = 1u << 4,  // "pic" enabled
        kLoadingShown = 1u << 5,    // "txtLoading" visible
        kLabelIsText = 1u << 6,     // the label reads the node's text
        kCaptionIsText = 1u << 7,   // the caption reads the node's text
        kBoxPartial = 1u << 8,      // "checkbox" drawn partly ticked
    };

    TreeRowKind kind = TreeRowKind::kTree;
    std::uint16_t flags = 0;
    std::int32_t number = 0;   // "itemCheck"'s width (tree); "tabFileType"'s page (item)
    std::uint32_t color = 0;   // "itemName"'s text colour (tree)
    std::wstring label;        // "itemName" (tree), "Title" (entry), "fileName" (item)
    std::wstring caption;      // "checkbox" (tree), "pic" (item)
    std::shared_ptr<const std::wstring> image;  // "ico" (tree), "pic" (item) background
    std::shared_ptr<KeptPicture> picture;       // "pic"'s bitmap (item); null: none

    bool Has(Flag flag) const { return (flags & flag) != 0; }
    void Set(Flag flag, bool on) { flags = static_cast<std::uint16_t>(on ? flags | flag : flags & ~flag); }
    // The texts as the controls show them, against the node's text.
    void SetLabel(const std::wstring& text, const std::wstring& nodeText);
    void SetCaption(const std::wstring& text, const std::wstring& nodeText);
    const std::wstring& Label(const std::wstring& nodeText) const { return Has(kLabelIsText) ? nodeText : label; }
    const std::wstring& Caption(const std::wstring& nodeText) const
    {
        return Has(kCaptionIsText) ? nodeText : caption;
    }
};

// Shares one copy of each image name among the rows (null for an empty name).
class CRowImages {
public:
    std::shared_ptr<const std::wstring> Get(const std::wstring& name);
    void Clear() { m_images.clear(); }

private:
    std::vector<std::shared_ptr<const std::wstring>> m_images;
};

// Reads what the row's named controls show into the content (of content.kind).
void ReadRowContent(DuiLib::CControlUI& row, TreeRowContent& content, const std::wstring& nodeText,
                    CRowImages& images);
// Makes the row's named controls show the content; a kept picture moves onto "pic".
void WriteRowContent(DuiLib::CControlUI& row, TreeRowContent& content, const std::wstring& nodeText);
