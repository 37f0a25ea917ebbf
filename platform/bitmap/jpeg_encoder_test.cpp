/*
 * Tests EncodeBgrJpeg by reading its output back with libjpeg-turbo's header reader and with
 * DecodePicture. A cropped OpenCV view, whose stride is longer than its row, must encode as 4:2:0
 * YCbCr of the view's size without colour from outside it. Metadata must follow the JFIF segment
 * as APP1 EXIF, APP1 XMP and numbered APP2 ICC chunks. The encoded picture bytes must stay the
 * same as without metadata. EXIF or ICC data too large for their segments must be dropped while
 * the rest is kept. Null pixels, non-positive sides or a stride shorter than a row must give no
 * data.
 */
#include "platform/bitmap/jpeg_encoder.h"

#include "platform/bitmap/picture_decoder.h"
#include "platform/bitmap/tests/jpeg_header_segments.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace {

TEST(JpegEncoderTest, EncodesAViewOfALargerPictureAsBaseline420)
{
    // Left half blue, right half red; the view takes 40 x 30 of the red half's edge.
    cv::Mat canvas(64, 96, CV_8UC3, cv::Scalar(255, 0, 0));
    // cv::Scalar is in blue, green, red order here, so the right half, x from 48 to 95, is red.
    canvas(cv::Rect(48, 0, 48, 64)).setTo(cv::Scalar(0, 0, 255));
    // The view covers x 50..89 and y 10..39, all red. Its rows are 40 × 3 = 120 bytes long but lie
    // 96 × 3 = 288 bytes apart.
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
    // The first and last pixels are checked; byte 0 is blue and byte 2 is red, with room left for
    // JPEG error.
    for (const std::size_t at : {std::size_t{0}, decoded.SizeBytes() - 4}) {
        EXPECT_LE(decoded.Pixels()[at], 4) << at;       // no blue from outside the view
        EXPECT_GE(decoded.Pixels()[at + 2], 250) << at;
    }
}

// EXIF and XMP follow the JFIF header in APP1 segments, the profile in numbered APP2
// chunks; what cannot fit its segments is left out and the picture is the same either way.
TEST(JpegEncoderTest, MetadataFollowsTheJfifHeaderInItsSegments)
{
    const cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(30, 120, 200));
    // A minimal big-endian TIFF header: "MM", 42, first directory at offset 8.
    std::vector<std::uint8_t> exif{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    // At most 65519 profile bytes fit in a chunk, so these 140000 patterned bytes need 3 chunks,
    // and joining them in the wrong order would not match.
    std::vector<std::uint8_t> icc(140000);
    for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(i * 7);
    const JpegMetadata metadata{exif, std::span(reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size()), icc};
    const JpegBytes plain = EncodeBgrJpeg(picture.data, picture.cols, picture.rows, picture.step[0]);
    const JpegBytes withMetadata = EncodeBgrJpeg(picture.data, picture.cols, picture.rows, picture.step[0], metadata);
    ASSERT_TRUE(plain.data && withMetadata.data);

    const std::vector<JpegSegment> segments = JpegHeaderSegments({withMetadata.data.get(), withMetadata.size});
    ASSERT_GE(segments.size(), 6u);
    EXPECT_EQ(segments[0].marker, 0xE0);  // JFIF first
    EXPECT_EQ(segments[1].marker, 0xE1);
    EXPECT_TRUE(segments[1].StartsWith(kJpegExifName));
    EXPECT_EQ(segments[1].After(kJpegExifName.size()), exif);
    EXPECT_EQ(segments[2].marker, 0xE1);
    EXPECT_TRUE(segments[2].StartsWith(kJpegXmpName));
    EXPECT_EQ(segments[2].After(kJpegXmpName.size()), std::vector<std::uint8_t>(xmp.begin(), xmp.end()));
    std::vector<std::uint8_t> joined;
    for (std::size_t chunk = 0; chunk < 3; ++chunk) {
        const JpegSegment& segment = segments[3 + chunk];
        EXPECT_EQ(segment.marker, 0xE2);
        ASSERT_TRUE(segment.StartsWith(kJpegIccName));
        // The two bytes after the profile name hold this chunk's number, counted from 1, and the
        // chunk count.
        EXPECT_EQ(segment.content[12], chunk + 1);
        EXPECT_EQ(segment.content[13], 3);
        const std::vector<std::uint8_t> part = segment.After(kJpegIccName.size() + 2);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, icc);
    // Everything after the header is what the encoder wrote without metadata.
    const std::size_t added = withMetadata.size - plain.size;
    // The first 20 bytes, the start marker and the JFIF segment, are skipped. Everything after
    // them must equal the plain file shifted by the metadata's length.
    EXPECT_TRUE(std::equal(plain.data.get() + 20, plain.data.get() + plain.size, withMetadata.data.get() + 20 + added));

    const Bitmap decoded = DecodePicture(std::span(withMetadata.data.get(), withMetadata.size));
    ASSERT_FALSE(decoded.Empty());
    EXPECT_EQ(decoded.Width(), 64);

    // Too large for one segment, or for 255 chunks: left out, the rest kept.
    exif.resize(kMaxJpegExifBytes + 1);
    // Each part is one byte over what fits: the EXIF one over its limit, and the profile one over
    // 255 full chunks. Only the XMP should remain, directly after JFIF.
    icc.assign(255 * 65519 + 1, 0);
    const JpegBytes oversized = EncodeBgrJpeg(picture.data, picture.cols, picture.rows, picture.step[0],
                                              JpegMetadata{exif, metadata.xmp, icc});
    const std::vector<JpegSegment> kept = JpegHeaderSegments({oversized.data.get(), oversized.size});
    ASSERT_GE(kept.size(), 2u);
    EXPECT_TRUE(kept[1].StartsWith(kJpegXmpName));
    for (const JpegSegment& segment : kept) {
        EXPECT_FALSE(segment.StartsWith(kJpegExifName));
        EXPECT_FALSE(segment.StartsWith(kJpegIccName));
    }
}

TEST(JpegEncoderTest, RefusesWhatIsNoPicture)
{
    const std::vector<std::uint8_t> pixels(300, 0);
    EXPECT_FALSE(EncodeBgrJpeg(nullptr, 10, 10, 30).data);
    EXPECT_FALSE(EncodeBgrJpeg(pixels.data(), 0, 10, 30).data);
    EXPECT_FALSE(EncodeBgrJpeg(pixels.data(), 10, -1, 30).data);
    // 10 pixels need 30 bytes per row, so a stride of 29 is refused.
    EXPECT_FALSE(EncodeBgrJpeg(pixels.data(), 10, 10, 29).data);  // rows overlap
}

}  // namespace
