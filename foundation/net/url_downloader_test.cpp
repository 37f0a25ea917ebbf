/*
 * Drives DownloadUrlToFile against local servers and checks the callback milestones, the result,
 * the target's content and the absence of the ".upd" file. A DownloadRecorder serves as the
 * callback and records each call. Every download starts with the target holding "old content", so
 * a failure can be shown to leave it untouched.
 */
#include "foundation/net/url_downloader.h"
#include "foundation/tests/download_recorder.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "platform/http/http_settings.h"
#include "platform/testing/full_disk.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Deterministic bytes in the range 0..250: for example i = 2 with seed 0 gives 262 % 251 = 11. The
// seed shifts the sequence so that different files differ.
std::string Pattern(std::size_t size, char seed = 0)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) % 251);
    return bytes;
}

// lstat counts a symlink, dangling or not, as existing, so a leftover link at the ".upd" name is
// caught too.
bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

class http_download : public ::testing::Test {
protected:
    http_download() { m_target = m_dir.Write("target.bin", "old content"); }

    HRESULT Download(const std::string& path, DownloadRecorder& recorder, const std::string& target = {})
    {
        // Context 7 travels with the recorder as the callback.
        return DownloadUrlToFile({7, &recorder}, Utf8ToWide(m_server.Url(path)),
                                 Utf8ToWide(target.empty() ? m_target : target), CREATE_ALWAYS);
    }

    NetTestEnvironment m_environment;
    LoopbackServer m_server{LoopbackServer::Kind::Https};
    ScopedTempFolder m_dir;
    std::string m_target;
};

// The Part's table: the milestones, the result, what lies at the target and whether the
// temporary file stays (it never does).
TEST_F(http_download, StatusLengthCutAndStopCases)
{
    const std::string body = Pattern(20000);
    ScriptedReply chunked = ScriptedReply::Text(body);
    chunked.framing = ScriptedReply::Framing::Chunked;
    ScriptedReply cut = ScriptedReply::Text(body);
    cut.cutAfter = 10000;
    ScriptedReply huge = ScriptedReply::Text("0123456789");
    // One more than INT32_MAX, so OnHead refuses it after status 200 and before any start or
    // progress.
    huge.announcedLength = 2147483648ULL;
    ScriptedReply noLength = ScriptedReply::Text(body);
    // A reply framed to the connection's close carries no length and so fails in OnHead.
    noLength.framing = ScriptedReply::Framing::Close;

    struct Case {
        const char* name;
        ScriptedReply reply;
        int stopAt;        // progress report that answers 1; -1 the last one
        HRESULT result;
        std::vector<std::string> milestones;
        std::string target;
    };
    // Chunked and to-the-close replies show no start, so OnHead failed them on the missing length.
    // The empty reply reports start 0 and finish with no progress. In stop-last the stop answer
    // arrives after all 20000 bytes are written, so it is ignored and the download succeeds.
    const Case cases[] = {
        {"ok", ScriptedReply::Text(body), 0, S_OK, {"status 200", "start /ok 20000", "finish"}, body},
        {"not-found", ScriptedReply::Text("gone", 404), 0, E_FAIL, {"status 404", "status 500"}, "old content"},
        {"chunked", chunked, 0, E_FAIL, {"status 200", "status 500"}, "old content"},
        {"to-the-close", noLength, 0, E_FAIL, {"status 200", "status 500"}, "old content"},
        {"empty", ScriptedReply::Text(""), 0, S_OK, {"status 200", "start /empty 0", "finish"}, ""},
        {"cut-at-half", cut, 0, E_FAIL, {"status 200", "start /cut-at-half 20000", "status 500"}, "old content"},
        {"stop-first", ScriptedReply::Text(body), 1, E_FAIL, {"status 200", "start /stop-first 20000", "status 500"},
         "old content"},
        {"stop-last", ScriptedReply::Text(body), -1, S_OK, {"status 200", "start /stop-last 20000", "finish"}, body},
        {"over-2GiB", huge, 0, E_FAIL, {"status 200", "status 500"}, "old content"},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("/") + c.name;
        m_server.Script(path, c.reply);
        // The recorder takes the number of the progress report that answers 1. The "stop-last"
        // case instead asks for the stop on the final block.
        DownloadRecorder recorder(c.stopAt > 0 ? c.stopAt : 0);
        if (c.stopAt < 0) recorder.StopAtLastBlock();
        // Restores the target before each case, since successful cases replace it.
        m_dir.Write("target.bin", "old content");

        EXPECT_EQ(Download(path, recorder), c.result) << c.name;
        EXPECT_EQ(recorder.Milestones(), c.milestones) << c.name;
        EXPECT_EQ(ScopedTempFolder::Read(m_target), c.target) << c.name;
        EXPECT_FALSE(Exists(m_target + ".upd")) << c.name;

        const std::vector<int> progress = recorder.Progress();
        // Progress totals must rise strictly and by at most kBlockBytes per report, whatever block
        // sizes the server's writes produce.
        for (std::size_t i = 0; i < progress.size(); ++i) {
            const int previous = i == 0 ? 0 : progress[i - 1];
            EXPECT_GT(progress[i], previous) << c.name;
            EXPECT_LE(progress[i] - previous, 8192) << c.name << ": blocks of at most 8192 bytes";
        }
        if (c.target == body) {
            EXPECT_EQ(progress.back(), 20000) << c.name;
        }
        // A stop at the first report ends the download after exactly one progress call.
        if (c.stopAt == 1) {
            EXPECT_EQ(progress.size(), 1u) << c.name;
        }
        if (std::string(c.name) == "empty" || std::string(c.name) == "over-2GiB") {
            EXPECT_TRUE(progress.empty()) << c.name;
        }
    }
    struct stat info;
    ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the downloaded file is the user's alone";
}

