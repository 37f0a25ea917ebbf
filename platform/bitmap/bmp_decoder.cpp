/*
 * Decodes a BMP file into an opaque BGRA Bitmap. ReadLayout parses the file header and info header
 * into a BmpLayout: sides, row order, depth, compression, colour masks and palette. It refuses
 * header sizes other than 12 or at least 40, and any depth and compression pair that KnownKind
 * does not list. DecodeBmp checks the sides against the PictureHeader and allocates the bitmap. It
 * then hands the bytes at the data offset to the run-length decoder or the uncompressed one. Both
 * decoders write through RowOf, which turns the file's row number into the bitmap's top-first row.
 */
#include "platform/bitmap/format_decoders.h"

#include "platform/binary/byte_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;  // the oldest header: 16-bit sides, 3-byte palette
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kMaskedHeaderSize = 52;  // from here on the header holds the masks

enum Compression : std::uint32_t {
    kUncompressed = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,  // bit fields with an alpha mask, which is not shown
};

// One colour of a 16- or 32-bit pixel: the bits under the mask, scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t largest = 0;

    // A zero mask leaves largest at 0, so Of gives 0 for that colour.
    explicit Channel(std::uint32_t bits = 0) : mask(bits)
    {
        if (mask == 0)
            return;
        // For example, mask 0x07E0 gives shift 5 and largest 0x3F = 63.
        shift = std::countr_zero(mask);
        largest = mask >> shift;
    }
    std::uint8_t Of(std::uint32_t pixel) const
    {
        if (largest == 0)
            return 0;
        const std::uint64_t value = (pixel & mask) >> shift;
        // The value keeps only mask bits, so it never exceeds largest and the result stays within
        // 255. The 64-bit product cannot overflow for a full 32-bit mask. Rounding example: a
        // 5-bit value 16 gives (16·255 + 15) / 31 = 4095 / 31 = 132.
        return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
    }
};

using Colour = std::array<std::uint8_t, 4>;  // blue, green, red, alpha

// height holds the magnitude and topDown holds the sign. Both sides are 64-bit so that abs of the
// most negative 32-bit height still fits.
struct BmpLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    unsigned bitsPerPixel = 0;
    std::uint32_t compression = kUncompressed;
    std::uint32_t dataOffset = 0;
    std::array<Channel, 3> channels;  // blue, green, red
    // Indexes past the stored palette show black.
    std::array<Colour, 256> palette;
};

// These masks apply when the header gives none. At 16 bits the top bit is ignored. At 32 bits only
// the low three bytes count, so the fourth byte is dropped rather than used as alpha.
void SetDefaultChannels(BmpLayout& layout)
{
    if (layout.bitsPerPixel == 16)  // 5 bits each
        layout.channels = {Channel(0x001F), Channel(0x03E0), Channel(0x7C00)};
    else
        layout.channels = {Channel(0x0000FF), Channel(0x00FF00), Channel(0xFF0000)};
}

// Run-length data must be bottom-up, and bit fields need 16 or 32 bits. Every other compression
// value, such as 4, is refused.
bool KnownKind(const BmpLayout& layout)
{
    switch (layout.compression) {
    case kUncompressed:
        return layout.bitsPerPixel == 1 || layout.bitsPerPixel == 4 || layout.bitsPerPixel == 8 ||
               layout.bitsPerPixel == 16 || layout.bitsPerPixel == 24 || layout.bitsPerPixel == 32;
    case kRle8:
        return layout.bitsPerPixel == 8 && !layout.topDown;
    case kRle4:
        return layout.bitsPerPixel == 4 && !layout.topDown;
    case kBitFields:
    case kAlphaBitFields:
        return layout.bitsPerPixel == 16 || layout.bitsPerPixel == 32;
    default:
        return false;
    }
}

// The file stores the red, green and blue masks in that order; they are reordered here into the
// bitmap's blue, green, red channel order.
void ReadMasks(ByteReader& r, BmpLayout& layout)
{
    const std::uint32_t red = r.U32Le();
    const std::uint32_t green = r.U32Le();
    const std::uint32_t blue = r.U32Le();
    layout.channels = {Channel(blue), Channel(green), Channel(red)};
}

