// bench_make_encrypted_backup OUT_BACKUP_FOLDER TOTAL_MB FILE_KB PASSWORD [DPIC]
//
// Writes a synthetic encrypted backup for bench_decrypt: TOTAL_MB of payload in files of
// FILE_KB (plus a few odd sizes), encrypted the way iOS does, with iOS's key-derivation
// cost (DPIC 10,000,000 and ITER 10,000 unless DPIC is given).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backup/decrypt/tests/encrypted_backup_builder.h"

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: bench_make_encrypted_backup OUT_BACKUP_FOLDER TOTAL_MB FILE_KB PASSWORD [DPIC]\n");
        return 2;
    }
    const std::uint64_t totalBytes = std::strtoull(argv[2], nullptr, 10) << 20;
    const std::uint64_t fileBytes = std::strtoull(argv[3], nullptr, 10) << 10;
    SyntheticBackupOptions options;
    options.password = argv[4];
    options.dpic = argc == 6 ? static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 10'000'000;
    options.iter = 10'000;
    if (fileBytes == 0)
        return 2;

    EncryptedBackupBuilder builder(argv[1], options);
    std::string content(fileBytes, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 131 + i / 4096);
    std::uint64_t written = 0;
    for (std::uint64_t n = 0; written < totalBytes; ++n) {
        char id[41];
        std::snprintf(id, sizeof id, "%040llx", static_cast<unsigned long long>(n * 0x9E3779B97F4A7C15ull));
        // Every tenth file is a little shorter, so the padding varies.
        const std::size_t size = n % 10 == 0 ? content.size() - n % 16 : content.size();
        builder.AddFile({.fileId = id, .content = content.substr(0, size)});
        written += size;
    }
    builder.Finish();
    return 0;
}
