/*
 * Checks HttpPostForm against an HTTPS loopback server that answers each path with a scripted
 * sequence of replies. Every case records whether the post was delivered and what the reply text
 * was. It also checks how many requests reached the path, and that each carried the same method,
 * body and content type.
 */
#include "foundation/net/http_post.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace std::chrono_literals;

class http_post : public ::testing::Test {
protected:
    NetTestEnvironment m_environment;
    LoopbackServer m_server{LoopbackServer::Kind::Https};

    int Post(const std::string& path, std::wstring* reply, int useCurl)
    {
        // The escaped plus sign must arrive byte for byte, so the test would notice if either
        // route decoded or re-encoded the body.
        static const char kBody[] = "data=abc%2bdef&x=1";
        return HttpPostForm(Utf8ToWide(m_server.Url(path)), kBody, static_cast<int>(std::strlen(kBody)), reply, 1,
                            useCurl);
    }
};

TEST_F(http_post, AnswersOutsideTwoHundredsAreNotDeliveredAndTheWebLayerTriesAgain)
{
    struct Case {
        const char* name;
        std::vector<ScriptedReply> replies;
        int useCurl;
        int delivered;
        std::wstring reply;
        std::size_t requests;
    };
    ScriptedReply silent;
    silent.silent = true;
    // A refusal or silence from libcurl makes the web layer send a second request. The "both
    // refuse" case expects two requests and no delivery, so its single 404 answers both routes.
    // With useCurl 0 only one request is made.
    const Case cases[] = {
        {"libcurl delivers", {ScriptedReply::Text("1")}, 1, 1, L"1", 1},
        {"500, then the web layer", {ScriptedReply::Text("busy", 500), ScriptedReply::Text("\xE2\x9C\x93")}, 1, 1,
         L"\u2713", 2},
        {"silence, then the web layer", {silent, ScriptedReply::Text("2")}, 1, 1, L"2", 2},
        {"both refuse", {ScriptedReply::Text("no", 404)}, 1, 0, L"", 2},
        {"web layer only", {ScriptedReply::Text("3")}, 0, 1, L"3", 1},
        {"web layer only, refused", {ScriptedReply::Text("x", 503)}, 0, 0, L"", 1},
    };
    for (const Case& c : cases) {
        std::string path = std::string("/") + c.name;
        // Each case gets a path of its own, so its script and its recorded requests do not mix
        // with other cases.
        std::replace(path.begin(), path.end(), ' ', '-');
        m_server.ScriptSequence(path, c.replies);
        // Seeded so a value written on failure would show; the reply is compared only when the
        // case expects delivery.
        std::wstring reply = L"untouched";
        EXPECT_EQ(Post(path, &reply, c.useCurl), c.delivered) << c.name;
        if (c.delivered) {
            EXPECT_EQ(reply, c.reply) << c.name;
        }
        std::size_t count = 0;
        for (const RecordedRequest& request : m_server.Requests()) {
            if (request.Path() != path) continue;
            ++count;
            EXPECT_EQ(request.method, "POST") << c.name;
            EXPECT_EQ(request.body, "data=abc%2bdef&x=1") << c.name;
            EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded") << c.name;
        }
        EXPECT_EQ(count, c.requests) << c.name;
    }
}

} // namespace
