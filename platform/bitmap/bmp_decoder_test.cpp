// BMP kinds decoded through DecodePicture, built field by field as the format lays them out.
#include "platform/bitmap/picture_decoder.h"

#include "platform/bitmap/tests/changed_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Colour = std::array<std::uint8_t, 3>;  // blue, green, red

// Bytes are in blue, green, red order, as both BMP and the bitmap store them, so red is {0, 0,
// 255}.
constexpr Colour kBlack = {0, 0, 0}, kWhite = {255, 255, 255}, kRed = {0, 0, 255}, kGreen = {0, 255, 0},
                 kBlue = {255, 0, 0};

// Writes the low bytes of value, least significant first: value 0x7C00 with 2 bytes gives 00 7C.
void PutLe(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Build lays out the file header, the info header, the masks, the palette and then the data, so
// the data offset always equals the size of everything before the data.
struct BmpFile {
    // 40 is the plain info header, 12 the oldest header, and larger values such as 124 hold the
    // masks inside.
    std::uint32_t infoSize = 40;
    std::int32_t width = 0;
    // A negative height marks top-down rows.
    std::int32_t height = 0;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks{};  // red, green, blue: inside a long header, else after it
    std::vector<Colour> palette{};
    Bytes data{};

    Bytes Build() const
    {
        Bytes info;
        PutLe(info, infoSize, 4);
        if (infoSize == 12) {
            PutLe(info, static_cast<std::uint32_t>(width), 2);
            PutLe(info, static_cast<std::uint32_t>(height), 2);
            PutLe(info, 1, 2);
            PutLe(info, bits, 2);
        } else {
            PutLe(info, static_cast<std::uint32_t>(width), 4);
            PutLe(info, static_cast<std::uint32_t>(height), 4);
            PutLe(info, 1, 2);
            PutLe(info, bits, 2);
            PutLe(info, compression, 4);
            // The data size is written but the decoder skips it.
            PutLe(info, static_cast<std::uint32_t>(data.size()), 4);
            PutLe(info, 0, 4);  // resolution
            PutLe(info, 0, 4);
            // The palette count is the number of stored entries; with an empty palette it is 0,
            // which the decoder reads as a full palette.
            PutLe(info, static_cast<std::uint32_t>(palette.size()), 4);
            PutLe(info, 0, 4);
            // Long headers take the masks right after the first 40 bytes and are zero-padded to
            // infoSize; for 124 that is 52 bytes of fields followed by 72 zero bytes.
            if (infoSize > 40) {
                for (std::uint32_t mask : masks)
                    PutLe(info, mask, 4);
                info.resize(infoSize, 0);
            } else {
                for (std::uint32_t mask : masks)
                    PutLe(info, mask, 4);
            }
        }
        for (const Colour& colour : palette) {
            info.insert(info.end(), colour.begin(), colour.end());
            // 4-byte palette entries end in a zero byte; entries in the oldest header have 3
            // bytes.
            if (infoSize != 12)
                info.push_back(0);
        }
        Bytes file = {'B', 'M'};
        // 14 bytes is the file header: "BM", the file size, the reserved word and the data offset.
        PutLe(file, static_cast<std::uint32_t>(14 + info.size() + data.size()), 4);
        PutLe(file, 0, 4);
        PutLe(file, static_cast<std::uint32_t>(14 + info.size()), 4);
        file.insert(file.end(), info.begin(), info.end());
        file.insert(file.end(), data.begin(), data.end());
        return file;
    }
};

// Rows top first, as the bitmap holds them.
std::vector<Colour> ColoursOf(const Bitmap& bitmap)
{
    std::vector<Colour> colours;
    // Every pixel must be opaque, since the decoder always writes alpha 255.
    for (std::size_t i = 0; i < bitmap.SizeBytes(); i += 4) {
        const std::uint8_t* p = bitmap.Pixels() + i;
        EXPECT_EQ(p[3], 255);
        colours.push_back({p[0], p[1], p[2]});
    }
    return colours;
}

struct KindCase {
    const char* name;
    BmpFile file;
    std::vector<Colour> expected;
};

std::vector<KindCase> KindCases()
{
    // Two rows of three pixels, each row 9 bytes padded to 12. The file stores blue, green, red
    // first, but bottom-up that row is the bitmap's second row, so the bitmap starts with white,
    // black, red.
    const BmpFile twentyFour{.width = 3, .height = 2, .data = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,
                                                               255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0}};
    BmpFile topDown = twentyFour;
    topDown.height = -2;
    // Worked cases follow. At 8 bits, index 7 is past a 2-entry palette and shows black. At 1 bit,
    // the bits of 0b10100000 0b11000000 give pixels 1 0 1 0 0 0 0 0 1 1. At 16 bits, 0x7C00 fills
    // the red field. In the version 5 header, pixel 0x1E140A00 under masks one byte up gives 10,
    // 20, 30. The oldest header's data offset 32 leaves room for two 3-byte entries. RLE4 code 3,
    // 0x12 gives 1 2 1, and literal 3 over 0x20 0x10 gives 2 0 1.
    return {
        {"24-bit, rows bottom-up and padded", twentyFour, {kWhite, kBlack, kRed, kBlue, kGreen, kRed}},
        {"24-bit, rows top-down", topDown, {kBlue, kGreen, kRed, kWhite, kBlack, kRed}},
        {"8-bit, an index past the palette is black",
         {.width = 3, .height = 1, .bits = 8, .palette = {kRed, kGreen}, .data = {1, 0, 7, 0}},
         {kGreen, kRed, kBlack}},
        {"1-bit, pixels across bytes",
         {.width = 10, .height = 1, .bits = 1, .palette = {kBlack, kWhite}, .data = {0b10100000, 0b11000000, 0, 0}},
         {kWhite, kBlack, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite, kWhite}},
        {"4-bit", {.width = 3, .height = 1, .bits = 4, .palette = {kRed, kGreen, kBlue}, .data = {0x21, 0x00, 0, 0}},
         {kBlue, kGreen, kRed}},
        {"16-bit, 5 bits each", {.width = 2, .height = 1, .bits = 16, .data = {0x00, 0x7C, 0x1F, 0x00}}, {kRed, kBlue}},
        {"16-bit bit fields 5-6-5",
         {.width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
          .data = {0xE0, 0x07, 0xFF, 0xFF}},
         {kGreen, kWhite}},
        {"32-bit, the fourth byte is no alpha",
         {.width = 1, .height = 1, .bits = 32, .data = {10, 20, 30, 0}},
         {Colour{10, 20, 30}}},
        {"32-bit bit fields in a version 5 header",
         {.infoSize = 124, .width = 1, .height = 1, .bits = 32, .compression = 3,
          .masks = {0xFF000000, 0x00FF0000, 0x0000FF00}, .data = {0, 10, 20, 30}},
         {Colour{10, 20, 30}}},
        {"oldest header, 3-byte palette",
         {.infoSize = 12, .width = 2, .height = 1, .bits = 8, .palette = {kBlue, kRed}, .data = {1, 0, 0, 0}},
         {kRed, kBlue}},
        {"8-bit run lengths: runs, an odd literal, a jump, a run past the edge",
         {.width = 4, .height = 3, .bits = 8, .compression = 1, .palette = {kBlack, kRed, kGreen, kBlue},
          .data = {0, 3, 2, 3, 1, 0, 1, 1, 0, 0,  // bottom row: literal green blue red, one red
                   0, 2, 2, 0, 2, 3, 0, 0,        // jump two right, two blue
                   6, 2, 0, 1}},                  // six green, four of them shown; end
         {kGreen, kGreen, kGreen, kGreen, kBlack, kBlack, kBlue, kBlue, kGreen, kBlue, kRed, kRed}},
        {"4-bit run lengths: alternating run, literal",
         {.width = 6, .height = 1, .bits = 4, .compression = 2, .palette = {kRed, kGreen, kBlue},
          .data = {3, 0x12, 0, 3, 0x20, 0x10, 0, 1}},
         {kGreen, kBlue, kGreen, kBlue, kRed, kGreen}},
    };
}

