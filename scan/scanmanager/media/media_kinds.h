// The kind of a media file (picture, video, voice or audio, other): by the four extension
// lists the program hands to StartScan ("*.jpg;*.png;" ...), compared in any case, or by a
// MIME type where the database keeps one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "scan/result_records.h"

class ExtensionLists {
public:
    ExtensionLists() = default;
    // Null lists are empty. An extension named by two lists keeps the first list's kind.
    ExtensionLists(const char* graphic, const char* video, const char* audio, const char* other);

    // The kind of a file name by its extension; nullopt when no list names it.
    std::optional<MediaKind> KindOf(std::string_view fileName) const;

private:
    void Add(const char* list, MediaKind kind);

    std::unordered_map<std::string, MediaKind> kinds_;  // lower-case extension without dot
};

// The kind a MIME type names: "image/", "video/", "audio/"; nullopt for any other.
std::optional<MediaKind> KindOfMimeType(std::string_view mimeType);

// The lower-case extension of a file name, without its dot; empty when it has none.
std::string LowerExtension(std::string_view fileName);
