/*
 * Tests DownloadVerifiedFile and the helpers around it. A file fetched over HTTPS replaces the
 * target only when a detached signature from the configured key verifies. A file announced as too
 * long, or with no announced length, is refused, and a plain-HTTP address is refused before any
 * request is sent. The fixture puts a test key's public half into the process net config and
 * restores the saved config when it is destroyed. Each case first rewrites the old target and
 * removes any leftover ".sig", so one case cannot affect the next. The last test checks that
 * OpenVerifiedFile reads through a descriptor, refuses a link and that DeleteDownloadedFile
 * removes both files.
 */
#include "foundation/net/net_config.h"
#include "foundation/net/verified_download.h"
#include "foundation/tests/download_recorder.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "foundation/tests/test_signing.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// lstat does not follow links, so a dangling symbolic link still counts as present; what is tested
// is the entry itself, not its target.
bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

class http_verified_download : public ::testing::Test {
protected:
    // Members are built before this body runs, so m_key and m_dir are ready here; m_savedConfig is
    // taken before anything is changed.
    http_verified_download() : m_savedConfig(GetNetConfig())
    {
        NetConfig config = m_savedConfig;
        // Only the signing key is replaced, so every download in these tests must verify against
        // m_key.
        config.downloadSigningKey = m_key.PublicKeyBase64();
        SetNetConfig(config);
        // The target starts as "old tool", so failing cases can check that it was left untouched.
        m_target = m_dir.Write("tool.bin", "old tool");
    }
    // Restoring the saved config keeps the test key from reaching later tests.
    ~http_verified_download() override { SetNetConfig(m_savedConfig); }

    // Serves the bytes at the path and the signature file at path + ".sig".
    void Publish(LoopbackServer& server, const std::string& path, const std::string& bytes, const std::string& signature)
    {
        server.Script(path, ScriptedReply::Text(bytes));
        server.Script(path + ".sig", ScriptedReply::Text(signature));
    }

    // The default limit 1 << 20 is 1048576 bytes; the recorder collects the milestones and
    // progress that the checks read.
    HRESULT Download(const std::string& url, DownloadRecorder& recorder, std::int64_t maxBytes = 1 << 20)
    {
        return DownloadVerifiedFile({0, &recorder}, Utf8ToWide(url), Utf8ToWide(m_target), maxBytes);
    }

    // Declared first, so it is built before the other members and torn down after them.
    NetTestEnvironment m_environment;
    NetConfig m_savedConfig;
    TestSigningKey m_key;
    ScopedTempFolder m_dir;
    // Path of the file that a successful download replaces.
    std::string m_target;
};

TEST_F(http_verified_download, KeptOnlyWhenTheSignatureVerifies)
{
    LoopbackServer server(LoopbackServer::Kind::Https);
    const std::string tool = "#!/bin/sh\necho new tool\n";
    const TestSigningKey stranger;
    struct Case {
        const char* name;
        std::string served;
        std::string signature;  // empty: no signature file
        HRESULT result;
    };
    // "tampered" serves the body plus one space but signs the original; "wrong-key" signs with a
    // fresh key whose public half is not configured.
    const Case cases[] = {
        {"signed", tool, m_key.SignatureFile(tool), S_OK},
        {"tampered", tool + " ", m_key.SignatureFile(tool), E_FAIL},
        {"wrong-key", tool, stranger.SignatureFile(tool), E_FAIL},
        {"unsigned", tool, "", E_FAIL},
        {"garbled-signature", tool, "not a signature\n", E_FAIL},
    };
    for (const Case& c : cases) {
        // Each case gets its own path, so scripts from earlier cases do not answer it.
        const std::string path = std::string("/") + c.name;
        // The unsigned case scripts only the body, so the ".sig" request finds nothing scripted.
        if (c.signature.empty()) server.Script(path, ScriptedReply::Text(c.served));
        else Publish(server, path, c.served, c.signature);
        // The target is reset and any ".sig" left by the signed case is removed, so the failing
        // cases' check for a signature file tests only that case.
        m_dir.Write("tool.bin", "old tool");
        ::unlink((m_target + ".sig").c_str());
        DownloadRecorder recorder;

        EXPECT_EQ(Download(server.Url(path), recorder), c.result) << c.name;
        // Every failure reaches the recorder as "status 500" as its last milestone; success ends
        // with "finish".
        EXPECT_EQ(recorder.Milestones().back(), c.result == S_OK ? "finish" : "status 500") << c.name;
        // No file with the ".upd" suffix may remain after either success or failure.
        EXPECT_FALSE(Exists(m_target + ".upd")) << c.name;
        if (c.result == S_OK) {
            EXPECT_EQ(ScopedTempFolder::Read(m_target), tool) << c.name;
            // The kept file must verify again on its own, after the download has ended.
            EXPECT_TRUE(VerifyDownloadedFile(Utf8ToWide(m_target))) << c.name;
        } else {
            EXPECT_EQ(ScopedTempFolder::Read(m_target), "old tool") << c.name;
            // A refused download leaves no signature file beside the old target.
            EXPECT_FALSE(Exists(m_target + ".sig")) << c.name;
        }
    }
}

