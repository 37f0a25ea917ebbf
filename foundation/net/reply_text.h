// What the text fetches share: the size limit of a reply, its decoding and the log line of
// a failed request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Replies are read whole, up to this size; a larger one counts as failed (empty text).
inline constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

// The whole reply decoded at once, so that a character split between two network blocks
// stays whole: as UTF-8 when utf8 is non-zero, else in the ANSI code page.
std::wstring DecodeReply(std::string_view bytes, int utf8);

// One log line for a request that failed: the way, the address without its query, and the
// reason. Never a key, a password or a body.
void LogRequestFailure(const char* way, const std::string& url, const std::string& reason);