TEST_F(http_download, AFullDiskFailsAndLeavesTheTargetAsItWas)
{
    // 64 KiB is well past the 10000 bytes the simulated disk holds, so a write must come up short.
    m_server.Script("/big", ScriptedReply::Text(Pattern(64 * 1024)));
    // The disk is "full" after 10000 bytes.
    const int exitCode = ExitCodeOnFullDisk(10000, [this]() -> int {
        DownloadRecorder recorder;
        const HRESULT result = Download("/big", recorder);
        const auto calls = recorder.Calls();
        const bool failedWrite = std::any_of(calls.begin(), calls.end(),
                                             [](const std::string& call) { return call.starts_with("progress 1 "); });
        ::_exit(result == E_FAIL && failedWrite && calls.back() == "status 500" ? 0 : 1);
    });
    EXPECT_EQ(exitCode, 0) << "E_FAIL after a failed write, then status 500";
    EXPECT_EQ(ScopedTempFolder::Read(m_target), "old content");
    EXPECT_FALSE(Exists(m_target + ".upd"));
}

TEST_F(http_download, ALinkAtTheTemporaryNameIsNeverFollowed)
{
    const std::string outside = m_dir.Write("outside.txt", "keep me");
    // A link at the temporary name points at a file outside the download. The download must
    // replace the link rather than write through it, so outside.txt keeps its content.
    ASSERT_EQ(::symlink(outside.c_str(), (m_target + ".upd").c_str()), 0);
    const std::string body = Pattern(30000, 5);
    m_server.Script("/file", ScriptedReply::Text(body));
    DownloadRecorder recorder;

    EXPECT_EQ(Download("/file", recorder), S_OK);
    EXPECT_EQ(ScopedTempFolder::Read(outside), "keep me");
    EXPECT_EQ(ScopedTempFolder::Read(m_target), body);
    EXPECT_FALSE(Exists(m_target + ".upd"));
}

