/*
 * Serialises an object graph into the binary property list format that cf_binary_plist.cpp reads.
 * Collect walks the graph first, giving each distinct object pointer and each distinct key text
 * one index and recording child references as indices. Write then lays out the items in index
 * order, followed by the offset table and the 32-byte trailer. Collect must succeed before Write
 * runs, because Write relies on items_ being non-empty. Index 0 always holds the root, whether
 * that is the original root or a merged copy of its dictionary.
 */
#include "platform/plist/cf_binary_plist_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "platform/plist/cf_limits.h"

namespace {

// The header is written without the terminating NUL of this literal.
constexpr char kMagic[] = "bplist00";
constexpr std::uint8_t kLengthFollows = 0xF;

// Bytes needed for the value: 1, 2, 4 or 8.
unsigned WidthOf(std::uint64_t value)
{
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFF) return 4;
    return 8;
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-16 code units of well-formed UTF-8 (the reader stores nothing else).
std::vector<char16_t> Utf16Units(std::string_view utf8)
{
    std::vector<char16_t> units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The sequence length comes from the lead byte alone, because the input is well-formed
        // UTF-8. The inner loop still stops at the end of the text.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length && i + k < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += static_cast<std::size_t>(length);
        // Code points above the BMP become a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
        // which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

class BinaryPlistWriter {
public:
    bool Collect(const CfObject* root, std::span<const CfDictionaryEntry> rootChanges)
    {
        // Without changes the root is indexed first and therefore gets index 0, which matches the
        // trailer's top object.
        if (rootChanges.empty()) return Index(root, 0) != kFailed;
        const auto* dictionary = AsKind<const CfDictionary>(root, CfKind::Dictionary);
        if (!dictionary) return false;
        // The root's entries with the changes applied, sorted like every dictionary.
        std::vector<CfDictionaryEntry> merged(dictionary->entries.begin(), dictionary->entries.end());
        // If two changes share a key, the later one overwrites the earlier, because the first
        // change is already in merged when the second is looked up.
        for (const CfDictionaryEntry& change : rootChanges) {
            const auto same = std::find_if(merged.begin(), merged.end(),
                                           [&](const CfDictionaryEntry& entry) { return entry.key == change.key; });
            if (same != merged.end()) {
                same->value = change.value;
            } else {
                merged.push_back(change);
            }
        }
        std::sort(merged.begin(), merged.end(),
                  [](const CfDictionaryEntry& a, const CfDictionaryEntry& b) { return a.key < b.key; });
        // The placeholder is pushed before any child is indexed, so the merged root takes index 0.
        // IndexDictionary then fills its references in place.
        items_.push_back({ItemKind::kChangedRoot, nullptr, {}, {}});
        return IndexDictionary(0, merged, 0);
    }

    std::vector<std::uint8_t> Write() const
    {
        std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic - 1);
        // The reference width comes from the highest index. For example, 300 items give index 299,
        // which needs 2-byte references.
        const unsigned refSize = WidthOf(items_.size() - 1);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(items_.size());
        for (const Item& item : items_) {
            offsets.push_back(out.size());
            WriteItem(item, refSize, out);
        }
        const std::uint64_t tableOffset = out.size();
        // Every recorded offset is below tableOffset, so this width fits all of them.
        const unsigned offsetSize = WidthOf(tableOffset);
        for (const std::uint64_t offset : offsets) Append(out, offset, offsetSize);
        // These appends build the 32-byte trailer the reader expects: 6 unused bytes, the two
        // widths, then the object count, the top index and the table offset at 8 bytes each.
        out.insert(out.end(), 6, 0);  // unused, sort version
        out.push_back(static_cast<std::uint8_t>(offsetSize));
        out.push_back(static_cast<std::uint8_t>(refSize));
        Append(out, items_.size(), 8);
        Append(out, 0, 8);  // the root is the first object
        Append(out, tableOffset, 8);
        return out;
    }

private:
    static constexpr std::uint64_t kFailed = ~std::uint64_t{0};

    // One object of the output: an object of the list, a dictionary key, or the changed root.
    enum class ItemKind { kObject, kKey, kChangedRoot };
    struct Item {
        ItemKind kind = ItemKind::kObject;
        const CfObject* object = nullptr;       // for kObject
        std::string_view keyText;              // for kKey
        std::vector<std::uint64_t> references;  // arrays: items; dictionaries: keys, then values
    };

    std::uint64_t Index(const CfObject* object, int depth)
    {
        // Both a null object and nesting past kMaxPropertyListDepth fail the whole list.
        if (!object || depth > kMaxPropertyListDepth) return kFailed;
        if (const auto found = objects_.find(object); found != objects_.end()) return found->second;
        const std::uint64_t index = items_.size();
        // The object is registered before its children are visited. A shared object is therefore
        // written once, and reaching an object again while it is still being indexed returns its
        // index instead of recursing.
        objects_.emplace(object, index);
        items_.push_back({ItemKind::kObject, object, {}, {}});
        if (object->Kind() == CfKind::Array) {
            const auto* array = static_cast<const CfArray*>(object);
            std::vector<std::uint64_t> references;
            references.reserve(array->items.size());
            for (const CfObject* item : array->items) {
                references.push_back(Index(item, depth + 1));
                if (references.back() == kFailed) return kFailed;
            }
            // The references are assigned by index, not through a reference into items_, because
            // the recursive calls push to items_ and may reallocate it.
            items_[index].references = std::move(references);
        } else if (object->Kind() == CfKind::Dictionary) {
            const auto* dictionary = static_cast<const CfDictionary*>(object);
            if (!IndexDictionary(index, dictionary->entries, depth)) return kFailed;
        }
        return index;
    }

    bool IndexDictionary(std::uint64_t index, std::span<const CfDictionaryEntry> entries, int depth)
    {
        // Key references fill the first half of the vector and value references the second half,
        // which is the layout the dictionary marker expects.
        std::vector<std::uint64_t> references(entries.size() * 2);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            references[i] = Key(entries[i].key);
            references[entries.size() + i] = Index(entries[i].value, depth + 1);
            if (references[entries.size() + i] == kFailed) return false;
        }
        items_[index].references = std::move(references);
        return true;
    }

