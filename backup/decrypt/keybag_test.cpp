/*
 * Tests ParseKeybag and KeybagNumber on byte runs put together with the Bag builder, and on the
 * keybag of a real backup fixture. The cases cover how entries are split between header and
 * classes, the rules for the bag's own "UUID" and "WRAP", truncated and short values, and the size
 * and class-count limits.
 */
#include "backup/decrypt/keybag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/decrypt/decrypt_limits.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "platform/plist/plist_lookup.h"
#include "platform/plist/property_list.h"

namespace {

// Builds a keybag from (tag, value) pairs; numbers are 4 bytes big-endian.
class Bag {
public:
    // Copies exactly 4 tag characters, then writes the length big-endian by shifts of 24, 16, 8
    // and 0. For example, a 2-byte value gets 00 00 00 02.
    Bag& Bytes(const char* tag, std::vector<std::uint8_t> value)
    {
        bytes_.insert(bytes_.end(), tag, tag + 4);
        const auto size = static_cast<std::uint32_t>(value.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes_.push_back(static_cast<std::uint8_t>(size >> shift));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    // For example, 20 is written as 00 00 00 14.
    Bag& Number(const char* tag, std::uint32_t value)
    {
        return Bytes(tag, {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
    }
    // Appends bytes with no tag or length, for truncated or malformed endings.
    Bag& Raw(std::vector<std::uint8_t> raw)
    {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

Keybag Parse(const Bag& bag)
{
    Keybag keybag;
    // A wrong status fails the test but still returns the keybag, so the following checks also
    // run.
    EXPECT_EQ(ParseKeybag(bag.bytes(), keybag), KeybagStatus::kOk);
    return keybag;
}

TEST(Keybag, SortsHeaderAndClasses)
{
    // UUID {1} and WRAP 0 are the bag's own. UUID {2} starts class 3 and UUID {3} starts class 1.
    const Keybag keybag = Parse(Bag()
                                    .Number("VERS", 5)
                                    .Number("TYPE", 1)
                                    .Bytes("UUID", {1, 1})
                                    .Number("WRAP", 0)
                                    .Bytes("SALT", {7})
                                    .Number("ITER", 10)
                                    .Number("ITER", 20)  // a repeated tag replaces
                                    .Bytes("UUID", {2})
                                    .Number("CLAS", 3)
                                    .Number("WRAP", 2)
                                    .Number("KTYP", 1)
                                    .Bytes("WPKY", {9, 9})
                                    .Bytes("PBKY", {8})
                                    .Bytes("UUID", {3})
                                    .Number("CLAS", 1)
                                    .Number("WRAP", 3));
    EXPECT_EQ(keybag.header.size(), 3u);  // VERS, SALT, ITER; TYPE and the own UUID/WRAP dropped
    EXPECT_EQ(KeybagNumber(keybag.header.at("ITER")), 20u);
    EXPECT_EQ(keybag.header.at("SALT"), std::vector<std::uint8_t>{7});
    ASSERT_EQ(keybag.classes.size(), 2u);
    // Class 1 was added after class 3 but comes first, because the map sorts by number.
    EXPECT_EQ(keybag.classes.begin()->first, 1u);  // ascending class order
    const KeybagClassEntry& three = keybag.classes.at(3);
    EXPECT_EQ(three.uuid, std::vector<std::uint8_t>{2});
    // This WRAP belongs to class 3, since the bag's own WRAP 0 was already taken.
    EXPECT_EQ(three.wrap, 2u);
    EXPECT_EQ(three.ktyp, 1u);
    EXPECT_EQ(three.wpky, (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(three.pbky, std::vector<std::uint8_t>{8});
    EXPECT_EQ(keybag.classes.at(1).wrap, 3u);
    // Class 1 had no "WPKY", so its key stays empty.
    EXPECT_TRUE(keybag.classes.at(1).wpky.empty());
}

struct EdgeCase {
    const char* name;
    Bag bag;
    std::size_t headerCount;
    std::size_t classCount;
};

TEST(Keybag, EdgeCases)
{
    // In "value runs past the end", SALT is read but ITER claims 9 bytes with only 2 left, so the
    // walk stops. In "class without CLAS", UUID {1}'s class is dropped when UUID {2} starts class
    // 4. In "short number value", a 2-byte CLAS gives no number, so that class is dropped.
    const EdgeCase cases[] = {
        {"empty", Bag(), 0, 0},
        {"seven bytes", Bag().Raw({'S', 'A', 'L', 'T', 0, 0, 0}), 0, 0},
        {"value runs past the end stops the walk",
         Bag().Bytes("SALT", {1}).Raw({'I', 'T', 'E', 'R', 0, 0, 0, 9, 1, 2}), 1, 0},
        {"class without CLAS is dropped",
         Bag().Bytes("UUID", {0}).Bytes("UUID", {1}).Number("WRAP", 2).Bytes("UUID", {2}).Number("CLAS", 4),
         0, 1},
        {"class fields before any class are dropped", Bag().Number("CLAS", 1).Bytes("WPKY", {1}), 0, 0},
        {"first WRAP is the bag's own even after a class UUID",
         Bag().Bytes("UUID", {0}).Bytes("UUID", {1}).Number("WRAP", 2).Number("CLAS", 5), 0, 1},
        {"short number value is no number",
         Bag().Bytes("UUID", {0}).Bytes("UUID", {1}).Bytes("CLAS", {0, 1}), 0, 0},
        {"zero-length value", Bag().Bytes("DPSL", {}), 1, 0},
    };
    for (const auto& c : cases) {
        const Keybag keybag = Parse(c.bag);
        EXPECT_EQ(keybag.header.size(), c.headerCount) << c.name;
        EXPECT_EQ(keybag.classes.size(), c.classCount) << c.name;
    }
    // Index 5 is the "first WRAP" case, so reordering the cases breaks this check.
    const Keybag firstWrap = Parse(cases[5].bag);
    EXPECT_FALSE(firstWrap.classes.at(5).wrap);
}

TEST(Keybag, RefusesOversizedInput)
{
    Keybag keybag;
    // The keybag is one byte over the limit.
    const std::vector<std::uint8_t> huge(kMaxKeybagBytes + 1, 0);
    EXPECT_EQ(ParseKeybag(huge, keybag), KeybagStatus::kTooLarge);

    Bag many;
    // The first "UUID" is the bag's own. The loop then adds kMaxKeybagClasses + 1 classes, one
    // past the limit.
    many.Bytes("UUID", {0});
    for (std::uint32_t c = 0; c <= kMaxKeybagClasses; ++c)
        many.Bytes("UUID", {1}).Number("CLAS", c);
    EXPECT_EQ(ParseKeybag(many.bytes(), keybag), KeybagStatus::kTooManyClasses);
}

// The keybag of the real encrypted backup in the fixtures.
TEST(Keybag, ReadsTheFixtureKeybag)
{
    const std::string plistText = ReadFileText(
        TESSALY_TESTDATA_DIR "/encrypted-backup/4f076a9c9ceb8d154775677575a1615d587d29ee/Manifest.plist");
    const CfRef manifest =
        CfParsePropertyList({reinterpret_cast<const std::uint8_t*>(plistText.data()), plistText.size()});
    const auto bytes = CfDataValue(manifest.Get(), "BackupKeyBag");
    // The fixture's keybag size is pinned, so a changed fixture or a change in how the data is
    // read shows up here.
    ASSERT_EQ(bytes.size(), 1388u);

    Keybag keybag;
    ASSERT_EQ(ParseKeybag(bytes, keybag), KeybagStatus::kOk);
    EXPECT_EQ(KeybagNumber(keybag.header.at("ITER")), 10000u);
    EXPECT_EQ(KeybagNumber(keybag.header.at("DPIC")), 10000000u);
    EXPECT_EQ(keybag.header.at("DPSL").size(), 20u);
    EXPECT_EQ(keybag.header.at("SALT").size(), 20u);
    // The bag's own "WRAP" is skipped and class "WRAP"s are class fields, so none reaches the
    // header.
    EXPECT_EQ(keybag.header.count("WRAP"), 0u);
    ASSERT_EQ(keybag.classes.size(), 11u);
    for (const auto& [number, entry] : keybag.classes) {
        // These four classes have WRAP 3, which sets bit value 1 in addition to 2. The others have
        // 2 alone.
        const bool alsoDevice = number == 5 || number == 9 || number == 10 || number == 11;
        EXPECT_EQ(entry.clas, number);
        EXPECT_EQ(entry.wrap, alsoDevice ? 3u : 2u) << number;
        // Every class key in the fixture is 40 bytes.
        EXPECT_EQ(entry.wpky.size(), 40u);
    }
}

}  // namespace
