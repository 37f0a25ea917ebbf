// The one property-list reader and its writer: lists that round-trip unchanged with their
// sharing kept, and the hostile shapes that crashed or exhausted other readers (a chain of
// shared arrays expanding to 2^27 nodes, 100,000 nested arrays or dictionaries, cycles),
// which must fail, small, under the sanitizers' default limits (a hang ends the test by
// its time-out).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plist/cf_binary_plist_writer.h"
#include "platform/plist/cf_limits.h"
#include "platform/plist/plist_lookup.h"
#include "platform/plist/property_list.h"
#include "platform/plist/tests/hand_laid_plist.h"

namespace {

using namespace hand_laid_plist;

CfRef Parse(const Bytes& bytes, std::string* error = nullptr)
{
    return CfParsePropertyList(bytes, false, error);
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Every kind of value, texts beyond ASCII, lengths past the one-nibble form, and one
// object shared by two places.
Bytes ManyKindsXml()
{
    std::string data(40, 'A');  // base64 of 30 bytes 0x00 0x00 0x00...
    return Text(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>IsEncrypted</key><true/>"
        "<key>Small</key><integer>7</integer><key>Wide</key><integer>4294967296</integer>"
        "<key>Negative</key><integer>-5</integer><key>Real</key><real>2.5</real>"
        "<key>Date</key><date>2019-05-03T20:15:07Z</date>"
        "<key>Data</key><data>" + data + "</data>"
        "<key>Name</key><string>Ünïcödé 😀 and a text longer than fifteen</string>"
        "<key>Uid</key><dict><key>CF$UID</key><integer>3</integer></dict>"
        "<key>List</key><array><string>a</string><false/><array/><dict/></array>"
        "</dict></plist>");
}

void ExpectManyKinds(const CfObject* root)
{
    EXPECT_EQ(CfBooleanValue(root, "IsEncrypted"), true);
    EXPECT_EQ(CfUnsignedValue(root, "Small"), 7u);
    EXPECT_EQ(CfUnsignedValue(root, "Wide"), 4294967296u);
    const auto* negative = AsKind<const CfNumber>(CfLookUp(root, "Negative"), CfKind::Number);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->integer, -5);
    EXPECT_EQ(CfDataValue(root, "Data").size(), 30u);
    EXPECT_EQ(CfStringValue(root, "Name"), "Ünïcödé 😀 and a text longer than fifteen");
    EXPECT_EQ(CfUidValue(root, "Uid"), 3u);
    const CfArray* list = CfArrayValue(root, "List");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->items.size(), 4u);
    const auto* date = AsKind<const CfDate>(CfLookUp(root, "Date"), CfKind::Date);
    ASSERT_NE(date, nullptr);
    EXPECT_DOUBLE_EQ(date->time, 578607307.0);
}

TEST(PropertyListWriter, RoundTripsWithARootValueChanged)
{
    const CfRef xml = Parse(ManyKindsXml());
    ASSERT_NE(xml.Get(), nullptr);
    ExpectManyKinds(xml.Get());

    const CfDictionaryEntry changes[] = {{"IsEncrypted", CfFalse()}, {"Added", CfTrue()}};
    const Bytes written = CfWriteBinaryPropertyList(xml.Get(), changes);
    std::string error;
    const CfRef again = Parse(written, &error);
    ASSERT_NE(again.Get(), nullptr) << error;
    EXPECT_EQ(CfBooleanValue(again.Get(), "IsEncrypted"), false);
    EXPECT_EQ(CfBooleanValue(again.Get(), "Added"), true);
    EXPECT_EQ(CfUnsignedValue(again.Get(), "Wide"), 4294967296u);
    EXPECT_EQ(CfStringValue(again.Get(), "Name"), "Ünïcödé 😀 and a text longer than fifteen");

    // Written unchanged, the binary form reads back to the same bytes.
    const Bytes plain = CfWriteBinaryPropertyList(again.Get());
    const CfRef third = Parse(plain);
    ASSERT_NE(third.Get(), nullptr);
    EXPECT_EQ(CfWriteBinaryPropertyList(third.Get()), plain);
    EXPECT_TRUE(CfWriteBinaryPropertyList(CfLookUp(third.Get(), "List"), changes).empty())
        << "changes need a root dictionary";
}

// Thirty levels of arrays that each hold the next twice: 2^31 nodes as a tree, refused;
// eighteen levels (2^19 nodes) are read with one object per level and written back just
// as small.
TEST(PropertyListReader, SharedObjectsCountAtEveryPlaceTheyAreUsed)
{
    std::string error;
    EXPECT_EQ(Parse(DictionaryWithChain({}, 30), &error).Get(), nullptr);
    EXPECT_NE(error.find("expands to more than"), std::string::npos) << error;

    const Bytes allowed = DictionaryWithChain({}, 18);
    const CfRef list = Parse(allowed, &error);
    ASSERT_NE(list.Get(), nullptr) << error;
    const CfObject* node = CfLookUp(list.Get(), "Chain");
    for (int level = 0; level < 18; ++level) {
        const auto* array = AsKind<const CfArray>(node, CfKind::Array);
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(array->items.size(), 2u);
        EXPECT_EQ(array->items[0], array->items[1]);
        node = array->items[0];
    }
    EXPECT_LE(CfWriteBinaryPropertyList(list.Get()).size(), allowed.size());
}

TEST(PropertyListReader, HostileShapesFailFast)
{
    std::string deepXml;
    for (int i = 0; i < 100000; ++i) deepXml += "<array>";
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"26 levels of shared arrays", DictionaryWithChain({{"IsEncrypted", {0x09}}}, 26)},
        {"100,000 nested arrays", Nested(0xA, 100000)},
        {"100,000 nested dictionaries", Nested(0xD, 100000)},
        {"100,000 nested XML arrays", Text("<plist><array>" + deepXml)},
        {"an array holding itself", BinaryPlist({{0xA1, 0}})},
        {"a dictionary whose value is itself", BinaryPlist({{0xD1, 1, 0}, AsciiString("k")})},
        {"no bytes", {}},
        {"not a list", Text("bplist00 and then nothing")},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Parse(c.bytes, &error).Get(), nullptr) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // Within the depth limit the same nesting reads.
    EXPECT_NE(Parse(Nested(0xD, kMaxPropertyListDepth)).Get(), nullptr);
}

}  // namespace
