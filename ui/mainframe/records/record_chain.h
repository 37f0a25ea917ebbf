// The add loop the record pages share (a member template of CMainFrame, included only by
// the pages' files).
#pragma once

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/list.h"
#include "scan/stores/record_flags.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/records/record_page_names.h"

template <class Record, class AddRow>
void CMainFrame::AddRecordChain(const RecordPageNames& page, Record* first, AddRow addRow)
{
    auto* selectAll = Find(page.selectAll);
    auto* box = selectAll != nullptr ? static_cast<DuiLib::COptionUI*>(selectAll->GetInterface(L"Option")) : nullptr;
    if (box == nullptr) return;
    const bool checked = box->IsSelected();
    auto* list = dynamic_cast<DuiLib::CListUI*>(Find(page.list));
    int added = 0;
    for (Record* record = first; record != nullptr; record = record->next) {
        if (list == nullptr) continue;
        // A row's position in its list is its record's index in the store, across chains.
        const int index = list->GetCount();
        if (!addRow(*record, checked, IsRecordVisible(record->deleted, record->hidden))) continue;
        SetFlag(record->checked, checked);
        if (m_resultStore) m_resultStore->AddRecord(page.type, index, record);
        ++added;
    }
    AddToTypeCount(page.type, added);
}
