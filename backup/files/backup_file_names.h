// Names inside a device backup: the file id a file is stored under, the name of that file in
// the backup folder, and the path on the device that a backup domain stands for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length of a file id: the 40 hexadecimal digits of a SHA-1 digest.
constexpr std::size_t kBackupFileIdLength = 40;

// The id of a Manifest.mbdb entry: the SHA-1 of domain, "-" and the relative path (as
// UTF-8), in lower-case hexadecimal, the way the backup names its files. Empty when the
// path cannot be made UTF-8.
std::string BackupFileId(std::string_view domain, std::string_view relativePath);

// True for exactly 40 hexadecimal digits: the only ids that may become a path.
bool IsBackupFileId(std::string_view fileId);

// The file's name inside the backup folder: the id before iOS 10, else the id's first two
// characters, "/" and the id. Empty for an id that IsBackupFileId rejects.
std::string BackupFileName(std::string_view fileId, int iosMajorVersion);

// The leading decimal integer of a ProductVersion such as "12.4"; 0 when there is none.
int IosMajorVersion(std::wstring_view productVersion);

// The device path of a file of the domain: "/var/mobile/" and the relative path for
// "HomeDomain", "/var/mobile/Applications/<app id>/" and the path for "AppDomain-<app id>",
// and so on; empty for a domain without a known place on the device.
std::string BackupDomainToPath(std::string_view domain, std::string_view relativePath);