// The file header, the info header, the masks and the palette.
bool ReadLayout(std::span<const std::uint8_t> bytes, BmpLayout& layout)
{
    ByteReader r(bytes);
    r.Skip(10);  // "BM", file size, reserved
    layout.dataOffset = r.U32Le();
    // The header size counts its own four bytes, which is why the sub-reader takes infoSize - 4.
    const std::uint32_t infoSize = r.U32Le();
    std::uint32_t paletteCount = 0;
    // The oldest header has 16-bit unsigned sides and no compression field, so compression stays
    // uncompressed and no masks are read.
    if (infoSize == kCoreHeaderSize) {
        layout.width = r.U16Le();
        layout.height = r.U16Le();
        r.Skip(2);  // planes
        layout.bitsPerPixel = r.U16Le();
    } else if (infoSize >= kInfoHeaderSize) {
        // The rest of the header is read through a separate reader cut to its declared length. Its
        // failure is carried over to r below.
        ByteReader info = r.Sub(infoSize - 4);
        layout.width = static_cast<std::int32_t>(info.U32Le());
        const auto height = static_cast<std::int32_t>(info.U32Le());
        layout.topDown = height < 0;
        // Converting to 64 bits before abs keeps the magnitude of the most negative 32-bit height
        // representable.
        layout.height = std::abs(static_cast<std::int64_t>(height));
        info.Skip(2);  // planes
        layout.bitsPerPixel = info.U16Le();
        layout.compression = info.U32Le();
        info.Skip(12);  // data size, resolution
        paletteCount = info.U32Le();
        info.Skip(4);  // important colours
        // The defaults are set first, so uncompressed 16- and 32-bit files still get masks.
        SetDefaultChannels(layout);
        const bool masked = layout.compression == kBitFields || layout.compression == kAlphaBitFields;
        // Headers of 52 bytes or more hold the masks inside. A shorter header is followed by three
        // masks, plus an alpha mask that is skipped for compression 6.
        if (masked && infoSize >= kMaskedHeaderSize)
            ReadMasks(info, layout);
        else if (masked) {
            ReadMasks(r, layout);
            if (layout.compression == kAlphaBitFields)
                r.Skip(4);
        }
        if (!info.ok())
            r.Fail();
    } else {
        return false;
    }
    if (!r.ok() || !KnownKind(layout))
        return false;
    // Every entry starts as opaque black, so indexes past the stored palette, or a depth with no
    // stored entries, show black.
    layout.palette.fill(Colour{0, 0, 0, 255});
    if (layout.bitsPerPixel <= 8) {
        const bool core = infoSize == kCoreHeaderSize;
        const unsigned entrySize = core ? 3 : 4;
        // The oldest header has no count: its palette fills the room before the pixels.
        if (core && layout.dataOffset > r.Position())
            paletteCount = static_cast<std::uint32_t>((layout.dataOffset - r.Position()) / entrySize);
        // most is 2, 16 or 256 entries. A count of 0 means a full palette, and a larger count is
        // cut to most. A palette cut short by the end of the file fails the whole read.
        const std::uint32_t most = 1u << layout.bitsPerPixel;
        const std::uint32_t count = paletteCount == 0 ? most : std::min(paletteCount, most);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::span<const std::uint8_t> entry = r.Bytes(entrySize);
            if (!r.ok())
                return false;
            // Entries are stored blue, green, red; the fourth byte of a 4-byte entry is ignored
            // and alpha is forced to 255.
            layout.palette[i] = {entry[0], entry[1], entry[2], 255};
        }
    }
    return true;
}

// Bottom-up files store the last bitmap row first: with height 3, file row 0 lands in bitmap row
// 2.
std::uint8_t* RowOf(Bitmap& bitmap, const BmpLayout& layout, std::int64_t fileRow)
{
    const std::int64_t row = layout.topDown ? fileRow : layout.height - 1 - fileRow;
    return bitmap.Pixels() + static_cast<std::size_t>(row) * static_cast<std::size_t>(bitmap.Stride());
}

void PutColour(std::uint8_t* pixel, const Colour& colour) { std::copy(colour.begin(), colour.end(), pixel); }

void DecodeRow(const std::uint8_t* src, const BmpLayout& layout, std::uint8_t* dst)
{
    const unsigned bits = layout.bitsPerPixel;
    for (std::int64_t x = 0; x < layout.width; ++x, dst += 4) {
        switch (bits) {
        case 1:
        case 4:
        case 8: {
            // Indexes are packed most significant first. For example, at 4 bits x = 3 is bit 12,
            // which is byte 1 shifted right by 8 - 4 - 4 = 0, so it is the low nibble.
            const std::uint64_t bit = static_cast<std::uint64_t>(x) * bits;
            const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            PutColour(dst, layout.palette[index]);
            break;
        }
        case 24:
            // 24-bit pixels are already stored blue, green, red.
            PutColour(dst, {src[3 * x], src[3 * x + 1], src[3 * x + 2], 255});
            break;
        default: {
            // 16- and 32-bit pixels are read little-endian, then each colour is pulled out through
            // its channel mask.
            const std::uint8_t* p = src + x * (bits / 8);
            std::uint32_t pixel = p[0] | static_cast<std::uint32_t>(p[1]) << 8;
            if (bits == 32)
                pixel |= static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
            PutColour(dst, {layout.channels[0].Of(pixel), layout.channels[1].Of(pixel), layout.channels[2].Of(pixel), 255});
        }
        }
    }
}

