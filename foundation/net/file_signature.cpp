/*
 * Computes SHA-512 digests of downloads and checks their detached Ed25519 signatures through
 * OpenSSL's EVP interface. Sha512Stream wraps one digest context. BackgroundSha512 moves the
 * hashing onto a thread of its own: the caller fills fixed-size buffers, and the hasher takes them
 * from a queue and returns them to a free pool, so the two only wait on each other when the pool
 * runs dry. The parse functions accept only the exact canonical base64 of the expected number of
 * bytes. VerifyDigestSignature then checks a signature over the 64-byte digest, not over the file
 * itself.
 */
#include "foundation/net/file_signature.h"

#include "foundation/text/base64.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <cerrno>
#include <memory>
#include <string>

namespace {

// Characters trimmed from both ends of a signature file or key before decoding.
constexpr std::string_view kBlanks = " \t\r\n";

// Lets unique_ptr release OpenSSL objects on every return path of VerifyDigestSignature.
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Decodes base64 that is in canonical form (what encoding the result gives back) and has
// exactly the expected size.
template <std::size_t Size>
std::optional<std::array<std::uint8_t, Size>> DecodeExact(std::string_view text)
{
    // Empty or all-blank text is rejected here, so the find_last_not_of below always finds a
    // character.
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    const std::string bytes = Base64Decode(std::string(text));
    // Re-encoding the bytes and comparing with the trimmed text rejects any other spelling of the
    // same bytes, whatever the decoder put up with. In standard padded base64, 64 bytes take 88
    // characters and 32 bytes take 44.
    if (bytes.size() != Size || Base64Encode(bytes.data(), bytes.size()) != text) return std::nullopt;
    // Left uninitialised because the size check above ensures the copy fills every element.
    std::array<std::uint8_t, Size> result;
    std::copy(bytes.begin(), bytes.end(), result.begin());
    return result;
}

} // namespace

// The context is set up for SHA-512 at construction, so Update can be called at once.
Sha512Stream::Sha512Stream() : m_context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha512(), nullptr);
}

Sha512Stream::~Sha512Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context)); }

void Sha512Stream::Update(const void* data, std::size_t size)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), data, size);
}

Sha512Digest Sha512Stream::Final()
{
    Sha512Digest digest{};
    unsigned int length = 0;
    // The length result is not used because SHA-512 always yields 64 bytes, the array's size. Once
    // finalised, the context takes no further input.
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest.data(), &length);
    return digest;
}

struct BackgroundSha512::State {
    // Hashing lags the download by at most this much.
    static constexpr std::size_t kBuffers = 8;
    static constexpr std::size_t kBufferBytes = 256 * 1024;

    // Guards free, filled, ending, done and digest. current is touched only by the feeding thread,
    // so Update appends to it without locking.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> free;     // empty buffers with their capacity
    std::deque<std::string> filled;    // waiting to be hashed, in order
    std::string current;               // being filled by Update
    bool ending = false;
    bool done = false;
    Sha512Digest digest{};
    std::thread hasher;

    // Body of the hasher thread. It leaves the loop only when ending is set and filled is empty,
    // so every block queued before Final or the destructor gets hashed. The lock is dropped while
    // hashing, so Update can keep filling and queueing.
    void Run()
    {
        Sha512Stream hash;
        std::unique_lock guard(lock);
        while (true) {
            changed.wait(guard, [this] { return !filled.empty() || ending; });
            if (filled.empty()) break;
            std::string block = std::move(filled.front());
            filled.pop_front();
            guard.unlock();
            hash.Update(block.data(), block.size());
            // clear keeps the capacity, so the buffer returns to the pool without a new
            // allocation.
            block.clear();
            guard.lock();
            free.push_back(std::move(block));
            // Wakes a Flush that is waiting for a free buffer.
            changed.notify_all();
        }
        // Still under the lock, so Final's wait on done sees the finished digest.
        digest = hash.Final();
        done = true;
        changed.notify_all();
    }

