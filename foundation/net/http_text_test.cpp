/*
 * Runs the text-fetch ways against loopback servers with scripted replies. NetTestEnvironment
 * supplies the proxy and shortened time-outs. The tests cover the order of the ways, the reply
 * cap, UTF-8 split across reads, untrusted TLS, the environment proxy, redirect limits, the idle
 * and total time limits, non-2xx statuses, where service credentials may go, and the log line a
 * failure leaves.
 */
#include "foundation/diagnostics/log.h"
#include "foundation/net/curl_client.h"
#include "foundation/net/http_text.h"
#include "foundation/net/net_config.h"
#include "foundation/net/reply_text.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "foundation/text/base64.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::wstring Wide(const std::string& text) { return Utf8ToWide(text); }

// An empty body with a success status counts as no text, so HttpGetText moves on to its next way.
ScriptedReply Empty() { return ScriptedReply::Text(""); }

class http_text : public ::testing::Test {
protected:
    NetTestEnvironment m_environment;
};

TEST_F(http_text, WaysRunInOrderWhileTheTextIsEmpty)
{
    LoopbackServer origin;
    LoopbackServer proxy(LoopbackServer::Kind::Proxy);
    m_environment.UseProxy(proxy.BaseUrl());
    // libcurl, the proxy way and the direct way get empty bodies; the socket way gets text
    // around a brace-delimited part.
    origin.ScriptSequence("/page", {Empty(), Empty(), Empty(), ScriptedReply::Text("head {\"a\":{\"b\":1}} tail")});

    // BraceSlice drops "head " and " tail" and keeps the nested braces, since it cuts at the last
    // "}".
    EXPECT_EQ(HttpGetText(Wide(origin.Url("/page?x=1")), 1), L"{\"a\":{\"b\":1}}");

    const auto requests = origin.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const RecordedRequest& request : requests) EXPECT_EQ(request.target, "/page?x=1") << "the query goes along";
    // The first two came through the proxy from the environment, the last two directly.
    const auto proxied = proxy.Requests();
    ASSERT_EQ(proxied.size(), 2u);
    EXPECT_EQ(proxied[0].target, origin.Url("/page?x=1"));
    // The exact head the socket way sends: path and query, its own Host line, and a request to
    // close the connection.
    EXPECT_EQ(requests[3].head, "GET /page?x=1 HTTP/1.1\r\nHOST:" + origin.HostPort() + "\r\nConnection: Close\r\n\r\n");
}

TEST_F(http_text, EachWayReadsTheWholeReplyUpToTheCap)
{
    LoopbackServer origin;
    // Exactly kMaxReplyBytes bytes; the /over replies add one byte, once with a length and once
    // chunked, so the cap is checked under both framings.
    const std::string atCap = "{" + std::string(kMaxReplyBytes - 2, 'x') + "}";
    origin.Script("/cap", ScriptedReply::Text(atCap));
    origin.Script("/over", ScriptedReply::Text(atCap + " "));
    origin.Script("/over-chunked", [&] {
        ScriptedReply reply = ScriptedReply::Text(atCap + " ");
        reply.framing = ScriptedReply::Framing::Chunked;
        return reply;
    }());
    const std::wstring expected = Wide(atCap);

    // (Compared as a whole without printing a megabyte on failure.)
    EXPECT_TRUE(CCurlClient(1).Get(Wide(origin.Url("/cap"))) == expected);
    EXPECT_TRUE(GetStringFromUrlWinInet(Wide(origin.Url("/cap")), 1, 0) == expected);
    EXPECT_TRUE(GetStringFromUrl(Wide(origin.Url("/cap")), 0) == expected);
    // One byte more: empty in every way, never a cut text.
    EXPECT_EQ(HttpGetText(Wide(origin.Url("/over")), 1), L"");
    EXPECT_EQ(HttpGetText(Wide(origin.Url("/over-chunked")), 1), L"");
    // Each of the four ways asked for /over once and refused it.
    EXPECT_EQ(origin.RequestCount("/over"), 4u);
}

TEST_F(http_text, AUtf8CharacterSplitBetweenBlocksStaysWhole)
{
    LoopbackServer origin;
    const std::string text = "{\"t\":\"h\xC3\xA9llo \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\"}";
    ScriptedReply trickle = ScriptedReply::Text(text);
    // One byte every 3 ms splits every multi-byte character across separate reads.
    trickle.trickleBytes = 1;
    trickle.trickleInterval = 3ms;
    origin.Script("/utf8", trickle);
    const std::wstring expected = L"{\"t\":\"h\u00e9llo \u65e5\u672c \U0001F600\"}";

    EXPECT_EQ(CCurlClient(1).Get(Wide(origin.Url("/utf8"))), expected);
    EXPECT_EQ(GetStringFromUrlWinInet(Wide(origin.Url("/utf8")), 1, 0), expected);
    EXPECT_EQ(GetStringFromUrl(Wide(origin.Url("/utf8")), 0), expected);
}

