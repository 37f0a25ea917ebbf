// The add and re-text loops the record pages share (member templates of CMainFrame,
// included only by the pages' files).
#pragma once

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/list.h"
#include "scan/stores/record_flags.h"
#include "ui/lists/record_rows.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/records/record_page_names.h"

// Walks the chain through each record's next pointer and lets addRow build the row. addRow reports
// whether a row was added. The total added is counted once, at the end.
template <class Record, class AddRow>
void CMainFrame::AddRecordChain(const RecordPageNames& page, Record* first, AddRow addRow)
{
    auto* selectAll = Find(page.selectAll);
    auto* box = selectAll != nullptr ? static_cast<DuiLib::COptionUI*>(selectAll->GetInterface(L"Option")) : nullptr;
    // Without the select-all box the whole chain is skipped, and the type count is left untouched.
    if (box == nullptr) return;
    const bool checked = box->IsSelected();
    auto* list = dynamic_cast<DuiLib::CListUI*>(Find(page.list));
    int added = 0;
    for (Record* record = first; record != nullptr; record = record->next) {
        // A missing list still walks the whole chain but adds nothing, so the count grows by zero.
        if (list == nullptr) continue;
        // A row's position in its list is its record's index in the store, across chains.
        const int index = list->GetCount();
        // Records that addRow declines are not flagged, stored or counted, and they take no index.
        if (!addRow(*record, checked, IsRecordVisible(record->deleted, record->hidden))) continue;
        // Each new record's checked flag follows the select-all box, so it matches its row.
        SetFlag(record->checked, checked);
        if (m_resultStore) m_resultStore->AddRecord(page.type, index, record);
        ++added;
    }
    AddToTypeCount(page.type, added);
}

// Each row's tag holds a pointer to its record. rowTexts supplies name and text pairs, and all of
// a row's texts share one colour.
template <class Record, class RowTexts>
void CMainFrame::RetextRecordRows(const RecordPageNames& page, RowTexts rowTexts)
{
    auto* list = dynamic_cast<DuiLib::CListUI*>(Find(page.list));
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        DuiLib::CControlUI* row = list->GetItemAt(i);
        const auto* record = row != nullptr ? reinterpret_cast<const Record*>(row->GetTag()) : nullptr;
        // Rows without a tagged record are skipped.
        if (record == nullptr) continue;
        const std::uint32_t color = FlagSet(record->deleted) ? kDeletedRecordColor : kRecordColor;
        for (const auto& [name, text] : rowTexts(*record)) SetRowText(m_pm, row, name, text, color);
    }
}
