// The property-list layer: the CoreFoundation stand-in reached through the loaded entry
// points, on property lists written by libplist the way iOS writes them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/apple_library.h"
#include "device/cf_helpers.h"
#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"

namespace {

// Short alias for the loaded entry-point table. Every CF call in these tests goes through it, so
// each needs the library that the fixture's SetUp loads.
const AppleEntryPoints& cf = theAppleEntryPoints;

enum class Format { Binary, Xml };

// Writes a libplist tree in the chosen format. libplist allocates the output with malloc, so it is
// copied into a vector and freed with std::free. The tree stays owned by the caller.
std::vector<char> Serialize(plist_t root, Format format)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary) {
        plist_to_bin(root, &bytes, &length);
    } else {
        plist_to_xml(root, &bytes, &length);
    }
    std::vector<char> out(bytes, bytes + length);
    std::free(bytes);
    return out;
}

// Serializes and frees a libplist tree.
std::vector<char> Written(plist_t root, Format format)
{
    std::vector<char> bytes = Serialize(root, format);
    plist_free(root);
    return bytes;
}

// Every parse goes through CreatePropertyListFromXml, which the tests show takes binary as well as
// XML bytes. The result is owned by ScopedCFType and is null on rejected input.
ScopedCFType Parse(const std::vector<char>& bytes)
{
    return ScopedCFType(CreatePropertyListFromXml(bytes.data(), static_cast<long>(bytes.size())));
}

// Reads the whole file as bytes. A missing file gives an empty vector, which Parse rejects, so the
// fixture test stops at its ASSERT_NE.
std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looks a key up through a constant CF string. The tests rely on it answering null both for a
// missing key and when the receiver is not a dictionary.
CFTypeRef Value(CFTypeRef dictionary, const char* key)
{
    return cf.CFDictionaryGetValue(static_cast<CFDictionaryRef>(dictionary),
                                   cf.__CFStringMakeConstantString(key));
}

// Converts through a 1024-byte buffer. A null, non-string or empty value gives the marker
// "<null>". Text too long for the buffer comes back as an empty string, as
// Utf8HelpersRespectTheBuffer checks.
std::string Text(CFTypeRef value)
{
    char buffer[1024] = {};
    return CFStringToUtf8(static_cast<CFStringRef>(value), buffer, sizeof buffer) ? buffer
                                                                                  : "<null>";
}

// Reads the value as a 32-bit integer and records a test failure when the read reports loss or
// fails. The starting value -1 shows up when nothing is written.
int32_t Int32(CFTypeRef value)
{
    int32_t number = -1;
    EXPECT_TRUE(cf.CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &number));
    return number;
}

// ProgramFolder is set before the library is loaded. A failed load stops the test in SetUp, so no
// test body runs without the entry points.
class PropertyListTest : public testing::Test {
protected:
    void SetUp() override
    {
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        ASSERT_EQ(LoadAppleMobileDeviceLibrary(), kAppleLibraryLoaded);
    }
};

// A dictionary shaped like a backup manifest, holding each kind the tests read: booleans, a
// string, a date, data with a zero byte, a nested dictionary with non-ASCII text and an emoji, and
// an array of three numbers.
plist_t SampleManifest()
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "IsEncrypted", plist_new_bool(1));
    plist_dict_set_item(root, "Version", plist_new_string("10.0"));
    plist_dict_set_item(root, "Date", plist_new_date(649690200, 0));
    plist_dict_set_item(root, "WasPasscodeSet", plist_new_bool(0));
    plist_dict_set_item(root, "BackupKeyBag", plist_new_data("\x00\x01\x02\x03\x04", 5));
    plist_t lockdown = plist_new_dict();
    plist_dict_set_item(lockdown, "DeviceName", plist_new_string("Анна’s iPhone 😀"));
    plist_dict_set_item(lockdown, "ProductType", plist_new_string("iPhone12,1"));
    plist_dict_set_item(root, "Lockdown", lockdown);
    plist_t numbers = plist_new_array();
    // The tests read this element back as -7, so it must arrive as a negative integer and not as
    // 2^64 - 7.
    plist_array_append_item(numbers, plist_new_uint(static_cast<uint64_t>(-7)));
    plist_array_append_item(numbers, plist_new_real(2.5));
    // 2^40 = 1099511627776 needs more than 32 bits, so a 32-bit read of it has to report loss.
    plist_array_append_item(numbers, plist_new_uint(1ull << 40));
    plist_dict_set_item(root, "Numbers", numbers);
    return root;
}

