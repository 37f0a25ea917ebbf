// Splitting a web address into the parts a request needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct UrlParts {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // as written, lower case; an IPv6 address keeps its brackets
    int port = 0;        // the address's port, else the scheme's
    std::string path;    // starts with "/"
    std::string query;   // without its "?"; empty when there is none

    bool IsHttps() const { return scheme == "https"; }
    // The path with "?" and the query when there is one: what a request line carries.
    std::string PathAndQuery() const;
    // "host" for the scheme's own port, else "host:port": the Host header's value.
    std::string HostHeader() const;
    // scheme://host[:port]/path, without the query: what a log line may show of an
    // address (a query can carry identifiers and signatures).
    std::string ForLog() const;
};

// The parts of an absolute http or https address; nothing for any other scheme, a missing
// host, or text that is not an address. A user part ("user@host") is refused: the program
// never puts credentials into an address.
std::optional<UrlParts> CrackUrl(std::string_view url);
