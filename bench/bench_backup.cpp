// A backup of the fake device on loopback, made by the own engine and by Debian's
// idevicebackup2 in turns:
//   bench_backup [N_FILES BYTES_PER_FILE] [--pairs N] [--only ours|idevicebackup2]
// (defaults 200 files of 262144 bytes, 5 pairs; --only runs one side, for profiling it)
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
constexpr const char* kSideNames[] = {"ours", "idevicebackup2"};

struct Options {
    int files = kDefaultFiles;
    long bytes = kDefaultBytes;
    int pairs = kDefaultPairs;
    bool ours = true;
    bool theirs = true;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
            options.pairs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            const std::string side = argv[++i];
            if (side != "ours" && side != "idevicebackup2") return false;
            options.ours = side == "ours";
            options.theirs = !options.ours;
        } else {
            positional.emplace_back(argv[i]);
        }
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
        ended = engine.Backup(nullptr, root.c_str(), kUdid, willEncrypt) == 0 && !willEncrypt;
    } else {
        const IdeviceBackup2Run run = RunIdeviceBackup2(kUdid, root, outputPath);
        ended = run.Succeeded();
        if (run.startError != 0)
            std::fprintf(stderr, "idevicebackup2 did not start: %s\n", std::strerror(run.startError));
        else if (!ended)
            std::fprintf(stderr, "idevicebackup2 ended with %d:\n%s\n", run.exitCode, run.output.c_str());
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
        std::fprintf(stderr, "usage: bench_backup [N_FILES BYTES_PER_FILE] [--pairs N] [--only ours|idevicebackup2]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string folder = (fs::temp_directory_path() / "bench_backup.XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    const BackupFiles files = MakeFiles(options);
    std::vector<Side> sides;
    if (options.ours) sides.push_back(Side::Ours);
    if (options.theirs) sides.push_back(Side::IdeviceBackup2);
    std::vector<double> seconds[2];  // by side
    bool failed = false;
    {
        FakeUsbmuxd mux(folder + "/usbmuxd");
        if (!mux.IsListening()) return 1;
        // Read by the engine in this process and inherited by idevicebackup2.
        setenv("USBMUXD_SOCKET_ADDRESS", mux.Address().c_str(), 1);
        const std::string output = folder + "/idevicebackup2.txt";
        for (int pair = 0; pair < options.pairs && !failed; ++pair) {
            std::printf("pair %d:", pair + 1);
            const char* separator = " ";
            for (const Side side : sides) {
                const double taken = TimeBackup(mux, files, side, folder + "/backups", output);
                if (taken < 0) {
                    std::fprintf(stderr, "\nthe %s backup failed\n", kSideNames[static_cast<int>(side)]);
                    failed = true;
                    break;
                }
                seconds[static_cast<int>(side)].push_back(taken);
                std::printf("%s%s %.3f s", separator, kSideNames[static_cast<int>(side)], taken);
                separator = ", ";
            }
            std::printf("\n");
            std::reverse(sides.begin(), sides.end());  // the other side goes first next time
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (failed) return 1;

    const double megabytes = static_cast<double>(options.files) * static_cast<double>(options.bytes) / (1024.0 * 1024.0);
    std::printf("files: %d\nmb: %.1f\npairs: %d\n", options.files, megabytes, options.pairs);
    const double ours = options.ours ? Median(seconds[static_cast<int>(Side::Ours)]) : 0;
    const double theirs = options.theirs ? Median(seconds[static_cast<int>(Side::IdeviceBackup2)]) : 0;
    if (options.ours) std::printf("ours_s: %.3f\n", ours);
    if (options.theirs) std::printf("idevicebackup2_s: %.3f\n", theirs);
    if (options.ours && options.theirs) std::printf("ratio: %.2f\n", theirs > 0 ? ours / theirs : 0.0);
    if (options.ours) std::printf("mb_per_s: %.1f\n", ours > 0 ? megabytes / ours : 0.0);
    return 0;
}