TEST_F(PropertyListTest, BinaryAndXmlGiveTheSameObjects)
{
    // Both encodings must yield the same CF objects, so the same expectations run once for each
    // format.
    for (const Format format : {Format::Binary, Format::Xml}) {
        SCOPED_TRACE(format == Format::Binary ? "binary" : "xml");
        const ScopedCFType list = Parse(Written(SampleManifest(), format));
        ASSERT_NE(list.Get(), nullptr);
        EXPECT_EQ(cf.CFGetTypeID(list.Get()), cf.CFDictionaryGetTypeID());

        EXPECT_EQ(cf.CFGetTypeID(Value(list.Get(), "IsEncrypted")), cf.CFBooleanGetTypeID());
        // Booleans read through CFNumberGetValue as 1 and 0, and Int32 also requires the read to
        // succeed.
        EXPECT_EQ(Int32(Value(list.Get(), "IsEncrypted")), 1);
        EXPECT_EQ(Int32(Value(list.Get(), "WasPasscodeSet")), 0);
        EXPECT_EQ(Text(Value(list.Get(), "Version")), "10.0");

        CFTypeRef keybag = Value(list.Get(), "BackupKeyBag");
        EXPECT_EQ(cf.CFGetTypeID(keybag), cf.CFDataGetTypeID());
        EXPECT_EQ(cf.CFDataGetLength(static_cast<CFDataRef>(keybag)), 5);

        CFTypeRef lockdown = Value(list.Get(), "Lockdown");
        EXPECT_EQ(Text(Value(lockdown, "DeviceName")), "Анна’s iPhone 😀");
        EXPECT_EQ(cf.CFStringGetLength(static_cast<CFStringRef>(Value(lockdown, "DeviceName"))),
                  16);  // the emoji takes two UTF-16 units
        // Keys made at run time find the same values as constant keys.
        const ScopedCFType key(
            cf.CFStringCreateWithCString(nullptr, "ProductType", kCFStringEncodingUTF8));
        // Dictionary lookup compares keys by content, not by pointer. A freshly created string
        // finds the entry stored under the parsed key.
        EXPECT_EQ(Text(cf.CFDictionaryGetValue(static_cast<CFDictionaryRef>(lockdown), key.Get())),
                  "iPhone12,1");
        // A key that is not present answers null.
        EXPECT_EQ(Value(lockdown, "SerialNumber"), nullptr);

        auto numbers = static_cast<CFArrayRef>(Value(list.Get(), "Numbers"));
        ASSERT_EQ(cf.CFArrayGetCount(numbers), 3);
        EXPECT_EQ(Int32(cf.CFArrayGetValueAtIndex(numbers, 0)), -7);
        // An index past the end or below zero answers null instead of reading outside the array.
        EXPECT_EQ(cf.CFArrayGetValueAtIndex(numbers, 3), nullptr);
        EXPECT_EQ(cf.CFArrayGetValueAtIndex(numbers, -1), nullptr);

        // Asking a value for the wrong kind answers the failure value, never a crash.
        EXPECT_EQ(Value(Value(list.Get(), "Version"), "x"), nullptr);
        // An array call made on a dictionary counts 0.
        EXPECT_EQ(cf.CFArrayGetCount(static_cast<CFArrayRef>(lockdown)), 0);
    }
}

