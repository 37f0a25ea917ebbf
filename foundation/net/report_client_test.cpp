/*
 * Tests the report client against a local https server. The fixture installs a known report key
 * and a fixed identity that points at that server, then decrypts what the server recorded so whole
 * bodies can be compared. The cases cover the exact JSON texts, reply acceptance, AdId parsing and
 * event modes, the one-worker rule, destruction while a request waits, the crash-file upload, and
 * the machine code's stability and input checks. The previous NetConfig is restored after the
 * client is destroyed.
 */
#include "foundation/net/machine_code.h"
#include "foundation/net/net_config.h"
#include "foundation/net/report_client.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "foundation/text/base64.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// 16 bytes, the only report-key length EncryptBody accepts.
constexpr char kKey[] = "0123456789abcdef";

// What the report service does with a body: base64, then AES-128-ECB with PKCS#7.
std::string Decrypt(const std::string& body)
{
    const std::string cipher = Base64Decode(body);
    // DecryptUpdate may write up to the input length plus one block, hence the extra 16 bytes.
    std::string plain(cipher.size() + 16, '\0');
    int length = 0;
    int last = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(kKey), nullptr);
    // DecryptFinal checks the PKCS#7 padding, so a wrong key or a garbled body returns the marker
    // text and fails any comparison.
    const bool ok = EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &length,
                                      reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size())) == 1 &&
                    EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + length, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) return "(not decryptable)";
    // Keeping only the bytes both calls wrote drops the padding.
    plain.resize(static_cast<std::size_t>(length + last));
    return plain;
}

class report_client : public ::testing::Test {
protected:
    // The old config is saved before the test key is swapped in, and the client is built only
    // afterwards.
    report_client() : m_savedConfig(GetNetConfig())
    {
        NetConfig config = m_savedConfig;
        config.reportKey = kKey;
        SetNetConfig(config);
        m_client = std::make_unique<CReportClient>();
        ReportIdentity& identity = m_client->identity;
        identity.host = Utf8ToWide(m_server.HostPort());
        identity.appId = 8;
        identity.appApiId = 21;
        identity.osBit = 64;
        // The text has a non-numeric tail, so ActionJson sends AdId 12.
        identity.adId = "12ab";
        identity.channelCode = "partner7";
        identity.version = "1.8.8.3";
        identity.machineCode = "5E1C9A4327D04B8FA6317EC20894BD65";
        identity.os = "Debian GNU/Linux 12 (bookworm)";
    }
    ~report_client() override
    {
        // The client and its worker are destroyed first, so no request is still running when the
        // config is restored.
        m_client.reset();
        SetNetConfig(m_savedConfig);
    }

    // The decrypted bodies posted to the page so far.
    std::vector<std::string> Bodies(const std::string& page) const
    {
        std::vector<std::string> bodies;
        for (const RecordedRequest& request : m_server.Requests()) {
            if (request.Path() == page) bodies.push_back(Decrypt(request.body));
        }
        return bodies;
    }

    // Until the server has seen that many requests for the path (a worker's request).
    void WaitForRequests(const std::string& path, std::size_t count) const
    {
        // Polls at most 500 times every 10 ms, about five seconds; callers check the count
        // afterwards, so a timeout shows up as a failed expectation.
        for (int i = 0; i < 500 && m_server.RequestCount(path) < count; ++i) std::this_thread::sleep_for(10ms);
    }

    NetTestEnvironment m_environment;
    LoopbackServer m_server{LoopbackServer::Kind::Https};
    NetConfig m_savedConfig;
    std::unique_ptr<CReportClient> m_client;
};

