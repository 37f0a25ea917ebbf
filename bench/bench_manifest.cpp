// bench_manifest BACKUP_FOLDER: parses the backup's manifest as the program does and prints
// the category counts, the accounts and databases found, the parse time and the peak memory.
// A manifest damaged part-way adds "damaged: REASON" and keeps what was read before.
// Exit 0 when parsed, 3 when the backup is encrypted, 2 (with a reason) when no file
// record could be read.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "backup/local/local_backup_info.h"
#include "backup/manifest/tests/parse_run.h"
#include "platform/text/utf.h"

namespace {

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
    const std::string& version = facts.productVersion;

    CMbdbFileParser parser;
    backup_builder::ParseRun run;
    const backup_builder::ParseOutcome outcome =
        run.Parse(parser, folder, Utf8ToWide(version));
    if (!outcome.finished) {
        std::printf("cannot read: the parse did not end\n");
        return 2;
    }
    if (outcome.encrypted) return 3;
    const ManifestReadError& error = parser.LastReadError();
    const bool damaged = error.kind == ManifestReadError::Kind::kDamaged;
    if (!outcome.parsed || (damaged && parser.GetAllRecords().count == 0)) {
        if (damaged) std::printf("damaged: %s\n", error.reason.c_str());
        std::printf("cannot read: %s (iOS version \"%s\")\n",
                    error.reason.empty() ? "no readable manifest" : error.reason.c_str(), version.c_str());
        return 2;
    }
    if (damaged) std::printf("damaged: %s\n", error.reason.c_str());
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