TEST_F(PropertyListTest, NumberReadsReportLoss)
{
    // Each case reads one element of Numbers as one CFNumberType. exact is the call's result,
    // which must be false whenever the value was truncated or did not fit.
    const ScopedCFType list = Parse(Written(SampleManifest(), Format::Binary));
    auto numbers = static_cast<CFArrayRef>(Value(list.Get(), "Numbers"));
    struct Case {
        CFIndex index;
        CFNumberType type;
        int64_t expected;  // the stored integer, or the real times 10 for real types
        bool exact;
    };
    // Example: reading 2.5 as SInt32 stores 2 and reports loss. Reading 2^40 as SInt32 is expected
    // to store 0 and report loss. Reading 2.5 as either float type gives 25 after the times-10
    // scaling and is exact.
    const Case cases[] = {
        {0, kCFNumberSInt8Type, -7, true},         {0, kCFNumberSInt64Type, -7, true},
        {1, kCFNumberSInt32Type, 2, false},        {1, kCFNumberFloat64Type, 25, true},
        {1, kCFNumberFloat32Type, 25, true},       {2, kCFNumberSInt32Type, 0, false},
        {2, kCFNumberSInt64Type, 1ll << 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " type " << c.type);
        CFNumberRef number = static_cast<CFNumberRef>(cf.CFArrayGetValueAtIndex(numbers, c.index));
        int64_t stored = 0;
        bool exact = false;
        // Each branch reads into a variable of exactly the width the type names, since that is the
        // width CFNumberGetValue writes. Reals are scaled by 10, so 2.5 compares as the integer
        // 25.
        if (c.type == kCFNumberFloat64Type) {
            double real = 0;
            exact = cf.CFNumberGetValue(number, c.type, &real);
            stored = static_cast<int64_t>(real * 10);
        } else if (c.type == kCFNumberFloat32Type) {
            float real = 0;
            exact = cf.CFNumberGetValue(number, c.type, &real);
            stored = static_cast<int64_t>(real * 10);
        } else if (c.type == kCFNumberSInt8Type) {
            int8_t small = 0;
            exact = cf.CFNumberGetValue(number, c.type, &small);
            stored = small;
        } else if (c.type == kCFNumberSInt32Type) {
            int32_t value = 0;
            exact = cf.CFNumberGetValue(number, c.type, &value);
            stored = value;
        } else {
            // The remaining case is SInt64, which writes straight into the int64_t.
            exact = cf.CFNumberGetValue(number, c.type, &stored);
        }
        EXPECT_EQ(stored, c.expected);
        EXPECT_EQ(exact, c.exact);
    }
    int32_t untouched = 5;
    // A string is no number: the read fails and leaves the target at 5.
    EXPECT_FALSE(cf.CFNumberGetValue(static_cast<CFNumberRef>(Value(list.Get(), "Version")),
                                     kCFNumberSInt32Type, &untouched));
    EXPECT_EQ(untouched, 5);
}

// A Manifest.db "file" blob: an NSKeyedArchiver archive whose objects refer to each other
// by UID.
plist_t KeyedArchiveOfFile(uint64_t size)
{
    // $objects holds the "$null" placeholder at index 0, the file at 1, its path at 2 and its
    // class at 3. The UIDs 3 and 2 in the file and 1 in $top point at these indexes.
    plist_t file = plist_new_dict();
    plist_dict_set_item(file, "$class", plist_new_uid(3));
    plist_dict_set_item(file, "RelativePath", plist_new_uid(2));
    plist_dict_set_item(file, "Size", plist_new_uint(size));
    plist_dict_set_item(file, "Mode", plist_new_uint(33261));
    plist_dict_set_item(file, "Birth", plist_new_uint(1627974948));
    plist_dict_set_item(file, "LastModified", plist_new_uint(1628082463));
    plist_dict_set_item(file, "LastStatusChange", plist_new_uint(1628082509));
    plist_t classInfo = plist_new_dict();
    plist_dict_set_item(classInfo, "$classname", plist_new_string("MBFile"));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string("MBFile"));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(classInfo, "$classes", classes);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_array_append_item(objects, file);
    plist_array_append_item(objects, plist_new_string("Media/Test.txt"));
    plist_array_append_item(objects, classInfo);
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$top", top);
    plist_dict_set_item(archive, "$objects", objects);
    return archive;
}

