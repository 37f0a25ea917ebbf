#include "backup/local_backup_info.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "backup/backup_date.h"
#include "backup/local_backup_limits.h"
#include "device/apple_library.h"
#include "device/cf_helpers.h"
#include "platform/text/utf.h"

namespace {

// The whole file, or false when it cannot be read or exceeds the limit.
bool ReadWholeFile(const std::string& path, std::vector<char>& bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::size_t>(size) > kMaxManifestPlistBytes) return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes.data(), size));
}

// The value under a UTF-8 key, borrowed from the dictionary; null when it is missing.
CFTypeRef DictionaryValue(CFTypeRef dictionary, const char* key)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    if (!dictionary) return nullptr;
    const ScopedCFType name(cf.CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    if (!name.Get()) return nullptr;
    return cf.CFDictionaryGetValue(static_cast<CFDictionaryRef>(dictionary), name.Get());
}

bool IsDictionary(CFTypeRef value)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    return value && cf.CFGetTypeID(value) == cf.CFDictionaryGetTypeID();
}

// The text under the key; empty when missing, not a string or longer than the buffer.
std::string ReadPlistString(CFTypeRef dictionary, const char* key)
{
    char buffer[kPlistTextBufferBytes] = {};
    const auto value = static_cast<CFStringRef>(DictionaryValue(dictionary, key));
    return CFStringToUtf8(value, buffer, sizeof buffer) ? buffer : std::string();
}

std::string JoinRoot(const std::string& root)
{
    return !root.empty() && root.back() == '/' ? root : root + "/";
}

}  // namespace

LocalBackupInfo::LocalBackupInfo(const std::wstring& root, const std::wstring& name)
    : rootFolder(JoinRoot(WideToUtf8(root))),
      backupFolder(rootFolder + WideToUtf8(name)),
      folderName(WideToUtf8(name))
{
    const std::string manifest = backupFolder + "/Manifest.plist";
    std::time_t created = 0;
    if (ManifestFileTime(manifest, created)) backupDate = FormatBackupDate(created);
    readOk = ReadManifestPlist(manifest) ? 1 : 0;
}

bool LocalBackupInfo::ReadManifestPlist(const std::string& path)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    std::vector<char> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    const ScopedCFType list(
        CreatePropertyListFromXml(bytes.data(), static_cast<long>(bytes.size())));
    // A parsed list means the whole CoreFoundation table is resolved: the parser is its last
    // entry, and the loader stops at the first missing one.
    if (!list.Get()) return false;

    int32_t encrypted = 0;
    if (CFTypeRef flag = DictionaryValue(list.Get(), "IsEncrypted")) {
        cf.CFNumberGetValue(static_cast<CFNumberRef>(flag), kCFNumberSInt32Type, &encrypted);
    }
    isEncrypted = encrypted != 0 ? 1 : 0;

    CFTypeRef lockdown = DictionaryValue(list.Get(), "Lockdown");
    if (!IsDictionary(lockdown)) return false;
    deviceName = ReadPlistString(lockdown, "DeviceName");
    productType = ReadPlistString(lockdown, "ProductType");
    productVersion = ReadPlistString(lockdown, "ProductVersion");
    serialNumber = ReadPlistString(lockdown, "SerialNumber");

    CFTypeRef wechat =
        DictionaryValue(DictionaryValue(list.Get(), "Applications"), "com.tencent.xin");
    if (wechat) wechatVersion = ReadPlistString(wechat, "CFBundleVersion");
    return true;
}
