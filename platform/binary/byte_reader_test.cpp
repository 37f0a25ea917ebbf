// Byte orders, widths and varints; a read past the end fails for good and leaves the
// reader at its end, so no parser loop can spin on a damaged input.
#include "platform/binary/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Nine bytes, so an eight-byte read leaves exactly one.
const std::vector<std::uint8_t> kBytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01};

TEST(ByteReader, ReadsBothByteOrdersAndEveryWidth)
{
    ByteReader be(kBytes);
    EXPECT_EQ(be.U8(), 0x12u);
    EXPECT_EQ(be.U16(), 0x3456u);
    EXPECT_EQ(be.U32(), 0x789ABCDEu);
    // 1 + 2 + 4 = 7 of the 9 bytes have been read.
    EXPECT_EQ(be.Remaining(), 2u);

    ByteReader le(kBytes);
    EXPECT_EQ(le.U16Le(), 0x3412u);
    // After U16Le took 12 34, U32Le reads 56 78 9A BC low byte first.
    EXPECT_EQ(le.U32Le(), 0xBC9A7856u);

    ByteReader wide(kBytes);
    EXPECT_EQ(wide.U64(), 0x123456789ABCDEF0u);
    // A zero width reads nothing, returns 0 and keeps the reader ok.
    EXPECT_EQ(wide.UIntOfSize(0), 0u);
    EXPECT_EQ(wide.UIntOfSize(1), 0x01u);
    EXPECT_TRUE(wide.ok());
    EXPECT_TRUE(wide.AtEnd());

    ByteReader odd(kBytes);
    EXPECT_EQ(odd.UIntOfSize(3), 0x123456u);
    // A width of 9 fails before any byte is read.
    EXPECT_EQ(odd.UIntOfSize(9), 0u);
    EXPECT_FALSE(odd.ok());
}

TEST(ByteReader, AReadPastTheEndFailsForGood)
{
    // Only three bytes remain, so the four-byte read fails.
    ByteReader r(std::span<const std::uint8_t>(kBytes).first(3));
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(r.Remaining(), 0u);
    // Remaining is 0 after the failure, so even the three unread bytes are refused.
    EXPECT_EQ(r.U8(), 0u) << "bytes that remained are not handed out after a failure";
    EXPECT_TRUE(r.Bytes(1).empty());
    EXPECT_EQ(r.Peek(), 0u);

    ByteReader huge(kBytes);
    // The count is compared with Remaining as a 64-bit value, so UINT64_MAX cannot wrap into a
    // small size.
    EXPECT_TRUE(huge.Bytes(UINT64_MAX).empty());
    EXPECT_FALSE(huge.ok());
}

TEST(ByteReader, Varints)
{
    const struct {
        std::vector<std::uint8_t> bytes;
        std::uint64_t value;
        bool ok;
    } cases[] = {
        {{0x00}, 0, true},
        {{0x96, 0x01}, 150, true},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, UINT64_MAX, true},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, false},  // 11 bytes
        {{0x96}, 0, false},                                                                // cut short
    };
    // Each case runs on a fresh reader. Ten bytes ending in 0x01 fill all 64 bits; an eleventh
    // byte breaks the length limit; a lone 0x96 runs out of input.
    for (const auto& c : cases) {
        ByteReader r(c.bytes);
        EXPECT_EQ(r.Varint(), c.value);
        EXPECT_EQ(r.ok(), c.ok);
    }
}

TEST(ByteReader, PatternsAndSubReaders)
{
    const std::vector<std::uint8_t> text = {'a', 'b', 'c', 'N', 'S', 'x', 'y'};
    ByteReader r(text);
    // A pattern that is absent neither moves the reader nor fails it.
    EXPECT_FALSE(r.SkipPast("zz"));
    EXPECT_EQ(r.Position(), 0u);
    EXPECT_TRUE(r.SkipPast("NS"));
    EXPECT_EQ(r.Peek(), 'x');
    EXPECT_TRUE(r.ok());

    ByteReader m(text);
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    const std::uint8_t abd[] = {'a', 'b', 'd'};
    EXPECT_TRUE(m.Matches(abc));
    ByteReader n(text);
    EXPECT_FALSE(n.Matches(abd));
    // A mismatch still consumes all three compared bytes.
    EXPECT_EQ(n.Position(), 3u);

    EXPECT_EQ(ByteReader(text).At(5).U8(), 'x');
    // An offset equal to the size is allowed, one past it fails.
    EXPECT_TRUE(ByteReader(text).At(7).ok()) << "the end itself is a place to read from";
    EXPECT_FALSE(ByteReader(text).At(8).ok());

    ByteReader outer(text);
    ByteReader inner = outer.Sub(2);
    // The sub-reader holds 'a' and 'b', read big-endian as 0x6162.
    EXPECT_EQ(inner.U16(), 0x6162u);
    EXPECT_EQ(inner.U8(), 0u);
    EXPECT_FALSE(inner.ok());
    // The outer reader moved past only the two bytes it handed over, so its next byte is 'c'.
    EXPECT_TRUE(outer.ok()) << "a sub-reader's failure is its own";
    EXPECT_EQ(outer.U8(), 'c');
}

}  // namespace
