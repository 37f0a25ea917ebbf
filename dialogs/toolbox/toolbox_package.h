// The toolbox's package, "toolbox.dat" in the per-user data folder with its signature
// beside it, and its refresh from the toolbox service: the version page
// "<service>/<product>/version.html" announces a version, and a newer one than the
// registry's "ToolboxVersion" brings "<service>/<product>/toolbox.zip", downloaded with
// its signature into "toolbox.dat.tmp" and put in place of the old package only once it
// verified. "ToolboxVersion" and "ToolboxDay" (yyyymmdd) follow the rename.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/winmsg/window_message.h"

inline constexpr wchar_t kToolboxPackageName[] = L"toolbox.dat";
// The largest package read into memory.
inline constexpr std::size_t kMaxToolboxPackageBytes = 32u * 1024u * 1024u;

// The remote setting "Toolbox" is 1 and the package is there.
bool IsToolboxReady();
// The version of the package on disk ("ToolboxVersion"); empty when none was stored.
std::wstring GetToolboxVersion();
// False on the day ("ToolboxDay", yyyymmdd) a package was already downloaded.
bool IsToolboxRefreshDue(int today);

// The package's bytes when it verifies against its stored signature and holds 1 to
// kMaxToolboxPackageBytes bytes; empty otherwise.
std::vector<unsigned char> ReadToolboxPackage();

struct ToolboxRefreshJob {
    std::wstring productKey;
    HWND window = nullptr;  // told with message (wParam 0, lParam 0) when the toolbox became ready
    UINT message = 0;
    std::wstring serviceUrl;  // the toolbox service, no trailing "/"
    int today = 0;            // yyyymmdd
    const std::atomic<bool>* stop = nullptr;
};

// The refresh, on a worker: reads no window and touches nothing but the package, its
// signature and the two registry values; reaches the window only by the posted message.
void RunToolboxRefresh(const ToolboxRefreshJob& job);
