/*
 * Reads a messenger account's names from two kinds of settings files. ReadWeChatAccountArchive
 * reads a property list beneath the backup folder through ReadFileBeneath and the CoreFoundation
 * entry points, and takes strings from fixed positions in "$objects". ScanKeyValueSettings walks
 * raw bytes for key markers after the account id and decodes each value with ReadKeyValueText,
 * which calls ReadVarintLength twice, once for the outer length and once for the inner length.
 * Texts from the key-value file stop at a zero byte and are cut to kMaxKeyValueTextBytes between
 * UTF-8 characters.
 */
#include "backup/manifest/wechat_account_files.h"

#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "backup/files/plist_values.h"
#include "device/apple_library.h"
#include "device/cf_helpers.h"
#include "platform/files/beneath_folder.h"
#include "platform/text/utf.h"

namespace {

// Nine 7-bit groups give at most 63 bits of value.
constexpr int kMaxVarintBytes = 9;

// The head-image server's addresses; the path always begins "/mmhead/".
constexpr std::array<std::string_view, 2> kHeadImagePrefixes{
    "http://wx.qlogo.cn/mmhead/", "https://wx.qlogo.cn/mmhead/"};
constexpr std::string_view kHeadImageEnding = "/132";

// Elements of the archive's "$objects".
constexpr long kAccountIdElement = 2;
constexpr long kNicknameElement = 3;
constexpr long kFirstHeadImageElement = 4;

// UTF-8 bytes of U+3002, the ideographic full stop.
constexpr std::string_view kIdeographicFullStop = "\xE3\x80\x82";

// The element's UTF-8 text when it is a string, else empty.
std::string ReadArchiveString(CFArrayRef objects, long index)
{
    // Non-string elements give an empty text.
    return PlistStringText(theAppleEntryPoints.CFArrayGetValueAtIndex(objects, index));
}

// A byte-wise scan is enough: '.' is one byte in UTF-8 and never occurs inside a multibyte
// character, so "a.b" becomes "a" U+3002 "b".
std::string ReplaceFullStops(std::string_view text)
{
    std::string replaced;
    for (const char c : text) {
        if (c == '.') {
            replaced += kIdeographicFullStop;
        } else {
            replaced += c;
        }
    }
    return replaced;
}

// Reads the value whose outer length starts at `at`; true with the text and where it starts.
bool ReadKeyValueText(const uint8_t* data, std::size_t size, std::size_t at, std::string& text,
                      std::size_t& textStart)
{
    // With at equal to size there is no byte left for the outer length.
    if (at >= size) return false;
    uint64_t outerLength = 0;
    const int outerBytes = ReadVarintLength(data + at, static_cast<int64_t>(size - at), outerLength);
    if (outerBytes < 0) return false;
    const std::size_t innerAt = at + static_cast<std::size_t>(outerBytes);
    uint64_t textLength = 0;
    const int innerBytes =
        ReadVarintLength(data + innerAt, static_cast<int64_t>(size - innerAt), textLength);
    // The inner varint's bytes plus the text length must equal the outer length: for "Anna" the
    // outer length is 5, one inner byte plus 4 text bytes.
    if (innerBytes < 0 || static_cast<uint64_t>(innerBytes) + textLength != outerLength) return false;
    // ReadVarintLength has checked that the text lies inside the data.
    textStart = innerAt + static_cast<std::size_t>(innerBytes);
    const char* bytes = reinterpret_cast<const char*>(data + textStart);
    std::string_view value(bytes, static_cast<std::size_t>(textLength));
    // The text ends at the first zero byte, so "ab\0cd" gives "ab".
    value = value.substr(0, value.find('\0'));
    text = TruncateUtf8(value, kMaxKeyValueTextBytes);
    return true;
}

}  // namespace

int ReadVarintLength(const uint8_t* data, int64_t size, uint64_t& value)
{
    // On a -1 return `value` can hold partial bits, so callers use it only after a positive
    // length.
    value = 0;
    if (!data || size <= 0) return -1;
    const int limit = size < kMaxVarintBytes ? static_cast<int>(size) : kMaxVarintBytes;
    for (int i = 0; i < limit; ++i) {
        // Groups are little-endian: bytes 0x81 0x01 give 1 + 1×128 = 129 in 2 bytes.
        value |= static_cast<uint64_t>(data[i] & 0x7F) << (7 * i);
        if ((data[i] & 0x80) == 0) {
            const int length = i + 1;
            // Checks that the `value` bytes after the varint fit in `size`: with size 4, "\x03xyz"
            // passes (1 + 3) and "\x04xyz" fails.
            if (value > static_cast<uint64_t>(size - length)) return -1;
            return length;
        }
    }
    return -1;
}

