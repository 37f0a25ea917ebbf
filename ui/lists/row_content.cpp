/*
 * Copies what the named controls of a tree, entry or item row show into a TreeRowContent, and
 * writes it back onto a row's controls. Each kind has a fixed table from control names to Field
 * values. ForEachField walks the row's controls and calls the reader or writer for every control
 * whose name is in that kind's table. Texts equal to the node's text are kept as a flag instead of
 * a copy, background image names are shared through CRowImages, and a picture's bitmap moves out
 * of its control on reading and back in on writing.
 */
#include "ui/lists/row_content.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/controls/picture.h"

using namespace DuiLib;

namespace {

// The named controls of each kind of row and what each shows.
enum class Field : std::uint8_t {
    kSpace,      // visible: kSpaceShown
    kCheckArea,  // fixed width: number
    kBox,        // selected: kBoxTicked; partly ticked: kBoxPartial; text: caption (tree)
    kWxBox,      // selected: kWxTicked
    kIconArea,   // visible: kIconShown
    kIcon,       // background: image
    kLabel,      // text: label; text colour: color (tree)
    kTab,        // page: number
    kPicture,    // text: caption; enabled: kPictureEnabled; background: image; bitmap: picture
    kLoading,    // visible: kLoadingShown
};

struct NamedField {
    std::wstring_view name;
    Field field;
};

// Names must match exactly; a name a row lacks is simply never visited.
constexpr NamedField kTreeFields[] = {
    {L"itemSpace", Field::kSpace}, {L"itemCheck", Field::kCheckArea}, {L"checkbox", Field::kBox},
    {L"checkboxWx", Field::kWxBox}, {L"itemIco", Field::kIconArea},  {L"ico", Field::kIcon},
    {L"itemName", Field::kLabel},
};
constexpr NamedField kEntryFields[] = {{L"cbThumbEntry", Field::kBox}, {L"Title", Field::kLabel}};
constexpr NamedField kItemFields[] = {
    {L"tabFileType", Field::kTab}, {L"cbThumb", Field::kBox},     {L"fileName", Field::kLabel},
    {L"pic", Field::kPicture},     {L"txtLoading", Field::kLoading},
};

// Calls fn(control, field) for each named control of the row that the kind keeps.
template <typename Fn>
void ForEachField(CControlUI& row, TreeRowKind kind, Fn fn)
{
    // A kind outside the three cases leaves the span empty, so fn is never called.
    std::span<const NamedField> fields;
    switch (kind) {
    case TreeRowKind::kTree: fields = kTreeFields; break;
    case TreeRowKind::kEntry: fields = kEntryFields; break;
    case TreeRowKind::kItem: fields = kItemFields; break;
    }
    row.ForEachControl([&](CControlUI* control) {
        // The walk visits the row itself, which no table maps.
        if (control == &row) return;
        const std::wstring& name = control->GetName();
        if (name.empty()) return;
        // The first table entry with that name wins; several controls sharing a name are each
        // passed to fn.
        auto it = std::find_if(fields.begin(), fields.end(), [&](const NamedField& f) { return f.name == name; });
        if (it != fields.end()) fn(*control, it->field);
    });
}

// Stores a flag instead of a copy when text equals the node's text. E.g. with nodeText "Report",
// text "Report" sets the flag and clears the slot, while "Report (2)" clears the flag and stores
// the string.
void SetText(std::wstring& slot, TreeRowContent& content, TreeRowContent::Flag isText, const std::wstring& text,
             const std::wstring& nodeText)
{
    // Empty text never counts as the same, so empty text with an empty node text clears the flag.
    const bool same = !text.empty() && text == nodeText;
    content.Set(isText, same);
    if (same) slot.clear();
    else slot = text;
}

}  // namespace

void TreeRowContent::SetLabel(const std::wstring& text, const std::wstring& nodeText)
{
    SetText(label, *this, kLabelIsText, text, nodeText);
}

void TreeRowContent::SetCaption(const std::wstring& text, const std::wstring& nodeText)
{
    SetText(caption, *this, kCaptionIsText, text, nodeText);
}

// Returns the one shared string for each image name, so rows showing "x.png" point to a single
// copy. An empty name gives null, meaning no image.
std::shared_ptr<const std::wstring> CRowImages::Get(const std::wstring& name)
{
    if (name.empty()) return nullptr;
    for (const auto& image : m_images)
        if (*image == name) return image;
    return m_images.emplace_back(std::make_shared<const std::wstring>(name));
}

