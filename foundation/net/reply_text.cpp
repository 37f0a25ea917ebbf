/*
 * Decodes whole reply bodies into wide text and writes the single log line of a failed request.
 */
#include "foundation/net/reply_text.h"

#include "foundation/diagnostics/log.h"
#include "foundation/text/code_page.h"
#include "foundation/text/encoding.h"
#include "platform/http/url_parts.h"

std::wstring DecodeReply(std::string_view bytes, int utf8)
{
    const auto count = static_cast<std::ptrdiff_t>(bytes.size());
    return utf8 != 0 ? Utf8ToCString(bytes.data(), count) : MultiByteToCString(bytes.data(), count, CP_ACP);
}

void LogRequestFailure(const char* way, const std::string& url, const std::string& reason)
{
    const auto parts = CrackUrl(url);
    // A text that CrackUrl cannot parse is replaced by a fixed placeholder, so the raw text never
    // reaches the log.
    const std::string where = parts ? parts->ForLog() : std::string("(not a web address)");
    WriteLogLineA("[http] %s %s failed: %s", way, where.c_str(), reason.c_str());
}
