// Parsers of the property and item payloads the reader interprets.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/heif/heif_reader.h"

HeifError ParseImageSize(std::span<const uint8_t> ispe, uint32_t& width, uint32_t& height);
// "irot", "imir" or "clap"; kNoSuchItem for any other property type.
HeifError ParseTransform(const HeifProperty& property, HeifTransform& transform);
// The TIFF block of an "Exif" item: after its 32-bit offset field and the bytes that field
// skips (usually "Exif\0\0").
HeifError ParseExifPayload(std::span<const uint8_t> payload, std::span<const uint8_t>& tiff);
// The ICC profile of a "colr" property; kNoSuchItem for "nclx" or an empty profile.
HeifError ParseIccProfile(std::span<const uint8_t> colr, std::span<const uint8_t>& profile);
// The "grid" item payload; tile ids are not part of it.
HeifError ParseGridLayout(std::span<const uint8_t> payload, HeifGrid& grid);
// Appends the "hvcC" parameter sets with start codes and gives the byte width of the
// length fields that precede each unit in the item data.
HeifError AppendHvccParameterSets(std::span<const uint8_t> hvcc, std::vector<uint8_t>& out,
                                  unsigned& lengthSize);
// Appends length-prefixed units with start codes.
HeifError AppendLengthPrefixedUnits(std::span<const uint8_t> units, unsigned lengthSize,
                                    std::vector<uint8_t>& out);
