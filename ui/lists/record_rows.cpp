/*
 * Keeps list rows light by lending each record row its template's controls only while they are
 * needed, and otherwise holding just the values that differ from the template. The builder builds
 * the first row in full, and Adopt strips it into the template's names and first pooled control
 * set; later rows are bare shells that share the template. LendContent takes a set from the pool
 * or builds one, applies the row's stored values and hands the controls to the row.
 * TakeContentBack reads the differences back into the store, resets the controls to their defaults
 * and pools the set. The free functions write a bare row's store directly and otherwise act on the
 * real control.
 */
#include "ui/lists/record_rows.h"

#include <algorithm>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/core/paint_manager.h"

using namespace DuiLib;

namespace {

// What a named control of a fresh set shows.
struct ControlDefaults {
    std::wstring text;
    // Stays 0 for a control that is no label; TakeValues compares colour only for labels, so this
    // zero is never read for other controls.
    std::uint32_t textColor = 0;
    // False for a control that is no option; Adopt copies this value per named control into the
    // template's default selected states.
    bool selected = false;
    bool visible = true;
    bool enabled = true;
    std::wstring bkImage;
};

CLabelUI* LabelOf(CControlUI* control) { return dynamic_cast<CLabelUI*>(control); }

// Accepts null, so callers can pass a lookup result unchecked. It goes through GetInterface rather
// than a cast, so any control answering to "Option" counts, such as the check boxes of the test
// template.
COptionUI* OptionOf(CControlUI* control)
{
    return control != nullptr ? static_cast<COptionUI*>(control->GetInterface(L"Option")) : nullptr;
}

// Called once per named control of each new set, right after it is built, so the defaults are what
// the markup gives; TakeValues restores exactly these.
ControlDefaults ReadDefaults(CControlUI& control)
{
    ControlDefaults d;
    d.text = control.GetText();
    if (CLabelUI* label = LabelOf(&control)) d.textColor = label->GetTextColor();
    if (COptionUI* option = OptionOf(&control)) d.selected = option->IsSelected();
    d.visible = control.IsSelfVisible();
    d.enabled = control.IsEnabled();
    d.bkImage = control.GetBkImage();
    return d;
}

bool Has(const RecordRowValue& value, RecordRowValue::Field field) { return (value.fields & field) != 0; }
bool State(const RecordRowValue& value, RecordRowValue::Field field) { return (value.states & field) != 0; }

// Marks the field as kept and puts its on/off state in the matching bit of states. E.g. Keep(v,
// kHidden, false) with states 0b1000 sets bit 3 of fields and clears states to 0, which records
// "shown".
void Keep(RecordRowValue& value, RecordRowValue::Field field, bool state)
{
    value.fields |= field;
    value.states = static_cast<std::uint8_t>(state ? value.states | field : value.states & ~field);
}

}  // namespace

// The controls lent to a row: the template's top controls, its named ones in template
// order, and what each named one shows when fresh.
struct CRecordRowUI::ControlSet {
    // Owned by the set while it is pooled, where the template's destructor deletes them;
    // AdoptContent hands them to the row while the set is lent.
    std::vector<CControlUI*> top;
    // Collected in walk order and capped at the template's name count, so position i is meant to
    // line up with m_names[i], the index that IndexOf hands out and RecordRowValue::control
    // stores.
    std::vector<CControlUI*> named;
    // Parallel to named: defaults[i] belongs to named[i].
    std::vector<ControlDefaults> defaults;
    CLabelUI* Label(std::size_t i) const { return LabelOf(named[i]); }

    // Shows the row's values over the defaults.
    void Apply(const std::vector<RecordRowValue>& values) const
    {
        // Works only on a set at its defaults, because fields a value does not keep are left
        // untouched; a set therefore comes either fresh or reset by TakeValues.
        for (const RecordRowValue& v : values) {
            // Skips a value whose index lies past this set's named controls instead of reading out
            // of range.
            if (v.control >= named.size()) continue;
            CControlUI* c = named[v.control];
            if (Has(v, RecordRowValue::kText)) c->SetText(v.text);
            if (Has(v, RecordRowValue::kTextColor))
                if (CLabelUI* label = Label(v.control)) label->SetTextColor(v.textColor);
            if (Has(v, RecordRowValue::kSelected))
                if (COptionUI* option = OptionOf(c)) option->Selected(State(v, RecordRowValue::kSelected), false);
            // The state bit means hidden, so it is inverted into visibility.
            if (Has(v, RecordRowValue::kHidden)) c->SetVisible(!State(v, RecordRowValue::kHidden));
            if (Has(v, RecordRowValue::kDisabled)) c->SetEnabled(!State(v, RecordRowValue::kDisabled));
            // The image string exists only when the field was kept; a null pointer is skipped.
            if (Has(v, RecordRowValue::kBkImage) && v.bkImage) c->SetBkImage(*v.bkImage);
        }
    }

