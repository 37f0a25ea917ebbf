/*
 * Exports fake StartScan and StopScan for the scan bridge's tests, sharing one script that
 * FakeScanLibraryScript hands out. StartScan stores its arguments, then sends one progress report
 * and one record per chain, waiting for the test to allow each, and ends with an empty OnScanData.
 * StopScan records its mode and cuts the chain loop short.
 */
#include "scan/tests/fake_scan_library.h"

#include <chrono>
#include <thread>

#include "scan/scan_library.h"

namespace {
FakeScanScript script;
}

extern "C" __attribute__((visibility("default"))) FakeScanScript* FakeScanLibraryScript() { return &script; }

extern "C" __attribute__((visibility("default"))) bool StartScan(
    std::uint32_t typeMask, const char* backupRoot, const char* backupFolder, int iosMajorVersion,
    IScanProgress* progress, IFileParser* fileParser, const char* graphic, const char* video, const char* audio,
    const char* other, int filterRepeat)
{
    script.typeMask = typeMask;
    script.backupRoot = backupRoot;
    script.backupFolder = backupFolder;
    script.iosMajorVersion = iosMajorVersion;
    script.fileParser = fileParser;
    script.graphic = graphic;
    script.video = video;
    script.audio = audio;
    script.other = other;
    script.filterRepeat = filterRepeat;
    script.stopRequested = false;
    ++script.startCount;
    for (int chain = 0; chain < script.chainCount && !script.stopRequested; ++chain) {
        // Polls every millisecond until the test raises allowedChains past this chain or StopScan
        // runs.
        while (script.allowedChains <= chain && !script.stopRequested) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        progress->OnScanProgress(script.chainType, 1, chain, script.chainCount, chain, script.chainCount, -1);
        progress->OnScanData(script.chainType, script.chainRecord);
    }
    // Sent after the loop even when stopped, as the end of data.
    progress->OnScanData(0, nullptr);
    return true;
}

extern "C" __attribute__((visibility("default"))) void StopScan(int mode)
{
    script.stopModes.push_back(mode);
    script.stopRequested = true;
}
