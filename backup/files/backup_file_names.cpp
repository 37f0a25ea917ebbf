/*
 * Derives the names a backup uses for a file. The file id is the lower-case hex SHA-1 of the
 * domain, "-" and the UTF-8 relative path. The stored name comes from that id and the iOS major
 * version. The device folder comes from the domain. BackupFileName checks the id with
 * IsBackupFileId before building any name, and IosMajorVersion supplies the number it compares
 * with 10.
 */
#include "backup/files/backup_file_names.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "foundation/text/encoding.h"
#include "foundation/hashes/sha1.h"

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Domains with a fixed folder on the device, compared whole and case-sensitively.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kDomainFolders{{
    {"WirelessDomain", "/var/wireless/"},
    {"ManagedPreferencesDomain", "/var/Managed Preferences/"},
    {"MediaDomain", "/var/mobile/"},
    {"SystemPreferencesDomain", "/var/preferences/"},
    {"CameraRollDomain", "/var/mobile/"},
    {"RootDomain", "/var/root/"},
    {"MobileDeviceDomain", "/var/MobileDevice/"},
    {"KeychainDomain", "/var/Keychains/"},
    {"HomeDomain", "/var/mobile/"},
    {"DatabaseDomain", "/var/db/"},
}};

// Domains of one application's container: the prefix followed by the application id.
constexpr std::array<std::string_view, 2> kAppDomainPrefixes{"AppDomain-", "AppDomainGroup-"};
constexpr std::string_view kApplicationsFolder = "/var/mobile/Applications/";

}  // namespace

std::string BackupFileId(std::string_view domain, std::string_view relativePath)
{
    char* utf8 = nullptr;
    const std::string path(relativePath);
    // A failed conversion gives an empty id, which IsBackupFileId rejects because it is not 40
    // characters.
    if (AnsiOrUtf8ToUtf8(&utf8, path.c_str()) < 0) return {};
    const MallocBuffer owned(utf8);

    Sha1Context context;
    Sha1Init(context);
    Sha1Update(context, domain.data(), domain.size());
    Sha1Update(context, "-", 1);
    Sha1Update(context, owned.get(), std::char_traits<char>::length(owned.get()));
    uint8_t digest[20];
    Sha1Final(context, digest);

    // Each digest byte becomes two digits, high nibble first: byte 0x3d gives "3d", so 20 bytes
    // give 40 characters.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    id.reserve(kBackupFileIdLength);
    for (const uint8_t byte : digest) {
        id += kDigits[byte >> 4];
        id += kDigits[byte & 0x0F];
    }
    return id;
}

bool IsBackupFileId(std::string_view fileId)
{
    if (fileId.size() != kBackupFileIdLength) return false;
    for (const char c : fileId) {
        // Accepts upper- and lower-case digits, although BackupFileId only produces lower case.
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

std::string BackupFileName(std::string_view fileId, int iosMajorVersion)
{
    if (!IsBackupFileId(fileId)) return {};
    // A version of 0, which IosMajorVersion returns for text without a leading digit, also keeps
    // the flat name.
    if (iosMajorVersion < 10) return std::string(fileId);
    // From iOS 10 the file sits in a folder named by the id's first two digits, giving 2 + 1 + 40
    // = 43 characters.
    std::string name(fileId.substr(0, 2));
    name += '/';
    name += fileId;
    return name;
}

int IosMajorVersion(std::wstring_view productVersion)
{
    int version = 0;
    for (const wchar_t c : productVersion) {
        // Stops at the first non-digit: "12.4" gives 12 and " 12" gives 0.
        if (c < L'0' || c > L'9') break;
        // The guard stops before another digit could overflow. (2147483647 - 9) / 10 is 214748363,
        // and once nine digits give 999999999 the next digit is refused.
        if (version > (std::numeric_limits<int>::max() - 9) / 10) break;
        version = version * 10 + (c - L'0');
    }
    return version;
}

std::string BackupDomainToPath(std::string_view domain, std::string_view relativePath)
{
    for (const auto& [name, folder] : kDomainFolders) {
        // Each fixed folder ends in "/", so the relative path is appended directly.
        if (domain == name) return std::string(folder) + std::string(relativePath);
    }
    for (const std::string_view prefix : kAppDomainPrefixes) {
        // "AppDomain-" and "AppDomainGroup-" differ at their tenth character, so at most one
        // prefix matches. "AppDomainPlugin-..." matches neither and ends up empty.
        if (domain.starts_with(prefix)) {
            std::string path(kApplicationsFolder);
            path += domain.substr(prefix.size());
            // The slash is always added, so an empty relative path leaves the folder ending in
            // "/".
            path += '/';
            path += relativePath;
            return path;
        }
    }
    return {};
}