// A file is fetched only up to the size limit of what it is: one announced longer, however
// long, is refused at its head, before a byte of it is written or even read; one whose
// length is not announced is never taken.
TEST_F(http_verified_download, AFileOverItsLimitIsRefusedBeforeAnythingIsWritten)
{
    // 64 * 1024 = 65536, the size shown in the at-the-limit "start" milestone.
    constexpr std::int64_t kLimit = 64 * 1024;
    LoopbackServer server(LoopbackServer::Kind::Https);
    // Builds a body of the given size; Length framing announces it in advance, while Chunked
    // transfer encoding sends it without announcing a total.
    auto generated = [](std::uint64_t size, ScriptedReply::Framing framing) {
        ScriptedReply reply = ScriptedReply::Filled(size);
        reply.framing = framing;
        return reply;
    };
    // Every case serves the signature of atLimit, so only the size decides the outcome; the
    // at-the-limit case can pass only if Filled yields the same 65536 'x' bytes.
    const std::string atLimit(kLimit, 'x');
    struct Case {
        const char* name;
        ScriptedReply reply;
        HRESULT result;
        std::vector<std::string> milestones;
    };
    // "gigabytes" is 3 << 30 = 3221225472 bytes; like "one-byte-over", it must be refused from its
    // head, so its milestones never include "start".
    const Case cases[] = {
        {"at-the-limit", generated(kLimit, ScriptedReply::Framing::Length), S_OK,
         {"status 200", "start /at-the-limit 65536", "finish"}},
        {"one-byte-over", generated(kLimit + 1, ScriptedReply::Framing::Length), E_FAIL, {"status 200", "status 500"}},
        {"gigabytes", generated(std::uint64_t{3} << 30, ScriptedReply::Framing::Length), E_FAIL,
         {"status 200", "status 500"}},
        {"unannounced", generated(std::uint64_t{3} << 30, ScriptedReply::Framing::Chunked), E_FAIL,
         {"status 200", "status 500"}},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("/") + c.name;
        server.Script(path, c.reply);
        server.Script(path + ".sig", ScriptedReply::Text(m_key.SignatureFile(atLimit)));
        m_dir.Write("tool.bin", "old tool");
        ::unlink((m_target + ".sig").c_str());
        DownloadRecorder recorder;

        // Passes kLimit in place of the 1 MiB default.
        EXPECT_EQ(Download(server.Url(path), recorder, kLimit), c.result) << c.name;
        EXPECT_EQ(recorder.Milestones(), c.milestones) << c.name;
        EXPECT_FALSE(Exists(m_target + ".upd")) << c.name;
        EXPECT_EQ(ScopedTempFolder::Read(m_target), c.result == S_OK ? atLimit : "old tool") << c.name;
        if (c.result != S_OK) {
            // Empty progress means no byte of a refused body was reported as written.
            EXPECT_TRUE(recorder.Progress().empty()) << c.name << ": nothing written";
        }
    }
}

TEST_F(http_verified_download, PlainHttpIsNeverUsed)
{
    // Published exactly like the HTTPS tests, so the only difference is the server's kind.
    LoopbackServer server;
    const std::string tool = "tool";
    Publish(server, "/tool", tool, m_key.SignatureFile(tool));
    DownloadRecorder recorder;

    EXPECT_EQ(Download(server.Url("/tool"), recorder), E_FAIL);
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"status 500"});
    // The server saw no request at all, so the refusal happens before any connection is made.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(ScopedTempFolder::Read(m_target), "old tool");
}

TEST_F(http_verified_download, VerifiedAgainBeforeUseFromTheDescriptorThatIsUsed)
{
    LoopbackServer server(LoopbackServer::Kind::Https);
    // The four-byte prefix is built with an explicit length, followed by 5000 'x'; those first
    // four bytes are what the descriptor must still read after the swap.
    const std::string tool = std::string("\x7f" "ELF", 4) + std::string(5000, 'x');
    Publish(server, "/tool", tool, m_key.SignatureFile(tool));
    DownloadRecorder recorder;
    ASSERT_EQ(Download(server.Url("/tool"), recorder), S_OK);

    {
        // The descriptor is verified when it is opened; everything below reads through it, not
        // through the path.
        const FileDescriptor file = OpenVerifiedFile(Utf8ToWide(m_target));
        ASSERT_TRUE(file.ok());
        // Replacing the file at its path now does not change what the descriptor reads.
        const std::string swapped = m_dir.Write("swapped.bin", "swapped");
        // rename replaces the directory entry, but an open descriptor keeps referring to the file
        // it was opened on.
        ASSERT_EQ(std::rename(swapped.c_str(), m_target.c_str()), 0);
        char first[4] = {};
        ASSERT_EQ(::read(file.get(), first, 4), 4);
        EXPECT_EQ(std::string(first, 4), tool.substr(0, 4));
    }
    // The path now holds "swapped", which no longer matches the stored signature.
    EXPECT_FALSE(VerifyDownloadedFile(Utf8ToWide(m_target))) << "changed after the download";
    EXPECT_FALSE(OpenVerifiedFile(Utf8ToWide(m_target)).ok());

    // A link in the file's place is not followed.
    const std::string real = m_dir.Write("real.bin", tool);
    // real.bin has a valid signature beside it, so it opens on its own.
    m_dir.Write("real.bin.sig", m_key.SignatureFile(tool));
    ::unlink(m_target.c_str());
    // The target becomes a link to real.bin, and a valid tool.bin.sig is written next to it, so
    // the only reason left to refuse it is the link.
    ASSERT_EQ(::symlink(real.c_str(), m_target.c_str()), 0);
    m_dir.Write("tool.bin.sig", m_key.SignatureFile(tool));
    EXPECT_FALSE(OpenVerifiedFile(Utf8ToWide(m_target)).ok());
    EXPECT_TRUE(OpenVerifiedFile(Utf8ToWide(real)).ok());

    // The file and its ".sig" must both be removed.
    DeleteDownloadedFile(Utf8ToWide(real));
    EXPECT_FALSE(Exists(real));
    EXPECT_FALSE(Exists(real + ".sig"));
}

} // namespace
