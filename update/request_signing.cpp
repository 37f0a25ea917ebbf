/*
 * Builds the signed backup-statistics request. The ten query fields are joined as key=value pairs
 * in a fixed key order. The signature is the MD5 hex digest of that raw text with a decoded key
 * appended. The URL carries the same fields URL-escaped, with the signature added last as "s".
 */
#include "update/request_signing.h"

#include "foundation/text/base64.h"
#include "foundation/hashes/md5.h"
#include "platform/text/utf.h"
#include "update/server_urls.h"
#include "foundation/text/url_escape.h"

#include <array>
#include <utility>

namespace {

using QueryField = std::pair<const wchar_t*, std::wstring>;

// Keys in the order the service signs and reads them.
std::array<QueryField, 10> QueryFields(const BackupStatsQuery& query)
{
    // Changing this order changes both the text that is signed and the URL.
    return {{
        {L"backup_size", std::to_wstring(query.backupSize)},
        {L"device_model", query.deviceModel},
        {L"device_version", query.deviceVersion},
        {L"error_code", std::to_wstring(query.errorCode)},
        {L"os", query.os},
        {L"product_id", std::to_wstring(query.productId)},
        {L"state", std::to_wstring(query.state)},
        {L"uid", query.uid},
        {L"version", std::to_wstring(query.version)},
        {L"wx_version", query.wxVersion},
    }};
}

// valueText turns each value into its text: unchanged for signing, escaped for the URL. The result
// looks like "backup_size=10&device_model=...", with no leading or trailing '&'.
template <class ValueText>
std::wstring JoinFields(const BackupStatsQuery& query, ValueText valueText)
{
    std::wstring text;
    for (const auto& [key, value] : QueryFields(query)) {
        if (!text.empty()) text += L'&';
        text += key;
        text += L'=';
        text += valueText(value);
    }
    return text;
}

} // namespace

std::wstring SignQuery(const std::wstring& query)
{
    // The key widens through the ANSI code page (UTF-8 here) and the joined text narrows
    // back the same way, as the service computes it.
    const std::string joined = WideToUtf8(query + Utf8ToWide(Base64Decode(RequestSigningKey())));
    // Room for the 32 hex digits of an MD5 digest plus the terminating null.
    char digest[33];
    Md5Hex(joined.c_str(), digest, sizeof digest);
    return Utf8ToWide(digest);
}

std::wstring BackupStatsQueryText(const BackupStatsQuery& query)
{
    return JoinFields(query, [](const std::wstring& value) { return value; });
}

std::wstring BackupStatsRequestUrl(const BackupStatsQuery& query)
{
    // The signature covers the unescaped text, while the URL carries the escaped values.
    const std::wstring signature = SignQuery(BackupStatsQueryText(query));
    return ServerUrls().BackupStatsUrl + L"?" + JoinFields(query, UrlEscape) + L"&s=" + signature;
}
