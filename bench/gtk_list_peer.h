// The peer of the result-list bench: a GtkTreeView in fixed-height mode over a GtkListStore
// (behind a filter model, so that rows can be hidden) holding the same rows as the template
// list: a check box and five texts, orange when the record is deleted.
#pragma once

#include <vector>

namespace list_bench {

struct ListFigures {
    double fillMs = 0;
    double tickMedianMs = 0;
    double tickMaxMs = 0;
    double refreshMs = 0;
    double checkAllMs = 0;
    double clearMs = 0;
    double kbPerRow = 0;
};

void PrintFigures(const char* list, const ListFigures& figures);

// Fills the peer with the rows in an 800 x 600 window, scrolls it to each offset (pixels
// from the top) in turn, hides every other row, ticks the visible rows and empties it,
// painting after each step; false when no display can be opened.
bool MeasureGtkPeer(int rows, const std::vector<int>& offsets, ListFigures& figures);

}  // namespace list_bench
