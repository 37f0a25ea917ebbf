// Serves SIZE_MB of data over loopback HTTPS with a detached signature, downloads and
// verifies it with the program's verified download, then fetches the same with Debian's
// curl; prints the medians of three rounds each (alternating), their ratio and the peak
// memory of this process (server and client together).
//
//   build/bench/bench_download SIZE_MB
#include "foundation/net/file_signature.h"
#include "foundation/net/net_config.h"
#include "foundation/net/verified_download.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/test_signing.h"
#include "platform/http/http_settings.h"
#include "platform/process/child_process.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// With three rounds, Median returns the second-fastest rate.
constexpr int kRounds = 3;
// One MiB. The served size is sizeMb times this, so 5 gives 5242880 bytes.
constexpr std::size_t kBlockBytes = 1 << 20;

// The served bytes: one random megabyte, each repetition mixed with its index, so that no
// two megabytes are alike.
class Content {
public:
    Content()
        : m_block(kBlockBytes, '\0')
    {
        // A fixed seed gives the same bytes on every run. The block is filled 8 bytes at a time,
        // and 1 << 20 is a multiple of 8.
        std::mt19937_64 random(17);
        for (std::size_t i = 0; i < kBlockBytes; i += 8) {
            const std::uint64_t value = random();
            std::memcpy(&m_block[i], &value, 8);
        }
    }

    // Produces the bytes at any offset without storing the stream, so the server and the hashing
    // loop agree however the reads are split. For offset 1048586 and count 20, inBlock is 10 and
    // all 20 bytes come from the block unchanged.
    void Fill(std::uint64_t offset, char* out, std::size_t count) const
    {
        while (count > 0) {
            const std::size_t inBlock = static_cast<std::size_t>(offset % kBlockBytes);
            const std::size_t take = std::min(count, kBlockBytes - inBlock);
            std::memcpy(out, m_block.data() + inBlock, take);
            // Only the first byte of each block is changed, XORed with the block index cast to
            // char. A read that starts mid-block reaches this case on its next pass, so any split
            // gives the same result; at offset 2097152 the first byte is XORed with 2.
            if (inBlock == 0) out[0] = static_cast<char>(out[0] ^ static_cast<char>(offset / kBlockBytes));
            out += take;
            offset += take;
            count -= take;
        }
    }

private:
    std::string m_block;
};

long PeakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux; dividing by 1024 truncates to whole megabytes.
    return usage.ru_maxrss / 1024;
}

std::uint64_t FileSize(const std::string& path)
{
    struct stat info {};
    // A failed stat gives 0, which never matches the expected size of at least one MiB.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Fail(const std::string& reason)
{
    std::fprintf(stderr, "bench_download: %s\n", reason.c_str());
    // Returns 1 so main can end with return Fail(...).
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A missing or extra argument, or one that is not a number, gives 0 and the usage text.
    const long sizeMb = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (sizeMb <= 0 || sizeMb > 2047) {
        std::fprintf(stderr, "usage: bench_download SIZE_MB   (1 to 2047)\n");
        return 1;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(sizeMb) * kBlockBytes;
    // Proxy variables are cleared so that both clients go straight to loopback; curl is also given
    // --noproxy.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);

    ScopedTempFolder folder;
    const Content content;
    const TestSigningKey key;
    NetConfig config = GetNetConfig();
    // The verified download checks the signature against this test key.
    config.downloadSigningKey = key.PublicKeyBase64();
    SetNetConfig(config);
    const std::string authority = TestTlsIdentity::Shared().AuthorityPem();
    // Our client trusts the test authority; curl gets the same authority through the file below.
    SetTrustedCertificates(authority);
    const std::string authorityFile = folder.Write("authority.pem", authority);

    // The signature of the whole stream, made the way the download service makes it.
    Sha512Stream hash;
    std::string piece(kBlockBytes, '\0');
    // The stream is hashed one block at a time, so this uses one MiB of memory whatever the size.
    for (std::uint64_t offset = 0; offset < size; offset += kBlockBytes) {
        content.Fill(offset, piece.data(), kBlockBytes);
        hash.Update(piece.data(), kBlockBytes);
    }
    const Sha512Digest digest = hash.Final();
    unsigned char digestBytes[64];
    std::copy(digest.begin(), digest.end(), digestBytes);
    piece.clear();
    piece.shrink_to_fit();

    LoopbackServer server(LoopbackServer::Kind::Https);
    ScriptedReply data;
    data.generatedSize = size;
    // Bytes are generated per request from content, which lives until main returns.
    data.generate = [&content](std::uint64_t offset, char* out, std::size_t count) { content.Fill(offset, out, count); };
    server.Script("/data.bin", data);
    server.Script("/data.bin.sig", ScriptedReply::Text(key.SignatureFileOfDigest(digestBytes)));
    const std::string url = server.Url("/data.bin");
    const std::string ours = folder.File("ours.bin");
    const std::string theirs = folder.File("curl.bin");

    std::vector<double> oursRates, curlRates;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        // The rate is megabytes over seconds: 100 MB in 0.5 s gives 200.
        if (DownloadVerifiedFile({}, Utf8ToWide(url), Utf8ToWide(ours), static_cast<std::int64_t>(size)) != S_OK) {
            return Fail("the verified download failed");
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (FileSize(ours) != size) return Fail("the downloaded file has the wrong size");
        oursRates.push_back(static_cast<double>(sizeMb) / seconds);
        // The file is removed so that each round downloads from scratch.
        DeleteDownloadedFile(Utf8ToWide(ours));

        start = std::chrono::steady_clock::now();
        // curl's time includes starting the process. Its memory is not in peak_rss_mb, which
        // covers only this process.
        SpawnResult curl = ChildProcess::Start({"curl", "--silent", "--show-error", "--fail", "--noproxy", "*",
                                                "--cacert", authorityFile, "--output", theirs, url});
        if (!curl.ok()) return Fail("curl could not be started (package curl)");
        if (curl.child.Wait() != ChildProcess::WaitResult::Exited || curl.child.ExitCode() != 0) {
            return Fail("curl failed with exit code " + std::to_string(curl.child.ExitCode()));
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (FileSize(theirs) != size) return Fail("curl's file has the wrong size");
        curlRates.push_back(static_cast<double>(sizeMb) / seconds);
        ::unlink(theirs.c_str());
    }

    const double oursMedian = Median(oursRates);
    const double curlMedian = Median(curlRates);
    std::printf("mb_per_s: %.1f\n", oursMedian);
    std::printf("curl_mb_per_s: %.1f\n", curlMedian);
    // Both values are rates, so a ratio above 1 means our download was faster.
    std::printf("ratio: %.2f\n", oursMedian / curlMedian);
    std::printf("peak_rss_mb: %ld\n", PeakRssMegabytes());
    return 0;
}
