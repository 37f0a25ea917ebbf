// bench_decrypt BACKUP_FOLDER PASSWORD OUT_FOLDER
//
// Decrypts the backup the way the program does, with OUT_FOLDER standing in for the work
// folder (the copy lands in OUT_FOLDER/<device id>/), and prints what it did and how fast:
// "password_accepted: 0|1", and "damaged: REASON" when the key data cannot be used.
// OpenSSL's PBKDF2 runs on the same parameters first, so both key derivations are
// measured side by side in one run.
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "backup/decrypt/backup_decryptor.h"
#include "backup/decrypt/decrypt_limits.h"
#include "backup/decrypt/keybag.h"
#include "backup/decrypt/secret_bytes.h"
#include "backup/files/private_folders.h"
#include "platform/files/beneath_folder.h"
#include "platform/plist/plist_lookup.h"
#include "platform/plist/property_list.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct BackupFacts {
    int iosMajorVersion = 10;
    Keybag keybag;
};

// Read as the decryptor reads it; a list it refuses leaves the defaults.
BackupFacts ReadFacts(const std::string& backupFolder)
{
    BackupFacts facts;
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBeneath(backupFolder, "Manifest.plist", kMaxManifestPlistBytes, bytes).ok()) return facts;
    const CfRef manifest = CfParsePropertyList(bytes);
    ParseKeybag(CfDataValue(manifest.Get(), "BackupKeyBag"), facts.keybag);
    if (const auto version = CfStringValue(CfDictionaryValue(manifest.Get(), "Lockdown"), "ProductVersion"))
        facts.iosMajorVersion = std::atoi(std::string(*version).c_str());
    return facts;
}

// OpenSSL's two PBKDF2 steps on the keybag's parameters; -1 when the keybag lacks them.
double OpensslKdfMilliseconds(const Keybag& keybag, const SecretBytes& password)
{
    const auto value = [&](const char* tag) -> const KeybagBytes* {
        const auto found = keybag.header.find(tag);
        return found == keybag.header.end() ? nullptr : &found->second;
    };
    const KeybagBytes* dpsl = value("DPSL");
    const KeybagBytes* salt = value("SALT");
    const auto dpic = value("DPIC") ? KeybagNumber(*value("DPIC")) : std::nullopt;
    const auto iter = value("ITER") ? KeybagNumber(*value("ITER")) : std::nullopt;
    if (!dpsl || !salt || !dpic || !iter)
        return -1;
    SecretBytes first(32), second(32);
    const auto start = Clock::now();
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                      dpsl->data(), static_cast<int>(dpsl->size()), static_cast<int>(*dpic), EVP_sha256(),
                      32, first.data());
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(first.data()), 32, salt->data(),
                      static_cast<int>(salt->size()), static_cast<int>(*iter), EVP_sha1(), 32,
                      second.data());
    return Milliseconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_decrypt BACKUP_FOLDER PASSWORD OUT_FOLDER\n");
        return 2;
    }
    std::string backupFolder = argv[1];
    while (backupFolder.size() > 1 && backupFolder.back() == '/')
        backupFolder.pop_back();
    const std::string deviceId = backupFolder.substr(backupFolder.rfind('/') + 1);
    backupFolder += "/";
    SecretBytes password(reinterpret_cast<const std::uint8_t*>(argv[2]), std::strlen(argv[2]));
    std::memset(argv[2], 0, std::strlen(argv[2]));
    const std::string outputFolder = std::string(argv[3]) + "/" + deviceId;
    if (!CreatePrivateFolders(outputFolder)) {
        std::fprintf(stderr, "cannot create %s\n", outputFolder.c_str());
        return 1;
    }

    const BackupFacts facts = ReadFacts(backupFolder);
    const double opensslKdf = OpensslKdfMilliseconds(facts.keybag, password);

    bool accepted = false;
    const bool decrypted =
        theBackupDecryptor.Decrypt(backupFolder, outputFolder, password, facts.iosMajorVersion, accepted);
    const auto end = Clock::now();
    const DecryptStatistics& stats = theBackupDecryptor.Statistics();
    const double kdfMs = Milliseconds(stats.kdfTime);
    const double decryptMs = stats.kdfEnd == Clock::time_point{} ? 0 : Milliseconds(end - stats.kdfEnd);
    const double mbPerSecond =
        decryptMs > 0 ? static_cast<double>(stats.bytesWritten) / 1048576.0 / (decryptMs / 1000.0) : 0;

    std::printf("password_accepted: %d\n", accepted ? 1 : 0);
    if (theBackupDecryptor.Damage() != KeyDataDamage::kNone)
        std::printf("damaged: %s\n", KeyDataDamageName(theBackupDecryptor.Damage()));
    std::printf("files_decrypted: %llu\n", static_cast<unsigned long long>(stats.filesDecrypted));
    std::printf("files_failed: %llu\n", static_cast<unsigned long long>(stats.filesFailed));
    std::printf("bytes: %llu\n", static_cast<unsigned long long>(stats.bytesWritten));
    std::printf("kdf_ms: %.0f\n", kdfMs);
    std::printf("decrypt_ms: %.0f\n", decryptMs);
    std::printf("mb_per_s: %.1f\n", mbPerSecond);
    std::printf("openssl_kdf_ms: %.0f\n", opensslKdf);
    if (opensslKdf > 0)
        std::printf("kdf_ratio_to_openssl: %.2f\n", kdfMs / opensslKdf);
    return decrypted ? 0 : 1;
}
