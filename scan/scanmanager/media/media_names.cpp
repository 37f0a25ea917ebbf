/*
 * Builds the names media records are exported and titled by. MediaFileName repairs invalid UTF-8
 * by a wide-string round trip, masks separators and control bytes, splits off an extension, strips
 * leading dots, cuts the stem and falls back to "file". UniqueNames keeps the results distinct
 * ignoring ASCII case, and DayTitle formats a local date.
 */
#include "scan/scanmanager/media/media_names.h"

#include <ctime>

#include "platform/text/utf.h"

namespace {

// File systems take 255 bytes per name; the counter suffix needs room.
constexpr std::size_t kMaxNameBytes = 200;
// A longer extension stays in the stem, and the name then gets no kind extension either.
constexpr std::size_t kMaxExtensionBytes = 16;

}  // namespace

std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view KindExtension(MediaKind kind)
{
    switch (kind) {
    case MediaKindPicture: return ".jpg";
    case MediaKindVideo: return ".mov";
    case MediaKindVoice: return ".m4a";
    default: return {};
    }
}

std::string MediaFileName(std::string_view name, MediaKind kind)
{
    std::string clean = IsValidUtf8(name) ? std::string(name) : WideToUtf8(Utf8ToWide(name));
    for (char& c : clean) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') c = '_';
    }
    // An extension has something before its dot and after it; an over-long one stays part of
    // the stem.
    const std::size_t dot = clean.rfind('.');
    // For "..Memo" the last dot at 1 gives ".memo" and a stem "." that empties to "file"; ".."
    // ends with its dot, so it has no extension and takes its kind's.
    const bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < clean.size();
    const bool keepsExtension = hasExtension && clean.size() - dot - 1 <= kMaxExtensionBytes;
    std::string stem = keepsExtension ? clean.substr(0, dot) : clean;
    const std::string extension = keepsExtension  ? AsciiLower(std::string_view(clean).substr(dot))
                                  : hasExtension ? std::string()
                                                 : std::string(KindExtension(kind));
    // An all-dot stem gives npos, which erases it whole.
    stem.erase(0, stem.find_first_not_of('.'));
    stem = std::string(TruncateUtf8(stem, kMaxNameBytes));
    if (stem.empty()) stem = "file";
    return stem + extension;
}

std::string UniqueNames::Claim(const std::string& name)
{
    if (taken_.insert(AsciiLower(name)).second) return name;
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    // A counted name is itself taken, so claiming "IMG_0001 (2).jpg" after it was handed out gives
    // "IMG_0001 (2) (2).jpg".
    for (unsigned counter = 2;; ++counter) {
        std::string candidate = stem + " (" + std::to_string(counter) + ")" + extension;
        if (taken_.insert(AsciiLower(candidate)).second) return candidate;
    }
}

std::string DayTitle(std::int64_t unixTime)
{
    if (unixTime <= 0) return {};
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm local{};
    // A failed conversion gives an empty title, the same as no time.
    if (!localtime_r(&time, &local)) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}
