/*
 * Runs one libcurl request per Perform call. Get and Post build the credential string and hand it
 * to Perform. Perform resets the reply state and sets up a CurlHandle with the system proxy, the
 * stop flag and a time limit. It collects the body into m_bytes through WriteCallback and decodes
 * it into m_response only on success. Because Perform clears m_bytes, m_overCap and m_response
 * first, a failed request leaves an empty reply.
 */
#include "foundation/net/curl_client.h"

#include "foundation/net/net_config.h"
#include "foundation/net/reply_text.h"
#include "platform/http/curl_handle.h"
#include "platform/http/http_transfer.h"
#include "platform/http/url_parts.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::seconds kPostTimeout{10};

// The credentials may go to the address: https, on a configured service origin.
bool MayCarryCredentials(const std::string& url, const NetConfig& config)
{
    const auto parts = CrackUrl(url);
    if (!parts || !parts->IsHttps()) return false;
    // The origin is compared as host and port, so serviceOrigins entries must name the port even
    // when it is 443.
    const std::string origin = parts->host + ":" + std::to_string(parts->port);
    return std::find(config.serviceOrigins.begin(), config.serviceOrigins.end(), origin) != config.serviceOrigins.end();
}

} // namespace

CCurlClient::CCurlClient(int utf8) : m_utf8(utf8) { EnsureCurlGlobalInit(); }

std::size_t CCurlClient::WriteCallback(char* data, std::size_t size, std::size_t count, void* client)
{
    auto* self = static_cast<CCurlClient*>(client);
    if (self == nullptr) return 0;
    const std::size_t total = size * count;
    // Checks the remaining room rather than the sum, so a huge block cannot overflow; m_bytes
    // never grows past kMaxReplyBytes, so the subtraction cannot wrap.
    if (total > kMaxReplyBytes - self->m_bytes.size()) {
        self->m_overCap = true;
        // Answering less than the block size makes libcurl stop the transfer with a write error.
        return 0;
    }
    self->m_bytes.append(data, total);
    return total;
}

bool CCurlClient::Perform(const std::string& url, const char* way, const std::string& userPassword,
                          const std::string* postBody)
{
    m_response.clear();
    m_bytes.clear();
    m_overCap = false;
    CurlHandle handle;
    if (!handle.ok()) return false;
    CURL* curl = handle.get();
    handle.Prepare(url, ProxyMode::System, {}, m_stop);
    // A POST always gets the fixed 10 seconds; a GET gets TextTimeLimit of the client's own limit.
    handle.LimitTime(postBody != nullptr ? std::chrono::milliseconds(kPostTimeout) : TextTimeLimit(m_timeLimit));
    // Credentials are set only when the URL passes MayCarryCredentials; otherwise the request goes
    // out without them.
    if (!userPassword.empty() && MayCarryCredentials(url, GetNetConfig())) {
        curl_easy_setopt(curl, CURLOPT_USERPWD, userPassword.c_str());
    }
    if (postBody != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CCurlClient::WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);

    std::string failure = handle.Perform();
    const long status = handle.ResponseCode();
    // The size cap takes precedence over the transfer error that the stopped write causes.
    if (m_overCap) failure = "reply over " + std::to_string(kMaxReplyBytes) + " bytes";
    else if (failure.empty() && (status < 200 || status > 299)) failure = "status " + std::to_string(status);
    if (!failure.empty()) {
        LogRequestFailure(way, url, failure);
        return false;
    }
    m_response = DecodeReply(m_bytes, m_utf8);
    return true;
}

std::wstring CCurlClient::Get(const std::wstring& url)
{
    const NetConfig config = GetNetConfig();
    const bool anonymous = config.serviceUser.empty() && config.servicePassword.empty();
    // Credentials are left out only when both user and password are empty; either one alone still
    // gives "user:" or ":password".
    Perform(WideToUtf8(url), "libcurl GET", anonymous ? std::string() : config.serviceUser + ":" + config.servicePassword,
            nullptr);
    return m_response;
}

bool CCurlClient::Post(const std::wstring& url, const std::wstring& user, const std::wstring& password,
                       const std::wstring& fields, std::wstring* reply)
{
    const std::string userPassword = user.empty() && password.empty() ? std::string()
                                                                       : WideToUtf8(user) + ":" + WideToUtf8(password);
    const std::string body = WideToUtf8(fields);
    const bool delivered = Perform(WideToUtf8(url), "libcurl POST", userPassword, &body);
    if (reply != nullptr) *reply = m_response;
    return delivered;
}
