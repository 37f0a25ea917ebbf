/*
 * Turns the raw bodies of "ispe", "irot", "imir", "clap", "colr" and "grid" payloads, "Exif" item
 * data and "hvcC" into plain values, each parser reading through a ByteReader over a span and
 * reporting kDamaged when the reader is no longer ok. The two Append functions share AppendUnit,
 * which writes a four-byte start code before each unit and caps the whole output at
 * kMaxHeifItemDataBytes. AppendHvccParameterSets has to run before AppendLengthPrefixedUnits,
 * because it both writes the parameter sets and yields the length-field width needed to split the
 * item data.
 */
#include "platform/heif/heif_properties.h"

#include "platform/binary/byte_reader.h"
#include "platform/heif/heif_limits.h"

namespace {

// Written before every unit in place of that unit's length field.
constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
// Bytes of "hvcC" before its unit arrays: fixed profile, level and format fields.
constexpr std::size_t kHvccFixedFieldsBytes = 21;

// Maps the reader's state to the outcome, so a parser can read all of its fields and check once at
// the end; any failed read becomes kDamaged.
HeifError Outcome(const ByteReader& reader) {
  return reader.ok() ? HeifError::kOk : HeifError::kDamaged;
}

// Checks before copying, counting the 4 start-code bytes: with out already 10 bytes below the 64
// MiB ceiling, a 7-byte unit needs 11 and is refused, and out is left unchanged.
bool AppendUnit(std::span<const uint8_t> unit, std::vector<uint8_t>& out) {
  if (out.size() + sizeof kStartCode + unit.size() > kMaxHeifItemDataBytes) return false;
  out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
  out.insert(out.end(), unit.begin(), unit.end());
  return true;
}

}  // namespace

HeifError ParseImageSize(std::span<const uint8_t> ispe, uint32_t& width, uint32_t& height) {
  ByteReader reader(ispe);
  reader.U32();  // version and flags
  width = reader.U32();
  height = reader.U32();
  return Outcome(reader);
}

HeifError ParseTransform(const HeifProperty& property, HeifTransform& transform) {
  ByteReader reader(property.body);
  transform = HeifTransform{};
  if (property.type == MakeFourCC("irot")) {
    transform.type = HeifTransformType::kRotation;
    // Only the low two bits count, so a stored byte of 7 gives 3 × 90 = 270 degrees.
    transform.anticlockwiseDegrees = (reader.U8() & 3) * 90;
  } else if (property.type == MakeFourCC("imir")) {
    transform.type = HeifTransformType::kMirror;
    transform.mirrorLeftRight = (reader.U8() & 1) == 1;
  } else if (property.type == MakeFourCC("clap")) {
    transform.type = HeifTransformType::kCleanAperture;
    HeifCleanAperture& aperture = transform.aperture;
    aperture.widthN = reader.U32();
    aperture.widthD = reader.U32();
    aperture.heightN = reader.U32();
    aperture.heightD = reader.U32();
    // Offsets are signed fractions; the numerator's bits are reinterpreted, so 0xFFFFFFFC reads as
    // -4.
    aperture.horizontalOffsetN = static_cast<int32_t>(reader.U32());
    aperture.horizontalOffsetD = reader.U32();
    aperture.verticalOffsetN = static_cast<int32_t>(reader.U32());
    aperture.verticalOffsetD = reader.U32();
    // Refused even when every read succeeded, because a zero denominator leaves the fraction
    // undefined for whoever divides by it later.
    if (aperture.widthD == 0 || aperture.heightD == 0 || aperture.horizontalOffsetD == 0 ||
        aperture.verticalOffsetD == 0) {
      return HeifError::kDamaged;
    }
  } else {
    // GetTransforms takes kNoSuchItem to mean "not a transform" and passes over such properties
    // instead of failing.
    return HeifError::kNoSuchItem;
  }
  return Outcome(reader);
}

HeifError ParseExifPayload(std::span<const uint8_t> payload, std::span<const uint8_t>& tiff) {
  ByteReader reader(payload);
  // The leading 32-bit field counts the bytes to skip before the TIFF header: 0,0,0,6 followed by
  // "Exif\0\0" lands on the header's first byte.
  reader.Skip(reader.U32());
  tiff = reader.Bytes(reader.Remaining());
  // An offset that uses up the whole payload leaves an empty block, which also counts as damage.
  return reader.ok() && !tiff.empty() ? HeifError::kOk : HeifError::kDamaged;
}

