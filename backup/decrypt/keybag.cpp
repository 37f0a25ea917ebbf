/*
 * Walks the tag-length-value entries of a keybag and sorts each one into the header map or a class
 * entry. The first "UUID" and first "WRAP" are the bag's own and are skipped. Every later "UUID"
 * starts a new class, and the class fields that follow fill it until the next "UUID". A class is
 * kept only if it received a "CLAS" number. Entries are read until too few bytes remain for an
 * entry header or a value would run past the end.
 */
#include "backup/decrypt/keybag.h"

#include "platform/binary/byte_reader.h"
#include "backup/decrypt/decrypt_limits.h"

namespace {

bool IsClassField(const std::string& tag)
{
    // These tags go to the current class entry and never to the header.
    return tag == "CLAS" || tag == "WRAP" || tag == "WPKY" || tag == "KTYP" || tag == "PBKY";
}

void StoreClassField(const std::string& tag, std::span<const std::uint8_t> value,
                     KeybagClassEntry& entry)
{
    if (tag == "CLAS")
        entry.clas = KeybagNumber(value);
    else if (tag == "WRAP")
        entry.wrap = KeybagNumber(value);
    else if (tag == "WPKY")
        entry.wpky.assign(value.begin(), value.end());
    else if (tag == "KTYP")
        entry.ktyp = KeybagNumber(value);
    else
        entry.pbky.assign(value.begin(), value.end());
}

}  // namespace

std::optional<std::uint32_t> KeybagNumber(std::span<const std::uint8_t> value)
{
    if (value.size() < 4)
        return std::nullopt;
    return BigEndian32(value);
}

KeybagStatus ParseKeybag(std::span<const std::uint8_t> bytes, Keybag& keybag)
{
    // The output is reset first, so a refused or short keybag leaves no values from an earlier
    // parse.
    keybag = {};
    if (bytes.size() > kMaxKeybagBytes)
        return KeybagStatus::kTooLarge;

    bool seenOwnUuid = false;
    bool seenOwnWrap = false;
    std::optional<KeybagClassEntry> current;
    std::size_t classEntries = 0;
    // A class without a "CLAS" number is discarded. A repeated number replaces the earlier class.
    const auto fileCurrent = [&] {
        if (current && current->clas)
            keybag.classes.insert_or_assign(*current->clas, std::move(*current));
        current.reset();
    };

    ByteReader reader(bytes);
    // Eight bytes are the 4-byte tag plus the 4-byte length.
    while (reader.Remaining() >= 8) {
        const auto tagBytes = reader.Bytes(4);
        const std::string tag(tagBytes.begin(), tagBytes.end());
        const std::uint32_t length = reader.U32();
        // The length is checked against what remains before the value is read. The entries read so
        // far are kept and the status is still kOk.
        if (length > reader.Remaining())
            break;
        const auto value = reader.Bytes(length);

        if (tag == "TYPE")
            continue;
        if (tag == "UUID") {
            if (!seenOwnUuid) {
                seenOwnUuid = true;
                continue;
            }
            fileCurrent();
            // Every class "UUID" counts toward the limit, including classes later dropped for
            // lacking "CLAS".
            if (++classEntries > kMaxKeybagClasses)
                return KeybagStatus::kTooManyClasses;
            current.emplace();
            current->uuid.assign(value.begin(), value.end());
            continue;
        }
        // The first "WRAP" anywhere is the bag's own, even if it comes after a class "UUID".
        if (tag == "WRAP" && !seenOwnWrap) {
            seenOwnWrap = true;
            continue;
        }
        if (IsClassField(tag)) {
            // Class fields before the first class "UUID" have no entry to go to and are dropped.
            if (current)
                StoreClassField(tag, value, *current);
            continue;
        }
        keybag.header.insert_or_assign(tag, KeybagBytes(value.begin(), value.end()));
    }
    // The last class has no following "UUID" to file it, so it is filed here.
    fileCurrent();
    return KeybagStatus::kOk;
}
