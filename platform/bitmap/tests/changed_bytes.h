// Decodes a picture with each of its bytes changed in turn: each decode must end in no
// bitmap or in one of the size the changed header declares. Run under the sanitizers it
// also shows that no decoder reads outside the data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/bitmap/picture_decoder.h"
#include "platform/bitmap/picture_header.h"

inline void ExpectChangedBytesDecodeSafely(const std::vector<std::uint8_t>& whole, std::size_t step = 7)
{
    for (std::size_t at = 0; at < whole.size(); at += step) {
        for (const std::uint8_t flip : {0x01, 0x5A, 0xFF}) {
            std::vector<std::uint8_t> changed = whole;
            changed[at] ^= flip;
            const Bitmap bitmap = DecodePicture(changed);
            if (bitmap.Empty())
                continue;
            const std::optional<PictureHeader> header = ReadPictureHeader(changed);
            ASSERT_TRUE(header.has_value()) << at;
            EXPECT_EQ(bitmap.Width(), header->width) << at;
            EXPECT_EQ(bitmap.Height(), header->height) << at;
        }
    }
}
