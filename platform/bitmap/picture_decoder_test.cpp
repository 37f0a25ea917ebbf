/*
 * Checks DecodePicture, ScaleBitmap and ReadPictureFile on pictures encoded in memory. Each format
 * must decode to the expected size and opaque colour, and transparency must end up laid on white.
 * Broken or changed data must give an empty bitmap. Scaling must keep a flat colour and take the
 * size asked for, and files must be read whole or not at all.
 */
#include "platform/bitmap/picture_decoder.h"

#include "platform/bitmap/tests/changed_bytes.h"
#include "platform/bitmap/tests/encoded_pictures.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using encoded_pictures::Bytes;

Bytes Encode(const char* extension, const cv::Mat& picture)
{
    Bytes out = encoded_pictures::EncodePicture(extension, picture);
    // Fails here when the encoder gives nothing, so that case is not mistaken for a decoder
    // failure.
    EXPECT_FALSE(out.empty());
    return out;
}

// An 8 x 6 JPEG of one grey or CMYK sample (CMYK as Adobe writes it: inks inverted).
Bytes SolidJpeg(int pixelFormat, const std::vector<std::uint8_t>& sample)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 8 * 6; ++i)
        pixels.insert(pixels.end(), sample.begin(), sample.end());
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means tightly packed rows. Grey needs grey subsampling; the other formats use
    // 4:4:4 at quality 95. turbojpeg allocates the output, and tjFree releases it.
    EXPECT_EQ(tjCompress2(encoder, pixels.data(), 8, 0, 6, pixelFormat, &jpeg, &size,
                          pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_444, 95, 0),
              0);
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return out;
}

// The pixel at (x, y) as B, G, R, A.
cv::Vec4b PixelAt(const Bitmap& bitmap, int x, int y)
{
    // Pixels are four bytes each, and rows are Stride bytes apart.
    const std::uint8_t* p = bitmap.Pixels() + y * bitmap.Stride() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

void ExpectNear(const cv::Vec4b& got, const cv::Vec4b& want, int tolerance)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
}

TEST(PictureDecoderTest, DecodesEachFormatIntoOpaqueBgra)
{
    cv::Mat bgr(6, 8, CV_8UC3, cv::Scalar(10, 120, 240));
    cv::Mat gray(6, 8, CV_8UC1, cv::Scalar(77));
    // A 16-bit sample of 257·n is exactly n in 8 bits, so the expected pixel matches the 8-bit
    // cases with no tolerance.
    cv::Mat deep(6, 8, CV_16UC3, cv::Scalar(257 * 10, 257 * 120, 257 * 240));
    // For the inverted CMYK sample, each colour is its ink times black over 255: 255·200/255 = 200
    // for red and blue, and 0 for green, giving B, G, R = 200, 0, 200.
    const struct {
        const char* name;
        Bytes bytes;
        cv::Vec4b pixel;
        int tolerance;  // JPEG is lossy
    } cases[] = {
        {"png", Encode(".png", bgr), {10, 120, 240, 255}, 0},
        {"png gray", Encode(".png", gray), {77, 77, 77, 255}, 0},
        {"png 16-bit", Encode(".png", deep), {10, 120, 240, 255}, 0},
        {"bmp", Encode(".bmp", bgr), {10, 120, 240, 255}, 0},
        {"jpeg", Encode(".jpg", bgr), {10, 120, 240, 255}, 4},
        {"jpeg grey", SolidJpeg(TJPF_GRAY, {77}), {77, 77, 77, 255}, 2},
        {"jpeg cmyk", SolidJpeg(TJPF_CMYK, {255, 0, 255, 200}), {200, 0, 200, 255}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bitmap = DecodePicture(c.bytes);
        ASSERT_FALSE(bitmap.Empty());
        EXPECT_EQ(bitmap.Width(), 8);
        EXPECT_EQ(bitmap.Height(), 6);
        ExpectNear(PixelAt(bitmap, 0, 0), c.pixel, c.tolerance);
        ExpectNear(PixelAt(bitmap, 7, 5), c.pixel, c.tolerance);
    }
}

TEST(PictureDecoderTest, TransparencyIsLaidOnWhite)
{
    cv::Mat bgra(1, 3, CV_8UC4);
    bgra.at<cv::Vec4b>(0, 0) = {0, 0, 0, 0};        // fully transparent black
    bgra.at<cv::Vec4b>(0, 1) = {0, 0, 200, 255};    // opaque red
    bgra.at<cv::Vec4b>(0, 2) = {0, 100, 0, 128};    // half-transparent green
    const Bitmap bitmap = DecodePicture(Encode(".png", bgra));
    ASSERT_FALSE(bitmap.Empty());
    ExpectNear(PixelAt(bitmap, 0, 0), {255, 255, 255, 255}, 0);
    ExpectNear(PixelAt(bitmap, 1, 0), {0, 0, 200, 255}, 0);
    // Over white, the third pixel blends to 127, 177, 127; the tolerance of 1 allows for rounding.
    ExpectNear(PixelAt(bitmap, 2, 0), {127, 177, 127, 255}, 1);
}

TEST(PictureDecoderTest, BrokenPicturesGiveNoBitmap)
{
    const Bytes png = Encode(".png", cv::Mat(40, 40, CV_8UC3, cv::Scalar(1, 2, 3)));
    Bytes corrupt = png;
    // Bytes from offset 40 on are overwritten, past the signature and the 33-byte-long start
    // holding IHDR. The header therefore still reads, and the failure has to come from the
    // decoder.
    for (size_t i = 40; i < corrupt.size(); ++i)
        corrupt[i] = static_cast<std::uint8_t>(i * 31);
    Bytes huge = png;  // declares 40000 x 40000 in its header
    // The width is big-endian at offsets 16 to 19 and the height at 20 to 23; only the low two
    // bytes of each change.
    huge[18] = 0x9C, huge[19] = 0x40, huge[22] = 0x9C, huge[23] = 0x40;
    Bytes lying = png;  // declares 41 x 40: header and data disagree
    lying[19] = 41;
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"corrupt data", corrupt},
        {"cut in half", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"header beyond the limits", huge},
        {"header disagreeing with the data", lying},
        {"unsupported format", gif},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(DecodePicture(c.bytes).Empty()) << c.name;
}

