// The two files a WeChat account's names come from: the keyed archive "mmsetting.archive"
// of the account folder, and the memory-mapped key-value settings file of the container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Largest settings file read; real ones hold a few kilobytes to a few megabytes.
constexpr std::size_t kMaxWeChatSettingsBytes = 64u << 20;

// Longest key-value text kept, in bytes; longer texts are cut between UTF-8 characters.
constexpr std::size_t kMaxKeyValueTextBytes = 259;

// Reads a little-endian base-128 number of at most 9 bytes from the first `size` bytes.
// Returns the number of bytes it takes, or -1 when size is not positive, when it does not
// end within 9 bytes or within size, or when its bytes plus its value exceed size.
int ReadVarintLength(const uint8_t* data, int64_t size, uint64_t& value);

// True for a head-image address on the messenger's head-image server ending "/132".
bool IsWeChatHeadImageUrl(std::string_view text);

struct WeChatArchiveNames {
    std::string userName;
    std::string alias;
    std::string nickname;      // "." written as the ideographic full stop "。"
    std::string headImageUrl;  // empty when the archive holds none
};

// Reads the archive of that backup file name beneath the backup folder: "$objects" element 2
// is the account id and the alias, element 3 the nickname, and the first head-image address
// from element 4 on. false when the file cannot be opened (a link or a FIFO is refused) or
// the list has no "$objects"; true with nothing filled when the file is too large or no
// property list.
bool ReadWeChatAccountArchive(const std::string& backupFolder, const std::string& name, WeChatArchiveNames& names);

struct KeyValueAccountTexts {
    std::string alias;         // key "87"
    std::string nickname;      // key "88"
    std::string headImageUrl;  // key "headimgurl"
};

// Scans a key-value settings file for the three texts that follow the first occurrence of
// the account id. A value is an outer length L, an inner length N and N text bytes, taken
// only when the inner length's bytes plus N equal L and all of it lies inside the data.
KeyValueAccountTexts ScanKeyValueSettings(const uint8_t* data, std::size_t size,
                                          std::string_view accountId);
