// A backup of the fake device on loopback, made by the own engine and by Debian's
// idevicebackup2 in turns:
//   bench_backup [N_FILES BYTES_PER_FILE] [--pairs N]   (defaults 200, 262144 and 5)
// Each pair backs up the same files once with each side (the side that goes first
// alternates), into a fresh folder each time. A run counts only when it ended well and left
// a finished snapshot with its manifest. Prints the medians ours_s and idevicebackup2_s,
// their ratio (ours / idevicebackup2) and our megabytes per second; exit 0 when every run
// succeeded.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backup/engine/backup_engine.h"
#include "backup/engine/backup_status.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_usbmuxd.h"
#include "device/tests/fakedevice/idevicebackup2_run.h"

namespace {

namespace fs = std::filesystem;
using BackupFiles = std::vector<std::pair<std::string, std::string>>;

constexpr int kDefaultFiles = 200;
constexpr long kDefaultBytes = 262144;
constexpr int kDefaultPairs = 5;
const std::string kUdid = "00008030a1b2c3d4e5f60718293a4b5c6d7e8f90";

enum class Side { Ours, IdeviceBackup2 };

struct Options {
    int files = kDefaultFiles;
    long bytes = kDefaultBytes;
    int pairs = kDefaultPairs;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
            options.pairs = std::atoi(argv[++i]);
        else
            positional.emplace_back(argv[i]);
    }
    if (positional.size() == 2) {
        options.files = std::atoi(positional[0].c_str());
        options.bytes = std::atol(positional[1].c_str());
    } else if (!positional.empty()) {
        return false;
    }
    return options.files > 0 && options.bytes >= 0 && options.pairs > 0;
}

BackupFiles MakeFiles(const Options& options)
{
    BackupFiles files;
    for (int i = 0; i < options.files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%02x/%038x", i % 256, i);
        files.emplace_back(name, std::string(static_cast<size_t>(options.bytes), static_cast<char>('a' + i % 26)));
    }
    files.emplace_back("Manifest.db", "manifest");
    return files;
}

// Seconds of one backup into root by side, or a negative value when it failed. The
// device is plugged in before and pulled out after the timed part.
double TimeBackup(FakeUsbmuxd& mux, const BackupFiles& files, Side side, const std::string& root,
                  const std::string& outputPath)
{
    FakeBackupScript script;
    script.udid = kUdid;
    script.files = files;
    FakeDeviceProfile profile = StandardFakeDeviceProfile(kUdid);
    AddFakeBackupServices(profile, std::move(script));
    const uint32_t device = mux.AttachTrusted(std::make_shared<FakeDevice>(std::move(profile)));
    fs::create_directories(root);

    bool ended = false;
    const auto start = std::chrono::steady_clock::now();
    if (side == Side::Ours) {
        CBackupEngine engine;
        bool willEncrypt = false;
        ended = engine.Backup(nullptr, root.c_str(), willEncrypt) == 0 && !willEncrypt;
    } else {
        const IdeviceBackup2Run run = RunIdeviceBackup2(kUdid, root, outputPath);
        ended = run.Succeeded();
        if (!ended) std::fprintf(stderr, "idevicebackup2 failed (%d):\n%s\n", run.exitCode, run.output.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    mux.Detach(device);
    const bool finished = IsSnapshotFinished(root, kUdid, "finished") && fs::exists(fs::path(root) / kUdid / "Manifest.db");
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return ended && finished ? seconds : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_backup [N_FILES BYTES_PER_FILE] [--pairs N]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string folder = (fs::temp_directory_path() / "bench_backup.XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    const BackupFiles files = MakeFiles(options);
    std::vector<double> ours;
    std::vector<double> theirs;
    bool failed = false;
    {
        FakeUsbmuxd mux(folder + "/usbmuxd");
        if (!mux.IsListening()) return 1;
        // Read by the engine in this process and inherited by idevicebackup2.
        setenv("USBMUXD_SOCKET_ADDRESS", mux.Address().c_str(), 1);
        const std::string output = folder + "/idevicebackup2.txt";
        for (int pair = 0; pair < options.pairs && !failed; ++pair) {
            const Side first = pair % 2 ? Side::IdeviceBackup2 : Side::Ours;
            for (const Side side : {first, first == Side::Ours ? Side::IdeviceBackup2 : Side::Ours}) {
                const double seconds = TimeBackup(mux, files, side, folder + "/backups", output);
                if (seconds < 0) {
                    std::fprintf(stderr, "pair %d: the %s backup failed\n", pair + 1,
                                 side == Side::Ours ? "own" : "idevicebackup2");
                    failed = true;
                    break;
                }
                (side == Side::Ours ? ours : theirs).push_back(seconds);
            }
            if (!failed)
                std::printf("pair %d: ours %.3f s, idevicebackup2 %.3f s\n", pair + 1, ours.back(), theirs.back());
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (failed) return 1;

    const double megabytes = static_cast<double>(options.files) * static_cast<double>(options.bytes) / (1024.0 * 1024.0);
    const double oursSeconds = Median(ours);
    const double theirSeconds = Median(theirs);
    std::printf("files: %d\nmb: %.1f\npairs: %d\n", options.files, megabytes, options.pairs);
    std::printf("ours_s: %.3f\nidevicebackup2_s: %.3f\nratio: %.2f\nmb_per_s: %.1f\n", oursSeconds, theirSeconds,
                theirSeconds > 0 ? oursSeconds / theirSeconds : 0.0, oursSeconds > 0 ? megabytes / oursSeconds : 0.0);
    return 0;
}
