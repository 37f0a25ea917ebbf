// The signed backup statistics query of the API service.
#pragma once

#include <string>

// Signature "s" of a query: the lower-case hexadecimal MD5 of the query text (its values
// unescaped) followed by the decoded signing key of the server configuration.
std::wstring SignQuery(const std::wstring& query);

// The values of one statistics report, named after their query keys.
struct BackupStatsQuery {
    int backupSize = 0;          // backup_size: used data size in MiB
    std::wstring deviceModel;    // device_model: ProductType
    std::wstring deviceVersion;  // device_version: ProductVersion
    int errorCode = 0;           // error_code
    std::wstring os;             // os: the operating system's name
    int productId = 0;           // product_id
    int state = 0;               // state
    std::wstring uid;            // uid: the usage-report user identifier
    int version = 0;             // version: ProgramVersionNumber
    std::wstring wxVersion;      // wx_version: the WeChat version
};

// "backup_size=...&device_model=...&...&wx_version=..." with the values as they stand: the
// text that SignQuery covers.
std::wstring BackupStatsQueryText(const BackupStatsQuery& query);

// BackupStatsUrl + "?" + the same keys with every value escaped by UrlEscape, then "&s=" and
// the signature of BackupStatsQueryText.
std::wstring BackupStatsRequestUrl(const BackupStatsQuery& query);
