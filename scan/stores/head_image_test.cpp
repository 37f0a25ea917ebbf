// WeChat head images from the loopback web server: the order the worker fetches and sends
// in, the cache below the backup root, no second try, the addresses and bodies it refuses,
// the hosts it never reaches, and a Reset while the worker waits inside a send.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <filesystem>
#include <string>
#include <thread>

#include "foundation/hashes/md5.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "foundation/tests/loopback_server.h"
#include "platform/http/http_settings.h"
#include "platform/bitmap/tests/encoded_pictures.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "scan/stores/result_store.h"
#include "scan/stores/tests/fake_result_owner.h"
#include "scan/stores/tests/store_test_window.h"

namespace {

using namespace std::chrono_literals;

std::string Bytes(const encoded_pictures::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

const std::string kJpeg = Bytes(encoded_pictures::EncodeJpeg(cv::Mat(40, 40, CV_8UC3, cv::Scalar(10, 120, 200))));
const std::string kPng = Bytes(encoded_pictures::EncodePng(cv::Mat(30, 30, CV_8UC3, cv::Scalar(200, 20, 20))));

class result_store_head_images : public testing::Test {
protected:
    void SetUp() override
    {
        // The test's server stands for the public hosts the addresses name.
        SetPublicLoopbackPort(server.Port());
        theBackupRoot = Utf8ToWide(root.Path()) + L"/";
        owner.window = window.GetHWND();
        // The window answers each picture with the job's address, as the real one reads it.
        window.onMessage = [this](UINT msg, WPARAM wParam, LPARAM) {
            if (msg == WM_HEAD_IMAGE_READY) delivered.push_back(reinterpret_cast<const HeadImageJob*>(wParam)->url);
            return LRESULT{0};
        };
    }
    void TearDown() override
    {
        store.Reset();
        theBackupRoot.clear();
        SetPublicLoopbackPort(0);
    }

    std::string CacheFile(const std::string& url) const
    {
        char digest[33];
        Md5Hex(url.c_str(), digest, sizeof digest);
        return root.Path() + "/head/wechat/" + digest + ".jpg";
    }
    void Queue(const std::string& url, int priority = 0)
    {
        store.QueueHeadImage(1, priority, url, 40, 40, L"listFriend_WxAddressBook", L"Head", 0, nullptr, 0, 0);
    }
    bool WaitForDelivered(std::size_t count)
    {
        return window.PumpUntil([&] { return delivered.size() >= count; });
    }
    // Waits until the worker has taken every queued job: a last good picture arrives.
    void Drain()
    {
        server.Script("/last.jpg", ScriptedReply::Text(kJpeg));
        Queue(server.Url("/last.jpg"));
        const std::size_t before = delivered.size();
        ASSERT_TRUE(window.PumpUntil([&] {
            return delivered.size() > before && delivered.back() == Utf8ToWide(server.Url("/last.jpg"));
        }));
    }

    ScopedTempFolder root;
    LoopbackServer server;
    StoreTestWindow window;
    FakeResultOwner owner;
    CResultStore store{&owner};
    std::vector<std::wstring> delivered;
};

TEST_F(result_store_head_images, PriorityJobsComeFirstAndEachIsSentOnceItIsCached)
{
    // The first job holds the worker while the next three queue up as one batch.
    ScriptedReply slow = ScriptedReply::Text(kJpeg);
    slow.delay = 300ms;
    server.Script("/slow.jpg", slow);
    for (const char* path : {"/a.jpg", "/b.png", "/c.jpg", "/n.jpg"}) {
        server.Script(path, ScriptedReply::Text(std::string(path) == "/b.png" ? kPng : kJpeg));
    }
    Queue(server.Url("/slow.jpg"));
    ASSERT_TRUE(window.PumpUntil([&] { return server.RequestCount("/slow.jpg") == 1; }));
    Queue(server.Url("/n.jpg"));
    Queue(server.Url("/a.jpg"), 1);
    Queue(server.Url("/b.png"), 1);
    Queue(server.Url("/c.jpg"), 1);
    ASSERT_TRUE(WaitForDelivered(5));
    const std::vector<std::wstring> order = {Utf8ToWide(server.Url("/slow.jpg")), Utf8ToWide(server.Url("/a.jpg")),
                                             Utf8ToWide(server.Url("/b.png")), Utf8ToWide(server.Url("/c.jpg")),
                                             Utf8ToWide(server.Url("/n.jpg"))};
    EXPECT_EQ(delivered, order);
    EXPECT_EQ(ScopedTempFolder::Read(CacheFile(server.Url("/b.png"))), kPng);

    // The same address again, even after a Reset: answered from the cache, no download.
    store.Reset();
    Queue(server.Url("/a.jpg"));
    ASSERT_TRUE(WaitForDelivered(6));
    EXPECT_EQ(server.RequestCount("/a.jpg"), 1u);
}

TEST_F(result_store_head_images, AFailedPictureIsNeitherCachedNorSentNorTriedAgain)
{
    server.Script("/large.jpg", ScriptedReply::Filled(kMaxHeadImageBytes + 1));
    server.Script("/page.jpg", ScriptedReply::Text("<html>not a picture</html>"));
    server.Script("/bitmap.jpg", ScriptedReply::Text(Bytes(encoded_pictures::EncodeBmp(cv::Mat(8, 8, CV_8UC3)))));
    server.Script("/gone.jpg", ScriptedReply::Text("", 404));
    server.Script("/to-file.jpg", ScriptedReply::Redirect("file:///etc/hostname"));
    const std::vector<std::string> refused = {
        server.Url("/large.jpg"), server.Url("/page.jpg"),    server.Url("/bitmap.jpg"),
        server.Url("/gone.jpg"),  server.Url("/to-file.jpg"),
        "file:///etc/hostname",    "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/a.jpg",
        "data:image/jpeg;base64,", "",
    };
    for (const std::string& url : refused) Queue(url);
    Drain();
    EXPECT_EQ(delivered.size(), 1u) << "only the last, good picture";
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(std::filesystem::exists(CacheFile(url)));
    }
    EXPECT_EQ(server.Requests().size(), 6u) << "each of the five web addresses once, and the last picture";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.Path() + "/head/wechat"), {}), 1)
        << "no temporary file left";
}

