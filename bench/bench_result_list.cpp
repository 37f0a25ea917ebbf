// bench_result_list [ROWS]: fills three result lists of ROWS rows each (default 100,000) the
// way the result pages do, in an 800 x 600 window painted headless (Cairo into an image):
// template rows of a record page (a check box and five labels, each row tagged with its
// record, ticked with the select-all state and coloured by the deleted flag), chat bubbles
// and thumbnail rows; then the same rows in a GtkTreeView as the peer. Prints for each list
// (rows, bubbles, thumbs, peer) one "<list>_<figure>: <value>" line per figure: the fill
// (building and adding the rows, then the first layout and paint), the median and longest
// step of the smooth wheel scroll (100 steps on its timer, each painted), the refresh that
// hides every other row, ticking every visible row, emptying the list, and the memory per
// row. Run under xvfb-run (the peer needs a display).
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/gtk_list_peer.h"
#include "bench/list_bench.h"
#include "platform/duilib/core/window_impl_base.h"
#include "ui/lists/record_rows.h"
#include "ui/lists/sms_element.h"
#include "ui/lists/thumb_element.h"
#include "ui/lists/tree_list.h"

namespace {

using namespace DuiLib;
using namespace list_bench;

// The head of a result record: what the pages read and write of it.
struct Record {
    bool deleted = false;
    bool checked = false;
    bool hidden = false;
};

constexpr DWORD kDeletedColor = 0xFFFF7F27;
constexpr DWORD kNormalColor = 0xFF444444;
constexpr const wchar_t* kLabels[] = {L"name", L"number", L"date", L"duration", L"kind"};

// A record row: the check box's fourth parent is the row.
constexpr const wchar_t* kRowTemplate = LR"(<ListContainerElement height="32">
  <HorizontalLayout inset="8,0,8,0" childpadding="8">
    <HorizontalLayout width="24">
      <VerticalLayout inset="0,8,0,8">
        <CheckBox name="check" normalimage="file='../default/images/check_normal.png' dest='0,0,16,16'"
                  selectedimage="file='../default/images/check_selected.png' dest='0,0,16,16'"/>
      </VerticalLayout>
    </HorizontalLayout>
    <Label name="name" width="180" endellipsis="true"/>
    <Label name="number" width="150" endellipsis="true"/>
    <Label name="date" width="170" endellipsis="true"/>
    <Label name="duration" width="80"/>
    <Label name="kind" endellipsis="true"/>
  </HorizontalLayout>
</ListContainerElement>)";

// The lists are tree lists, which glide on the wheel (timer 10); their rows are the pages'.
class ResultWindow : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"BenchWnd"; }
    CDuiString GetSkinFile() override
    {
        return LR"(<Window size="800,600"><VerticalLayout>
                   <TreeList name="rows" header="hidden" visible="false"/>
                   <TreeList name="bubbles" header="hidden" visible="false"/>
                   <TreeList name="thumbs" header="hidden" visible="false"/></VerticalLayout></Window>)";
    }
    CControlUI* CreateControl(const wchar_t* name) override
    {
        return std::wstring_view(name) == L"TreeList" ? new CTreeList(&m_pm) : nullptr;
    }
};

bool IsShown(const Record& record, bool deletedOnly) { return !record.hidden && (!deletedOnly || record.deleted); }

Record* RecordOf(CControlUI* row) { return reinterpret_cast<Record*>(row->GetTag()); }

// What a bench does to a list beyond filling it: tick one visible row.
struct ListKind {
    const char* name;
    std::function<void(ResultWindow&, CTreeList&, std::vector<Record>&)> fill;
    std::function<void(ResultWindow&, CTreeList&, CControlUI&)> tick;
};

void FillRows(ResultWindow& window, CTreeList& list, std::vector<Record>& records)
{
    CRecordRowBuilder builder;
    const bool selectAll = false;  // the select-all box, read once before the loop
    for (std::size_t i = 0; i < records.size(); ++i) {
        Record& record = records[i];
        CControlUI* row = i == 0 ? builder.Create(kRowTemplate, nullptr, nullptr, &window.m_pm)
                                 : builder.Create(nullptr, &window.m_pm);
        if (row == nullptr || !list.Add(row)) std::abort();
        row->SetVisible(IsShown(record, false));
        row->SetTag(reinterpret_cast<UINT_PTR>(&record));
        const std::wstring n = std::to_wstring(i);
        const std::wstring texts[] = {L"Contact " + n, L"+44 20 7946 " + n, L"2024-05-01 12:34:56", L"00:03:25",
                                      i % 3 == 0 ? L"Outgoing" : L"Incoming"};
        for (std::size_t l = 0; l < std::size(kLabels); ++l)
            SetRowText(window.m_pm, row, kLabels[l], texts[l], record.deleted ? kDeletedColor : kNormalColor);
        SetRowOption(window.m_pm, row, L"check", selectAll);
        record.checked = selectAll;
    }
}

void TickRow(ResultWindow& window, CTreeList&, CControlUI& row) { SetRowOption(window.m_pm, &row, L"check", true); }