bool DecodeUncompressed(ByteReader data, const BmpLayout& layout, Bitmap& bitmap)
{
    // Rows are padded to whole 32-bit words.
    const std::uint64_t stride = (static_cast<std::uint64_t>(layout.width) * layout.bitsPerPixel + 31) / 32 * 4;
    // The whole pixel area is requested at once, so a short file fails before any row is written.
    const std::span<const std::uint8_t> rows = data.Bytes(stride * static_cast<std::uint64_t>(layout.height));
    if (!data.ok())
        return false;
    for (std::int64_t y = 0; y < layout.height; ++y)
        DecodeRow(rows.data() + y * stride, layout, RowOf(bitmap, layout, y));
    return true;
}

// Run-length coded indexes, rows bottom-up: a run is a count and an index (RLE4: two
// alternating indexes), a zero count an escape: end of line, end of picture, a jump ahead, or
// a literal stretch padded to an even byte count. Pixels jumped over keep the first palette
// colour; pixels past the right edge are dropped.
bool DecodeRle(ByteReader data, const BmpLayout& layout, Bitmap& bitmap)
{
    const bool four = layout.compression == kRle4;
    // Every pixel is preset to palette entry 0, because the codes may never reach some pixels.
    for (std::int64_t y = 0; y < layout.height; ++y) {
        std::uint8_t* row = RowOf(bitmap, layout, y);
        for (std::int64_t x = 0; x < layout.width; ++x)
            PutColour(row + x * 4, layout.palette[0]);
    }
    std::int64_t x = 0;
    std::int64_t y = 0;
    while (y < layout.height) {
        const unsigned count = data.U8();
        const unsigned value = data.U8();
        // Data that runs out before an end mark or the last row fails the whole picture; the test
        // file with codes {4, 0, 0, 0} and 2 rows fails this way.
        if (!data.ok())
            return false;
        std::uint8_t* row = RowOf(bitmap, layout, y);
        if (count > 0) {
            // Pixels past the width are dropped, but x still advances by the full count, so later
            // codes on that row also fall off the edge.
            for (std::int64_t i = 0; i < count && x + i < layout.width; ++i) {
                // RLE4 runs alternate the high nibble and the low one: count 3 with 0x12 gives
                // indexes 1, 2, 1.
                const unsigned index = !four ? value : i % 2 == 0 ? value >> 4 : value & 0x0F;
                PutColour(row + (x + i) * 4, layout.palette[index]);
            }
            x += count;
        } else if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // jump right and up
            x += data.U8();
            y += data.U8();
        } else {
            // RLE4 packs two indexes per byte, and the stretch is padded to an even length. For
            // example, 5 RLE4 pixels take 3 bytes plus 1 byte of padding.
            const std::uint64_t byteCount = four ? (value + 1) / 2 : value;
            const std::span<const std::uint8_t> literal = data.Bytes(byteCount + byteCount % 2);
            if (!data.ok())
                return false;
            for (std::int64_t i = 0; i < value && x + i < layout.width; ++i) {
                const unsigned packed = literal[four ? i / 2 : i];
                const unsigned index = !four ? packed : i % 2 == 0 ? packed >> 4 : packed & 0x0F;
                PutColour(row + (x + i) * 4, layout.palette[index]);
            }
            x += value;
        }
    }
    return true;  // past the top row without an end mark
}

}  // namespace

Bitmap DecodeBmp(std::span<const std::uint8_t> bytes, const PictureHeader& header)
{
    BmpLayout layout;
    // Sides must equal the PictureHeader's, so the result always has the size the header declared.
    if (!ReadLayout(bytes, layout) || layout.width != header.width || layout.height != header.height)
        return {};
    // Create refuses a zero or negative width, which this format allows, and any side over
    // kMaxBitmapSide.
    Bitmap bitmap = Bitmap::Create(static_cast<int>(layout.width), static_cast<int>(layout.height));
    if (bitmap.Empty())
        return {};
    // The pixel data is located through the header's offset, so bytes between the palette and the
    // pixels are skipped.
    const ByteReader data = ByteReader(bytes).At(layout.dataOffset);
    const bool decoded = layout.compression == kRle8 || layout.compression == kRle4
                             ? DecodeRle(data, layout, bitmap)
                             : DecodeUncompressed(data, layout, bitmap);
    // On failure the partly written bitmap is dropped.
    return decoded ? std::move(bitmap) : Bitmap();
}
