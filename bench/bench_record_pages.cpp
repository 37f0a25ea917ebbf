// bench_record_pages [N]: the record pages of the main window against GTK and Pango, in one
// run under a display (xvfb-run). N call records (default 50,000) go through the call-history
// page's add function and are painted (the window's tree onto an image surface); a
// GtkListStore behind a GtkTreeView in fixed-height mode takes the same rows. A conversation
// of 20,000 messages is opened on the messages page; Pango measures the same texts. Prints:
//   list_ratio   fill and first screen, ours / GTK's                       goal <= 3
//   paint_ratio  one screen after scrolling to the middle, N rows / 1,000  goal <= 1.5
//   sms_ratio    the conversation opened / Pango's measuring              goal <= 3
//   rss_ratio    memory growth per row, ours / GTK's                       goal <= 5
// with the times behind them. Exit 0, or 2 without a display or a skin.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/program_bench.h"
#include "app/program_parts.h"
#include "bench/gtk_list_peer.h"
#include "bench/list_bench.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "ui/mainframe/main_frame.h"

namespace {

using namespace list_bench;

constexpr int kMessages = 20000;
constexpr int kSmallList = 1000;
constexpr int kPaints = 21;
constexpr int kCallsPage = 5;
constexpr int kMessagesPage = 4;

// The whole main window painted onto an image.
class Screen {
public:
    Screen() : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 1024)) {}
    ~Screen() { cairo_surface_destroy(m_surface); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    void Paint(DuiLib::CPaintManagerUI& pm)
    {
        cairo_t* cr = cairo_create(m_surface);
        DuiLib::PaintWindowTree(cr, pm);
        cairo_destroy(cr);
    }

private:
    cairo_surface_t* m_surface;
};

// The rows of the GTK peer (bench/gtk_list_peer.cpp), as the scan library delivers them.
struct CallRecords {
    std::vector<std::string> names, numbers;
    std::vector<CallHistoryRecord> records;
    explicit CallRecords(int count) : names(count), numbers(count), records(count)
    {
        for (int i = 0; i < count; ++i) {
            names[i] = "Contact " + std::to_string(i);
            numbers[i] = "+44 20 7946 " + std::to_string(i);
            CallHistoryRecord& r = records[i];
            r.deleted = i % 7 == 0;
            r.outgoing = i % 3 == 0;
            r.name = names[i].c_str();
            r.number = numbers[i].c_str();
            r.time = 1714566896;
            r.duration = 205;
            r.next = i + 1 < count ? &records[i + 1] : nullptr;
        }
    }
};

// One conversation of texts of 3 to 60 words, every ninth with a line break.
struct Conversation {
    std::vector<std::string> texts;
    std::vector<SmsMessageRecord> messages;
    SmsConversationRecord conversation{};
    Conversation() : texts(kMessages), messages(kMessages)
    {
        static const char* const words[] = {"Hallo", "bis", "morgen", "am", "Bahnhof", "Grüße", "Straße", "see",
                                            "you", "at", "the", "station", "你好", "明天见", "مرحبا", "بك", "😀",
                                            "👍", "привет", "café", "tonight", "dinner", "call", "me", "later"};
        unsigned seed = 12345;
        for (int i = 0; i < kMessages; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int count = 3 + static_cast<int>((seed >> 16) % 58);
            for (int w = 0; w < count; ++w) {
                if (w > 0) texts[i] += i % 9 == 0 && w == count / 2 ? "\n" : " ";
                texts[i] += words[(seed >> (w % 16)) % std::size(words)];
            }
            SmsMessageRecord& m = messages[i];
            m.body = texts[i].c_str();
            m.outgoing = i % 2;
            m.deleted = i % 11 == 0;
            m.time = 1714566896 + i * 60;
            m.next = i + 1 < kMessages ? &messages[i + 1] : nullptr;
        }
        conversation.address = "+49 30 1234567";
        conversation.contactName = "Jürgen Müller";
        conversation.firstMessage = messages.data();
        conversation.messageCount = kMessages;
    }
};

