// bench_tree_list [N]: fills a CTreeList (data-type tree rows) and a CThumbTreeList (an
// entry per 100 files, picture, media and file rows in turn) with N rows each (default
// 100,000), headless, painting into an 800 x 600 image with the Cairo painter. Prints per
// list the fill time (building and adding the rows, then the first layout and paint), the
// median and longest time to scroll one page and paint it (100 pages), the memory per row,
// and at the end the peak resident memory of the process.
#include <sys/resource.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "bench/list_bench.h"
#include "platform/duilib/core/window_impl_base.h"
#include "ui/lists/tree_list.h"

namespace {

using namespace DuiLib;
using namespace list_bench;

class ListWindow : public WindowImplBase {
public:
    const wchar_t* GetWindowClassName() const override { return L"BenchWnd"; }
    CDuiString GetSkinFile() override
    {
        return LR"(<Window size="800,600"><VerticalLayout><TreeList name="tree" header="hidden"/>
                   <ThumbTreeList name="thumbs" header="hidden" visible="false"/></VerticalLayout></Window>)";
    }
    CControlUI* CreateControl(const wchar_t* name) override
    {
        std::wstring_view n = name;
        if (n == L"TreeList") return new CTreeList(&m_pm);
        if (n == L"ThumbTreeList") return new CThumbTreeList(&m_pm);
        return nullptr;
    }
};

void Report(const char* list, int rows, double fillMs, const std::vector<double>& pages, long rssBeforeKb,
            long rssAfterKb)
{
    Print(list, "fill_ms", fillMs);
    Print(list, "scroll_ms", Median(pages));
    Print(list, "scroll_max_ms", Max(pages));
    Print(list, "kb_per_row", KbPerRow(rssBeforeKb, rssAfterKb, rows));
}

// Fills the list with fill(), lays it out and paints it, then scrolls it page by page.
void Run(const char* name, ListWindow& window, CTreeList& list, int rows, const std::function<void()>& fill)
{
    Canvas canvas;
    list.SetVisible(true);
    long before = CurrentRssKb();
    Clock::time_point start = Clock::now();
    fill();
    window.m_pm.NeedUpdate();
    canvas.Paint(window.m_pm);
    double fillMs = Ms(start);
    long after = CurrentRssKb();

    std::vector<double> pages;
    const int page = list.GetList()->GetPos().bottom - list.GetList()->GetPos().top;
    for (int i = 1; i <= 100; ++i) {
        Clock::time_point t = Clock::now();
        list.SetScrollPos(SIZE{0, i * page}, true);
        canvas.Paint(window.m_pm);
        pages.push_back(Ms(t));
    }
    Report(name, rows, fillMs, pages, before, after);
    Clock::time_point clear = Clock::now();
    list.Reset();
    Print(name, "clear_ms", Ms(clear));
    list.SetVisible(false);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    if (!UseProgramSkin()) return 2;
    ListWindow window;
    if (window.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0) == nullptr) return 2;
    auto* tree = static_cast<CTreeList*>(window.m_pm.FindControl(L"tree"));
    auto* thumbs = static_cast<CThumbTreeList*>(window.m_pm.FindControl(L"thumbs"));
    if (tree == nullptr || thumbs == nullptr) return 2;

    tree->rowTemplate = L"list_item_tree.xml";
    Run("tree", window, *tree, rows, [&] {
        for (int i = 0; i < rows; ++i)
            tree->InsertRow(L"Messages", L"../default/images/info.png", false, nullptr, false, false,
                            static_cast<std::uintptr_t>(i), true, i % 2 == 0, i % 7 == 0);
    });
    tree->SetVisible(false);
    Run("thumbs", window, *thumbs, rows, [&] {
        TreeListNode* entry = nullptr;
        for (int i = 0; i < rows; ++i) {
            if (i % 100 == 0) {
                entry = thumbs->AddEntry(L"2024-05-" + std::to_wstring(i / 100 % 28 + 1), 99, 0, true);
                continue;
            }
            std::wstring path = L"/backup/Media/DCIM/100APPLE/IMG_" + std::to_wstring(i) + L".HEIC";
            std::wstring file = L"IMG_" + std::to_wstring(i) + L".HEIC";
            switch (i % 3) {
            case 0: thumbs->AddPictureItem(entry, path, file, 0, true); break;
            case 1: thumbs->AddMediaItem(entry, path, file, 0, true); break;
            default: thumbs->AddFileItem(entry, path, file, 0, true); break;
            }
        }
    });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_mb: %.1f\n", usage.ru_maxrss / 1024.0);
    window.DestroyWindow();
    return 0;
}
