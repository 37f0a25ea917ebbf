// One libcurl request, built on the caller's stack for a text fetch or a form post. The
// reply is collected whole (at most kMaxReplyBytes) and decoded once at the end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

class CCurlClient {
public:
    // utf8 non-zero: the reply is UTF-8; zero: it is in the ANSI code page. Sets up
    // libcurl's global state the first time (once per process, never torn down per client).
    explicit CCurlClient(int utf8);

    // The reply text of a GET; empty when the request failed, the status is not 2xx or the
    // reply is too large. The service user and password go along only over https to a
    // configured service origin.
    std::wstring Get(const std::wstring& url);

    // POSTs the fields (URL-encoded text) with the user and password when either is given
    // (again only over https); true when the request completed with a 2xx status. The reply
    // text goes to *reply when given, also after a failure (then empty).
    bool Post(const std::wstring& url, const std::wstring& user, const std::wstring& password,
              const std::wstring& fields, std::wstring* reply);

    // libcurl's write callback: appends the block to the client's reply bytes; answers the
    // block's size, or 0 (ending the transfer) without a client or past the size limit.
    static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* client);

    // A flag that ends a running request when set (the report worker at exit).
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // The longest a GET may take in all; the process-wide text limit applies when it is
    // shorter or this is not set. A POST takes at most 10 seconds.
    void SetTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

private:
    bool Perform(const std::string& url, const char* way, const std::string& userPassword, const std::string* postBody);

    std::wstring m_response;
    int m_utf8;
    std::string m_bytes;
    bool m_overCap = false;
    const std::atomic<bool>* m_stop = nullptr;
    std::chrono::milliseconds m_timeLimit{0};
};
