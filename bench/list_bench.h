// What the list benches share: the clock, the resident memory, a window of lists painted
// headless (the Cairo painter into an 800 x 600 image) and the figure lines they print.
#pragma once

#include <cairo.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/duilib/backend/cairo_painter.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/text/utf.h"

namespace list_bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Resident memory now, in KB, after handing freed pages back to the system, so that a
// list's memory per row counts the pages it takes anew and not those an earlier one left.
inline long CurrentRssKb()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline double KbPerRow(long beforeKb, long afterKb, int rows)
{
    return static_cast<double>(afterKb - beforeKb) / std::max(rows, 1);
}

inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double Max(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

inline void Print(const char* list, const char* figure, double value)
{
    std::printf("%s_%s: %.2f\n", list, figure, value);
    std::fflush(stdout);
}

// Paints a window's control tree, laid out first when needed, into an 800 x 600 image.
class Canvas {
public:
    Canvas() : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600)) {}
    ~Canvas() { cairo_surface_destroy(m_surface); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    void Paint(DuiLib::CPaintManagerUI& pm)
    {
        cairo_t* cr = cairo_create(m_surface);
        DuiLib::PaintWindowTree(cr, pm);
        cairo_destroy(cr);
    }
    cairo_surface_t* Surface() const { return m_surface; }

private:
    cairo_surface_t* m_surface;
};

// Headless painting with the program's English skin package; false (with a message) when
// the package is missing.
inline bool UseProgramSkin()
{
    DuiLib::InstallHeadlessCairoPainting();
    DuiLib::CPaintManagerUI::SetResourcePath(Utf8ToWide(TESSALY_PROGRAM_DIR "/skin/"));
    if (!DuiLib::CPaintManagerUI::SetResourceZip(L"skin_en.skin")) {
        std::fprintf(stderr, "no skin package under %s/skin\n", TESSALY_PROGRAM_DIR);
        return false;
    }
    DuiLib::CPaintManagerUI::SetSkinPath(L"default");
    return true;
}

}  // namespace list_bench