    // Equal key texts share one ASCII or UTF-16 string item across all dictionaries. Keys are kept
    // apart from string objects, which are deduplicated by pointer.
    std::uint64_t Key(std::string_view text)
    {
        if (const auto found = keys_.find(text); found != keys_.end()) return found->second;
        const std::uint64_t index = items_.size();
        keys_.emplace(text, index);
        items_.push_back({ItemKind::kKey, nullptr, text, {}});
        return index;
    }

    static void Append(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned width)
    {
        // Values are written big-endian: the most significant of the width bytes comes first.
        for (unsigned i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    // A marker with its count: in the low nibble, or as an integer object after it.
    static void AppendHeader(std::vector<std::uint8_t>& out, std::uint8_t marker, std::uint64_t count)
    {
        // Counts up to 14 fit in the low nibble. For a count of 300, the writer emits marker|0xF,
        // then 0x11 (a 2-byte integer), then 0x01 0x2C.
        if (count < kLengthFollows) {
            out.push_back(static_cast<std::uint8_t>(marker << 4 | count));
            return;
        }
        out.push_back(static_cast<std::uint8_t>(marker << 4 | kLengthFollows));
        const unsigned width = WidthOf(count);
        out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
        Append(out, count, width);
    }

    // An array (marker 0xA) or a dictionary (0xD, keys then values) of the references.
    static void AppendReferences(std::vector<std::uint8_t>& out, std::uint8_t marker,
                                 const std::vector<std::uint64_t>& references, unsigned refSize)
    {
        // A dictionary's count is its number of pairs, which is half its references.
        AppendHeader(out, marker, marker == 0xD ? references.size() / 2 : references.size());
        for (const std::uint64_t reference : references) Append(out, reference, refSize);
    }

    static void AppendText(std::vector<std::uint8_t>& out, std::string_view text)
    {
        // Pure ASCII is stored byte for byte. Any other text is stored as big-endian UTF-16,
        // counted in code units.
        if (IsAscii(text)) {
            AppendHeader(out, 0x5, text.size());
            out.insert(out.end(), text.begin(), text.end());
            return;
        }
        const std::vector<char16_t> units = Utf16Units(text);
        AppendHeader(out, 0x6, units.size());
        for (const char16_t unit : units) Append(out, unit, 2);
    }

    void WriteItem(const Item& item, unsigned refSize, std::vector<std::uint8_t>& out) const
    {
        if (item.kind == ItemKind::kKey) {
            AppendText(out, item.keyText);
            return;
        }
        if (item.kind == ItemKind::kChangedRoot) {
            AppendReferences(out, 0xD, item.references, refSize);
            return;
        }
        switch (item.object->Kind()) {
        case CfKind::String:
            AppendText(out, static_cast<const CfString*>(item.object)->utf8);
            break;
        case CfKind::Number: {
            const auto* number = static_cast<const CfNumber*>(item.object);
            // Reals are always written as 8-byte doubles (0x23), even if they were read as floats.
            if (number->isReal) {
                out.push_back(0x23);
                Append(out, std::bit_cast<std::uint64_t>(number->real), 8);
            } else {
                // Up to four bytes an integer is unsigned; a negative one takes eight.
                const auto value = static_cast<std::uint64_t>(number->integer);
                // The reader treats widths up to four bytes as unsigned, so -1 must take 8 bytes
                // to come back negative. Positive values use their smallest width, for example 300
                // as 0x11 0x01 0x2C.
                const unsigned width = number->integer < 0 ? 8 : WidthOf(value);
                out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
                Append(out, value, width);
            }
            break;
        }
        case CfKind::Boolean:
            out.push_back(static_cast<const CfBoolean*>(item.object)->value ? 0x09 : 0x08);
            break;
        case CfKind::Data: {
            const auto& bytes = static_cast<const CfData*>(item.object)->bytes;
            AppendHeader(out, 0x4, bytes.size());
            out.insert(out.end(), bytes.begin(), bytes.end());
            break;
        }
        case CfKind::Date:
            out.push_back(0x33);
            Append(out, std::bit_cast<std::uint64_t>(static_cast<const CfDate*>(item.object)->time), 8);
            break;
        case CfKind::KeyedArchiveUid: {
            const std::uint64_t value = static_cast<const CfKeyedArchiveUid*>(item.object)->value;
            const unsigned width = WidthOf(value);
            // The UID's low nibble holds its width minus one, so widths of 1 to 8 bytes become
            // 0x80 to 0x87.
            out.push_back(static_cast<std::uint8_t>(0x80 | (width - 1)));
            Append(out, value, width);
            break;
        }
        case CfKind::Array:
            AppendReferences(out, 0xA, item.references, refSize);
            break;
        case CfKind::Dictionary:
            AppendReferences(out, 0xD, item.references, refSize);
            break;
        }
    }

    std::vector<Item> items_;
    std::unordered_map<const CfObject*, std::uint64_t> objects_;
    std::unordered_map<std::string_view, std::uint64_t> keys_;
};

}  // namespace

std::vector<std::uint8_t> CfWriteBinaryPropertyList(const CfObject* root, std::span<const CfDictionaryEntry> rootChanges)
{
    BinaryPlistWriter writer;
    // A failed collection yields an empty vector rather than a partial list.
    if (!writer.Collect(root, rootChanges)) return {};
    return writer.Write();
}