TEST_F(report_client, BodiesHoldExactlyTheirMembersAsTheStyledWriterWritesThem)
{
    // Each page replies "1", the smallest accepted reply.
    for (const char* page : {"/action.ashx", "/event.ashx", "/suggest.ashx"}) m_server.Script(page, ScriptedReply::Text("1"));
    m_client->AddEvent(L"btnAndroid", 1, 0, nullptr);
    m_client->AddEvent(L"btnDesktop", 3, 1, L"v\u00e9");

    EXPECT_TRUE(m_client->SendAction(4, 0));
    EXPECT_TRUE(m_client->SendEvents(0));
    EXPECT_TRUE(m_client->SendSuggestion(L"Tr\u00e8s bien", L""));

    // The expected texts are exact: members sorted by name, a three-space indent, a trailing
    // newline, and AdId already a number.
    EXPECT_EQ(Bodies("/action.ashx"), std::vector<std::string>{
        "{\n"
        "   \"AdId\" : 12,\n"
        "   \"AppApiId\" : 21,\n"
        "   \"AppId\" : 8,\n"
        "   \"ChannelCode\" : \"partner7\",\n"
        "   \"MachineCode\" : \"5E1C9A4327D04B8FA6317EC20894BD65\",\n"
        "   \"Os\" : \"Debian GNU/Linux 12 (bookworm)\",\n"
        "   \"OsBit\" : 64,\n"
        "   \"TypeId\" : 4,\n"
        "   \"Version\" : \"1.8.8.3\"\n"
        "}\n"});
    // Username is empty because the fixture never sets it.
    EXPECT_EQ(Bodies("/event.ashx"), std::vector<std::string>{
        "{\n"
        "   \"AppId\" : 8,\n"
        "   \"ChannelCode\" : \"partner7\",\n"
        "   \"Logs\" : [\n"
        "      {\n"
        "         \"Code\" : \"btnAndroid\",\n"
        "         \"Mode\" : 1,\n"
        "         \"Times\" : 1,\n"
        "         \"Value\" : \"\"\n"
        "      },\n"
        "      {\n"
        "         \"Code\" : \"btnDesktop\",\n"
        "         \"Mode\" : 2,\n"
        "         \"Times\" : 3,\n"
        "         \"Value\" : \"v\\u00e9\"\n"
        "      }\n"
        "   ],\n"
        "   \"MachineCode\" : \"5E1C9A4327D04B8FA6317EC20894BD65\",\n"
        "   \"OsBit\" : 64,\n"
        "   \"Username\" : \"\",\n"
        "   \"Version\" : \"1.8.8.3\"\n"
        "}\n"});
    EXPECT_EQ(Bodies("/suggest.ashx"), std::vector<std::string>{
        "{\n"
        "   \"AppId\" : 8,\n"
        "   \"ChannelCode\" : \"partner7\",\n"
        "   \"Contact\" : \"\",\n"
        "   \"Content\" : \"Tr\\u00e8s bien\",\n"
        "   \"OsBit\" : 64,\n"
        "   \"Version\" : \"1.8.8.3\"\n"
        "}\n"});
    // Every recorded request, not only the first, must have come over TLS.
    for (const RecordedRequest& request : m_server.Requests()) EXPECT_TRUE(request.tls) << request.target;
    EXPECT_FALSE(m_client->SendEvents(0)) << "the queue was emptied";
}

TEST_F(report_client, AcceptedOnlyForAReplyAboveZero)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool accepted;
    };
    // The 500 case replies "1", so only the status can cause the rejection.
    const Case cases[] = {
        {"one", ScriptedReply::Text("1"), true},
        {"five", ScriptedReply::Text("5"), true},
        {"digits-then-text", ScriptedReply::Text("12abc"), true},
        {"zero", ScriptedReply::Text("0"), false},
        {"negative", ScriptedReply::Text("-3"), false},
        {"not-a-number", ScriptedReply::Text("abc"), false},
        {"empty", ScriptedReply::Text(""), false},
        {"server-error", ScriptedReply::Text("1", 500), false},
    };
    for (const Case& c : cases) {
        // Each case rescripts the page before a synchronous send; "12abc" passes because wcstol
        // stops at the first non-digit.
        m_server.Script("/action.ashx", c.reply);
        EXPECT_EQ(m_client->SendAction(3, 0), c.accepted) << c.name;
    }
}

