/*
 * Checks ReadPictureHeader against encoded pictures and hand-built headers. The format and
 * declared size must come back for PNG, for JPEG after another segment, for top-down and
 * core-header BMP, and for sizes far beyond any limit. Empty, foreign and cut-off data, and JPEG
 * streams with no frame before their end or scan, must give nothing.
 */
#include "platform/bitmap/picture_header.h"

#include "platform/bitmap/tests/encoded_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using encoded_pictures::Bytes;

Bytes Encoded(const char* extension, int width, int height)
{
    // cv::Mat takes rows first, so height comes before width.
    return encoded_pictures::EncodePicture(extension, cv::Mat(height, width, CV_8UC3, cv::Scalar::all(90)));
}

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Append(Bytes& b, std::initializer_list<std::uint8_t> values, size_t repeat = 1)
{
    for (size_t i = 0; i < repeat; ++i)
        for (std::uint8_t v : values)
            b.push_back(v);
}

void PutBe16(Bytes& b, std::uint32_t v)
{
    // JPEG fields are big-endian.
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// A JPEG start with an application segment, then a frame header of the given size.
Bytes JpegHeader(std::uint32_t appLength, std::uint32_t width, std::uint32_t height)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0};
    PutBe16(b, appLength);
    // A length below 2 writes no content, so the frame marker follows right after the length.
    Append(b, {0}, appLength >= 2 ? appLength - 2 : 0);
    Append(b, {0xFF, 0xFF, 0xC2});  // one fill byte, progressive frame
    // A length of 11 fits a one-component frame; the reader stops after the width anyway.
    PutBe16(b, 11);
    b.push_back(8);
    // Frame headers store the height before the width.
    PutBe16(b, height);
    PutBe16(b, width);
    return b;
}

// A BMP file header and an info header of the given kind (only the fields read matter).
Bytes BmpHeader(std::uint32_t infoSize, std::int32_t width, std::int32_t height)
{
    Bytes b = {'B', 'M'};
    // This is the 14-byte file header: the signature plus 12 bytes that the reader skips.
    Append(b, {0}, 12);
    auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    le(infoSize, 4);
    // The 12-byte core header stores 16-bit sides; larger info headers store 32-bit ones.
    const int side = infoSize == 12 ? 2 : 4;
    le(static_cast<std::uint32_t>(width), side);
    le(static_cast<std::uint32_t>(height), side);
    return b;
}

TEST(PictureHeaderTest, ReadsTheDeclaredSize)
{
    Bytes pngHuge = Encoded(".png", 4, 3);
    // IHDR width and height at offsets 16 and 20: declare 100000 x 90000 (the CRC no longer
    // matches, which the header reader does not look at).
    pngHuge[17] = 0x01, pngHuge[18] = 0x86, pngHuge[19] = 0xA0;
    pngHuge[21] = 0x01, pngHuge[22] = 0x5F, pngHuge[23] = 0x90;
    // INT32_MIN as a height has no 32-bit absolute value, so the reader widens it to 64 bits
    // first, giving 2147483648.
    const struct {
        const char* name;
        Bytes bytes;
        PictureFormat format;
        std::int64_t width, height;
    } cases[] = {
        {"png", Encoded(".png", 7, 5), PictureFormat::Png, 7, 5},
        {"png declaring a huge size", pngHuge, PictureFormat::Png, 100000, 90000},
        {"jpeg", Encoded(".jpg", 33, 17), PictureFormat::Jpeg, 33, 17},
        {"jpeg after a segment", JpegHeader(20, 640, 480), PictureFormat::Jpeg, 640, 480},
        {"bmp", Encoded(".bmp", 9, 4), PictureFormat::Bmp, 9, 4},
        {"bmp top-down", BmpHeader(40, 12, -8), PictureFormat::Bmp, 12, 8},
        {"bmp core header", BmpHeader(12, 300, 200), PictureFormat::Bmp, 300, 200},
        {"bmp most negative height", BmpHeader(40, 1, INT32_MIN), PictureFormat::Bmp, 1, 2147483648LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PictureHeader> header = ReadPictureHeader(c.bytes);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
    }
}

TEST(PictureHeaderTest, RefusesOtherAndCutOffData)
{
    Bytes png = Encoded(".png", 7, 5);
    // These three stop the segment walk before any frame: an end-of-image marker, a scan marker,
    // and a byte other than 0xFF where a marker must start.
    Bytes jpegNoFrame = {0xFF, 0xD8, 0xFF, 0xD9};
    Bytes jpegScanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
    Bytes jpegGarbage = {0xFF, 0xD8, 0x12, 0x34};
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", FromText("hello, not a picture")},
        {"gif", FromText("GIF89a\x01\x00\x01\x00")},
        {"png cut in its header", Bytes(png.begin(), png.begin() + 20)},
        {"png signature only", Bytes(png.begin(), png.begin() + 8)},
        {"jpeg start only", {0xFF, 0xD8}},
        {"jpeg ends before a frame", jpegNoFrame},
        {"jpeg scan before a frame", jpegScanFirst},
        {"jpeg bytes between segments", jpegGarbage},
        {"jpeg segment length below 2", JpegHeader(1, 640, 480)},
        {"jpeg segment longer than the data", [] {
             Bytes b = JpegHeader(20, 640, 480);
             // The length becomes 0xFF14 = 65300, so skipping it runs past the data and the reader
             // fails.
             b[4] = 0xFF;
             return b;
         }()},
        {"jpeg frame cut off", [] {
             Bytes b = JpegHeader(20, 640, 480);
             // Dropping the last byte leaves the width one byte short, so the frame read fails the
             // reader's ok check.
             b.pop_back();
             return b;
         }()},
        {"bmp cut off", Bytes{'B', 'M', 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ReadPictureHeader(c.bytes).has_value()) << c.name;
}

}  // namespace