TEST_F(http_text, AnUntrustedCertificateGivesNothingAndNothingGoesOutInClear)
{
    static const TestTlsIdentity stranger = TestTlsIdentity::Make("Stranger Authority");
    LoopbackServer origin(LoopbackServer::Kind::Https, &stranger);
    origin.Script("/page", ScriptedReply::Text("{\"secret\":1}"));

    // The certificate comes from an authority the client does not trust. The handshake fails in
    // every way before any request is parsed, and no way falls back to clear text on that port.
    EXPECT_EQ(HttpGetText(Wide(origin.Url("/page")), 1), L"");
    EXPECT_TRUE(origin.Requests().empty());
    EXPECT_FALSE(origin.SawPlainText());
    // The socket way never takes an https address.
    EXPECT_EQ(GetStringFromUrl(Wide(origin.Url("/page")), 0), L"");
    EXPECT_FALSE(origin.SawPlainText());
}

TEST_F(http_text, TheEnvironmentProxyReachesHostsOnlyItKnows)
{
    LoopbackServer origin;
    LoopbackServer secure(LoopbackServer::Kind::Https);
    LoopbackServer proxy(LoopbackServer::Kind::Proxy);
    origin.Script("/page", ScriptedReply::Text("{\"via\":\"proxy\"}"));
    secure.Script("/page", ScriptedReply::Text("{\"via\":\"tunnel\"}"));
    // The name resolves only through the proxy's own table, so getting the text back shows the
    // request went through the proxy.
    proxy.AddProxyHost("updates.proxy-only.test:8080", origin.Port());
    m_environment.UseProxy(proxy.BaseUrl());

    EXPECT_EQ(GetStringFromUrlWinInet(L"http://updates.proxy-only.test:8080/page", 1, 0), L"{\"via\":\"proxy\"}");
    // https goes through the proxy as a tunnel, with the origin's certificate checked.
    EXPECT_EQ(GetStringFromUrlWinInet(Wide(secure.Url("/page")), 1, 0), L"{\"via\":\"tunnel\"}");
    const auto proxied = proxy.Requests();
    ASSERT_EQ(proxied.size(), 2u);
    EXPECT_EQ(proxied[0].target, "http://updates.proxy-only.test:8080/page");
    EXPECT_EQ(proxied[1].method, "CONNECT");
    EXPECT_EQ(proxied[1].target, secure.HostPort());
}

TEST_F(http_text, RedirectsAtMostFiveAndNeverFromHttpsToHttp)
{
    LoopbackServer plain;
    LoopbackServer secure(LoopbackServer::Kind::Https);
    for (int hop = 1; hop <= 6; ++hop) {
        plain.Script("/hop" + std::to_string(hop), ScriptedReply::Redirect("/hop" + std::to_string(hop + 1)));
    }
    plain.Script("/hop7", ScriptedReply::Text("{\"end\":7}"));
    plain.Script("/to-https", ScriptedReply::Redirect(secure.Url("/page")));
    plain.Script("/page", ScriptedReply::Text("{\"plain\":1}"));
    secure.Script("/page", ScriptedReply::Text("{\"secure\":1}"));
    secure.Script("/to-http", ScriptedReply::Redirect(plain.Url("/page")));

    struct Case {
        std::string url;
        std::wstring text;
    };
    const Case cases[] = {
        {plain.Url("/hop2"), L"{\"end\":7}"},   // five redirects
        {plain.Url("/hop1"), L""},              // six: refused in every libcurl way
        {plain.Url("/to-https"), L"{\"secure\":1}"},
        {secure.Url("/to-http"), L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetStringFromUrlWinInet(Wide(c.url), 1, 0), c.text) << c.url;
    }
    // An https page that redirects to http must never reach the plain server's /page.
    EXPECT_EQ(plain.RequestCount("/page"), 0u) << "no plain request after an https one";
}

TEST_F(http_text, ASilentServerEndsEveryWay)
{
    const NetTestEnvironment shortIdle(5000ms, 1000ms);
    LoopbackServer origin;
    ScriptedReply silent;
    silent.silent = true;
    origin.Script("/silent", silent);

    EXPECT_EQ(HttpGetText(Wide(origin.Url("/silent")), 1), L"");
    // With the short idle limit each silent attempt ends, so all four ways send a request.
    EXPECT_EQ(origin.RequestCount("/silent"), 4u);
}

TEST_F(http_text, ATrickleThatNeverPausesLongerThanTheIdleLimitArrivesWhole)
{
    const NetTestEnvironment shortIdle(5000ms, 1500ms);
    LoopbackServer origin;
    // 42 bytes sent 2 at a time every 100 ms arrive in about 2.1 s. Every gap stays under the 1.5
    // s idle limit.
    ScriptedReply trickle = ScriptedReply::Text("{" + std::string(40, 'a') + "}");
    trickle.trickleBytes = 2;
    trickle.trickleInterval = 100ms;  // about 2 s in all, longer than the idle limit
    origin.Script("/slow", trickle);
    ScriptedReply stall = trickle;
    // At 21 bytes a piece the body comes in two parts with a 4 s gap, which is past the idle
    // limit.
    stall.trickleBytes = 21;
    stall.trickleInterval = 4000ms;  // one pause far past the idle limit
    origin.Script("/stall", stall);

    EXPECT_EQ(CCurlClient(1).Get(Wide(origin.Url("/slow"))), Wide(trickle.body));
    EXPECT_EQ(GetStringFromUrl(Wide(origin.Url("/slow")), 0), Wide(trickle.body));
    EXPECT_EQ(CCurlClient(1).Get(Wide(origin.Url("/stall"))), L"");
    EXPECT_EQ(GetStringFromUrl(Wide(origin.Url("/stall")), 0), L"");
}

