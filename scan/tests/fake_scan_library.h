// A stand-in scan library for the tests of the scan bridge: it records each StartScan call
// and plays a script of progress reports and chains from the calling thread, one chain
// each time the test allows one more.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct FakeScanScript {
    // What the last StartScan received.
    std::atomic<int> startCount{0};
    std::uint32_t typeMask = 0;
    std::string backupRoot, backupFolder, graphic, video, audio, other;
    int iosMajorVersion = -1;
    int filterRepeat = -1;
    void* fileParser = nullptr;
    std::vector<int> stopModes;

    // The script: chains of chainType (each the record given), one per allowed step.
    int chainType = 0x1;
    void* chainRecord = nullptr;
    int chainCount = 3;
    std::atomic<int> allowedChains{1000};
    std::atomic<bool> stopRequested{false};

    // Back to a fresh script that sends three chains of type 0x1 at once.
    void Reset()
    {
        startCount = 0;
        typeMask = 0;
        backupRoot = backupFolder = graphic = video = audio = other = {};
        iosMajorVersion = filterRepeat = -1;
        fileParser = nullptr;
        stopModes.clear();
        chainType = 0x1;
        chainRecord = nullptr;
        chainCount = 3;
        allowedChains = 1000;
        stopRequested = false;
    }
};

// The fake module exports its one script as "FakeScanLibraryScript" (no arguments).
