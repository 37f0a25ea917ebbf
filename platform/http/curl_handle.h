// One libcurl transfer with the rules every request of the program follows:
//  - libcurl's global state is set up once per process, before the first handle;
//  - only http and https; TLS peers and host names are always checked, against the system's
//    certificate store (or the test's, see http_settings.h);
//  - at most 5 redirects, and an https request is never redirected to plain http;
//    credentials never follow a redirect to another host;
//  - the connect time-out and the idle limit of http_settings.h, and an optional stop flag;
//  - on request, an overall time limit, and connections to public hosts only.
// Used by the transport below and directly by the callers that need libcurl's own features
// (the report upload's multipart form).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <string>

enum class ProxyMode {
    System,  // the proxy the environment names (http_proxy, https_proxy, no_proxy...)
    Direct,  // no proxy, whatever the environment says
};

// Sets up libcurl's global state, once; safe from any thread.
void EnsureCurlGlobalInit();

class CurlHandle {
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    bool ok() const { return m_curl != nullptr; }
    CURL* get() const { return m_curl; }

    // The address and the common rules. connectTimeout 0 takes the process-wide one; a
    // shorter one wins over it. A set stop flag ends the transfer at the next chance.
    void Prepare(const std::string& url, ProxyMode proxy, std::chrono::milliseconds connectTimeout = {},
                 const std::atomic<bool>* stop = nullptr);

    // After Prepare: the whole transfer ends as failed once it has run this long.
    void LimitTime(std::chrono::milliseconds total);
    // After Prepare, for addresses from outside input: every connection, to the first host
    // and to each one a redirect leads to, goes only to a public address (peer_address.h),
    // checked on the very address the socket is opened for once the name is resolved; no
    // proxy stands between, so the address checked is the host's own. A loopback address
    // with the port of GetPublicLoopbackPort counts as public.
    void RestrictToPublicHosts();

    // Runs the transfer; the reason of a failure, empty on success.
    std::string Perform();
    // The status of the last response; 0 when none came.
    long ResponseCode() const;

private:
    static int OnProgress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow);
    static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);

    CURL* m_curl = nullptr;
    const std::atomic<bool>* m_stop = nullptr;
    std::chrono::milliseconds m_idle{0};
    std::chrono::steady_clock::time_point m_lastActivity;
    curl_off_t m_lastDown = 0;
    curl_off_t m_lastUp = 0;
    bool m_idleExpired = false;
    int m_publicLoopbackPort = 0;
    std::string m_refusedPeer;  // the last address refused as not public
    char m_errorText[CURL_ERROR_SIZE] = {};
};
