// Backup throughput of the engine against the fake device on loopback:
//   bench_backup [N_FILES BYTES_PER_FILE]   (defaults 200 and 262144)
// Prints files, megabytes, seconds and megabytes per second; exit 0 when the backup ended
// with a finished snapshot.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "backup/engine/backup_engine.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_usbmuxd.h"

namespace {

constexpr int kDefaultFiles = 200;
constexpr long kDefaultBytes = 262144;
const std::string kUdid = "00008030a1b2c3d4e5f60718293a4b5c6d7e8f90";

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 2 ? std::atoi(argv[1]) : kDefaultFiles;
    const long bytes = argc > 2 ? std::atol(argv[2]) : kDefaultBytes;
    if (files <= 0 || bytes < 0) {
        std::fprintf(stderr, "usage: bench_backup [N_FILES BYTES_PER_FILE]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string folder = (std::filesystem::temp_directory_path() / "bench_backup.XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    int result;
    double seconds;
    {
        FakeUsbmuxd mux(folder + "/usbmuxd");
        if (!mux.IsListening()) return 1;
        setenv("USBMUXD_SOCKET_ADDRESS", mux.Address().c_str(), 1);
        FakeBackupScript script;
        script.udid = kUdid;
        for (int i = 0; i < files; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%02x/%038x", i % 256, i);
            script.files.emplace_back(name, std::string(static_cast<size_t>(bytes), static_cast<char>('a' + i % 26)));
        }
        script.files.emplace_back("Manifest.db", "manifest");
        FakeDeviceProfile profile = StandardFakeDeviceProfile(kUdid);
        AddFakeBackupServices(profile, std::move(script));
        mux.AttachTrusted(std::make_shared<FakeDevice>(std::move(profile)));

        CBackupEngine engine;
        bool willEncrypt = false;
        const auto start = std::chrono::steady_clock::now();
        result = engine.Backup(nullptr, (folder + "/backups").c_str(), willEncrypt);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const double megabytes = static_cast<double>(files) * static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("files: %d\nmb: %.1f\nseconds: %.2f\nmb_per_s: %.1f\n", files, megabytes, seconds,
                seconds > 0 ? megabytes / seconds : 0.0);
    return result == 0 ? 0 : 1;
}
