// The update manager: once a day and on the user's request it checks for a patch library
// and a newer version of the program and refreshes the remote settings ("cd.dat"); it offers
// the installer that the new-version dialog downloaded; and it holds the remote settings'
// getters and the program version.
//
// Whatever it loads or runs from the network is verified first: the patch library only
// when its signature verifies and it is a Linux library, loaded from the very descriptor
// whose bytes were checked; the installer only when verified (before the question and again
// before the start), never a Windows program, started from an argument vector and never
// elevated. A plain-http download service loads and runs nothing.
#pragma once

#include "platform/dynlib/dynamic_library.h"
#include "platform/winmsg/window_message.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The remote settings file, in the per-user data folder (GetDataFilePath). Its readers all
// build this one path; only the remote-settings download replaces the file.
inline constexpr wchar_t kRemoteConfigFileName[] = L"cd.dat";
// A remote-settings body above this size is refused.
inline constexpr std::int64_t kMaxRemoteConfigBytes = 64 * 1024;
// The installer the new-version dialog downloads, and the patch library, in the per-user
// data folder; each with its signature file beside it.
inline constexpr wchar_t kInstallerFileName[] = L"TessalySetup.exe";
inline constexpr wchar_t kPatchFileName[] = L"patch.so";
// A patch library above this size is refused before it is written.
inline constexpr std::int64_t kMaxPatchLibraryBytes = std::int64_t{64} * 1024 * 1024;

// A string value of HKEY_CURRENT_USER "Software\QoTessaly" (at most 259 characters);
// empty when missing.
std::wstring ProductRegistryText(const char* name);
// Today's local date as yyyymmdd: the form of the once-a-day marks in the registry.
int LocalDate();

// What the update manager does in the world outside it; tests replace each part.
struct UpdateEnvironment {
    // Today's local date as yyyymmdd.
    std::function<int()> today;
    // A message box of section "Message" by its base64 key, on the UI thread, with its
    // answer (6 yes): ShowEncodedMessage.
    std::function<int(const std::string& encodedKey, HWND owner, int flags)> messageBox;
    // The same from the check's worker without waiting for the box: it is shown later on
    // the UI thread, so that no worker ever waits for a UI thread that may be closing.
    std::function<void(const std::string& encodedKey, HWND owner, int flags)> notifyFromWorker;
    // Starts a program file from an argument vector (no shell, never elevated); true when
    // it started.
    std::function<bool(const std::wstring& path)> startProgram;
    // The running program's version; empty: GetProgramVersion.
    std::wstring programVersion;
};

UpdateEnvironment DefaultUpdateEnvironment();

class CUpdate {
public:
    CUpdate();
    explicit CUpdate(UpdateEnvironment environment);
    // Stops a running check and waits for it: the worker never outlives the members.
    virtual ~CUpdate();
    CUpdate(const CUpdate&) = delete;
    CUpdate& operator=(const CUpdate&) = delete;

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

    // The settings object has been loaded.
    bool IsSettingsLoaded() const;
    // The per-user "Config.ini" [main] "HasNewInstaller" is set and "TessalySetup.exe" waits
    // in the per-user data folder. An installer that is not newer than the running program
    // (by "DownloadedUpdateVersion") counts as none: it is deleted and the flag cleared.
    bool HasDownloadedInstaller();
    // True while a check runs; a finished worker is joined.
    bool IsCheckRunning();
    // The automatic check, at most once per calendar day ("UpdateDay" holds yyyymmdd).
    void StartDailyCheck(HWND owner);
    // The user's check ("menuUpdate"): "Updating" while one runs; the waiting installer is
    // offered instead of a check; else a check that always answers.
    void StartManualCheck(HWND owner, void* icon);
    // After the new-version dialog's download: the version found, and the waiting flag.
    void SaveDownloadedVersion();
    void SetHasNewInstaller();
    // "partner", else the part after the first "_" of the installer's name (then stored).
    std::wstring GetPartner();
    // The branding's NewVersion address when it begins with "http", else the endpoint's.
    std::wstring GetNewVersionPageUrl() const;
    std::wstring GetDownloadedVersion() const;
    std::wstring GetPatchVersion() const;
    bool HasInstallMessage() const;
    // Replaces "cd.dat" with the remote settings when a whole body of at most 64 KiB came.
    virtual void DownloadRemoteConfig();
    // The worker's body: the automatic or the manual check, under the fault translator.
    void CheckThreadProc();
    void CheckPatch();
    void CheckNewVersion();

    // The installer waiting in the per-user data folder, offered with the question
    // "HasUpdate" when it verifies; a bad one is deleted and its flag cleared. True when the
    // user said yes and it started.
    bool OfferDownloadedInstaller(HWND owner);

    // What the check found, for the new-version dialog after WM_UPDATE_FOUND.
    std::wstring GetNewVersion() const;
    std::wstring GetInformation() const;

    // Ends a running check (its transfer stops) and waits for it.
    void StopCheck();

private:
    void StartWorker(bool automatic);
    void DiscardInstaller();
    // Downloads, verifies and loads the patch library of that version.
    void LoadPatch(const std::wstring& patchVersion);
    // Stores what was found and tells the owner window.
    void AnnounceNewVersion(const std::wstring& page, const std::wstring& version);

    const UpdateEnvironment m_environment;
    std::once_flag m_versionTaken;
    std::wstring m_version;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    bool m_automatic = false;
    HWND m_owner = nullptr;
    void* m_icon = nullptr;
    mutable std::mutex m_foundLock;
    std::wstring m_information;
    std::wstring m_newVersion;
    std::atomic<int> m_remainTime{-1};  // -1 until first read
    std::vector<DynamicLibrary> m_patches;  // loaded for the rest of the process
};

extern CUpdate theUpdate;

// At start, when a downloaded installer waits: offers it (theUpdate's
// OfferDownloadedInstaller); true when it started and the program should end.
bool RunDownloadedInstaller(HWND owner);

// The value of a tagged entry of a version page: the key's first occurrence (exact case),
// one character skipped, then "<#" value "#>". Empty for a null key, a missing key, no "<#"
// right there or no "#>" after it.
std::wstring ExtractTaggedValue(const std::wstring& page, const wchar_t* key);
