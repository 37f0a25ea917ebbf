/*
 * Sorts media files into kinds by extension or by MIME type. ExtensionLists parses the four
 * semicolon-separated pattern lists into one map from lower-case extension to kind. KindOf looks
 * up the extension that LowerExtension takes from the last path component, so matches ignore
 * letter case and directory names.
 */
#include "scan/scanmanager/media/media_kinds.h"

#include <array>

#include "scan/scanmanager/media/media_names.h"

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

ExtensionLists::ExtensionLists(const char* graphic, const char* video, const char* audio, const char* other)
{
    // Order is precedence: emplace keeps a key already present, so an extension in both the
    // graphic and other lists stays a picture.
    Add(graphic, MediaKindPicture);
    Add(video, MediaKindVideo);
    Add(audio, MediaKindVoice);
    Add(other, MediaKindOther);
}

void ExtensionLists::Add(const char* list, MediaKind kind)
{
    if (!list) return;
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        // Without a further ';' the rest empties and the loop ends after this entry; ";;" yields
        // an empty entry that is skipped.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        // One '*' and one '.' go, so "*.HEIC" stores "heic"; trailing spaces stay.
        if (entry.starts_with("*")) entry.remove_prefix(1);
        if (entry.starts_with(".")) entry.remove_prefix(1);
        if (!entry.empty()) kinds_.emplace(AsciiLower(entry), kind);
    }
}

std::optional<MediaKind> ExtensionLists::KindOf(std::string_view fileName) const
{
    const std::string extension = LowerExtension(fileName);
    if (extension.empty()) return std::nullopt;
    const auto found = kinds_.find(extension);
    return found == kinds_.end() ? std::nullopt : std::optional<MediaKind>(found->second);
}

std::optional<MediaKind> KindOfMimeType(std::string_view mimeType)
{
    constexpr std::array<std::pair<std::string_view, MediaKind>, 3> kPrefixes{{
        {"image/", MediaKindPicture}, {"video/", MediaKindVideo}, {"audio/", MediaKindVoice}}};
    for (const auto& [prefix, kind] : kPrefixes) {
        if (StartsWithIgnoringCase(mimeType, prefix)) return kind;
    }
    return std::nullopt;
}

std::string LowerExtension(std::string_view fileName)
{
    const std::string_view base = BaseName(fileName);
    const std::size_t dot = base.rfind('.');
    // ".hidden" and "a." have no extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == base.size()) return {};
    return AsciiLower(base.substr(dot + 1));
}
