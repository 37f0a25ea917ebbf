// bench_manifest BACKUP_FOLDER: parses the backup's manifest as the program does and prints
// the category counts, the accounts and databases found, the parse time and the peak memory.
// Exit 0 when parsed, 3 when the backup is encrypted, 2 (with a reason) when unreadable.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/local/local_backup_info.h"
#include "backup/files/plist_values.h"
#include "backup/manifest/tests/parse_run.h"
#include "backup/files/whole_file.h"
#include "device/cf_helpers.h"
#include "platform/text/utf.h"

namespace {

constexpr std::size_t kMaxInfoPlistBytes = 64u << 20;

// "Product Version" of the backup's Info.plist, empty when it has none.
std::string InfoPlistVersion(const std::filesystem::path& folder)
{
    std::vector<uint8_t> bytes;
    if (ReadWholeFile((folder / "Info.plist").string(), kMaxInfoPlistBytes, bytes) != WholeFileResult::Read) {
        return {};
    }
    const ScopedCFType list(CreatePropertyListFromXml(bytes.data(), static_cast<long>(bytes.size())));
    return PlistStringText(PlistDictionaryValue(list.Get(), "Product Version"));
}

long PeakRssMegabytes()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_manifest BACKUP_FOLDER\n");
        return 2;
    }
    std::filesystem::path folder;
    LocalBackupInfo facts;
    if (!backup_builder::OpenBenchBackup(argv[1], TESSALY_PROGRAM_DIR, folder, facts)) return 2;
    const std::string version = facts.productVersion.empty() ? InfoPlistVersion(folder) : facts.productVersion;

    CMbdbFileParser parser;
    backup_builder::ParseRun run;
    const backup_builder::ParseOutcome outcome =
        run.Parse(parser, folder, Utf8ToWide(version));
    if (!outcome.finished) {
        std::printf("cannot read: the parse did not end\n");
        return 2;
    }
    if (outcome.encrypted) return 3;
    if (!outcome.parsed) {
        std::printf("cannot read: no readable manifest for iOS version \"%s\" (see the log)\n", version.c_str());
        return 2;
    }
    for (uint32_t category = 1; category <= 10; ++category) {
        std::printf("category %u: %zu\n", category, parser.GetFileList(category)->count);
    }
    std::printf("category qq: %zu\n", parser.GetQqFileList().count);
    std::printf("total: %zu\n", parser.GetAllRecords().count);
    std::printf("wechat_accounts: %zu\n", parser.FindWeChatAccounts()->count);
    std::printf("whatsapp_dbs: %zu\n", parser.FindWhatsAppDbs()->count);
    std::printf("parse_ms: %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(outcome.elapsed).count()));
    std::printf("peak_rss_mb: %ld\n", PeakRssMegabytes());
    return 0;
}
