#include "platform/http/url_parts.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags)
{
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return std::nullopt;
    std::unique_ptr<char, CurlTextDeleter> text(raw);
    return std::string(text.get());
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

int DefaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

} // namespace

std::string UrlParts::PathAndQuery() const { return query.empty() ? path : path + "?" + query; }

std::string UrlParts::HostHeader() const
{
    return port == DefaultPort(scheme) ? host : host + ":" + std::to_string(port);
}

std::string UrlParts::ForLog() const { return scheme + "://" + HostHeader() + path; }

std::optional<UrlParts> CrackUrl(std::string_view text)
{
    // curl_url reads up to a zero byte: an address with one inside is not an address.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return std::nullopt;
    const std::string copy(text);
    if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    UrlParts parts;
    auto scheme = Part(url.get(), CURLUPART_SCHEME, 0);
    auto host = Part(url.get(), CURLUPART_HOST, 0);
    auto port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto path = Part(url.get(), CURLUPART_PATH, 0);
    if (!scheme || !host || !port || !path || host->empty()) return std::nullopt;
    if (Part(url.get(), CURLUPART_USER, 0) || Part(url.get(), CURLUPART_PASSWORD, 0)) return std::nullopt;
    parts.scheme = Lower(*scheme);
    if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
    parts.host = Lower(*host);
    parts.port = std::stoi(*port);
    parts.path = path->empty() ? "/" : *path;
    parts.query = Part(url.get(), CURLUPART_QUERY, 0).value_or("");
    return parts;
}