TEST_F(PropertyListTest, KeyedArchiveObjectsAndUids)
{
    // With size 9, every 32-bit read below fits, so Int32 must succeed on each of them.
    const ScopedCFType archive = Parse(Written(KeyedArchiveOfFile(9), Format::Binary));
    ASSERT_NE(archive.Get(), nullptr);
    auto objects = static_cast<CFArrayRef>(Value(archive.Get(), "$objects"));
    ASSERT_EQ(cf.CFArrayGetCount(objects), 4);
    CFTypeRef file = cf.CFArrayGetValueAtIndex(objects, 1);
    EXPECT_EQ(Int32(Value(file, "Size")), 9);
    EXPECT_EQ(Int32(Value(file, "Mode")), 33261);
    // The timestamps stay below 2^31, so a signed 32-bit read takes them exactly.
    EXPECT_EQ(Int32(Value(file, "Birth")), 1627974948);
    EXPECT_EQ(Int32(Value(file, "LastStatusChange")), 1628082509);
    EXPECT_EQ(Text(cf.CFArrayGetValueAtIndex(objects, 2)), "Media/Test.txt");

    // UIDs are objects of their own kind: no string, number or container reads them.
    CFTypeRef uid = Value(Value(archive.Get(), "$top"), "root");
    ASSERT_NE(uid, nullptr);
    const CFTypeID kinds[] = {cf.CFStringGetTypeID(),     cf.CFNumberGetTypeID(),
                              cf.CFDictionaryGetTypeID(), cf.CFArrayGetTypeID(),
                              cf.CFBooleanGetTypeID(),    cf.CFDataGetTypeID()};
    // The UID's type ID must differ from each of the six kinds checked, so no typed read takes it
    // by mistake.
    for (const CFTypeID kind : kinds) EXPECT_NE(cf.CFGetTypeID(uid), kind);
    int32_t number = 0;
    EXPECT_FALSE(cf.CFNumberGetValue(static_cast<CFNumberRef>(uid), kCFNumberSInt32Type, &number));

    // A file of 4 GiB and more does not fit a 32-bit read, and says so.
    const ScopedCFType big = Parse(Written(KeyedArchiveOfFile(5ull << 30), Format::Binary));
    // 5 << 30 = 5368709120 bytes passes 2^32, so the 32-bit read fails while the 64-bit read
    // returns the value exactly.
    CFTypeRef bigFile =
        cf.CFArrayGetValueAtIndex(static_cast<CFArrayRef>(Value(big.Get(), "$objects")), 1);
    // The first 64-bit read goes into a separate int64_t, because number is only 32 bits wide.
    int64_t size = 0;
    EXPECT_FALSE(cf.CFNumberGetValue(static_cast<CFNumberRef>(Value(bigFile, "Size")),
                                     kCFNumberSInt32Type, &number));
    EXPECT_TRUE(cf.CFNumberGetValue(static_cast<CFNumberRef>(Value(bigFile, "Size")),
                                    kCFNumberSInt64Type, &size));
    EXPECT_EQ(size, 5ll << 30);
}

TEST_F(PropertyListTest, FixtureBackupPlists)
{
    // The fixture backup gives a binary Manifest.plist and an XML Info.plist, and both go through
    // the same Parse.
    const std::string folder = std::string(TESSALY_TESTDATA_DIR) +
                               "/encrypted-backup/4f076a9c9ceb8d154775677575a1615d587d29ee";
    const ScopedCFType manifest = Parse(ReadFile(folder + "/Manifest.plist"));
    ASSERT_NE(manifest.Get(), nullptr);
    EXPECT_EQ(Int32(Value(manifest.Get(), "IsEncrypted")), 1);
    EXPECT_EQ(cf.CFDataGetLength(static_cast<CFDataRef>(Value(manifest.Get(), "BackupKeyBag"))),
              1388);
    EXPECT_EQ(cf.CFDataGetLength(static_cast<CFDataRef>(Value(manifest.Get(), "ManifestKey"))), 44);
    CFTypeRef lockdown = Value(manifest.Get(), "Lockdown");
    EXPECT_EQ(Text(Value(lockdown, "DeviceName")), "Fixture iPhone");
    EXPECT_EQ(Text(Value(lockdown, "ProductVersion")), "14.3");
    EXPECT_EQ(Text(Value(lockdown, "UniqueDeviceID")), "4f076a9c9ceb8d154775677575a1615d587d29ee");
    // Whether Applications is missing or only lacks this key, the chained lookup answers null.
    EXPECT_EQ(Value(Value(manifest.Get(), "Applications"), "com.tencent.xin"), nullptr);

    const ScopedCFType info = Parse(ReadFile(folder + "/Info.plist"));  // XML
    ASSERT_NE(info.Get(), nullptr);
    EXPECT_EQ(Text(Value(info.Get(), "Product Name")), "iPhone 11");
    // Info.plist holds the identifier in upper case and Manifest.plist in lower case. Each is
    // compared exactly.
    EXPECT_EQ(Text(Value(info.Get(), "Unique Identifier")),
              "4F076A9C9CEB8D154775677575A1615D587D29EE");
}

