// What the backup runner needs of a backup engine: the own engine (CBackupEngine) in the
// program, a scripted one in tests of the runner's result handling.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/settings/backup_progress.h"
#include "platform/idevice/silence_watch.h"
#include "platform/winmsg/window_message.h"

class IRunnerEngine {
public:
    virtual ~IRunnerEngine() = default;
    // Ends the running call and every later one: a cancel is the run's. Any thread.
    virtual void Cancel() = 0;
    // The device went: a running call ends at once as a lost connection; any thread.
    virtual void DeviceRemoved() = 0;
    // The results of CBackupEngine::Backup, DisableEncryption, EnableEncryption and
    // ReadEncryption, each for the device by udid.
    virtual int Backup(HWND window, const std::string& root, const std::string& udid, bool& willEncrypt) = 0;
    virtual int DisableEncryption(const std::wstring& password, const std::string& udid) = 0;
    virtual int EnableEncryption(const std::wstring& password, const std::string& udid) = 0;
    virtual int ReadEncryption(const std::string& udid, bool& encrypting) = 0;
    // Megabytes the computer lacks, after a result of -105.
    virtual uint64_t RequiredSizeMb() const = 0;
    // What the last failed call ran into (kBackupFailure... of window_messages.h).
    virtual WPARAM LastFailure() const = 0;
    // Told on the call's thread when the device begins (true) or ends (false) a wait on its
    // owner, such as the passcode asked on the device when its backup password changes. Set
    // before the first call; an engine whose device never waits on its owner keeps it unused.
    virtual void SetOwnerWaitListener(std::function<void(bool waiting)> listener) { (void)listener; }
};

// A new CBackupEngine reporting to the sink (which it does not own; may be null).
std::shared_ptr<IRunnerEngine> MakeDeviceBackupEngine(IBackupProgress* sink);
// A new engine as MakeDeviceBackupEngine makes, whose no-answer bound counts on clock (a
// test's, which stands still until it moves it), and that hands each backup item it removes
// to removing first (a test's slow disk; empty: none).
std::shared_ptr<IRunnerEngine> MakeDeviceBackupEngineOnClock(
    IBackupProgress* sink, std::shared_ptr<const CSilenceClock> clock,
    std::function<void(const std::string& path)> removing = {});