// The addresses of a backup lead to public hosts only: a name that resolves to loopback,
// loopback written out, and a redirect from a public host to loopback reach nothing.
TEST_F(result_store_head_images, AddressesOfTheBackupReachOnlyPublicHosts)
{
    LoopbackServer inside;
    inside.Script("/a.jpg", ScriptedReply::Text(kJpeg));
    const std::string port = std::to_string(inside.Port());
    server.Script("/to-inside.jpg", ScriptedReply::Redirect("http://127.0.0.1:" + port + "/a.jpg"));
    const std::vector<std::string> refused = {
        "http://localhost:" + port + "/a.jpg",
        "http://127.0.0.1:" + port + "/a.jpg",
        "http://[::ffff:127.0.0.1]:" + port + "/a.jpg",
        server.Url("/to-inside.jpg"),
    };
    for (const std::string& url : refused) Queue(url);
    Drain();
    EXPECT_EQ(delivered.size(), 1u) << "only the last picture, from the public host";
    EXPECT_TRUE(inside.Requests().empty());
    for (const std::string& url : refused) EXPECT_FALSE(std::filesystem::exists(CacheFile(url))) << url;
}

TEST_F(result_store_head_images, ResetWhileTheWorkerWaitsInsideASend)
{
    server.Script("/a.jpg", ScriptedReply::Text(kJpeg));
    server.Script("/b.jpg", ScriptedReply::Text(kJpeg));
    Queue(server.Url("/a.jpg"));
    Queue(server.Url("/b.jpg"));
    // The UI thread is busy until the first picture is cached: the worker is then on its
    // way into a send that only a pumping UI thread can serve.
    while (!std::filesystem::exists(CacheFile(server.Url("/a.jpg")))) std::this_thread::sleep_for(1ms);
    store.Reset();
    EXPECT_LE(delivered.size(), 1u) << "nothing is sent once the stop is seen";
}

}  // namespace
