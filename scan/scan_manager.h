// The program's side of the scan library: CScanManager loads "ScanManager.so", runs a scan
// on a thread of its own, and turns the library's callbacks into window messages for the
// main window (WM_SCAN_PROGRESS with a ScanProgressInfo, WM_SCAN_DATA with a chain). The
// user can pause, resume and stop a scan; pausing blocks the library inside its next
// callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backup/files/backup_records.h"
#include "platform/dynlib/dynamic_library.h"
#include "platform/sync/event.h"
#include "platform/winmsg/window_message.h"
#include "backup/files/file_parser.h"
#include "scan/stores/media_result_store.h"
#include "scan/scan_library.h"

// The main window as the scan bridge sees it; called on the UI thread and the scan thread.
class IScanOwner {
public:
    // The window that receives the scan messages; null while it has none.
    virtual HWND GetScanWindow() = 0;
    // The data types selected for the scan (CDataTypeNames::selectedTypes).
    virtual std::uint32_t GetSelectedTypes() = 0;
    // The manifest reader with the parsed manifest of the backup to scan.
    virtual IFileParser* GetFileParser() = 0;
    virtual CMediaResultStore& GetMediaStore() = 0;

protected:
    ~IScanOwner() = default;
};

// Payload of WM_SCAN_PROGRESS; the receiver deletes it.
struct ScanProgressInfo {
    int permille = 0;   // 0 to 1000
    std::wstring text;  // the localized progress line
    // For a data type whose database in the backup was damaged, unreadable or refused (the
    // library's kScanPhaseSkipped report): the type and its ScanSkipReason, with `text` the
    // "Message" text "ScanTypeSkipped" for the user and `permille` the progress so far.
    // Both 0 for a progress line.
    std::uint32_t skippedType = 0;
    int skipReason = 0;
    // For a data type of which the backup folder lacks files its manifest lists (the
    // library's kScanPhaseMissing report, once per type before the scan's end): the type and
    // how many; `text` is then empty. Both 0 otherwise.
    std::uint32_t missingType = 0;
    int missingFiles = 0;
    // A data type whose database lacks tables that its records are read together with (the
    // library's kScanPhaseTablesMissing report, once per type before the scan's end); `text`
    // is then empty. 0 otherwise.
    std::uint32_t partialType = 0;
};

class CScanManager final : public IScanProgress {
public:
    // Loads the library from the program folder (or from libraryPath when given) and
    // resolves both entry points; without either, no scan ever runs.
    explicit CScanManager(IScanOwner* mainWindow, const std::string& libraryPath = {});
    // Neither stops nor waits for a scan: the owner calls Stop and WaitScanEnd first.
    ~CScanManager();
    CScanManager(const CScanManager&) = delete;
    CScanManager& operator=(const CScanManager&) = delete;

    bool IsLibraryLoaded() const { return startScan_ != nullptr; }

    void Start();
    void Stop(int mode);
    void WaitScanEnd();
    void Pause();
    void Resume();

    int OnScanData(int type, void* firstRecord) override;
    int OnScanProgress(int type, int phase, int current, int total, int value5, int value6,
                       int accountIndex) override;

    // The WeChat accounts the current scan covers and their display names, at the same
    // positions (the accountIndex of their contacts and progress reports).
    std::vector<WxAccountRecord*> scanAccounts;
    std::vector<std::wstring> accountNames;

private:
    // One run's thread: its pause event and end signal outlive a run that is no longer
    // waited for, so a late end never touches the run that replaced it.
    struct ScanThread {
        Event pauseEvent{Event::ResetMode::Manual, true};
        Event ended{Event::ResetMode::Manual, false};
    };

    void ScanThreadProc(const std::shared_ptr<ScanThread>& thread);
    bool RunScan();
    void SelectWeChatAccounts(IFileParser& files);
    std::shared_ptr<ScanThread> CurrentThread();
    void WaitWhilePaused();
    std::wstring ProgressTypeName(int type, int accountIndex) const;

    IScanOwner* mainWindow_;
    DynamicLibrary library_;
    StartScanFunction startScan_ = nullptr;
    StopScanFunction stopScan_ = nullptr;

    std::mutex threadMutex_;
    std::shared_ptr<ScanThread> scanThread_;
    std::atomic<bool> stopRequested_{false};
    float lastScanPermille_ = 0;  // one value for all types of a scan; callbacks come one at a time
};
