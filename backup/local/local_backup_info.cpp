/*
 * Builds one backup's record. The constructor makes the UTF-8 paths, picks a date and then reads
 * Manifest.plist. That read copies out the encryption flag, the Lockdown device facts and the
 * WeChat bundle version. readOk keeps whether the read succeeded.
 */
#include "backup/local/local_backup_info.h"

#include <vector>

#include "backup/local/backup_date.h"
#include "backup/files/local_backup_limits.h"
#include "backup/files/plist_values.h"
#include "device/apple_library.h"
#include "device/cf_helpers.h"
#include "platform/files/regular_file.h"
#include "platform/text/utf.h"

namespace {

std::string JoinRoot(const std::string& root)
{
    // The separator is added only when missing: "/x/" stays, "/x" becomes "/x/", and an empty root
    // becomes "/".
    return !root.empty() && root.back() == '/' ? root : root + "/";
}

}  // namespace

// backupFolder is built from rootFolder, which works because rootFolder is declared, and so
// initialised, first.
LocalBackupInfo::LocalBackupInfo(const std::wstring& root, const std::wstring& name)
    : rootFolder(JoinRoot(WideToUtf8(root))),
      backupFolder(rootFolder + WideToUtf8(name)),
      folderName(WideToUtf8(name))
{
    const std::string manifest = backupFolder + "/Manifest.plist";
    // The folder's own times change when a backup is copied; the date inside does not.
    std::time_t date = 0;
    // The manifest's file time is asked for only when Info.plist gives no date; with neither,
    // backupDate stays empty.
    if (LastBackupDate(backupFolder + "/Info.plist", date) || ManifestFileTime(manifest, date)) {
        backupDate = FormatBackupDate(date);
    }
    readOk = ReadManifestPlist(manifest) ? 1 : 0;
}

bool LocalBackupInfo::ReadManifestPlist(const std::string& path)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, kMaxManifestPlistBytes, bytes).ok()) return false;
    const ScopedCFType list(
        CreatePropertyListFromXml(bytes.data(), static_cast<long>(bytes.size())));
    // A parsed list means the whole CoreFoundation table is resolved: the parser is its last
    // entry, and the loader stops at the first missing one.
    if (!list.Get()) return false;

    int32_t encrypted = 0;
    // A missing key leaves encrypted at 0, so an absent IsEncrypted reads as not encrypted.
    if (CFTypeRef flag = PlistDictionaryValue(list.Get(), "IsEncrypted")) {
        cf.CFNumberGetValue(static_cast<CFNumberRef>(flag), kCFNumberSInt32Type, &encrypted);
    }
    isEncrypted = encrypted != 0 ? 1 : 0;

    CFTypeRef lockdown = PlistDictionaryValue(list.Get(), "Lockdown");
    if (!HasCFType(lockdown, cf.CFDictionaryGetTypeID)) return false;
    deviceName = PlistStringText(PlistDictionaryValue(lockdown, "DeviceName"));
    productType = PlistStringText(PlistDictionaryValue(lockdown, "ProductType"));
    productVersion = PlistStringText(PlistDictionaryValue(lockdown, "ProductVersion"));
    serialNumber = PlistStringText(PlistDictionaryValue(lockdown, "SerialNumber"));

    // A null container yields null, so a missing Applications entry passes through to an empty
    // wechatVersion.
    CFTypeRef wechat =
        PlistDictionaryValue(PlistDictionaryValue(list.Get(), "Applications"), "com.tencent.xin");
    wechatVersion = PlistStringText(PlistDictionaryValue(wechat, "CFBundleVersion"));
    return true;
}
