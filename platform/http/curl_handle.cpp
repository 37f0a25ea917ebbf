/*
 * Configures one libcurl easy handle, runs its transfer and turns libcurl's result into a readable
 * reason. Prepare sets the common options and stores the stop flag and idle limit in the handle,
 * whose address it registers as the progress callback's data; RestrictToPublicHosts registers the
 * same address for the socket callback. During curl_easy_perform those static callbacks write back
 * through that pointer: OnProgress marks an idle time-out, and OnOpenSocket records the address it
 * refused. Perform clears that state before each run and reads it afterwards, so the calls must
 * come in this order: Prepare, then the optional limits, then Perform.
 */
#include "platform/http/curl_handle.h"

#include "platform/http/http_settings.h"
#include "platform/http/peer_address.h"
#include "platform/http/url_parts.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

constexpr long kMaxRedirects = 5;

} // namespace

void EnsureCurlGlobalInit()
{
    // curl_global_init is not thread-safe and must run once before any handle exists; the
    // state lives until the process ends.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

CurlHandle::CurlHandle()
{
    EnsureCurlGlobalInit();
    // curl_easy_init can return null; every method then does nothing, and Perform reports that
    // there is no handle.
    m_curl = curl_easy_init();
}

CurlHandle::~CurlHandle()
{
    if (m_curl != nullptr) curl_easy_cleanup(m_curl);
}

void CurlHandle::Prepare(const std::string& url, ProxyMode proxy, std::chrono::milliseconds connectTimeout,
                         const std::atomic<bool>* stop)
{
    if (m_curl == nullptr) return;
    const HttpTimeouts timeouts = GetHttpTimeouts();
    m_stop = stop;
    m_idle = timeouts.idle;
    // Example: a 2000 ms request with a process-wide 10000 ms gives 2000, a 30000 ms request gives
    // 10000, and 0 or a negative value gives 10000.
    const auto connect = connectTimeout.count() > 0 ? std::min(connectTimeout, timeouts.connect) : timeouts.connect;

    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals, which matters when transfers run on several threads.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    const auto parts = CrackUrl(url);
    // When CrackUrl yields nothing, redirects may go to either scheme.
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, parts && parts->IsHttps() ? "https" : "http,https");
    curl_easy_setopt(m_curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string trusted = GetTrustedCertificates();
    if (!trusted.empty()) {
        // CURL_BLOB_COPY makes libcurl copy the certificates, so neither the blob nor the string
        // has to outlive this block.
        curl_blob blob{const_cast<char*>(trusted.data()), trusted.size(), CURL_BLOB_COPY};
        curl_easy_setopt(m_curl, CURLOPT_CAINFO_BLOB, &blob);
    }
    // An empty proxy name turns every proxy off, the environment's included.
    if (proxy == ProxyMode::Direct) curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
    curl_easy_setopt(m_curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    // Without this libcurl never calls OnProgress, and neither the stop flag nor the idle limit
    // would take effect.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CurlHandle::OnProgress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
}

void CurlHandle::LimitTime(std::chrono::milliseconds total)
{
    // 0 would mean no limit at all: a limit that has run out is the shortest one.
    const auto milliseconds = std::max<std::int64_t>(total.count(), 1);
    if (m_curl != nullptr) curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, static_cast<long>(milliseconds));
}

void CurlHandle::RestrictToPublicHosts()
{
    if (m_curl == nullptr) return;
    // Read once here, and OnOpenSocket compares against this copy; 0 means no loopback port is
    // allowed.
    m_publicLoopbackPort = GetPublicLoopbackPort();
    curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, &CurlHandle::OnOpenSocket);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETDATA, this);
}

curl_socket_t CurlHandle::OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address)
{
    auto* handle = static_cast<CurlHandle*>(self);
    const bool isPublic =
        IsPublicAddress(&address->addr, address->addrlen) ||
        (handle->m_publicLoopbackPort != 0 &&
         IsLoopbackAddressWithPort(&address->addr, address->addrlen, handle->m_publicLoopbackPort));
    // Sockets for any purpose other than a plain connection are refused as well. Returning
    // CURL_SOCKET_BAD fails that connection attempt, so after several refusals m_refusedPeer holds
    // the last address refused.
    if (purpose != CURLSOCKTYPE_IPCXN || !isPublic) {
        handle->m_refusedPeer = AddressText(&address->addr, address->addrlen);
        return CURL_SOCKET_BAD;
    }
    // SOCK_CLOEXEC keeps the socket from passing to programs this process starts.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int CurlHandle::OnProgress(void* self, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow)
{
    auto* handle = static_cast<CurlHandle*>(self);
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; the stop flag is
    // checked before anything else.
    if (handle->m_stop != nullptr && handle->m_stop->load()) return 1;
    const auto now = std::chrono::steady_clock::now();
    // Any change in either byte count counts as activity and restarts the idle clock.
    if (downNow != handle->m_lastDown || upNow != handle->m_lastUp) {
        handle->m_lastDown = downNow;
        handle->m_lastUp = upNow;
        handle->m_lastActivity = now;
        return 0;
    }
    // Example: with a 30000 ms idle limit, counts that stay unchanged for just over 30 s end the
    // transfer. The flag lets Perform tell this case apart from a stop.
    if (now - handle->m_lastActivity > handle->m_idle) {
        handle->m_idleExpired = true;
        return 1;
    }
    return 0;
}

std::string CurlHandle::Perform()
{
    if (m_curl == nullptr) return "no transfer handle";
    // Per-transfer state is reset so that a reused handle cannot report the previous run's idle
    // expiry, refused address or error text.
    m_lastActivity = std::chrono::steady_clock::now();
    m_lastDown = m_lastUp = 0;
    m_idleExpired = false;
    m_refusedPeer.clear();
    m_errorText[0] = '\0';
    const CURLcode code = curl_easy_perform(m_curl);
    if (code == CURLE_OK) return {};
    // Idle expiry is checked first because it also surfaces as CURLE_ABORTED_BY_CALLBACK. A
    // refused address counts only when libcurl failed to connect.
    if (m_idleExpired) return "nothing received for " + std::to_string(m_idle.count()) + " ms";
    if (!m_refusedPeer.empty() && code == CURLE_COULDNT_CONNECT) {
        return "refused the address " + m_refusedPeer + ": not a public host";
    }
    if (code == CURLE_ABORTED_BY_CALLBACK && m_stop != nullptr && m_stop->load()) return "stopped";
    std::string reason = curl_easy_strerror(code);
    // Gives libcurl's generic text, followed by the error buffer's detail when libcurl wrote one.
    if (m_errorText[0] != '\0') reason += std::string(": ") + m_errorText;
    return reason;
}

long CurlHandle::ResponseCode() const
{
    long status = 0;
    // status starts at 0, so a missing handle also gives 0.
    if (m_curl != nullptr) curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}
