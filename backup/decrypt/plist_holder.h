// Ownership of libplist trees, and the one way property lists are parsed here.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHolder = std::unique_ptr<void, PlistDeleter>;

// Binary when longer than 8 bytes and starting with "bplist00", else XML; null when the
// bytes do not parse (or exceed what libplist can take).
PlistHolder ParsePlist(std::span<const std::uint8_t> bytes);

// Typed look-ups that give none for a missing node or a node of another type.
plist_t DictItem(plist_t dict, const char* key, plist_type type);
std::optional<std::uint64_t> DictUnsigned(plist_t dict, const char* key);
// A UID node, or its XML form: a dictionary whose one key is "CF$UID".
std::optional<std::uint64_t> DictUid(plist_t dict, const char* key);
std::span<const std::uint8_t> DataBytes(plist_t data);
