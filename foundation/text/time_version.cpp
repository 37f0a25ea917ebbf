#include "foundation/text/time_version.h"

#include <cwchar>
#include <ctime>

namespace {

// Walks the dot-separated parts of a version text.
class VersionParts {
public:
    explicit VersionParts(const std::wstring& text) : text_(text) {}

    bool HasMore() const { return pos_ < text_.size(); }

    // The next part as a number; the part may be of any length.
    long long Next()
    {
        auto dot = text_.find(L'.', pos_);
        if (dot == std::wstring::npos) dot = text_.size();
        const std::wstring part = text_.substr(pos_, dot - pos_);
        pos_ = dot + 1;
        return std::wcstoll(part.c_str(), nullptr, 10);
    }

    // True when any remaining part is above 0.
    bool RestAboveZero()
    {
        while (HasMore())
            if (Next() > 0) return true;
        return false;
    }

private:
    const std::wstring& text_;
    std::size_t pos_ = 0;
};

}  // namespace

void FormatLocalTime(std::int64_t time, const char* format, char* buffer)
{
    if (buffer == nullptr) return;
    buffer[0] = '\0';
    if (time < 0 || format == nullptr) return;
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return;
    // The format is the caller's by contract (fixed texts such as "%Y/%m/%d %H:%M").
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::size_t written = std::strftime(buffer, kLocalTimeBufferSize, format, &local);
#pragma GCC diagnostic pop
    if (written == 0) buffer[0] = '\0';
}

int CompareVersion(const std::wstring& first, const std::wstring& second)
{
    VersionParts a(first);
    VersionParts b(second);
    while (a.HasMore() && b.HasMore()) {
        const long long partA = a.Next();
        const long long partB = b.Next();
        if (partA != partB) return partA > partB ? 1 : -1;
    }
    if (!a.HasMore()) return b.RestAboveZero() ? -1 : 0;
    return a.RestAboveZero() ? 1 : 0;
}