// The main window with the program's record store, on the results of a finished scan.
class Window {
public:
    Window()
    {
        MainFrameParts parts;
        parts.resultStore = std::make_unique<ProgramRecordStore>();
        parts.scanLibraryPath = "/nonexistent/ScanManager.so";
        m_frame = new CMainFrame(std::move(parts));
        m_hwnd = m_frame->Create(nullptr, L"Tessaly", DuiLib::WS_VISIBLE, 0);
        DuiLib::test::PumpPending();
        m_frame->SelectTabPage(1, L"tabMain");
    }
    ~Window()
    {
        DuiLib::DestroyWindow(m_hwnd);
        DuiLib::test::PumpPending();
        DuiLib::CUiMessageLoop::Get().TakeQuit();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    bool Ok() const { return m_hwnd != nullptr; }
    CMainFrame& Frame() { return *m_frame; }
    DuiLib::CListUI* List(const wchar_t* name) { return dynamic_cast<DuiLib::CListUI*>(m_frame->m_pm.FindControl(name)); }
    void Paint() { m_screen.Paint(m_frame->m_pm); }

    // The median of painting one screen of the list scrolled to about its middle (a few rows
    // apart each time, so that every paint lays the list out anew).
    double MiddlePaintMs(const wchar_t* listName)
    {
        DuiLib::CListUI* list = List(listName);
        if (list == nullptr) return 0;
        const int middle = list->GetScrollRange().cy / 2;
        std::vector<double> paints;
        for (int i = 0; i < kPaints; ++i) {
            const Clock::time_point start = Clock::now();
            list->SetScrollPos({0, middle + (i % 2) * 96});
            Paint();
            paints.push_back(Ms(start));
        }
        return Median(paints);
    }

private:
    CMainFrame* m_frame = nullptr;
    HWND m_hwnd = nullptr;
    Screen m_screen;
};

// Pango laying out each text in a paragraph of the bubble's width, in the skin's font.
double PangoMeasureMs(const std::vector<std::string>& texts)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, 360 * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    const Clock::time_point start = Clock::now();
    long total = 0;
    for (const std::string& text : texts) {
        int width = 0, height = 0;
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        pango_layout_get_pixel_size(layout, &width, &height);
        total += height;
    }
    const double ms = Ms(start);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return total > 0 ? ms : 0;
}

double Ratio(double ours, double theirs) { return ours / std::max(theirs, 0.001); }

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::max(kSmallList, std::atoi(argv[1])) : 50000;
    StartupSandbox sandbox;
    StartBenchProgram(sandbox);
    if (!DuiLib::InitDisplayBackend()) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 2;
    }
    if (!OpenBenchSkin()) return 2;
    DuiLib::CUiMessageLoop::Get().BindUiThread();

    // A small list and the conversation.
    double paintSmallMs = 0, smsMs = 0;
    CallRecords small(kSmallList);
    Conversation conversation;
    {
        Window window;
        if (!window.Ok()) return 2;
        window.Frame().SelectTabPage(kCallsPage, L"tabScanResult");
        window.Frame().OnScanResult(DataTypeCallHistory, small.records.data());
        window.Paint();
        paintSmallMs = window.MiddlePaintMs(L"listCallHistory");

        window.Frame().OnScanResult(DataTypeSms, &conversation.conversation);
        window.Frame().SelectTabPage(kMessagesPage, L"tabScanResult");
        window.Paint();
        const Clock::time_point start = Clock::now();
        window.List(L"listSMS")->SelectItem(0);
        window.Paint();
        smsMs = Ms(start);
        if (window.List(L"listSMSContent")->GetCount() != 2 * kMessages) {
            std::fprintf(stderr, "the conversation did not open\n");
            return 2;
        }
    }

    // N rows: filled, first screen, memory, a screen in the middle.
    double fillMs = 0, paintLargeMs = 0, kbPerRow = 0;
    CallRecords large(rows);
    {
        Window window;
        if (!window.Ok()) return 2;
        window.Frame().SelectTabPage(kCallsPage, L"tabScanResult");
        window.Paint();
        const long before = CurrentRssKb();
        const Clock::time_point start = Clock::now();
        window.Frame().OnScanResult(DataTypeCallHistory, large.records.data());
        window.Paint();
        fillMs = Ms(start);
        kbPerRow = KbPerRow(before, CurrentRssKb(), rows);
        if (window.List(L"listCallHistory")->GetCount() != rows) {
            std::fprintf(stderr, "the calls were not listed\n");
            return 2;
        }
        paintLargeMs = window.MiddlePaintMs(L"listCallHistory");
    }

    const double pangoMs = PangoMeasureMs(conversation.texts);
    ListFigures peer;
    if (!MeasureGtkPeer(rows, {}, peer)) {
        std::fprintf(stderr, "no display for the peer: run under xvfb-run\n");
        return 2;
    }

    Print("calls", "rows", rows);
    Print("calls", "fill_ms", fillMs);
    Print("gtk", "fill_ms", peer.fillMs);
    Print("list", "ratio", Ratio(fillMs, peer.fillMs));
    Print("paint", "1000_ms", paintSmallMs);
    Print("paint", "n_ms", paintLargeMs);
    Print("paint", "ratio", Ratio(paintLargeMs, paintSmallMs));
    Print("sms", "open_ms", smsMs);
    Print("pango", "measure_ms", pangoMs);
    Print("sms", "ratio", Ratio(smsMs, pangoMs));
    Print("calls", "kb_per_row", kbPerRow);
    Print("gtk", "kb_per_row", peer.kbPerRow);
    Print("rss", "ratio", Ratio(kbPerRow, peer.kbPerRow));
    return 0;
}
