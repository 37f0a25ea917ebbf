// The UI scale of the whole process, chosen once from the main monitor's resolution before
// any window exists.
#pragma once

struct DpiChoice {
    int awareness;  // 0 DPI-unaware, 1 system-aware
    int dpi;        // 96, 120, 144 or 192
};

// 192 and more: 192; 144 and more: 144; 120 and more: 120 (all system-aware); below:
// 96, unaware.
DpiChoice ChooseDpiScale(int monitorDpi);

// Takes the main monitor's resolution and sets the scale of every window of the library.
void SetProcessDpiScale();
