// The scan library's two C entry points. One scan runs at a time: a new StartScan first
// asks an abandoned earlier one to stop and waits for it, then frees the earlier scan's
// records, which stay valid until then.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "scan/scan_library.h"
#include "scan/scanmanager/scan_run.h"

namespace {

struct ScanLibraryState {
    std::mutex running;               // held for the whole of a scan
    std::atomic<bool> stopRequested{false};
    std::unique_ptr<RecordArena> records;  // the records of the last scan
};

ScanLibraryState& State()
{
    static ScanLibraryState state;
    return state;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool StartScan(
    std::uint32_t typeMask, const char* /*backupRoot*/, const char* backupFolder, int iosMajorVersion,
    IScanProgress* progress, IFileParser* fileParser, const char* graphicExtensions, const char* videoExtensions,
    const char* audioExtensions, const char* otherExtensions, int filterRepeat)
{
    if (!progress) return false;
    ScanLibraryState& state = State();
    state.stopRequested = true;
    const std::lock_guard<std::mutex> lock(state.running);
    state.stopRequested = false;
    state.records = std::make_unique<RecordArena>();

    ScanRequest request;
    request.typeMask = typeMask;
    request.backupFolder = backupFolder ? backupFolder : "";
    if (!request.backupFolder.empty() && request.backupFolder.back() != '/') request.backupFolder += '/';
    request.iosMajorVersion = iosMajorVersion;
    request.progress = progress;
    request.files = fileParser;
    request.extensions = ExtensionLists(graphicExtensions, videoExtensions, audioExtensions, otherExtensions);
    request.filterRepeat = filterRepeat != 0;
    RunScan(request, *state.records, state.stopRequested);
    return true;
}

extern "C" __attribute__((visibility("default"))) void StopScan(int /*mode*/)
{
    State().stopRequested = true;
}

static_assert(std::is_same_v<decltype(&StartScan), StartScanFunction>);
static_assert(std::is_same_v<decltype(&StopScan), StopScanFunction>);
