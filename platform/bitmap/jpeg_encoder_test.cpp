#include "platform/bitmap/jpeg_encoder.h"

#include "platform/bitmap/picture_decoder.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <opencv2/core.hpp>

#include <vector>

namespace {

TEST(JpegEncoderTest, EncodesAViewOfALargerPictureAsBaseline420)
{
    // Left half blue, right half red; the view takes 40 x 30 of the red half's edge.
    cv::Mat canvas(64, 96, CV_8UC3, cv::Scalar(255, 0, 0));
    canvas(cv::Rect(48, 0, 48, 64)).setTo(cv::Scalar(0, 0, 255));
    const cv::Mat view = canvas(cv::Rect(50, 10, 40, 30));
    const JpegBytes jpeg = EncodeBgrJpeg(view.data, view.cols, view.rows, view.step[0]);
    ASSERT_TRUE(jpeg.data);

    tjhandle reader = tjInitDecompress();
    int width = 0, height = 0, subsampling = -1, colourSpace = -1;
    EXPECT_EQ(tjDecompressHeader3(reader, jpeg.data.get(), jpeg.size, &width, &height, &subsampling, &colourSpace), 0);
    tjDestroy(reader);
    EXPECT_EQ(subsampling, TJSAMP_420);
    EXPECT_EQ(colourSpace, TJCS_YCbCr);

    const Bitmap decoded = DecodePicture(std::span(jpeg.data.get(), jpeg.size));
    ASSERT_FALSE(decoded.Empty());
    EXPECT_EQ(decoded.Width(), 40);
    EXPECT_EQ(decoded.Height(), 30);
    for (const std::size_t at : {std::size_t{0}, decoded.SizeBytes() - 4}) {
        EXPECT_LE(decoded.Pixels()[at], 4) << at;       // no blue from outside the view
        EXPECT_GE(decoded.Pixels()[at + 2], 250) << at;
    }
}

TEST(JpegEncoderTest, RefusesWhatIsNoPicture)
{
    const std::vector<std::uint8_t> pixels(300, 0);
    EXPECT_FALSE(EncodeBgrJpeg(nullptr, 10, 10, 30).data);
    EXPECT_FALSE(EncodeBgrJpeg(pixels.data(), 0, 10, 30).data);
    EXPECT_FALSE(EncodeBgrJpeg(pixels.data(), 10, -1, 30).data);
    EXPECT_FALSE(EncodeBgrJpeg(pixels.data(), 10, 10, 29).data);  // rows overlap
}

}  // namespace