    // Hands the current buffer over and takes a free one, waiting for one if need be.
    void Flush()
    {
        std::unique_lock guard(lock);
        // A buffer is handed over only when it holds bytes.
        if (!current.empty()) filled.push_back(std::move(current));
        changed.notify_all();
        // Blocks the feeding thread while all buffers are queued or being hashed; this is the only
        // back-pressure on the download.
        changed.wait(guard, [this] { return !free.empty(); });
        current = std::move(free.back());
        free.pop_back();
    }
};

BackgroundSha512::BackgroundSha512() : m_state(std::make_unique<State>())
{
    // Reserving up front means appends up to kBufferBytes never reallocate.
    for (std::size_t i = 0; i < State::kBuffers; ++i) {
        m_state->free.emplace_back();
        m_state->free.back().reserve(State::kBufferBytes);
    }
    m_state->current.reserve(State::kBufferBytes);
    // The thread starts last, once the buffers exist. It holds a raw pointer to State, which stays
    // alive because the destructor joins before m_state is freed.
    m_state->hasher = std::thread([state = m_state.get()] { state->Run(); });
}

// Sets ending even when Final was never called. The hasher then drains what is queued, finishes
// and exits, and the join keeps State alive until it has.
BackgroundSha512::~BackgroundSha512()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->ending = true;
    }
    m_state->changed.notify_all();
    m_state->hasher.join();
}

void BackgroundSha512::Update(const char* data, std::size_t size)
{
    while (size > 0) {
        std::string& current = m_state->current;
        // Fills current up to exactly kBufferBytes before handing it over. Example: with 200 KiB
        // held, a 100 KiB call takes 56 KiB, flushes, and puts the other 44 KiB into the fresh
        // buffer. A size of 0 does nothing.
        const std::size_t take = std::min(size, State::kBufferBytes - current.size());
        current.append(data, take);
        data += take;
        size -= take;
        if (current.size() == State::kBufferBytes) m_state->Flush();
    }
}

Sha512Digest BackgroundSha512::Final()
{
    std::unique_lock guard(m_state->lock);
    // A partly filled last buffer is queued here, since Update only hands over full ones.
    if (!m_state->current.empty()) m_state->filled.push_back(std::move(m_state->current));
    m_state->ending = true;
    m_state->changed.notify_all();
    m_state->changed.wait(guard, [this] { return m_state->done; });
    return m_state->digest;
}

std::optional<Ed25519Signature> ParseSignatureFile(std::string_view text)
{
    // The size limit is checked before decoding, which bounds the work on oversized input.
    if (text.size() > kMaxSignatureFileBytes) return std::nullopt;
    return DecodeExact<64>(text);
}

std::string EncodeSignatureFile(const Ed25519Signature& signature)
{
    // The trailing newline is among the blanks that ParseSignatureFile trims, so its output parses
    // back.
    return Base64Encode(signature.data(), signature.size()) + "\n";
}

std::optional<Ed25519PublicKey> ParsePublicKey(std::string_view base64)
{
    if (base64.size() > kMaxSignatureFileBytes) return std::nullopt;
    return DecodeExact<32>(base64);
}

// True only when OpenSSL reports a valid signature; a key it cannot load, a context failure and a
// wrong signature all give false.
bool VerifyDigestSignature(const Sha512Digest& digest, const Ed25519Signature& signature, const Ed25519PublicKey& key)
{
    std::unique_ptr<EVP_PKEY, PkeyDeleter> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    if (!publicKey || !context) return false;
    // Ed25519 has no separate digest step, so the digest type is null and the one-shot
    // EVP_DigestVerify is used; the signed message is the 64-byte digest.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

std::optional<Sha512Digest> HashOpenFile(int fd)
{
    // Rewinds first, so the file's current position does not matter. The descriptor must be
    // readable and seekable, and it is left at end of file.
    if (::lseek(fd, 0, SEEK_SET) != 0) return std::nullopt;
    Sha512Stream hash;
    std::unique_ptr<char[]> block(new char[1 << 16]);
    while (true) {
        const ssize_t count = ::read(fd, block.get(), 1 << 16);
        // A read interrupted by a signal is retried; any other error gives no digest.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        hash.Update(block.get(), static_cast<std::size_t>(count));
    }
    return hash.Final();
}