// Bytes changed anywhere: every decode ends in no bitmap or one of the size the header
// declares, never in a read outside the data (sanitizer build).
TEST(PictureDecoderTest, ChangedBytesGiveNoBitmapOrOneOfTheDeclaredSize)
{
    cv::Mat translucent(24, 40, CV_8UC4, cv::Scalar(30, 90, 200, 128));
    translucent(cv::Rect(5, 5, 20, 10)).setTo(cv::Scalar(250, 10, 10, 255));
    cv::Mat opaque(24, 40, CV_8UC3, cv::Scalar(30, 90, 200));
    opaque(cv::Rect(5, 5, 20, 10)).setTo(cv::Scalar(250, 10, 10));
    // The translucent PNG goes through the compositing step. BMP and JPEG are encoded from three
    // channels, so they get the opaque copy.
    for (const Bytes& whole : {Encode(".png", translucent), Encode(".jpg", opaque), Encode(".bmp", opaque)})
        ExpectChangedBytesDecodeSafely(whole);
}

TEST(PictureDecoderTest, ScalingKeepsTheColourAndTakesTheSize)
{
    const Bitmap source = DecodePicture(Encode(".png", cv::Mat(300, 400, CV_8UC3, cv::Scalar(30, 60, 90))));
    ASSERT_FALSE(source.Empty());
    const Bitmap scaled = ScaleBitmap(source, 200, 150);
    ASSERT_FALSE(scaled.Empty());
    EXPECT_EQ(scaled.Width(), 200);
    EXPECT_EQ(scaled.Height(), 150);
    // Shrinking a flat colour by area averaging must give that colour exactly, even at the last
    // corner.
    ExpectNear(PixelAt(scaled, 199, 149), {30, 60, 90, 255}, 0);
    // A zero side cannot make a bitmap, so the result is empty.
    EXPECT_TRUE(ScaleBitmap(source, 0, 10).Empty());
    EXPECT_TRUE(ScaleBitmap(Bitmap(), 10, 10).Empty());
}

TEST(PictureDecoderTest, ReadsWholeFiles)
{
    char path[] = "/tmp/pictureXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; the file is written again through ofstream.
    close(fd);
    const Bytes content = Encode(".jpg", cv::Mat(64, 64, CV_8UC3, cv::Scalar(5, 5, 5)));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                               static_cast<std::streamsize>(content.size()));
    Bytes read;
    EXPECT_TRUE(ReadPictureFile(path, read));
    EXPECT_EQ(read, content);
    std::remove(path);
    // After removal fopen fails, and the output was already cleared on entry.
    EXPECT_FALSE(ReadPictureFile(path, read));
    EXPECT_TRUE(read.empty());
    // On Linux a folder can be opened for reading, but the reads fail, so ferror makes the result
    // false.
    EXPECT_FALSE(ReadPictureFile("/tmp", read));  // a folder
}

}  // namespace