HeifError ParseIccProfile(std::span<const uint8_t> colr, std::span<const uint8_t>& profile) {
  ByteReader reader(colr);
  const FourCC colourType = reader.U32();
  if (!reader.ok()) return HeifError::kDamaged;
  // Other colour types such as "nclx" give kNoSuchItem, so GetIccProfile goes on to the item's
  // next "colr".
  if (colourType != MakeFourCC("prof") && colourType != MakeFourCC("rICC")) {
    return HeifError::kNoSuchItem;
  }
  profile = reader.Bytes(reader.Remaining());
  return profile.empty() ? HeifError::kNoSuchItem : HeifError::kOk;
}

HeifError ParseGridLayout(std::span<const uint8_t> payload, HeifGrid& grid) {
  ByteReader reader(payload);
  if (reader.U8() != 0) return HeifError::kUnsupported;  // version
  // Flag bit 0 selects 32-bit output dimensions instead of 16-bit ones.
  const bool wideFields = (reader.U8() & 1) != 0;
  // Rows and columns are stored minus one: stored values of 5 and 7 mean a 6 × 8 grid of 48 tiles,
  // and neither can be zero.
  grid.rows = reader.U8() + 1u;
  grid.columns = reader.U8() + 1u;
  grid.outputWidth = wideFields ? reader.U32() : reader.U16();
  grid.outputHeight = wideFields ? reader.U32() : reader.U16();
  if (!reader.ok()) return HeifError::kDamaged;
  return grid.outputWidth == 0 || grid.outputHeight == 0 ? HeifError::kDamaged : HeifError::kOk;
}

HeifError AppendHvccParameterSets(std::span<const uint8_t> hvcc, std::vector<uint8_t>& out,
                                  unsigned& lengthSize) {
  ByteReader reader(hvcc);
  // After the fixed fields, the low two bits of the next byte hold the length-field size minus
  // one.
  reader.Skip(kHvccFixedFieldsBytes);
  lengthSize = (reader.U8() & 3) + 1u;
  // Stored values 0, 1 and 3 give widths of 1, 2 and 4 bytes; a stored 2 would give 3, which is
  // refused.
  if (lengthSize == 3) return HeifError::kDamaged;
  const uint8_t arrays = reader.U8();
  uint32_t units = 0;
  // Ends as soon as the reader fails, so a cut "hvcC" leaves the loop and is reported by Outcome
  // below.
  for (uint8_t a = 0; a < arrays && reader.ok(); ++a) {
    reader.U8();  // completeness and unit type
    const uint16_t count = reader.U16();
    // The cap counts units across all arrays: two arrays of 200 units each pass the first check
    // and exceed 256 on the second.
    units += count;
    if (units > kMaxHvccUnits) return HeifError::kLimitExceeded;
    for (uint16_t u = 0; u < count && reader.ok(); ++u) {
      std::span<const uint8_t> unit = reader.Bytes(reader.U16());
      // A unit whose declared length runs past the box is never appended; the failed reader then
      // ends both loops and the call returns kDamaged.
      if (!reader.ok()) break;
      if (!AppendUnit(unit, out)) return HeifError::kLimitExceeded;
    }
  }
  return Outcome(reader);
}

HeifError AppendLengthPrefixedUnits(std::span<const uint8_t> units, unsigned lengthSize,
                                    std::vector<uint8_t>& out) {
  ByteReader reader(units);
  // Units follow one another to the end of the item, each behind a length field of the width taken
  // from "hvcC".
  while (!reader.AtEnd()) {
    std::span<const uint8_t> unit = reader.Bytes(reader.UIntOfSize(lengthSize));
    // A cut length field, or a length larger than the bytes left, is damage; units appended before
    // it stay in out.
    if (!reader.ok()) return HeifError::kDamaged;
    if (!AppendUnit(unit, out)) return HeifError::kLimitExceeded;
  }
  return HeifError::kOk;
}