// A server that drips its reply, never pausing as long as the idle limit, is given up once
// the text limit has passed since the fetch began: the ways share that one limit.
TEST_F(http_text, ADripEndsAtTheTextLimit)
{
    // The third value is the 2 s text limit, which a drip of 62 bytes at 300 ms each (about 18.6
    // s) far exceeds.
    const NetTestEnvironment shortLimit(5000ms, 1500ms, 2000ms);
    LoopbackServer origin;
    ScriptedReply drip = ScriptedReply::Text("{" + std::string(60, 'a') + "}");
    drip.trickleBytes = 1;
    drip.trickleInterval = 300ms;  // about 19 s in all
    origin.Script("/drip", drip);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpGetText(Wide(origin.Url("/drip")), 1), L"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "not the whole drip";
    // libcurl used the whole limit, so the later ways found under 50 ms left and never connected.
    EXPECT_EQ(origin.RequestCount("/drip"), 1u) << "no time was left for the other ways";
    // Each way alone keeps to the limit too.
    EXPECT_EQ(CCurlClient(1).Get(Wide(origin.Url("/drip"))), L"");
    EXPECT_EQ(GetStringFromUrlWinInet(Wide(origin.Url("/drip")), 1, 0), L"");
    EXPECT_EQ(GetStringFromUrl(Wide(origin.Url("/drip")), 0), L"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(http_text, AStatusOutsideTwoHundredsIsNoText)
{
    LoopbackServer origin;
    origin.Script("/missing", ScriptedReply::Text("{\"error\":404}", 404));
    EXPECT_EQ(HttpGetText(Wide(origin.Url("/missing")), 1), L"");
    // A 404 counts as failure in every way, so all four try.
    EXPECT_EQ(origin.RequestCount("/missing"), 4u);
}

TEST_F(http_text, ServiceCredentialsGoOnlyOverHttpsToConfiguredOrigins)
{
    LoopbackServer plain;
    LoopbackServer secure(LoopbackServer::Kind::Https);
    LoopbackServer other(LoopbackServer::Kind::Https);
    for (LoopbackServer* server : {&plain, &secure, &other}) server->Script("/page", ScriptedReply::Text("{}"));
    NetConfig config;
    config.serviceUser = "svc";
    config.servicePassword = "p@ss";
    // The plain origin is listed but must still get no credentials, and the third server is not
    // listed at all.
    config.serviceOrigins = {plain.HostPort(), secure.HostPort()};
    // The configuration is process-wide, so it is saved and restored around the calls.
    const NetConfig saved = GetNetConfig();
    SetNetConfig(config);

    for (LoopbackServer* server : {&plain, &secure, &other}) CCurlClient(1).Get(Wide(server->Url("/page")));
    SetNetConfig(saved);

    // The expected header is HTTP Basic: the base64 of user and password joined by a colon, where
    // 8 is that joined text's length.
    const std::string basic = "Basic " + Base64Encode("svc:p@ss", 8);
    EXPECT_EQ(secure.Requests().at(0).Header("Authorization"), basic);
    EXPECT_FALSE(plain.Requests().at(0).Header("Authorization")) << "never in clear";
    EXPECT_FALSE(other.Requests().at(0).Header("Authorization")) << "never to another host";
}

TEST_F(http_text, AFailedRequestLogsOneLineWithItsReasonAndNoSecret)
{
    LoopbackServer secure(LoopbackServer::Kind::Https);
    secure.Script("/page", ScriptedReply::Text("{\"body-secret\":1}", 403));
    NetConfig config;
    config.serviceUser = "svc";
    config.servicePassword = "password-secret";
    config.serviceOrigins = {secure.HostPort()};
    const NetConfig saved = GetNetConfig();
    SetNetConfig(config);
    ScopedTempFolder dir;
    const std::wstring savedLog = GetLogFilePath();
    // The log is sent to a temporary file so that only this fetch's lines are counted.
    SetLogFilePath(Wide(dir.File("run.dat")));

    EXPECT_EQ(HttpGetText(Wide(secure.Url("/page?token=query-secret")), 1), L"");
    SetLogFilePath(savedLog);
    SetNetConfig(saved);

    const std::string log = ScopedTempFolder::Read(dir.File("run.dat"));
    // libcurl, through the proxy, direct; the socket way never takes https.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    // The logged address lacks the query, which is how the secret in the query stays out of the
    // log.
    EXPECT_NE(log.find("[http] GET direct " + secure.Url("/page") + " failed: status 403"), std::string::npos) << log;
}

} // namespace