void FillBubbles(ResultWindow& window, CTreeList& list, std::vector<Record>& records)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto* bubble = new CListSMSElementUI(&window.m_pm);
        const bool own = i % 2 == 0;
        bubble->bubbleType = own ? CListSMSElementUI::kOwnSide : CListSMSElementUI::kOtherSide;
        bubble->showAvatar = !own;
        bubble->messageKind = 1;
        bubble->textColor = records[i].deleted ? kDeletedColor : kNormalColor;
        bubble->SetText(L"Message " + std::to_wstring(i) + L": see you at the station at six?");
        bubble->SetBubbleWidth(360, true);
        bubble->SetFixedHeight(64);
        bubble->SetTag(reinterpret_cast<UINT_PTR>(&records[i]));
        list.Add(bubble);
    }
}

void TickBubble(ResultWindow&, CTreeList& list, CControlUI& row) { list.CheckSelectElement(&row, true); }

void FillThumbs(ResultWindow& window, CTreeList& list, std::vector<Record>& records)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto* row = new CListThumbElementUI(&window.m_pm);
        row->rowStyle = CListThumbElementUI::kWxChat;
        row->SetText(L"Friend " + std::to_wstring(i));
        row->subText = L"See you at the station at six?";
        row->rightText = L"2024/05/01";
        row->rightSubText = std::to_wstring(i % 500);
        row->defaultAvatar = L"../default/icon/wx_friend_head.png";
        row->textColor = records[i].deleted ? kDeletedColor : kNormalColor;
        row->SetFixedHeight(56);
        row->SetTag(reinterpret_cast<UINT_PTR>(&records[i]));
        list.Add(row);
    }
}

void TickThumb(ResultWindow&, CTreeList&, CControlUI& row) { static_cast<CListThumbElementUI&>(row).SetCheck(true); }

ListFigures Measure(ResultWindow& window, CTreeList& list, int rows, const ListKind& kind, std::vector<int>& offsets)
{
    ListFigures figures;
    Canvas canvas;
    list.SetVisible(true);
    const long before = CurrentRssKb();
    Clock::time_point start = Clock::now();
    std::vector<Record> records(static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < records.size(); ++i) records[i].deleted = i % 7 == 0;
    kind.fill(window, list, records);
    canvas.Paint(window.m_pm);
    figures.fillMs = Ms(start);
    figures.kbPerRow = KbPerRow(before, CurrentRssKb(), rows);

    // A fling: a notch down every fifth step keeps the glide at its top speed.
    std::vector<double> ticks;
    offsets.clear();
    for (int step = 0; step < 100; ++step) {
        if (step % 5 == 0) {
            TEventUI wheel{};
            wheel.Type = UIEVENT_SCROLLWHEEL;
            wheel.wParam = SB_LINEDOWN;
            list.DoEvent(wheel);
        }
        TEventUI timer{};
        timer.Type = UIEVENT_TIMER;
        timer.wParam = CTreeList::kScrollTimerId;
        Clock::time_point t = Clock::now();
        list.DoEvent(timer);
        canvas.Paint(window.m_pm);
        ticks.push_back(Ms(t));
        offsets.push_back(list.GetScrollPos().cy);
    }
    figures.tickMedianMs = Median(ticks);
    figures.tickMaxMs = Max(ticks);

    // A search hid every other record; the page's refresh applies the visibility rule.
    for (std::size_t i = 0; i < records.size(); ++i) records[i].hidden = i % 2 == 1;
    start = Clock::now();
    int shown = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        CControlUI* row = list.GetItemAt(i);
        const Record* record = RecordOf(row);
        if (record == nullptr) continue;
        const bool visible = IsShown(*record, false);
        row->SetVisible(visible);
        shown += visible ? 1 : 0;
    }
    canvas.Paint(window.m_pm);
    figures.refreshMs = Ms(start);
    if (shown != (rows + 1) / 2) std::abort();

    // Select-all over the visible rows: each record and its row's box.
    start = Clock::now();
    for (int i = 0; i < list.GetCount(); ++i) {
        CControlUI* row = list.GetItemAt(i);
        if (!row->IsVisible()) continue;
        RecordOf(row)->checked = true;
        kind.tick(window, list, *row);
    }
    canvas.Paint(window.m_pm);
    figures.checkAllMs = Ms(start);

    start = Clock::now();
    list.RemoveAll();
    canvas.Paint(window.m_pm);
    figures.clearMs = Ms(start);
    list.SetVisible(false);
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    if (!UseProgramSkin()) return 2;
    ResultWindow window;
    if (window.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0) == nullptr) return 2;

    const ListKind kinds[] = {{"rows", FillRows, TickRow}, {"bubbles", FillBubbles, TickBubble},
                              {"thumbs", FillThumbs, TickThumb}};
    std::vector<int> offsets, rowOffsets;
    for (const ListKind& kind : kinds) {
        auto* list = static_cast<CTreeList*>(window.m_pm.FindControl(Utf8ToWide(kind.name)));
        if (list == nullptr) return 2;
        PrintFigures(kind.name, Measure(window, *list, rows, kind, offsets));
        if (rowOffsets.empty()) rowOffsets = offsets;
    }
    window.DestroyWindow();

    // The peer scrolls by the template rows' steps.
    ListFigures peer;
    if (!MeasureGtkPeer(rows, rowOffsets, peer)) {
        std::fprintf(stderr, "no display for the peer: run under xvfb-run\n");
        return 2;
    }
    PrintFigures("peer", peer);
    return 0;
}
