// The payload of the driver progress messages (WM_DRIVER_DOWNLOAD_PROGRESS,
// WM_DRIVER_INSTALL_PROGRESS): posted on the heap, deleted by the receiver.
#pragma once

#include <string>

struct DriverProgressInfo {
    int percent = 0;
    std::wstring text;
};
