// An EXIF block too large for a JPEG's one APP1 segment, rewritten smaller: the thumbnail
// and the maker note go first, the capture dates, camera, exposure and GPS tags stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The TIFF block rewritten in its own byte order with at most maxBytes: IFD0 and the EXIF,
// GPS and interoperability IFDs it points to, each value copied and every offset written
// anew. IFD1 (the thumbnail) is always left out; as long as the rest does not fit, then the
// maker note, then the largest other values one by one, never the dates, camera, exposure
// and GPS tags. A kept maker note stays at its offset, as makers write offsets within it
// that count from the TIFF header. An entry of an unknown type, whose value lies outside
// the block, or that points to an IFD read already or to data the block no longer carries
// (strips, tiles, a thumbnail) is dropped. Empty when the header or IFD0 is damaged or the
// kept tags alone do not fit.
std::vector<std::uint8_t> ReduceExif(std::span<const std::uint8_t> tiff, std::size_t maxBytes);
