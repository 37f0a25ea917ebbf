// Fetching a small web page or reply as text. Every way reads the reply whole (at most
// kMaxReplyBytes), follows at most 5 redirects (never from https to http), checks TLS peers,
// gives up after the connect time-out, when nothing arrives for the idle time-out, or when
// the process-wide text limit (http_settings.h) has passed since the fetch began, and
// answers empty text on any failure (logged with its reason) or a status outside 2xx.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

// The reply body as text (utf8 non-zero: UTF-8, else the ANSI code page), trying in turn,
// while the text is still empty: libcurl, the web layer through the system proxy, the web
// layer directly, and a plain socket GET. Empty when every way failed; an empty body makes
// the next way run. A set stop flag, or the text limit passing, ends the running way and
// skips the rest: the ways share one limit.
std::wstring HttpGetText(const std::wstring& url, int utf8, const std::atomic<bool>* stop = nullptr);

// The web-layer ways of HttpGetText: through the system proxy, then directly. A non-zero
// connect time-out (milliseconds) shortens the process-wide one.
std::wstring GetStringFromUrlWinInet(const std::wstring& url, int utf8, int connectTimeoutMs);

// The last resort: a GET on a plain socket to the address's host and port, for http
// addresses only (nothing meant for https goes out in clear). Returns only the part of a
// 2xx reply's body from its first "{" to the last "}" after it, in the ANSI code page. A
// non-zero time-out (milliseconds) shortens the process-wide idle time-out.
std::wstring GetStringFromUrl(const std::wstring& url, int timeoutMs);

// The text from the first "{" to the last "}" after it, both included; empty when either
// is missing.
std::string_view BraceSlice(std::string_view body);