TEST(BmpDecoderTest, DecodesEachKind)
{
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        const Bitmap bitmap = DecodePicture(c.file.Build());
        ASSERT_FALSE(bitmap.Empty());
        // Only the width is compared; the colour list also fixes the pixel count.
        EXPECT_EQ(bitmap.Width(), c.file.width);
        EXPECT_EQ(ColoursOf(bitmap), c.expected);
    }
}

TEST(BmpDecoderTest, ChangedBytesGiveNoBitmapOrOneOfTheDeclaredSize)
{
    for (const KindCase& c : KindCases()) {
        SCOPED_TRACE(c.name);
        ExpectChangedBytesDecodeSafely(c.file.Build(), 1);
    }
}

TEST(BmpDecoderTest, BrokenFilesGiveNoBitmap)
{
    // 3 pixels at 24 bits take 9 bytes per row, padded to 12, so 24 bytes is exactly the two rows.
    const BmpFile good{.width = 3, .height = 2, .data = Bytes(24, 7)};
    // A run of 4 fills the bottom row and the end of line moves up, but no codes are left for the
    // second row.
    const BmpFile rle{.width = 4, .height = 2, .bits = 8, .compression = 1, .palette = {kRed}, .data = {4, 0, 0, 0}};
    Bytes cut = good.Build();
    // The file is now one byte short of the 24 bytes the rows need.
    cut.pop_back();
    Bytes farOffset = good.Build();
    // Byte 12 is the third byte of the data offset, so 54 becomes 0x100036, 1 MB plus 54.
    farOffset[12] = 0x10;  // pixels said to start 1 MB in
    BmpFile rleTopDown = rle;
    // Run-length data must be bottom-up, so the decoder refuses it top-down.
    rleTopDown.height = -2;
    BmpFile unknownKinds[] = {good, good, good};
    unknownKinds[0].compression = 4;  // a JPEG inside
    unknownKinds[1].bits = 2;
    unknownKinds[2].compression = 3;  // bit fields on 24 bits
    Bytes paletteCut = BmpFile{.width = 1, .height = 1, .bits = 8, .palette = {kRed, kGreen}}.Build();
    // This keeps both headers and 6 of the 8 palette bytes, cutting the second entry short.
    paletteCut.resize(14 + 40 + 6);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"pixel data cut short", cut},
        {"pixel data past the end", farOffset},
        {"run lengths ending without an end mark", rle.Build()},
        {"run lengths top-down", rleTopDown.Build()},
        {"compressed as JPEG", unknownKinds[0].Build()},
        {"2 bits per pixel", unknownKinds[1].Build()},
        {"bit fields on 24 bits", unknownKinds[2].Build()},
        {"palette cut short", paletteCut},
    };
    // Each case must give an empty bitmap.
    for (const auto& c : cases)
        EXPECT_TRUE(DecodePicture(c.bytes).Empty()) << c.name;
}

}  // namespace
