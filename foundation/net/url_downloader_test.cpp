#include "foundation/net/url_downloader.h"
#include "foundation/tests/download_recorder.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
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

std::string Pattern(std::size_t size, char seed = 0)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) % 251);
    return bytes;
}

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
    huge.announcedLength = 2147483648ULL;
    ScriptedReply noLength = ScriptedReply::Text(body);
    noLength.framing = ScriptedReply::Framing::Close;

    struct Case {
        const char* name;
        ScriptedReply reply;
        int stopAt;        // progress report that answers 1; -1 the last one
        HRESULT result;
        std::vector<std::string> milestones;
        std::string target;
    };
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
        DownloadRecorder recorder(c.stopAt > 0 ? c.stopAt : 0);
        if (c.stopAt < 0) recorder.StopAtLastBlock();
        m_dir.Write("target.bin", "old content");

        EXPECT_EQ(Download(path, recorder), c.result) << c.name;
        EXPECT_EQ(recorder.Milestones(), c.milestones) << c.name;
        EXPECT_EQ(ScopedTempFolder::Read(m_target), c.target) << c.name;
        EXPECT_FALSE(Exists(m_target + ".upd")) << c.name;

        const std::vector<int> progress = recorder.Progress();
        for (std::size_t i = 0; i < progress.size(); ++i) {
            const int previous = i == 0 ? 0 : progress[i - 1];
            EXPECT_GT(progress[i], previous) << c.name;
            EXPECT_LE(progress[i] - previous, 8192) << c.name << ": blocks of at most 8192 bytes";
        }
        if (c.target == body) {
            EXPECT_EQ(progress.back(), 20000) << c.name;
        }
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
    ASSERT_EQ(::symlink(outside.c_str(), (m_target + ".upd").c_str()), 0);
    const std::string body = Pattern(30000, 5);
    m_server.Script("/file", ScriptedReply::Text(body));
    DownloadRecorder recorder;

    EXPECT_EQ(Download("/file", recorder), S_OK);
    EXPECT_EQ(ScopedTempFolder::Read(outside), "keep me");
    EXPECT_EQ(ScopedTempFolder::Read(m_target), body);
    EXPECT_FALSE(Exists(m_target + ".upd"));
}

TEST_F(http_download, EightAtOnce)
{
    constexpr int kCount = 8;
    std::vector<std::string> bodies, paths, targets;
    for (int i = 0; i < kCount; ++i) {
        bodies.push_back(Pattern(100000 + 4096 * static_cast<std::size_t>(i), static_cast<char>(i)));
        paths.push_back("/f" + std::to_string(i));
        targets.push_back(m_dir.File(paths.back().substr(1)));
        m_server.Script(paths.back(), ScriptedReply::Text(bodies.back()));
    }
    std::vector<HRESULT> results(kCount, E_FAIL);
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