std::vector<char> Chars(const std::string& text)
{
    return {text.begin(), text.end()};
}

// XML arrays nested depth deep, each level with the markup given after its opening tag.
std::vector<char> NestedXmlArrays(int depth, const std::string& inside = "")
{
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // All opening tags, each followed by the inside markup, come before all closing tags, so the
    // nesting depth equals depth.
    for (int i = 0; i < depth; ++i) xml += "<array>" + inside;
    for (int i = 0; i < depth; ++i) xml += "</array>";
    return Chars(xml + "</plist>");
}

// Builds depth arrays one inside another under a root array, so the tree has depth + 1 levels, and
// writes it as binary.
std::vector<char> NestedArrays(int depth)
{
    plist_t root = plist_new_array();
    plist_t inner = root;
    for (int i = 0; i < depth; ++i) {
        plist_t next = plist_new_array();
        plist_array_append_item(inner, next);
        inner = next;
    }
    return Written(root, Format::Binary);
}

TEST_F(PropertyListTest, RejectsWhatIsNoPropertyList)
{
    // Valid lists in both formats, whose halves below must be refused rather than parsed as a
    // prefix.
    const std::vector<char> binary = Written(SampleManifest(), Format::Binary);
    const std::vector<char> xml = Written(SampleManifest(), Format::Xml);
    // Each case is named, so a failing expectation says which input got through.
    const struct {
        const char* name;
        std::vector<char> bytes;
    } cases[] = {
        {"empty", {}},
        {"magic only", {'b', 'p', 'l', 'i', 's', 't', '0', '0'}},
        {"binary cut in half", {binary.begin(), binary.begin() + binary.size() / 2}},
        {"xml cut in half", {xml.begin(), xml.begin() + xml.size() / 2}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"nested past the limit", NestedArrays(200)},
        {"xml nested past the limit", NestedXmlArrays(200)},
        // Deep enough to overflow the stack inside libplist: refused before it parses.
        {"xml nested a million deep", NestedXmlArrays(1000000)},
        // Closing tags in comments do not hide the nesting.
        {"xml nesting hidden by comments", NestedXmlArrays(200, "<!-- </array> -->")},
    };
    // Every case must parse to null.
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.bytes).Get(), nullptr) << c.name;
    }
    // The accepted depths bracket the limit. Binary 20 levels plus the root and XML 100 levels
    // parse, while 200 levels are refused in either format.
    EXPECT_NE(Parse(NestedArrays(20)).Get(), nullptr);
    // Markup inside comments and CDATA does not count as nesting, so 100 levels with a decoy
    // <array> in each still parse.
    EXPECT_NE(
        Parse(NestedXmlArrays(100, "<!-- <array> --><string><![CDATA[<array>]]></string>")).Get(),
        nullptr);
    // A null pointer with a non-zero length, and a negative length, are both refused.
    EXPECT_EQ(CreatePropertyListFromXml(nullptr, 5), nullptr);
    EXPECT_EQ(CreatePropertyListFromXml(binary.data(), -1), nullptr);

    // The error text comes back to a caller who asks for it.
    const ScopedCFType data(cf.CFDataCreateMutable(nullptr, 0));
    // ScopedCFType holds the object as const, so the mutable data call needs a const_cast.
    cf.CFDataAppendBytes(static_cast<CFMutableDataRef>(const_cast<void*>(data.Get())),
                         reinterpret_cast<const uint8_t*>("junk"), 4);
    CFStringRef error = nullptr;
    EXPECT_EQ(cf.CFPropertyListCreateFromXMLData(nullptr, static_cast<CFDataRef>(data.Get()),
                                                 kCFPropertyListImmutable, &error),
              nullptr);
    // The caller owns the returned error string, so it is handed to a ScopedCFType to be released.
    const ScopedCFType errorOwner(error);
    EXPECT_EQ(cf.CFGetTypeID(error), cf.CFStringGetTypeID());
}