// Addresses from outside input reach public hosts only, checked on the address connected
// to: a name that resolves to loopback, and a redirect there, are refused before a request
// goes out; the tests' own server counts as public through its port alone. Such a download
// goes past the environment's proxy, so that the address checked is the host's own.
TEST_F(http_download, AddressesLimitedToPublicHostsReachNoLoopbackHost)
{
    LoopbackServer publicServer;
    LoopbackServer inside;
    LoopbackServer proxy(LoopbackServer::Kind::Proxy);
    m_environment.UseProxy(proxy.BaseUrl());
    const std::string body = Pattern(5000);
    publicServer.Script("/a.jpg", ScriptedReply::Text(body));
    inside.Script("/a.jpg", ScriptedReply::Text(body));
    const std::string insidePort = std::to_string(inside.Port());
    publicServer.Script("/to-loopback", ScriptedReply::Redirect("http://127.0.0.1:" + insidePort + "/a.jpg"));
    publicServer.Script("/to-localhost", ScriptedReply::Redirect("http://localhost:" + insidePort + "/a.jpg"));
    // The proxy maps localhost and the inside port to the inside server, so unrestricted downloads
    // through the proxy do reach it.
    proxy.AddProxyHost("localhost:" + insidePort, inside.Port());
    // Makes the public server's port count as public, although it listens on loopback.
    SetPublicLoopbackPort(publicServer.Port());
    struct Case {
        std::string url;
        bool publicHostsOnly;
        HRESULT result;
    };
    const Case cases[] = {
        {publicServer.Url("/a.jpg"), true, S_OK},
        {"http://localhost:" + insidePort + "/a.jpg", true, E_FAIL},
        {"http://127.0.0.1:" + insidePort + "/a.jpg", true, E_FAIL},
        {"http://[::ffff:127.0.0.1]:" + insidePort + "/a.jpg", true, E_FAIL},
        {publicServer.Url("/to-loopback"), true, E_FAIL},
        {publicServer.Url("/to-localhost"), true, E_FAIL},
        // Not limited: the same names do lead to the server inside (through the proxy).
        {"http://localhost:" + insidePort + "/a.jpg", false, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Requests counted at both the inside server and the proxy: an unchanged sum shows the
        // refusal came before any request went out.
        const std::size_t insideBefore = inside.Requests().size() + proxy.Requests().size();
        m_dir.Write("target.bin", "old content");
        DownloadOptions options;
        options.publicHostsOnly = c.publicHostsOnly;
        EXPECT_EQ(DownloadUrlToFile({}, Utf8ToWide(c.url), Utf8ToWide(m_target), CREATE_ALWAYS, options), c.result);
        EXPECT_EQ(ScopedTempFolder::Read(m_target), c.result == S_OK ? body : "old content");
        if (c.publicHostsOnly) {
            EXPECT_EQ(inside.Requests().size() + proxy.Requests().size(), insideBefore) << "nothing went inside";
        }
    }
    // Resets the exception, after which the same public server is refused like any loopback host.
    SetPublicLoopbackPort(0);
    DownloadOptions limited;
    limited.publicHostsOnly = true;
    EXPECT_EQ(DownloadUrlToFile({}, Utf8ToWide(publicServer.Url("/a.jpg")), Utf8ToWide(m_target), CREATE_ALWAYS,
                                limited),
              E_FAIL)
        << "without the tests' port, their server is loopback like any other";
}

TEST_F(http_download, EightAtOnce)
{
    constexpr int kCount = 8;
    std::vector<std::string> bodies, paths, targets;
    for (int i = 0; i < kCount; ++i) {
        // Each body differs in size (100000 + 4096·i) and seed, so a target holding another
        // thread's bytes would fail the comparison.
        bodies.push_back(Pattern(100000 + 4096 * static_cast<std::size_t>(i), static_cast<char>(i)));
        paths.push_back("/f" + std::to_string(i));
        targets.push_back(m_dir.File(paths.back().substr(1)));
        m_server.Script(paths.back(), ScriptedReply::Text(bodies.back()));
    }
    std::vector<HRESULT> results(kCount, E_FAIL);
    // Each thread has its own recorder and result slot, so the threads share only the server and
    // the folder.
    std::vector<DownloadRecorder> recorders(kCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCount; ++i) {
        threads.emplace_back([&, i] { results[i] = Download(paths[i], recorders[i], targets[i]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(results[i], S_OK) << i;
        EXPECT_EQ(ScopedTempFolder::Read(targets[i]), bodies[i]) << i;
        EXPECT_EQ(recorders[i].Milestones().back(), "finish") << i;
    }
}

} // namespace