    // The values that differ from the defaults; the controls get their defaults back.
    std::vector<RecordRowValue> TakeValues() const
    {
        // Compares each named control with its default field by field, copies each difference into
        // one value for that control and puts the control back. The set leaves clean for the pool.
        // E.g. a check box ticked on a row whose template leaves it unticked yields
        // fields=kSelected and states=kSelected, and the box is unticked again.
        std::vector<RecordRowValue> values;
        for (std::size_t i = 0; i < named.size(); ++i) {
            CControlUI* c = named[i];
            const ControlDefaults& d = defaults[i];
            RecordRowValue v;
            // Fits in a uint8_t because named never holds more entries than m_names, which Adopt
            // caps at 255.
            v.control = static_cast<std::uint8_t>(i);
            if (c->GetText() != d.text) {
                v.fields |= RecordRowValue::kText;
                v.text = c->GetText();
                c->SetText(d.text);
            }
            // Colour is compared only for labels, matching ReadDefaults.
            if (CLabelUI* label = Label(i); label != nullptr && label->GetTextColor() != d.textColor) {
                v.fields |= RecordRowValue::kTextColor;
                v.textColor = label->GetTextColor();
                label->SetTextColor(d.textColor);
            }
            if (COptionUI* option = OptionOf(c); option != nullptr && option->IsSelected() != d.selected) {
                Keep(v, RecordRowValue::kSelected, option->IsSelected());
                option->Selected(d.selected, false);
            }
            if (c->IsSelfVisible() != d.visible) {
                // Self visibility is used, so a hidden parent does not count as a change of this
                // control.
                Keep(v, RecordRowValue::kHidden, !c->IsSelfVisible());
                c->SetVisible(d.visible);
            }
            if (c->IsEnabled() != d.enabled) {
                Keep(v, RecordRowValue::kDisabled, !c->IsEnabled());
                c->SetEnabled(d.enabled);
            }
            if (c->GetBkImage() != d.bkImage) {
                v.fields |= RecordRowValue::kBkImage;
                // Kept on the heap, so a value that leaves the image alone carries only a null
                // pointer.
                v.bkImage = std::make_unique<std::wstring>(c->GetBkImage());
                c->SetBkImage(d.bkImage);
            }
            // Controls without differences add nothing, so a row that matches its template stores
            // an empty vector.
            if (v.fields != 0) values.push_back(std::move(v));
        }
        // Drops spare capacity, because the vector stays in the row until the next lend.
        values.shrink_to_fit();
        return values;
    }
};

// [row]

CRecordRowUI::CRecordRowUI(std::shared_ptr<CRecordRowTemplate> rowTemplate) : m_template(std::move(rowTemplate)) {}

// Defined here, where ControlSet is complete, because the unique_ptr member needs the full type to
// delete it.
CRecordRowUI::~CRecordRowUI() = default;

// Names the shared template as this row's content source. LendContent and TakeContentBack rely on
// receiving only such rows, since they static_cast to CRecordRowUI.
IListContentSource* CRecordRowUI::GetOwnContentSource() { return m_template.get(); }

// Finds or appends the one value for a named control, so repeated writes to a name update a single
// entry. Returns null for a name not in the template.
RecordRowValue* CRecordRowUI::ValueOf(const wchar_t* name)
{
    const int index = m_template->IndexOf(name);
    if (index < 0) return nullptr;
    for (RecordRowValue& v : m_values)
        if (v.control == index) return &v;
    // Room for every named control at once: a page writes several.
    if (m_values.empty()) m_values.reserve(4);
    // The pointer returned points into m_values, so callers use it before any other entry is
    // added.
    RecordRowValue& added = m_values.emplace_back();
    added.control = static_cast<std::uint8_t>(index);
    return &added;
}

// Refuses a row that holds its controls, since TakeContentBack replaces the whole store from those
// controls. Without setColor, a colour stored earlier stays.
bool CRecordRowUI::StoreText(const wchar_t* name, const std::wstring& text, std::uint32_t color, bool setColor)
{
    if (HasContent()) return false;
    RecordRowValue* v = ValueOf(name);
    if (v == nullptr) return false;
    v->fields |= RecordRowValue::kText;
    v->text = text;
    if (setColor) {
        v->fields |= RecordRowValue::kTextColor;
        v->textColor = color;
    }
    return true;
}