TEST_F(report_client, AdIdNumberAndEventMode)
{
    // Leading zeros are read in base 10, so "007" gives 7.
    const std::pair<std::string, std::string> adIds[] = {{"12ab", "12"}, {"", "0"}, {"x9", "0"}, {"007", "7"}};
    for (const auto& [text, number] : adIds) {
        m_client->identity.adId = text;
        EXPECT_NE(m_client->ActionJson(1).find("\"AdId\" : " + number + ",\n"), std::string::npos) << text;
    }
    // Flag 7 checks that any non-zero flag, not just 1, gives Mode 2.
    m_client->AddEvent(L"a", 1, 7, L"x");
    m_client->AddEvent(L"b", 1, 0, L"y");
    const std::string events = m_client->EventsJson();
    // The search text relies on StyledWriter's nine-space indent for the members of an array
    // entry.
    EXPECT_NE(events.find("\"Code\" : \"a\",\n         \"Mode\" : 2"), std::string::npos);
    EXPECT_NE(events.find("\"Code\" : \"b\",\n         \"Mode\" : 1"), std::string::npos);
}

TEST_F(report_client, OneWorkerAtATime)
{
    // With nothing queued, the call fails before any worker starts.
    EXPECT_FALSE(m_client->SendEvents(1)) << "nothing queued, no worker";
    ScriptedReply slow = ScriptedReply::Text("1");
    // The 500 ms reply keeps the first worker busy while the next calls are made.
    slow.delay = 500ms;
    m_server.Script("/action.ashx", slow);
    m_server.Script("/event.ashx", ScriptedReply::Text("1"));

    EXPECT_TRUE(m_client->SendAction(3, 1));
    // Refused because m_workerRunning is raised before StartWorker returns, whether or not the
    // request has arrived yet.
    EXPECT_FALSE(m_client->SendAction(3, 1)) << "refused while the first runs";
    m_client->AddEvent(L"e", 1, 0, nullptr);
    // Refused too, and the event stays queued, since the worker check comes before EventsJson and
    // ClearEvents.
    EXPECT_FALSE(m_client->SendEvents(1));
    bool restarted = false;
    // Polls every 50 ms for up to five seconds, until the action worker has ended and a new worker
    // takes the event.
    for (int i = 0; i < 100 && !restarted; ++i) {
        std::this_thread::sleep_for(50ms);
        restarted = m_client->SendEvents(1);
    }
    EXPECT_TRUE(restarted) << "a new worker once the first has ended";
    // The event worker posts on its own thread, so the test waits for its request before counting.
    WaitForRequests("/event.ashx", 1);
    // Exactly one action body arrives, since the refused call sent nothing.
    EXPECT_EQ(Bodies("/action.ashx").size(), 1u);
    EXPECT_EQ(Bodies("/event.ashx").size(), 1u);
}

TEST_F(report_client, DestroyedWhileItsWorkerWaits)
{
    ScriptedReply silent;
    // The server never answers, so the worker stays inside its request until the stop flag ends
    // it.
    silent.silent = true;
    m_server.Script("/action.ashx", silent);
    ASSERT_TRUE(m_client->SendAction(3, 1));
    WaitForRequests("/action.ashx", 1);
    // Makes sure the worker is really waiting inside the request before the client is destroyed.
    ASSERT_EQ(m_server.RequestCount("/action.ashx"), 1u);
    m_client.reset();  // stops the waiting request and joins the worker
    EXPECT_EQ(m_server.RequestCount("/action.ashx"), 1u) << "no second try after the stop";
}

