// Owning handle and small helpers for libplist nodes used by the fake device.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// XML form of a node (what the fake sends on every channel).
std::string PlistToXml(plist_t node);
// Binary or XML property list; null when the bytes are neither.
PlistPtr PlistFromBytes(const std::string& bytes);
// The string under key of a dictionary, empty when missing or not a string.
std::string PlistString(plist_t dict, const char* key);
// The unsigned integer under key, or fallback when missing or not an integer.
uint64_t PlistUint(plist_t dict, const char* key, uint64_t fallback);
// The data bytes under key, empty when missing or not data.
std::string PlistData(plist_t dict, const char* key);
// A data node holding bytes.
plist_t PlistNewData(const std::string& bytes);
