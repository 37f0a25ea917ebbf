// The update manager. So far: the remote settings of "cd.dat" and the program version.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

// The remote settings file, in the per-user data folder (GetDataFilePath). Its readers all
// build this one path; only the remote-settings download replaces the file.
inline constexpr wchar_t kRemoteConfigFileName[] = L"cd.dat";

class CUpdate {
public:
    // Remote settings, section [Config] of "cd.dat", read anew at every call so that a newly
    // downloaded file counts at once; a missing file, key or empty value gives the default.
    int GetFilterRepeat() const;           // "FilterRepeat", default 0
    int GetIMobile() const;                // "iMobile", default 1
    int GetOpenTutorial() const;           // "OpenTutorial", default 1
    int GetOpenUninstallFeedback() const;  // "OpenUninstallFeedback", default 1
    int GetScanTip() const;                // "ScanTip", default 1
    int GetToolbox() const;                // "Toolbox", default 1
    // "RemainTime", default 0: read once; the first value stays for the life of the process.
    int GetRemainTime();

    // The running program's version, four dotted numbers; taken once and kept.
    std::wstring GetVersion();

private:
    std::atomic<int> m_remainTime{-1};  // -1 until first read
    std::once_flag m_versionTaken;
    std::wstring m_version;
};

extern CUpdate theUpdate;
