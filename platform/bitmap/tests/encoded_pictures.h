// Pictures encoded for the decoders' tests from OpenCV matrices (blue, green, red order):
// PNG of 8 or 16 bits and 1, 3 or 4 channels written by the book (zlib for the data, no
// gamma chunk, as most writers leave it out), BMP as most writers store it (24-bit rows
// bottom-up, padded to 32 bits), and JPEG through the program's own encoder.
#pragma once

#include <zlib.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap/jpeg_encoder.h"

namespace encoded_pictures {

using Bytes = std::vector<std::uint8_t>;

inline void PutBigEndian32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void PutLittleEndian(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutPngChunk(Bytes& out, const char* type, const Bytes& body)
{
    PutBigEndian32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBigEndian32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

inline Bytes EncodePng(const cv::Mat& picture)
{
    const int channels = picture.channels();
    const bool deep = picture.depth() == CV_16U;
    const std::uint8_t colourTypes[] = {0, 0, 0, 2, 6};  // grey, -, -, RGB, RGBA
    Bytes header;
    PutBigEndian32(header, static_cast<std::uint32_t>(picture.cols));
    PutBigEndian32(header, static_cast<std::uint32_t>(picture.rows));
    header.insert(header.end(), {static_cast<std::uint8_t>(deep ? 16 : 8), colourTypes[channels], 0, 0, 0});
    // Every row unfiltered (filter byte 0), samples big-endian, red first.
    Bytes raw;
    for (int y = 0; y < picture.rows; ++y) {
        raw.push_back(0);
        for (int x = 0; x < picture.cols; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int from = channels >= 3 && c < 3 ? 2 - c : c;
                const int at = x * channels + from;
                if (deep) {
                    const std::uint16_t sample = picture.ptr<std::uint16_t>(y)[at];
                    raw.push_back(static_cast<std::uint8_t>(sample >> 8));
                    raw.push_back(static_cast<std::uint8_t>(sample));
                } else {
                    raw.push_back(picture.ptr<std::uint8_t>(y)[at]);
                }
            }
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutPngChunk(png, "IHDR", header);
    PutPngChunk(png, "IDAT", packed);
    PutPngChunk(png, "IEND", {});
    return png;
}

// An 8-bit three-channel picture.
inline Bytes EncodeBmp(const cv::Mat& picture)
{
    const std::uint32_t stride = (static_cast<std::uint32_t>(picture.cols) * 3 + 3) / 4 * 4;
    const std::uint32_t dataSize = stride * static_cast<std::uint32_t>(picture.rows);
    Bytes bmp = {'B', 'M'};
    PutLittleEndian(bmp, 54 + dataSize, 4);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 54, 4);  // where the pixels start
    PutLittleEndian(bmp, 40, 4);
    PutLittleEndian(bmp, static_cast<std::uint32_t>(picture.cols), 4);
    PutLittleEndian(bmp, static_cast<std::uint32_t>(picture.rows), 4);
    PutLittleEndian(bmp, 1, 2);   // planes
    PutLittleEndian(bmp, 24, 2);  // bits per pixel
    PutLittleEndian(bmp, 0, 4);   // uncompressed
    PutLittleEndian(bmp, dataSize, 4);
    PutLittleEndian(bmp, 2835, 4);  // 72 dpi both ways
    PutLittleEndian(bmp, 2835, 4);
    PutLittleEndian(bmp, 0, 4);  // palette sizes
    PutLittleEndian(bmp, 0, 4);
    for (int y = picture.rows - 1; y >= 0; --y) {
        const std::uint8_t* row = picture.ptr<std::uint8_t>(y);
        bmp.insert(bmp.end(), row, row + picture.cols * 3);
        bmp.resize(bmp.size() + stride - static_cast<std::uint32_t>(picture.cols) * 3, 0);
    }
    return bmp;
}

// An 8-bit three-channel picture.
inline Bytes EncodeJpeg(const cv::Mat& picture)
{
    const JpegBytes jpeg = EncodeBgrJpeg(picture.data, picture.cols, picture.rows, picture.step[0]);
    return jpeg.data ? Bytes(jpeg.data.get(), jpeg.data.get() + jpeg.size) : Bytes();
}

// By file extension, as a picture writer would choose: ".png", ".bmp" or ".jpg".
inline Bytes EncodePicture(const std::string& extension, const cv::Mat& picture)
{
    if (extension == ".png")
        return EncodePng(picture);
    if (extension == ".bmp")
        return EncodeBmp(picture);
    return EncodeJpeg(picture);
}

}  // namespace encoded_pictures