void ReadRowContent(CControlUI& row, TreeRowContent& content, const std::wstring& nodeText, CRowImages& images)
{
    const bool tree = content.kind == TreeRowKind::kTree;
    ForEachField(row, content.kind, [&](CControlUI& control, Field field) {
        switch (field) {
        case Field::kSpace: content.Set(TreeRowContent::kSpaceShown, control.IsSelfVisible()); break;
        // kCheckArea and kTab both use number, but they belong to the tree and item tables, so one
        // kind never sets both.
        case Field::kCheckArea: content.number = control.GetFixedWidth(); break;
        case Field::kBox:
            if (auto* box = dynamic_cast<COptionUI*>(&control)) content.Set(TreeRowContent::kBoxTicked, box->IsSelected());
            // Only check boxes carry a partial state; for other options the flag keeps its earlier
            // value.
            if (auto* box = dynamic_cast<CCheckBoxUI*>(&control)) content.Set(TreeRowContent::kBoxPartial, box->IsPartial());
            if (tree) content.SetCaption(control.GetText(), nodeText);
            break;
        case Field::kWxBox:
            if (auto* box = dynamic_cast<COptionUI*>(&control)) content.Set(TreeRowContent::kWxTicked, box->IsSelected());
            break;
        case Field::kIconArea: content.Set(TreeRowContent::kIconShown, control.IsSelfVisible()); break;
        case Field::kIcon:
            // Keeps the existing pointer when the name is unchanged and skips the lookup.
            if (!content.image || *content.image != control.GetBkImage()) content.image = images.Get(control.GetBkImage());
            break;
        case Field::kLabel:
            content.SetLabel(control.GetText(), nodeText);
            if (auto* label = dynamic_cast<CLabelUI*>(&control); label != nullptr && tree)
                content.color = label->GetTextColor();
            break;
        case Field::kTab:
            if (auto* tab = dynamic_cast<CTabLayoutUI*>(&control)) content.number = tab->GetCurSel();
            break;
        case Field::kPicture:
            content.SetCaption(control.GetText(), nodeText);
            content.Set(TreeRowContent::kPictureEnabled, control.IsEnabled());
            if (!content.image || *content.image != control.GetBkImage()) content.image = images.Get(control.GetBkImage());
            // Cleared first, so a picture without a bitmap leaves no bitmap kept.
            content.picture.reset();
            if (auto* picture = dynamic_cast<CPictureUI*>(&control); picture != nullptr && picture->GetBitmap() != nullptr) {
                auto kept = std::make_shared<KeptPicture>();
                kept->source = picture->GetBitmapSource();
                // The bitmap is taken from the control and held here until WriteRowContent passes
                // it back with SetBitmap.
                kept->bitmap = picture->TakeBitmap();
                content.picture = std::move(kept);
            }
            break;
        case Field::kLoading: content.Set(TreeRowContent::kLoadingShown, control.IsSelfVisible()); break;
        }
    });
}

void WriteRowContent(CControlUI& row, TreeRowContent& content, const std::wstring& nodeText)
{
    const bool tree = content.kind == TreeRowKind::kTree;
    // A static empty string, so a reference stays valid when no image is kept.
    static const std::wstring kNone;
    ForEachField(row, content.kind, [&](CControlUI& control, Field field) {
        switch (field) {
        case Field::kSpace: control.SetVisible(content.Has(TreeRowContent::kSpaceShown)); break;
        case Field::kCheckArea: control.SetFixedWidth(content.number); break;
        case Field::kBox:
            if (auto* box = dynamic_cast<COptionUI*>(&control)) box->Selected(content.Has(TreeRowContent::kBoxTicked), false);
            // After the selection, which ends the partial state.
            if (auto* box = dynamic_cast<CCheckBoxUI*>(&control)) box->SetPartial(content.Has(TreeRowContent::kBoxPartial));
            if (tree) control.SetText(content.Caption(nodeText));
            break;
        case Field::kWxBox:
            if (auto* box = dynamic_cast<COptionUI*>(&control)) box->Selected(content.Has(TreeRowContent::kWxTicked), false);
            break;
        case Field::kIconArea: control.SetVisible(content.Has(TreeRowContent::kIconShown)); break;
        case Field::kIcon: control.SetBkImage(content.image ? *content.image : kNone); break;
        case Field::kLabel:
            control.SetText(content.Label(nodeText));
            if (auto* label = dynamic_cast<CLabelUI*>(&control); label != nullptr && tree) label->SetTextColor(content.color);
            break;
        case Field::kTab:
            if (auto* tab = dynamic_cast<CTabLayoutUI*>(&control)) tab->SelectItem(content.number);
            break;
        case Field::kPicture:
            control.SetText(content.Caption(nodeText));
            control.SetEnabled(content.Has(TreeRowContent::kPictureEnabled));
            control.SetBkImage(content.image ? *content.image : kNone);
            // The bitmap is handed back once and the kept picture is cleared, so a second write
            // without a new read leaves the control's bitmap as it is.
            if (auto* picture = dynamic_cast<CPictureUI*>(&control); picture != nullptr && content.picture) {
                picture->SetBitmap(std::move(content.picture->bitmap), content.picture->source);
                content.picture.reset();
            }
            break;
        case Field::kLoading: control.SetVisible(content.Has(TreeRowContent::kLoadingShown)); break;
        }
    });
}
