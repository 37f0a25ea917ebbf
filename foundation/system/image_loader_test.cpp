/*
 * Checks the picture loader with pictures encoded in memory from solid-colour OpenCV images: the
 * FitPictureSize table covers fitting, the binding side and the one-pixel floor, the load tests
 * compare reported and actual sizes, the failure test checks that nothing is handed out, and the
 * file test reads a good, a non-picture, a corrupt and a missing file.
 */
#include "foundation/system/image_loader.h"

#include "platform/text/utf.h"

#include "platform/bitmap/tests/encoded_pictures.h"
#include "platform/testing/scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using encoded_pictures::Bytes;

// cv::Mat takes rows first, so height comes before width; the EXPECT reports an encoder failure
// here rather than as a vaguer decode failure later.
Bytes EncodedPicture(const char* extension, int width, int height)
{
    Bytes out = encoded_pictures::EncodePicture(extension, cv::Mat(height, width, CV_8UC3, cv::Scalar(40, 80, 160)));
    EXPECT_FALSE(out.empty());
    return out;
}

TEST(ImageLoaderTest, FitPictureSizeKeepsProportionsInsideTheBox)
{
    const struct {
        int width, height, maxWidth, maxHeight;
        int fitWidth, fitHeight;
    } cases[] = {
        {4000, 3000, 200, 200, 200, 150},
        {3000, 4000, 200, 200, 150, 200},
        {4000, 4000, 200, 200, 200, 200},
        {120, 80, 200, 200, 120, 80},     // fits: unchanged
        {200, 200, 200, 200, 200, 200},   // exactly fits
        {300, 100, 400, 50, 150, 50},     // longer side fits, the shorter one sets the scale
        {4000, 3000, 200, 100, 133, 100}, // wider than high, yet the height binds
        {10000, 1, 100, 100, 100, 1},     // never below one pixel
        {1, 10000, 100, 100, 1, 100},
    };
    for (const auto& c : cases) {
        const PictureSize fit = FitPictureSize(c.width, c.height, c.maxWidth, c.maxHeight);
        EXPECT_EQ(fit.width, c.fitWidth) << c.width << "x" << c.height << " in " << c.maxWidth << "x" << c.maxHeight;
        EXPECT_EQ(fit.height, c.fitHeight) << c.width << "x" << c.height << " in " << c.maxWidth << "x" << c.maxHeight;
    }
}

TEST(ImageLoaderTest, LoadsScaledOrInItsOwnSize)
{
    const struct {
        const char* extension;
        int width, height, maxWidth, maxHeight;
        int outWidth, outHeight;
    } cases[] = {
        {".png", 400, 300, 200, 200, 200, 150},
        {".jpg", 300, 400, 200, 200, 150, 200},
        {".bmp", 60, 40, 200, 200, 60, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const Bytes bytes = EncodedPicture(c.extension, c.width, c.height);
        Bitmap bitmap;
        int width = 0;
        int height = 0;
        // ASSERT ends the row at a failed load so the size checks never read an unfilled bitmap.
        ASSERT_TRUE(LoadImageAsBitmap(bytes.data(), bytes.size(), c.maxWidth, c.maxHeight, &bitmap, &width, &height));
        EXPECT_EQ(width, c.outWidth);
        EXPECT_EQ(height, c.outHeight);
        EXPECT_EQ(bitmap.Width(), c.outWidth);
        EXPECT_EQ(bitmap.Height(), c.outHeight);
        EXPECT_EQ(bitmap.Pixels()[3], 255);  // opaque
    }
}

// Four calls fail for four reasons: undecodable bytes, null bytes, a zero box width and a null
// bitmap. The unchanged pixel pointer shows the bitmap was never replaced, and -7 is a value no
// success could write.
TEST(ImageLoaderTest, FailuresLeaveTheOutputsAlone)
{
    const Bytes png = EncodedPicture(".png", 10, 10);
    const Bytes garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    Bitmap bitmap = Bitmap::Create(3, 3);
    const std::uint8_t* before = bitmap.Pixels();
    int width = -7;
    int height = -7;
    EXPECT_FALSE(LoadImageAsBitmap(garbage.data(), garbage.size(), 100, 100, &bitmap, &width, &height));
    EXPECT_FALSE(LoadImageAsBitmap(nullptr, 0, 100, 100, &bitmap, &width, &height));
    EXPECT_FALSE(LoadImageAsBitmap(png.data(), png.size(), 0, 100, &bitmap, &width, &height));
    EXPECT_FALSE(LoadImageAsBitmap(png.data(), png.size(), 100, 100, nullptr, &width, &height));
    EXPECT_EQ(bitmap.Pixels(), before);
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
}

TEST(ImageLoaderTest, CreateHBitmapFromMemoryKeepsTheSize)
{
    const Bytes png = EncodedPicture(".png", 640, 20);
    const Bitmap bitmap = CreateHBitmapFromMemory(png.data(), png.size());
    EXPECT_EQ(bitmap.Width(), 640);
    EXPECT_EQ(bitmap.Height(), 20);
    // The first 30 bytes of a valid PNG must not decode, and a null pointer with a nonzero count
    // is refused before decoding.
    const Bytes cut(png.begin(), png.begin() + 30);
    EXPECT_TRUE(CreateHBitmapFromMemory(cut.data(), cut.size()).Empty());
    EXPECT_TRUE(CreateHBitmapFromMemory(nullptr, 10).Empty());
}

TEST(ImageLoaderTest, LoadsFilesAndRefusesCorruptOnes)
{
    const ScopedTempFolder temp;
    const std::string dir = temp.Path();
    const auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Utf8ToWide(dir + "/" + name);
    };
    Bytes corrupt = EncodedPicture(".png", 50, 50);
    // The first 40 bytes stay intact, so the refusal cannot rest on the file's opening bytes
    // alone.
    for (size_t i = 40; i < corrupt.size(); ++i)  // everything after the header chunk
        corrupt[i] ^= 0x5A;
    // A non-ASCII name exercises the path's conversion to UTF-8; 800x600 in 160x160 lets the width
    // bind, giving 160 and 600/800*160 = 120.
    const std::wstring good = write("\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", EncodedPicture(".jpg", 800, 600));
    const std::wstring broken = write("broken.png", corrupt);
    const std::wstring text = write("notes.png", Bytes{'h', 'e', 'l', 'l', 'o'});

    Bitmap bitmap;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(LoadImageFileAsBitmap(good, 160, 160, &bitmap, &width, &height));
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    EXPECT_FALSE(LoadImageFileAsBitmap(text, 160, 160, &bitmap, &width, &height));
    EXPECT_FALSE(LoadImageFileAsBitmap(broken, 160, 160, &bitmap, &width, &height));
    EXPECT_FALSE(LoadImageFileAsBitmap(Utf8ToWide(dir + "/missing.png"), 160, 160, &bitmap, &width, &height));
    EXPECT_EQ(width, 160);  // the failures left the first result alone
}

}  // namespace
