// Runs one manifest parse the way the main window does: theCurrentDevice names the backup
// folder and version, the reader reports to a window behind the message seam, and the run
// ends with WM_MANIFEST_PARSED.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/local/local_backup_info.h"
#include "backup/manifest/mbdb_file_parser.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"

namespace backup_builder {

struct ParseOutcome {
    bool finished = false;        // WM_MANIFEST_PARSED arrived in time
    WPARAM encrypted = 0;
    LPARAM parsed = 0;
    std::vector<LPARAM> progress;  // the WM_MANIFEST_PROGRESS percentages in order
    std::chrono::steady_clock::duration elapsed{};
};

// Loads the Apple-library stand-ins from the folder once per process; true when loaded.
bool LoadAppleLibraryFrom(const std::string& programFolder);

// Opens a bench's backup folder argument the way the program opens a backup: the folder
// (a trailing slash dropped), the stand-ins loaded from programFolder, the facts of its
// Manifest.plist read. Every bench takes the iOS version the same way: from Manifest.plist,
// or from Info.plist's "Product Version" when Manifest.plist cannot be read or lacks it.
// On failure prints a one-line "cannot read: ..." and returns false.
bool OpenBenchBackup(const char* argument, const std::string& programFolder, std::filesystem::path& folder,
                     LocalBackupInfo& facts);

class ParseRun {
public:
    ParseRun();
    ~ParseRun();
    ParseRun(const ParseRun&) = delete;
    ParseRun& operator=(const ParseRun&) = delete;

    // Sets theCurrentDevice's backup folder (with a trailing slash) and ProductVersion,
    // starts the parse and waits for its end.
    ParseOutcome Parse(CMbdbFileParser& parser, const std::filesystem::path& backupFolder,
                       const std::wstring& productVersion);
    // Starts a parse without waiting; Finish waits for the next WM_MANIFEST_PARSED.
    void Start(CMbdbFileParser& parser, const std::filesystem::path& backupFolder,
               const std::wstring& productVersion);
    ParseOutcome Finish();

private:
    FakeMessageDispatcher dispatcher_;
    ScopedMessageDispatcher scope_;
    HWND window_;
    std::deque<RecordedMessage> pending_;  // taken from the double, not yet handled
    std::chrono::steady_clock::time_point started_;
};

}  // namespace backup_builder
