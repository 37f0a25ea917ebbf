// [SECTION] record pages: the row work the six simple record pages share.
#include "ui/mainframe/main_frame.h"

#include "platform/duilib/controls/list.h"
#include "scan/stores/record_flags.h"
#include "ui/mainframe/records/record_page_names.h"

using namespace DuiLib;

bool CMainFrame::IsRecordVisible(const std::uint8_t& deleted, const std::uint8_t& hidden) const
{
    return !FlagSet(hidden) && (!m_deletedOnly || FlagSet(deleted));
}

CControlUI* CMainFrame::AddRecordRow(const RecordPageNames& page, CRecordRowBuilder& builder, void* record, bool deleted,
                                     bool visible, bool checked, const RecordRowTexts& texts)
{
    auto* list = dynamic_cast<CListUI*>(Find(page.list));
    if (list == nullptr) return nullptr;
    // The template is parsed for the page's first row; later rows come from the kept markup
    // and hold their controls only while they are in view.
    CControlUI* row = builder.GetMarkup()->IsValid() ? builder.Create(nullptr, &m_pm)
                                                     : builder.Create(page.rowTemplate, nullptr, nullptr, &m_pm);
    if (row == nullptr) return nullptr;
    const std::uint32_t color = deleted ? kDeletedRecordColor : kRecordColor;
    for (const auto& [name, text] : texts) SetRowText(m_pm, row, name, text, color);
    SetRowOption(m_pm, row, L"check", checked);
    row->SetTag(reinterpret_cast<UINT_PTR>(record));
    row->SetVisible(visible);
    if (!list->Add(row)) {
        delete row;
        return nullptr;
    }
    return row;
}

bool CMainFrame::RefreshRecordList(const RecordPageNames& page, bool& selected)
{
    if ((m_resultsMask & page.type) == 0) return false;
    auto* list = dynamic_cast<CListUI*>(Find(page.list));
    if (list == nullptr) return false;
    int shown = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        if (row == nullptr || row->GetTag() == 0) continue;
        // Every record of these pages starts with its deleted, checked and hidden bytes.
        auto* head = reinterpret_cast<std::uint8_t*>(row->GetTag());
        const bool visible = IsRecordVisible(head[0], head[2]);
        row->SetVisible(visible);
        shown += visible ? 1 : 0;
    }
    // The pane shows a row the list shows, or nothing.
    if (!IsSelectionShown(*list)) list->SelectItem(-1);
    selected = list->GetCurSel() >= 0;
    SetVisible(page.layout, shown > 0);
    SetVisible(page.emptyText, shown == 0);
    return true;
}
