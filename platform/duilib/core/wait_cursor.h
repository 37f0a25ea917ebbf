// CWaitCursor: while one lives, every window of the program shows the wait cursor.
#pragma once

#include <atomic>

namespace DuiLib {

class CWaitCursor {
public:
    CWaitCursor() { ++Count(); }
    ~CWaitCursor() { --Count(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    // What the display backend asks when it sets a window's cursor.
    static bool IsShown() { return Count() > 0; }

private:
    static std::atomic<int>& Count()
    {
        static std::atomic<int> count{0};
        return count;
    }
};

}  // namespace DuiLib
