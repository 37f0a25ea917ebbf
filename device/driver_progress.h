// The payload of the driver progress messages (WM_DRIVER_DOWNLOAD_PROGRESS,
// WM_DRIVER_INSTALL_PROGRESS): posted on the heap, deleted by the receiver.
#pragma once

#include <string>

struct DriverProgressInfo {
    int percent = 0;
    std::wstring text;
    // The key of the text in section "UI" (a literal), so that the text can follow a
    // change of language; null when the text is a count.
    const wchar_t* textKey = nullptr;
};
