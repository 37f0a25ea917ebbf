// The CoreFoundation stand-in's binary property-list reader on hand-laid lists: damaged and
// crafted files must fail cleanly (or parse), never crash, loop or blow up.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "device/apple_library.h"
#include "device/cf_helpers.h"
#include "foundation/settings/process_values.h"
#include "platform/plist/tests/hand_laid_plist.h"
#include "platform/text/utf.h"

namespace {

using namespace hand_laid_plist;
const AppleEntryPoints& cf = theAppleEntryPoints;

CFPropertyListRef Parse(const Bytes& bytes)
{
    return CreatePropertyListFromXml(bytes.data(), static_cast<long>(bytes.size()));
}

class BinaryPropertyListTest : public testing::Test {
protected:
    void SetUp() override
    {
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        ASSERT_EQ(LoadAppleMobileDeviceLibrary(), kAppleLibraryLoaded);
    }
};

// Regression: a key holding a zero byte made libplist's dictionary walk abort the process.
TEST_F(BinaryPropertyListTest, KeyWithZeroByteParses)
{
    const ScopedCFType list(Parse(BinaryPlist({
        {0xD2, 1, 2, 3, 3},      // {"a\0b": true, "ok": true}
        {0x53, 'a', 0x00, 'b'},  // ASCII string of 3
        {0x52, 'o', 'k'},        //
        {0x09},                  // true
    })));
    ASSERT_NE(list.Get(), nullptr);
    auto dictionary = static_cast<CFDictionaryRef>(list.Get());
    EXPECT_EQ(cf.CFDictionaryGetValue(dictionary, cf.__CFStringMakeConstantString("a")), nullptr);
    EXPECT_NE(cf.CFDictionaryGetValue(dictionary, cf.__CFStringMakeConstantString("ok")), nullptr);
}

std::string KeyName(int number)
{
    std::string name = std::to_string(number);
    name.insert(name.begin(), 'k');
    return name;
}

// Dictionaries of every size find each key; of a key given twice the later value counts,
// as with keyed archives written by hand.
TEST_F(BinaryPropertyListTest, DictionaryLookUps)
{
    for (const int keys : {1, 3, 16, 17, 40}) {
        // {"k<keys-1>": <keys-1>, ..., "k0": 0, "k0": 99}: keys in falling order, k0 twice.
        const int pairs = keys + 1;
        std::vector<Bytes> objects;
        Bytes dictionary = {static_cast<uint8_t>(0xD0 | (pairs < 15 ? pairs : 0xF))};
        if (pairs >= 15) dictionary.insert(dictionary.end(), {0x10, static_cast<uint8_t>(pairs)});
        for (int i = 0; i < pairs; ++i) dictionary.push_back(static_cast<uint8_t>(1 + i));
        for (int i = 0; i < pairs; ++i) dictionary.push_back(static_cast<uint8_t>(1 + pairs + i));
        objects.push_back(dictionary);
        for (int i = 0; i < pairs; ++i) {
            const std::string key = KeyName(i < keys ? keys - 1 - i : 0);
            Bytes text = {static_cast<uint8_t>(0x50 | key.size())};
            text.insert(text.end(), key.begin(), key.end());
            objects.push_back(text);
        }
        for (int i = 0; i < pairs; ++i) {
            objects.push_back({0x10, static_cast<uint8_t>(i < keys ? keys - 1 - i : 99)});
        }
        const ScopedCFType list(Parse(BinaryPlist(objects, {.offsetSize = 2})));
        ASSERT_NE(list.Get(), nullptr) << keys;
        auto map = static_cast<CFDictionaryRef>(list.Get());
        for (int i = 0; i < keys; ++i) {
            const std::string key = KeyName(i);
            int32_t value = -1;
            const CFTypeRef found =
                cf.CFDictionaryGetValue(map, cf.__CFStringMakeConstantString(key.c_str()));
            ASSERT_NE(found, nullptr) << keys << " " << key;
            cf.CFNumberGetValue(static_cast<CFNumberRef>(found), kCFNumberSInt32Type, &value);
            EXPECT_EQ(value, i == 0 ? 99 : i) << keys << " " << key;
        }
        EXPECT_EQ(cf.CFDictionaryGetValue(map, cf.__CFStringMakeConstantString("k")), nullptr);
    }
}

// A retained element keeps the whole list, and the texts it points into, alive.
TEST_F(BinaryPropertyListTest, RetainedElementOutlivesTheList)
{
    CFTypeRef inner = nullptr;
    {
        const ScopedCFType list(Parse(BinaryPlist({
            {0xA1, 1},        // [["some text"]]
            {0xA1, 2},        //
            {0x59, 's', 'o', 'm', 'e', ' ', 't', 'e', 'x', 't'},
        })));
        ASSERT_NE(list.Get(), nullptr);
        inner = cf.CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list.Get()), 0);
        void* library = dlopen(TESSALY_PROGRAM_DIR "/CoreFoundation.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        auto retain = reinterpret_cast<decltype(&::CFRetain)>(dlsym(library, "CFRetain"));
        dlclose(library);
        ASSERT_NE(retain, nullptr);
        retain(inner);
    }
    char buffer[32] = {};
    const CFTypeRef text = cf.CFArrayGetValueAtIndex(static_cast<CFArrayRef>(inner), 0);
    EXPECT_NE(CFStringToUtf8(static_cast<CFStringRef>(text), buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "some text");
    cf.CFRelease(inner);
}

TEST_F(BinaryPropertyListTest, Utf16StringsAndWideLengths)
{
    Bytes longAscii = {0x5F, 0x10, 20};  // the length in a one-byte integer after the marker
    longAscii.insert(longAscii.end(), 20, 'x');
    const ScopedCFType list(Parse(BinaryPlist({
        {0xA3, 1, 2, 3},
        {0x63, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 'A'},  // U+1F600 U+0041
        {0x61, 0xDC, 0x00},                         // a lone low surrogate
        longAscii,
    })));
    ASSERT_NE(list.Get(), nullptr);
    auto array = static_cast<CFArrayRef>(list.Get());
    const std::string expected[] = {"😀A", "\uFFFD", std::string(20, 'x')};
    for (CFIndex i = 0; i < 3; ++i) {
        char buffer[64] = {};
        EXPECT_NE(CFStringToUtf8(static_cast<CFStringRef>(cf.CFArrayGetValueAtIndex(array, i)),
                                 buffer, sizeof buffer),
                  nullptr);
        EXPECT_EQ(std::string(buffer), expected[i]) << i;
    }
}

// Nineteen levels of arrays that each refer twice to the next one: 2^20 leaves if unfolded,
// one object per level when shared objects are converted once. Past the limit on the
// nodes a list may expand to (thirty levels) the list is refused.
TEST_F(BinaryPropertyListTest, SharedObjectsAreConvertedOnce)
{
    constexpr int kLevels = 19;
    std::vector<Bytes> objects;
    for (int level = 0; level < kLevels; ++level) {
        objects.push_back({0xA2, uint8_t(level + 1), uint8_t(level + 1)});
    }
    objects.push_back({0x09});
    const ScopedCFType list(Parse(BinaryPlist(objects)));
    ASSERT_NE(list.Get(), nullptr);
    CFTypeRef node = list.Get();
    for (int level = 0; level < kLevels; ++level) {
        auto array = static_cast<CFArrayRef>(node);
        ASSERT_EQ(cf.CFArrayGetCount(array), 2);
        EXPECT_EQ(cf.CFArrayGetValueAtIndex(array, 0), cf.CFArrayGetValueAtIndex(array, 1));
        node = cf.CFArrayGetValueAtIndex(array, 0);
    }
    EXPECT_EQ(cf.CFGetTypeID(node), cf.CFBooleanGetTypeID());
    const ScopedCFType refused(Parse(DictionaryWithChain({}, 30)));
    EXPECT_EQ(refused.Get(), nullptr);
}

TEST_F(BinaryPropertyListTest, DamagedListsFail)
{
    const std::vector<Bytes> good = {{0xA2, 1, 2}, {0x10, 7}, {0x08}};
    const Bytes whole = BinaryPlist(good);
    ASSERT_NE(ScopedCFType(Parse(whole)).Get(), nullptr);

    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"array holding itself", BinaryPlist({{0xA1, 0}})},
        {"dictionary holding itself", BinaryPlist({{0xD1, 1, 0}, {0x51, 'k'}})},
        {"reference past the objects", BinaryPlist({{0xA1, 7}})},
        {"count past the end", BinaryPlist({{0xAE, 1}, {0x08}})},
        {"data longer than the file", BinaryPlist({{0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF}})},
        {"length marker no integer", BinaryPlist({{0x4F, 0x51, 'x'}})},
        {"dictionary key no string", BinaryPlist({{0xD1, 1, 1}, {0x10, 1}})},
        {"unknown marker", BinaryPlist({{0x70}})},
        {"null object", BinaryPlist({{0x00}})},
        {"uid wider than 8 bytes", BinaryPlist({{0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9}})},
        {"top object past the count", BinaryPlist(good, {.topObject = 3})},
        {"object count past the table", BinaryPlist(good, {.objectCount = 4})},
        {"offset size 0", BinaryPlist(good, {.offsetSize = 0})},
        {"reference size 9", BinaryPlist(good, {.refSize = 9})},
        {"table inside the header", BinaryPlist(good, {.tableShift = -7})},
        {"table past the trailer", BinaryPlist(good, {.tableShift = 1000})},
        {"the last 40 bytes", Bytes(whole.end() - 40, whole.end())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScopedCFType(Parse(c.bytes)).Get(), nullptr) << c.name;
    }
    // Every truncation of a good list fails (and reads nothing past its end).
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(ScopedCFType(Parse(cut)).Get(), nullptr) << size;
    }
}

// Seeded random damage to real lists, binary and XML: each result either parses or fails;
// the sanitizer build catches any read outside the input.
TEST_F(BinaryPropertyListTest, RandomlyDamagedListsNeverCrash)
{
    const std::string folder = std::string(TESSALY_TESTDATA_DIR) +
                               "/encrypted-backup/4f076a9c9ceb8d154775677575a1615d587d29ee/";
    for (const char* name : {"Manifest.plist", "Info.plist"}) {
        std::ifstream in(folder + name, std::ios::binary);
        const Bytes original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_NE(ScopedCFType(Parse(original)).Get(), nullptr) << name;
        std::mt19937 random(20210804);
        int parsed = 0;
        for (int round = 0; round < 3000; ++round) {
            Bytes damaged = original;
            for (int hits = 1 + random() % 4; hits > 0; --hits) {
                damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
            }
            if (random() % 5 == 0) damaged.resize(random() % damaged.size());
            parsed += ScopedCFType(Parse(damaged)).Get() != nullptr;
        }
        EXPECT_GT(parsed, 0) << name;  // damage to values alone leaves a readable list
    }
}

}  // namespace
