/*
 * Reports one backup outcome to the statistics endpoint. It refuses a non-https endpoint, then
 * lets AddBackupInfo decide whether this model, system version and state combination should go
 * out. It then reads a version from the new backup's Manifest.plist, fills a BackupStatsQuery and
 * passes the address from BackupStatsRequestUrl to the injected sender, so tests can record it
 * instead of fetching.
 */
#include "backup/runner/backup_statistics.h"

#include "backup/local/local_backup_info.h"
#include "foundation/diagnostics/log.h"
#include "foundation/net/http_text.h"
#include "foundation/settings/backup_info.h"
#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "update/request_signing.h"
#include "update/server_urls.h"

BackupStatsSender NetworkBackupStatsSender()
{
    // The lambda captures nothing and drops the fetched text, so the sender can be copied and
    // outlive this call.
    return [](const std::wstring& url) { HttpGetText(url, 1); };
}

void SendBackupStatistics(int state, int errorCode, const BackupStatsDevice& device, const std::string& uid,
                          const BackupStatsSender& send)
{
    // An empty std::function means there is no sender; returning here keeps AddBackupInfo from
    // recording a combination that was never sent.
    if (!send) return;
    // The query carries the machine's identifier: never over plain http.
    if (!ServerUrls().BackupStatsUrl.starts_with(L"https://")) {
        WriteLogLine(L"Backup statistics not sent: the statistics endpoint is not https");
        return;
    }
    // A false result stops before the manifest is read and before anything is sent.
    if (!AddBackupInfo(device.productType, device.productVersion, state)) return;
    LocalBackupInfo manifest;
    // backupFolder already ends with "/", so the file name is appended without a separator.
    manifest.ReadManifestPlist(WideToUtf8(device.backupFolder) + "Manifest.plist");

    BackupStatsQuery query;
    // Shifting by 20 gives whole mebibytes, rounded down: 3,221,225,472 bytes become 3072.
    query.backupSize = static_cast<int>(device.usedSize >> 20);
    query.deviceModel = device.productType;
    query.deviceVersion = device.productVersion;
    query.errorCode = errorCode;
    query.os = OsVersionName;
    query.productId = kBackupStatsProductId;
    query.state = state;
    query.uid = Utf8ToWide(uid);
    query.version = ProgramVersionNumber;
    query.wxVersion = Utf8ToWide(manifest.wechatVersion);
    send(BackupStatsRequestUrl(query));
}
