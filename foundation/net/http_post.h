// Posting a URL-encoded form and reading the reply text.
#pragma once

#include <atomic>
#include <string>

// POSTs length bytes of body (application/x-www-form-urlencoded) to the address: through
// libcurl first when useCurl is non-zero, else (or when that failed) through the web layer
// with the system proxy. Non-zero when a way delivered it: the whole reply came with a 2xx
// status. The reply text (utf8 non-zero: UTF-8, else the ANSI code page; at most
// kMaxReplyBytes) goes to *reply when given. A set stop flag ends a running attempt.
int HttpPostForm(const std::wstring& url, const char* body, int length, std::wstring* reply, int utf8, int useCurl,
                 const std::atomic<bool>* stop = nullptr);
