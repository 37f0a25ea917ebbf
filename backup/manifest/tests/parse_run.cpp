/*
 * Drives one run of the manifest parser the way the main window does, using a fake message
 * dispatcher in place of real windows. Start sets theBackupFolder and theDeviceVersion, notes the
 * start time and calls StartParse with the recorded window. Finish drains posted messages into
 * pending_ until WM_MANIFEST_PARSED arrives or 600 seconds pass. OpenBenchBackup prepares a
 * bench's folder and iOS version, loading the Apple library once per process through
 * LoadAppleLibraryFrom. The destructor resets theCurrentDevice to a default DeviceConnectInfo, so
 * one run's device facts do not reach the next.
 */
#include "backup/manifest/tests/parse_run.h"

#include <cstdio>

#include "backup/files/plist_values.h"
#include "device/apple_library.h"
#include "device/cf_helpers.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "foundation/settings/window_messages.h"
#include "platform/files/regular_file.h"

namespace backup_builder {

namespace {

// The whole time one Finish call waits for WM_MANIFEST_PARSED.
constexpr std::chrono::seconds kParseTimeout{600};
constexpr std::size_t kMaxInfoPlistBytes = 64u << 20;

// "Product Version" of the backup's Info.plist, empty when it has none.
std::string InfoPlistVersion(const std::filesystem::path& folder)
{
    std::vector<uint8_t> bytes;
    // A missing, unreadable or oversized Info.plist gives an empty version.
    if (!ReadWholeFile((folder / "Info.plist").string(), kMaxInfoPlistBytes, bytes).ok()) return {};
    const ScopedCFType list(CreatePropertyListFromXml(bytes.data(), static_cast<long>(bytes.size())));
    return PlistStringText(PlistDictionaryValue(list.Get(), "Product Version"));
}

}  // namespace

bool LoadAppleLibraryFrom(const std::string& programFolder)
{
    // The static initializer runs once per process: the first call's folder is stored in
    // ProgramFolder and loaded, and later calls return that first result whatever folder they
    // pass.
    static const bool loaded = [&] {
        ProgramFolder = Utf8ToWide(programFolder);
        return LoadAppleMobileDeviceLibrary() == kAppleLibraryLoaded;
    }();
    return loaded;
}

bool OpenBenchBackup(const char* argument, const std::string& programFolder, std::filesystem::path& folder,
                     LocalBackupInfo& facts)
{
    folder = std::filesystem::path(argument).lexically_normal();
    // lexically_normal keeps a trailing slash, so "a/b/" has no file name; its parent path "a/b"
    // is the folder itself.
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing slash
    if (!std::filesystem::is_directory(folder)) {
        std::printf("cannot read: %s is no folder\n", argument);
        return false;
    }
    if (!LoadAppleLibraryFrom(programFolder)) {
        std::printf("cannot read: the CoreFoundation stand-in of %s did not load\n", programFolder.c_str());
        return false;
    }
    // The read's result is not checked; an empty productVersion afterwards triggers the Info.plist
    // fallback.
    facts.ReadManifestPlist((folder / "Manifest.plist").string());
    if (facts.productVersion.empty()) facts.productVersion = InfoPlistVersion(folder);
    return true;
}

// Members are built in declaration order, so dispatcher_ exists before scope_ installs it and
// before the window is created through it.
ParseRun::ParseRun() : scope_(dispatcher_), window_(dispatcher_.CreateWindow()) {}

ParseRun::~ParseRun()
{
    theCurrentDevice = DeviceConnectInfo();
}

void ParseRun::Start(CMbdbFileParser& parser, const std::filesystem::path& backupFolder,
                     const std::wstring& productVersion)
{
    // The folder gets a trailing "/" and is stored as a wide string.
    theBackupFolder = Utf8ToWide(backupFolder.string() + "/");
    theDeviceVersion = productVersion;
    started_ = std::chrono::steady_clock::now();
    parser.StartParse(window_);
}

ParseOutcome ParseRun::Finish()
{
    ParseOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + kParseTimeout;
    // Stops at the parsed message or at the deadline; after a timeout `finished` stays false and
    // the other fields stay at their defaults.
    while (!outcome.finished && std::chrono::steady_clock::now() < deadline) {
        if (pending_.empty()) {
            // Waits up to 100 ms for a post; on a timeout the loop only checks the deadline again.
            if (!dispatcher_.WaitForPosts(1, std::chrono::milliseconds(100))) continue;
            // All posted messages are taken at once, and those after WM_MANIFEST_PARSED stay in
            // pending_ for a later Finish.
            for (const RecordedMessage& message : dispatcher_.TakePosted()) pending_.push_back(message);
        }
        const RecordedMessage message = pending_.front();
        pending_.pop_front();
        // Messages other than progress and parsed are dropped.
        if (message.msg == WM_MANIFEST_PROGRESS) {
            outcome.progress.push_back(message.lParam);
        } else if (message.msg == WM_MANIFEST_PARSED) {
            // Elapsed time runs from Start, not from Finish.
            outcome.elapsed = std::chrono::steady_clock::now() - started_;
            outcome.finished = true;
            outcome.encrypted = message.wParam;
            outcome.parsed = message.lParam;
        }
    }
    return outcome;
}

ParseOutcome ParseRun::Parse(CMbdbFileParser& parser, const std::filesystem::path& backupFolder,
                             const std::wstring& productVersion)
{
    Start(parser, backupFolder, productVersion);
    return Finish();
}

}  // namespace backup_builder
