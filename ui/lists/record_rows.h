// Rows of the record pages, light enough for 100,000 of them. A record row is a bare row
// control; the controls of its template exist only while the row is in view or looked into
// by name (FindSubControlByName), lent by its template from a pool and filled from the
// row's own small store of values. When they go back, what the program changed on them is
// read into the store again. Kept per named control: text, text colour (labels), selected
// state (options and check boxes), own visibility, enabled state and background image;
// anything else set on a lent control (a bitmap, a tag) is not kept.
//
// The pages build rows with CRecordRowBuilder in place of DuiLib::CDialogBuilder (same
// calls) and add them to their lists as before; SetRowText and SetRowOption write the store
// directly, without lending the row its controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/dialog_builder.h"

class CRecordRowTemplate;

// One value of a row that differs from its template, for one named control.
struct RecordRowValue {
    enum Field : std::uint8_t {
        kText = 1u << 0,
        kTextColor = 1u << 1,
        kSelected = 1u << 2,
        kHidden = 1u << 3,
        kDisabled = 1u << 4,
        kBkImage = 1u << 5,
    };
    std::uint8_t control = 0;  // index among the template's named controls
    std::uint8_t fields = 0;   // the fields kept; kSelected, kHidden, kDisabled are the states
    std::uint8_t states = 0;
    std::uint32_t textColor = 0;
    std::wstring text;
    std::unique_ptr<std::wstring> bkImage;
};

class CRecordRowUI : public DuiLib::CListContainerElementUI {
public:
    explicit CRecordRowUI(std::shared_ptr<CRecordRowTemplate> rowTemplate);
    ~CRecordRowUI() override;
    DuiLib::IListContentSource* GetOwnContentSource() override;

    // Writes the store of a row that holds no controls (false: the name is not the
    // template's, or the row holds its controls: write those).
    bool StoreText(const wchar_t* name, const std::wstring& text, std::uint32_t color, bool setColor);
    bool StoreSelected(const wchar_t* name, bool selected);
    // The stored selected state (the template's when none is stored); false for a name not
    // in the template.
    bool StoredSelected(const wchar_t* name, bool& selected) const;

private:
    friend class CRecordRowTemplate;
    struct ControlSet;
    RecordRowValue* ValueOf(const wchar_t* name);

    std::shared_ptr<CRecordRowTemplate> m_template;
    std::vector<RecordRowValue> m_values;
    std::unique_ptr<ControlSet> m_set;  // while the row holds its controls
};

// The controls of one row template: their names, and a pool of control sets for the rows
// that hold theirs. Shared by the builder and its rows.
class CRecordRowTemplate : public DuiLib::IListContentSource {
public:
    CRecordRowTemplate(const DuiLib::CDialogBuilder& builder, DuiLib::CPaintManagerUI* manager,
                       DuiLib::IDialogBuilderCallback* callback);
    ~CRecordRowTemplate() override;
    // A full row built from the markup gives the names and the first set of the pool; false
    // (and the row untouched) when it is no row.
    bool Adopt(DuiLib::CControlUI* fullRow);
    // A bare row of the template.
    CRecordRowUI* NewRow(std::shared_ptr<CRecordRowTemplate> self);
    // The index of a named control; -1 for a name not in the template.
    int IndexOf(const wchar_t* name) const;
    bool DefaultSelected(int index) const;

    void LendContent(DuiLib::CListContainerElementUI& row) override;
    void TakeContentBack(DuiLib::CListContainerElementUI& row) override;

    // Sets in the pool (for tests and benches).
    std::size_t PooledSets() const { return m_pool.size(); }

private:
    std::unique_ptr<CRecordRowUI::ControlSet> TakeSet();
    std::unique_ptr<CRecordRowUI::ControlSet> SetFrom(DuiLib::CControlUI& fullRow);

    DuiLib::CDialogBuilder m_builder;
    DuiLib::CPaintManagerUI* m_manager;
    DuiLib::IDialogBuilderCallback* m_callback;
    std::vector<std::wstring> m_names;
    std::vector<bool> m_defaultSelected;
    std::vector<std::unique_ptr<CRecordRowUI::ControlSet>> m_pool;
};

// Builds record rows with the calls of DuiLib::CDialogBuilder: the first from the file (or
// markup), later ones from the kept markup. A template whose root is no list row is built
// in full, as the dialog builder does.
class CRecordRowBuilder {
public:
    DuiLib::CControlUI* Create(const DuiLib::CDuiString& xml, const wchar_t* type = nullptr,
                               DuiLib::IDialogBuilderCallback* callback = nullptr,
                               DuiLib::CPaintManagerUI* manager = nullptr, DuiLib::CControlUI* parent = nullptr);
    DuiLib::CControlUI* Create(DuiLib::IDialogBuilderCallback* callback = nullptr,
                               DuiLib::CPaintManagerUI* manager = nullptr, DuiLib::CControlUI* parent = nullptr);
    DuiLib::CMarkup* GetMarkup() { return m_builder.GetMarkup(); }
    // The rows' template; null before the first row.
    CRecordRowTemplate* Template() const { return m_template.get(); }

private:
    DuiLib::CControlUI* Placed(DuiLib::CControlUI* row, DuiLib::CControlUI* parent);

    DuiLib::CDialogBuilder m_builder;
    std::shared_ptr<CRecordRowTemplate> m_template;
};

// The text (and colour) or the selected state of a named control of a row: a record row
// without its controls keeps it in its store, any other row gets it on the control. False
// when the row has no such control.
bool SetRowText(DuiLib::CPaintManagerUI& pm, DuiLib::CControlUI* row, const wchar_t* name, const std::wstring& text,
                std::uint32_t color);
bool SetRowOption(DuiLib::CPaintManagerUI& pm, DuiLib::CControlUI* row, const wchar_t* name, bool selected);
bool IsRowOptionSelected(DuiLib::CPaintManagerUI& pm, DuiLib::CControlUI* row, const wchar_t* name);