TEST_F(report_client, CrashFileUpload)
{
    ScopedTempFolder dir;
    const std::string path = dir.Write("Error.tmp", "signal 11 at 0x1234\n");
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool accepted;
    };
    // Builds a text reply with an explicit Content-Type and status 200 unless another status is
    // given.
    auto reply = [](const char* type, std::string body, int status = 200) {
        ScriptedReply r = ScriptedReply::Text(std::move(body), status);
        r.headers.emplace_back("Content-Type", type);
        return r;
    };
    // The "text/" prefix is matched in any case, and the body must be exactly "1", so "1\n" fails.
    const Case cases[] = {
        {"text", reply("text/plain", "1"), true},
        {"capital TEXT", reply("TEXT/HTML; charset=utf-8", "1"), true},
        {"json", reply("application/json", "1"), false},
        {"not one", reply("text/plain", "0"), false},
        {"one and more", reply("text/plain", "1\n"), false},
        {"status 500", reply("text/plain", "1", 500), false},
    };
    for (const Case& c : cases) {
        m_server.Script("/errorfile.ashx", c.reply);
        // The uploads are synchronous, so each recorded request belongs to its own case.
        EXPECT_EQ(m_client->PostErrorFile(Utf8ToWide(path)), c.accepted) << c.name;
    }
    const RecordedRequest upload = m_server.Requests().back();
    EXPECT_TRUE(upload.tls);
    // The query carries the app id, the version and the OS name; spaces become %20, while '/' and
    // the parentheses stay as they are.
    EXPECT_EQ(upload.target, "/errorfile.ashx?aid=8&v=1.8.8.3&os=Debian%20GNU/Linux%2012%20(bookworm)");
    EXPECT_NE(upload.Header("Content-Type").value_or("").find("multipart/form-data; boundary="), std::string::npos);
    EXPECT_NE(upload.body.find("Content-Disposition: form-data; name=\"file\"; filename=\"Error.tmp\""), std::string::npos);
    EXPECT_NE(upload.body.find("signal 11 at 0x1234\n"), std::string::npos);
    // A missing file fails without sending a request, as the count below relies on.
    EXPECT_FALSE(m_client->PostErrorFile(Utf8ToWide(dir.File("missing.tmp"))));

    m_server.Script("/errorfile.ashx", reply("text/plain", "1"));
    ASSERT_TRUE(m_client->UploadErrorFile(Utf8ToWide(path), 1));
    // Six synchronous uploads plus the asynchronous one; the missing file added none.
    WaitForRequests("/errorfile.ashx", std::size(cases) + 1);
    EXPECT_EQ(m_server.RequestCount("/errorfile.ashx"), std::size(cases) + 1) << "the asynchronous upload too";
}

TEST(report_client_machine_code, StableSpecificToTheProgramAndNeverTheRawId)
{
    ScopedTempFolder dir;
    // The id is written in lower case, and the second file holds a different valid id.
    const std::string id = "0123456789abcdef0123456789abcdef";
    const std::string first = dir.Write("one", id + "\n");
    const std::string second = dir.Write("two", "fedcba9876543210fedcba9876543210\n");

    const std::string code = ComputeMachineCode(first);
    EXPECT_EQ(code.size(), 32u);
    // The code has 32 upper-case hex digits and no other characters.
    EXPECT_EQ(code.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(ComputeMachineCode(first), code) << "the same on every call";
    EXPECT_NE(ComputeMachineCode(second), code);
    for (const std::string& raw : {id, std::string("0123456789ABCDEF0123456789ABCDEF")}) {
        EXPECT_EQ(code.find(raw.substr(0, 8)), std::string::npos) << "nothing of the raw id";
    }
    // Rejected inputs: an empty file, too few digits, a non-hex 'g', and 34 digits, since only
    // blanks may follow the 32.
    for (const char* bad : {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef00"}) {
        EXPECT_EQ(ComputeMachineCode(dir.Write("bad", bad)), "") << bad;
    }
    // A file that does not exist also gives an empty code.
    EXPECT_EQ(ComputeMachineCode(dir.File("missing")), "");

    FoundationHooks hooks;
    AddMachineCodeHook(hooks);
    // The test checks only that the hook is set; calling it would read the system's own files.
    ASSERT_TRUE(hooks.machineCode);
}

} // namespace
