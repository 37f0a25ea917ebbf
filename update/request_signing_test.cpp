/*
 * Checks the signed statistics query against digests computed outside the program. SignQuery is
 * run on plain texts, then BackupStatsQueryText and BackupStatsRequestUrl on one report whose
 * values need escaping, and finally the standby switch. Each test builds a ServerIniSandbox first,
 * so the signing key and the statistics host come from kLoopbackServerIni.
 */
#include "update/request_signing.h"

#include "update/server_ini_sandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected digests were computed outside the program: md5sum of the query text followed by
// "test-signing-key", the key of kLoopbackServerIni.
TEST(SignQuery, IsTheMd5OfTheQueryFollowedByTheKey)
{
    // The sandbox has to exist before any signing, because SignQuery takes its key from the server
    // configuration that the sandbox loads.
    ServerIniSandbox sandbox(kLoopbackServerIni);
    struct Case {
        std::wstring query;
        const wchar_t* signature;
    } const cases[] = {
        {L"", L"1785f2ddeb5689788cd83c61461fb040"},
        {L"a=1", L"112d9e0a9057f1d5db1d60a9fb266751"},
        {L"a=2", L"9889b86d866f0ed6b5fb41fd01c50962"},
        {L"backup_size=2048&device_model=iPhone10,4&device_version=16.7.2&error_code=0"
         L"&os=Debian GNU/Linux 12 (bookworm)&product_id=8&state=1&uid=5f3a9c&version=100&wx_version=8.0.44",
         L"4fe95bac466bdb354cae4283920733d8"},
    };
    for (const auto& c : cases) {
        // The empty query still gets a digest. The second call checks that the same text signs the
        // same way twice.
        EXPECT_EQ(SignQuery(c.query), c.signature) << c.query.size();
        EXPECT_EQ(SignQuery(c.query), c.signature) << "repeatable";
    }
}

TEST(BackupStatsRequest, SignsTheTextAndEscapesEveryValue)
{
    ServerIniSandbox sandbox(kLoopbackServerIni);
    BackupStatsQuery query;
    query.backupSize = 2048;
    // "&", "=" and "#" in one value show the split: the signed text keeps them raw, while the URL
    // escapes them as lower-case %26, %3d and %23.
    query.deviceModel = L"iPhone 8 Plus&x=1#frag";
    query.deviceVersion = L"16.7.2";
    query.errorCode = -3;
    query.os = L"Debian 12";
    query.productId = 8;
    query.state = 0;
    query.uid = L"50%";
    query.version = 100;
    query.wxVersion = L"\u00fc8";

    EXPECT_EQ(BackupStatsQueryText(query),
              L"backup_size=2048&device_model=iPhone 8 Plus&x=1#frag&device_version=16.7.2&error_code=-3"
              L"&os=Debian 12&product_id=8&state=0&uid=50%&version=100&wx_version=\u00fc8");
    EXPECT_EQ(BackupStatsRequestUrl(query),
              L"http://127.0.0.1:8102/v1.0/analysis/ios/total_backup.php?backup_size=2048"
              L"&device_model=iPhone%208%20Plus%26x%3d1%23frag&device_version=16.7.2&error_code=-3"
              L"&os=Debian%2012&product_id=8&state=0&uid=50%25&version=100&wx_version=%c3%bc8"
              L"&s=56c2a8a182af4a53bce4352a74bfdf00");

    // Only the host part of the URL moves: the path and the query are built the same way.
    UseStandbyServer(1);
    EXPECT_TRUE(BackupStatsRequestUrl(query).starts_with(L"http://127.0.0.1:8103/v1.0/analysis/ios/total_backup.php?"));
}

} // namespace