// Same rule as StoreText: false for a row that holds its controls or for an unknown name.
bool CRecordRowUI::StoreSelected(const wchar_t* name, bool selected)
{
    if (HasContent()) return false;
    RecordRowValue* v = ValueOf(name);
    if (v == nullptr) return false;
    Keep(*v, RecordRowValue::kSelected, selected);
    return true;
}

bool CRecordRowUI::StoredSelected(const wchar_t* name, bool& selected) const
{
    const int index = m_template->IndexOf(name);
    if (index < 0) return false;
    // Starts from the template's default, then lets a stored kSelected override it.
    selected = m_template->DefaultSelected(index);
    for (const RecordRowValue& v : m_values)
        if (v.control == index && Has(v, RecordRowValue::kSelected)) selected = State(v, RecordRowValue::kSelected);
    return true;
}

// [template]

CRecordRowTemplate::CRecordRowTemplate(const CDialogBuilder& builder, CPaintManagerUI* manager,
                                       IDialogBuilderCallback* callback)
    : m_builder(builder), m_manager(manager), m_callback(callback)
{
}

// Deletes the top controls of each pooled set; sets that are lent out sit in their rows' m_set and
// are not reached here.
CRecordRowTemplate::~CRecordRowTemplate()
{
    for (auto& set : m_pool)
        for (CControlUI* control : set->top) delete control;
}

bool CRecordRowTemplate::Adopt(CControlUI* fullRow)
{
    // Only the library's own row: a row class of the program's would lose its behaviour.
    if (fullRow == nullptr || std::wstring_view(fullRow->GetClass()) != L"ListContainerElementUI") return false;
    // Names are taken in walk order, skipping the row itself. A name that appears twice is listed
    // twice, but IndexOf only ever returns the first.
    fullRow->ForEachControl([this, fullRow](CControlUI* c) {
        if (c != fullRow && !c->GetName().empty()) m_names.push_back(c->GetName());
    });
    // Caps the names so every index fits RecordRowValue::control, a uint8_t; named controls past
    // the cap are not kept.
    if (m_names.size() > 255) m_names.resize(255);
    // The adopted row becomes the first pooled set, so the first row to be lent reuses it instead
    // of building again.
    m_pool.push_back(SetFrom(*fullRow));
    for (const ControlDefaults& d : m_pool.back()->defaults) m_defaultSelected.push_back(d.selected);
    return true;
}

// Takes ownership of a full row: releases its top controls, deletes the emptied shell and collects
// at most as many named controls as the template has names. The static_cast depends on callers
// checking first, Adopt by class name and TakeSet by dynamic_cast.
std::unique_ptr<CRecordRowUI::ControlSet> CRecordRowTemplate::SetFrom(CControlUI& fullRow)
{
    auto set = std::make_unique<CRecordRowUI::ControlSet>();
    set->top = static_cast<CListContainerElementUI&>(fullRow).ReleaseContent();
    delete &fullRow;
    for (CControlUI* top : set->top) {
        top->ForEachControl([&set, this](CControlUI* c) {
            if (!c->GetName().empty() && set->named.size() < m_names.size()) set->named.push_back(c);
        });
    }
    for (CControlUI* c : set->named) set->defaults.push_back(ReadDefaults(*c));
    return set;
}

// The row keeps self, the shared pointer to this template, so the template lives at least as long
// as any of its rows.
CRecordRowUI* CRecordRowTemplate::NewRow(std::shared_ptr<CRecordRowTemplate> self)
{
    auto* row = new CRecordRowUI(std::move(self));
    m_builder.DressShell(*row, m_manager);
    row->SetContentLent(true);
    return row;
}

// Linear search that returns the first match; e.g. with names {check, Name, Date}, "Date" gives 2.
int CRecordRowTemplate::IndexOf(const wchar_t* name) const
{
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name) return static_cast<int>(i);
    return -1;
}

// False for any index out of range, including -1.
bool CRecordRowTemplate::DefaultSelected(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_defaultSelected.size() &&
           m_defaultSelected[static_cast<std::size_t>(index)];
}

// Reuses the most recently pooled set first. Otherwise it builds a full row from the builder's
// kept markup, returning null if building fails and deleting the result if it is no list element.
std::unique_ptr<CRecordRowUI::ControlSet> CRecordRowTemplate::TakeSet()
{
    if (!m_pool.empty()) {
        std::unique_ptr<CRecordRowUI::ControlSet> set = std::move(m_pool.back());
        m_pool.pop_back();
        return set;
    }
    CControlUI* full = m_builder.Create(m_callback, m_manager);
    if (full == nullptr) return nullptr;
    if (dynamic_cast<CListContainerElementUI*>(full) == nullptr) {
        delete full;
        return nullptr;
    }
    return SetFrom(*full);
}

