/*
 * Runs one manifest parse for tests and collects what it reports. Start sets the global backup
 * folder and device version, records the start time and hands the parser a window made by the
 * run's dispatcher. Finish then drains that dispatcher's posted messages, keeping each progress
 * value, until the parsed message arrives or ten minutes pass. Parse calls the two in that order,
 * and the destructor clears the global current device. LoadAppleLibraryFrom loads the device
 * library at most once per process.
 */
#include "backup/tests/parse_run.h"

#include "device/apple_library.h"
#include "foundation/device_connect_info.h"
#include "foundation/process_values.h"
#include "platform/text/utf.h"
#include "foundation/window_messages.h"

namespace backup_builder {

namespace {

constexpr std::chrono::seconds kParseTimeout{600};

}  // namespace

bool LoadAppleLibraryFrom(const std::string& programFolder)
{
    // The lambda runs only on the first call, so a later call with another folder neither changes
    // ProgramFolder nor retries a failed load; it returns the first result.
    static const bool loaded = [&] {
        ProgramFolder = Utf8ToWide(programFolder);
        return LoadAppleMobileDeviceLibrary() == kAppleLibraryLoaded;
    }();
    return loaded;
}

ParseRun::ParseRun() : scope_(dispatcher_), window_(dispatcher_.CreateWindow()) {}

ParseRun::~ParseRun()
{
    // Resets the shared device info to a default, so a later run does not see this one's device.
    theCurrentDevice = DeviceConnectInfo();
}

void ParseRun::Start(CMbdbFileParser& parser, const std::filesystem::path& backupFolder,
                     const std::wstring& productVersion)
{
    // A trailing slash is appended: "/tmp/b" becomes L"/tmp/b/".
    theBackupFolder = Utf8ToWide(backupFolder.string() + "/");
    theDeviceVersion = productVersion;
    // Taken before StartParse, so elapsed covers the whole parse.
    started_ = std::chrono::steady_clock::now();
    parser.StartParse(window_);
}

ParseOutcome ParseRun::Finish()
{
    ParseOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + kParseTimeout;
    while (!outcome.finished && std::chrono::steady_clock::now() < deadline) {
        if (pending_.empty()) {
            // Waits at most 100 ms, then loops again so the deadline is rechecked even when
            // nothing is posted.
            if (!dispatcher_.WaitForPosts(1, std::chrono::milliseconds(100))) continue;
            // Every posted message is queued at once and handled one per pass in posting order;
            // any left after the parsed message stay in pending_.
            for (const RecordedMessage& message : dispatcher_.TakePosted()) pending_.push_back(message);
        }
        const RecordedMessage message = pending_.front();
        pending_.pop_front();
        if (message.msg == WM_MANIFEST_PROGRESS) {
            outcome.progress.push_back(message.lParam);
        } else if (message.msg == WM_MANIFEST_PARSED) {
            outcome.elapsed = std::chrono::steady_clock::now() - started_;
            outcome.finished = true;
            // wParam gives encrypted and lParam gives parsed; other message kinds are dropped.
            outcome.encrypted = message.wParam;
            outcome.parsed = message.lParam;
        }
    }
    // After a timeout, finished stays false and elapsed is left unset.
    return outcome;
}

ParseOutcome ParseRun::Parse(CMbdbFileParser& parser, const std::filesystem::path& backupFolder,
                             const std::wstring& productVersion)
{
    Start(parser, backupFolder, productVersion);
    return Finish();
}

}  // namespace backup_builder