TEST_F(PropertyListTest, StringsCreateAndConvert)
{
    // Creation checks its input: an invalid UTF-8 sequence, non-ASCII bytes under ASCII, and an
    // unknown encoding number all give null.
    EXPECT_EQ(cf.CFStringCreateWithCString(nullptr, "\xC3\x28", kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(cf.CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingASCII),
              nullptr);
    EXPECT_EQ(cf.CFStringCreateWithCString(nullptr, "x", 0x0201), nullptr);  // unknown encoding

    const ScopedCFType text(
        cf.CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingUTF8));
    auto string = static_cast<CFStringRef>(text.Get());
    // Length counts UTF-16 units: "café" is 5 UTF-8 bytes but 4 units.
    EXPECT_EQ(cf.CFStringGetLength(string), 4);
    char utf8[6] = {};
    // Six bytes hold the 5 UTF-8 bytes and the terminator. Five bytes are one short and fail, and
    // so does ASCII, which cannot encode é.
    EXPECT_TRUE(cf.CFStringGetCString(string, utf8, 6, kCFStringEncodingUTF8));
    EXPECT_STREQ(utf8, "caf\xC3\xA9");
    EXPECT_FALSE(cf.CFStringGetCString(string, utf8, 5, kCFStringEncodingUTF8));
    EXPECT_FALSE(cf.CFStringGetCString(string, utf8, 6, kCFStringEncodingASCII));
    // For Unicode the size is in bytes. 4 UTF-16 units plus a terminating unit need 10 bytes,
    // exactly sizeof units, so 9 bytes fail.
    char16_t units[5] = {};
    EXPECT_TRUE(cf.CFStringGetCString(string, reinterpret_cast<char*>(units), sizeof units,
                                      kCFStringEncodingUnicode));
    EXPECT_EQ(std::u16string(units), u"café");
    EXPECT_FALSE(cf.CFStringGetCString(string, reinterpret_cast<char*>(units), sizeof units - 1,
                                       kCFStringEncodingUnicode));

    // Constant strings are one object per text and outlive any release.
    CFStringRef constant = cf.__CFStringMakeConstantString("Lockdown");
    EXPECT_EQ(constant, cf.__CFStringMakeConstantString("Lockdown"));
    // Releasing a constant string leaves it usable, and its length still reads 8.
    cf.CFRelease(constant);
    EXPECT_EQ(cf.CFStringGetLength(constant), 8);

    // Leading blanks are skipped, then the sign and digits are read up to the first other
    // character. Text with no leading number gives 0.
    EXPECT_EQ(cf.CFStringGetIntValue(cf.__CFStringMakeConstantString("  -42abc")), -42);
    EXPECT_EQ(cf.CFStringGetIntValue(cf.__CFStringMakeConstantString("none")), 0);
}