// If no set can be had, the row stays bare and its store is untouched. Values are applied before
// the controls pass to the row.
void CRecordRowTemplate::LendContent(CListContainerElementUI& element)
{
    auto& row = static_cast<CRecordRowUI&>(element);
    std::unique_ptr<CRecordRowUI::ControlSet> set = TakeSet();
    if (!set) return;
    set->Apply(row.m_values);
    row.AdoptContent(set->top);
    row.m_set = std::move(set);
}

// Replaces the whole store. The values Apply put on the controls are still there unless the
// program changed them, so nothing kept is lost.
void CRecordRowTemplate::TakeContentBack(CListContainerElementUI& element)
{
    auto& row = static_cast<CRecordRowUI&>(element);
    if (!row.m_set) return;
    row.m_values = row.m_set->TakeValues();
    row.ReleaseContent();
    m_pool.push_back(std::move(row.m_set));
}

// [builder]

CControlUI* CRecordRowBuilder::Create(const CDuiString& xml, const wchar_t* type, IDialogBuilderCallback* callback,
                                      CPaintManagerUI* manager, CControlUI* parent)
{
    // Once a template exists, the xml argument is ignored and a bare row is built.
    if (m_template) return Create(callback, manager, parent);
    // Built without a parent, so the full row is not attached anywhere before Adopt deletes its
    // shell.
    CControlUI* full = m_builder.Create(xml, type, callback, manager, nullptr);
    if (full == nullptr) return nullptr;
    auto rowTemplate = std::make_shared<CRecordRowTemplate>(m_builder, manager, callback);
    // For a root that is no list row, the row is placed in full and m_template stays null, so
    // later calls to Create build in full from the kept markup.
    if (!rowTemplate->Adopt(full)) return Placed(full, parent);
    m_template = std::move(rowTemplate);
    return Placed(m_template->NewRow(m_template), parent);
}

CControlUI* CRecordRowBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent)
{
    if (!m_template) return m_builder.Create(callback, manager, parent);
    return Placed(m_template->NewRow(m_template), parent);
}

// Returns the row as is when either pointer is null. If the parent is no container or Add fails,
// the row is deleted and null is returned.
CControlUI* CRecordRowBuilder::Placed(CControlUI* row, CControlUI* parent)
{
    if (row == nullptr || parent == nullptr) return row;
    auto* container = static_cast<CContainerUI*>(parent->GetInterface(L"Container"));
    if (container != nullptr && container->Add(row)) return row;
    delete row;
    return nullptr;
}

// [writing rows]

namespace {

// Returns a record row only while it holds no controls; any other row, or a record row holding its
// controls, yields null.
CRecordRowUI* BareRecordRow(CControlUI* row)
{
    auto* record = dynamic_cast<CRecordRowUI*>(row);
    return record != nullptr && !record->HasContent() ? record : nullptr;
}

}  // namespace

// A bare record row is written through its store. Any other row is written on the control, and for
// a record row TakeValues later picks that change up.
bool SetRowText(CPaintManagerUI& pm, CControlUI* row, const wchar_t* name, const std::wstring& text,
                std::uint32_t color)
{
    if (CRecordRowUI* bare = BareRecordRow(row)) return bare->StoreText(name, text, color, true);
    CControlUI* control = row != nullptr ? pm.FindSubControlByName(row, name) : nullptr;
    if (control == nullptr) return false;
    control->SetText(text);
    if (CLabelUI* label = LabelOf(control)) label->SetTextColor(color);
    return true;
}

bool SetRowOption(CPaintManagerUI& pm, CControlUI* row, const wchar_t* name, bool selected)
{
    if (CRecordRowUI* bare = BareRecordRow(row)) return bare->StoreSelected(name, selected);
    COptionUI* option = OptionOf(row != nullptr ? pm.FindSubControlByName(row, name) : nullptr);
    if (option == nullptr) return false;
    option->Selected(selected, false);
    return true;
}

bool IsRowOptionSelected(CPaintManagerUI& pm, CControlUI* row, const wchar_t* name)
{
    bool selected = false;
    // False when the name is unknown, otherwise the stored or default state.
    if (CRecordRowUI* bare = BareRecordRow(row)) return bare->StoredSelected(name, selected) && selected;
    COptionUI* option = OptionOf(row != nullptr ? pm.FindSubControlByName(row, name) : nullptr);
    return option != nullptr && option->IsSelected();
}