bool IsWeChatHeadImageUrl(std::string_view text)
{
    // Requires the "/132" ending, and one of the two prefixes anywhere in the text.
    if (!text.ends_with(kHeadImageEnding)) return false;
    for (const std::string_view prefix : kHeadImagePrefixes) {
        if (text.find(prefix) != std::string_view::npos) return true;
    }
    return false;
}

bool ReadWeChatAccountArchive(const std::string& backupFolder, const std::string& name, WeChatArchiveNames& names)
{
    const AppleEntryPoints& cf = theAppleEntryPoints;
    std::vector<uint8_t> bytes;
    const FileResult read = ReadFileBeneath(backupFolder, name, kMaxWeChatSettingsBytes, bytes);
    // An oversized file counts as success with `names` left untouched; other read failures return
    // false.
    if (read.code == FileError::kTooLarge) return true;
    if (!read.ok()) return false;
    const ScopedCFType archive(CreatePropertyListFromXml(bytes.data(), static_cast<long>(bytes.size())));
    // A parsed list means every CoreFoundation entry is resolved (the parser comes last).
    if (!archive.Get()) return true;

    const CFTypeRef objects = PlistDictionaryValue(archive.Get(), "$objects");
    // A missing or non-array "$objects" is the only parsed-list case that returns false.
    if (!HasCFType(objects, cf.CFArrayGetTypeID)) return false;
    const auto array = static_cast<CFArrayRef>(objects);

    names.userName = ReadArchiveString(array, kAccountIdElement);
    // The alias is a copy of the account id taken from the archive.
    names.alias = names.userName;
    names.nickname = ReplaceFullStops(ReadArchiveString(array, kNicknameElement));
    // Cleared so that an earlier value does not remain when no element matches; the other fields
    // are overwritten above.
    names.headImageUrl.clear();
    const CFIndex count = cf.CFArrayGetCount(array);
    // Scans from element 4 and keeps the first address that passes IsWeChatHeadImageUrl.
    for (CFIndex i = kFirstHeadImageElement; i < count; ++i) {
        std::string text = ReadArchiveString(array, i);
        if (IsWeChatHeadImageUrl(text)) {
            names.headImageUrl = std::move(text);
            break;
        }
    }
    return true;
}

KeyValueAccountTexts ScanKeyValueSettings(const uint8_t* data, std::size_t size,
                                          std::string_view accountId)
{
    KeyValueAccountTexts texts;
    struct Key {
        std::string_view bytes;
        std::size_t minPosition;
        std::string* text;
        bool taken;
    };
    // The first two keys are a 0x02 byte and two digits, three bytes built with an explicit
    // length; a key is never tried at a position below its minPosition.
    std::array<Key, 3> keys{{
        {std::string_view("\x02" "87", 3), 4, &texts.alias, false},
        {std::string_view("\x02" "88", 3), 4, &texts.nickname, false},
        {"headimgurl", 11, &texts.headImageUrl, false},
    }};
    // Checks the bounds before memcmp; an empty pattern never matches, so an empty account id
    // leaves every text empty.
    const auto matchesAt = [&](std::size_t position, std::string_view bytes) {
        return !bytes.empty() && size - position >= bytes.size() &&
               std::memcmp(data + position, bytes.data(), bytes.size()) == 0;
    };

    bool idSeen = false;
    std::size_t position = 0;
    while (data && position < size) {
        // Each occurrence of the id is skipped whole, and before the first one the bytes are
        // stepped one at a time.
        if (matchesAt(position, accountId)) {
            idSeen = true;
            position += accountId.size();
            continue;
        }
        if (!idSeen) {
            ++position;
            continue;
        }
        bool took = false;
        for (Key& key : keys) {
            // Each key is taken at most once, so the first value read for it wins.
            if (key.taken || position < key.minPosition || !matchesAt(position, key.bytes)) continue;
            std::size_t textStart = 0;
            if (ReadKeyValueText(data, size, position + key.bytes.size(), *key.text, textStart)) {
                key.taken = true;
                // Moves to the text start rather than past the text, so the text's own bytes are
                // still scanned for keys.
                position = textStart;
                took = true;
            }
            // Stops at the first key whose bytes match, even when its value is rejected; the
            // position then advances by one byte.
            break;
        }
        if (took) continue;
        // Once all three keys are taken, the scan ends early.
        if (keys[0].taken && keys[1].taken && keys[2].taken) break;
        ++position;
    }
    return texts;
}