TEST_F(PropertyListTest, Utf8HelpersRespectTheBuffer)
{
    // A 1024-byte buffer takes 1023 bytes of text: the terminator must fit too.
    struct Case {
        std::size_t bytes;
        bool written;
    };
    // Per the cases, 1022 bytes of text are written while 1023 and 3000 are not. The buffer is
    // still returned in every case, holding an empty string when nothing fit.
    for (const Case c : {Case{1022, true}, Case{1023, false}, Case{3000, false}}) {
        SCOPED_TRACE(c.bytes);
        // Two-byte characters plus one ASCII byte where the length is odd.
        std::string text;
        for (std::size_t i = 0; i < c.bytes / 2; ++i) text += "\xC3\xA9";
        if (c.bytes % 2) text += 'a';
        const ScopedCFType value(
            cf.CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
        char buffer[1024] = {};
        EXPECT_EQ(CFStringToUtf8(static_cast<CFStringRef>(value.Get()), buffer, sizeof buffer),
                  buffer);
        EXPECT_EQ(std::string(buffer), c.written ? text : "");
    }

    char buffer[16] = {};
    // Null and empty strings both give null, so a caller can tell "no text" from text.
    EXPECT_EQ(CFStringToUtf8(nullptr, buffer, sizeof buffer), nullptr);
    EXPECT_EQ(CFStringToUtf8(cf.__CFStringMakeConstantString(""), buffer, sizeof buffer), nullptr);
    // A four-byte UTF-8 character fits the 16-byte buffer whole.
    EXPECT_EQ(CFStringToUtf8(cf.__CFStringMakeConstantString("😀"), buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "😀");

    // Only strings are copied; anything else leaves the caller's buffer alone.
    const ScopedCFType list = Parse(Written(SampleManifest(), Format::Binary));
    char kept[16] = "kept";
    CopyCFStringUtf8(Value(list.Get(), "IsEncrypted"), kept, sizeof kept);
    EXPECT_STREQ(kept, "kept");
    // A string overwrites the buffer, terminator included.
    CopyCFStringUtf8(Value(list.Get(), "Version"), kept, sizeof kept);
    EXPECT_STREQ(kept, "10.0");
}

TEST_F(PropertyListTest, ChildrenLiveWhileReferenced)
{
    CFTypeRef lockdown = nullptr;
    {
        const ScopedCFType list = Parse(Written(SampleManifest(), Format::Xml));
        // CFRetain is exported for completeness but not part of the program's table.
        void* library = dlopen(TESSALY_PROGRAM_DIR "/CoreFoundation.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        auto retain = reinterpret_cast<decltype(&::CFRetain)>(dlsym(library, "CFRetain"));
        dlclose(library);
        ASSERT_NE(retain, nullptr);
        // The child gets its own reference before the scope ends and releases the root.
        lockdown = retain(Value(list.Get(), "Lockdown"));
    }
    // The root is gone; the retained child and its own children are still whole.
    EXPECT_EQ(Text(Value(lockdown, "ProductType")), "iPhone12,1");
    cf.CFRelease(lockdown);
    // Releasing null is accepted as a no-op.
    cf.CFRelease(nullptr);
}

TEST_F(PropertyListTest, MutableDataGrowsWithinItsCapacity)
{
    // Capacity 0 means no limit, so both appends land and give 5 bytes.
    const ScopedCFType open(cf.CFDataCreateMutable(nullptr, 0));
    auto data = static_cast<CFMutableDataRef>(const_cast<void*>(open.Get()));
    cf.CFDataAppendBytes(data, reinterpret_cast<const uint8_t*>("abc"), 3);
    cf.CFDataAppendBytes(data, reinterpret_cast<const uint8_t*>("de"), 2);
    ASSERT_EQ(cf.CFDataGetLength(data), 5);
    EXPECT_EQ(std::memcmp(cf.CFDataGetMutableBytePtr(data), "abcde", 5), 0);

    // Capacity 4 is a hard limit. "abc" fits, but "de" would make 5, so it is dropped whole rather
    // than cut to one byte, and the length stays 3.
    const ScopedCFType fixed(cf.CFDataCreateMutable(nullptr, 4));
    auto small = static_cast<CFMutableDataRef>(const_cast<void*>(fixed.Get()));
    cf.CFDataAppendBytes(small, reinterpret_cast<const uint8_t*>("abc"), 3);
    cf.CFDataAppendBytes(small, reinterpret_cast<const uint8_t*>("de"), 2);
    EXPECT_EQ(cf.CFDataGetLength(small), 3);

    // A negative capacity is refused.
    EXPECT_EQ(cf.CFDataCreateMutable(nullptr, -1), nullptr);
    // Data read from a property list is immutable.
    const ScopedCFType list = Parse(Written(SampleManifest(), Format::Binary));
    // Asking immutable data for a writable pointer answers null.
    EXPECT_EQ(cf.CFDataGetMutableBytePtr(static_cast<CFMutableDataRef>(
                  const_cast<void*>(Value(list.Get(), "BackupKeyBag")))),
              nullptr);
}

TEST_F(PropertyListTest, HelpersFailWhileTheLibraryIsUnloaded)
{
    const std::vector<char> bytes = Written(SampleManifest(), Format::Binary);
    // Unloads the library in mid-test, so the helpers must fail instead of calling through
    // unloaded entry points. The next test's SetUp loads it again.
    FreeAppleMobileDeviceLibrary();
    EXPECT_EQ(CreatePropertyListFromXml(bytes.data(), static_cast<long>(bytes.size())), nullptr);
    char buffer[8] = "kept";
    // The call must return null without reading its argument, which here is the buffer itself cast
    // to a string.
    EXPECT_EQ(CFStringToUtf8(reinterpret_cast<CFStringRef>(buffer), buffer, sizeof buffer),
              nullptr);
    // With no library, CopyCFStringUtf8 leaves the destination as it was.
    CopyCFStringUtf8(buffer, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "kept");
}

}  // namespace
