/*
 * Applies a HEIF item's clean-aperture, rotation and mirror properties in their given order to a
 * decoded BGR picture. When there is no rotation or mirror property, the EXIF orientation is
 * applied instead. Cropping only narrows the matrix view. Each rotation or mirror builds a new
 * picture through TurnPicture, which splits the target into 64-row bands and fills them in
 * parallel. EXIF orientations are first turned into the same transform list, so both paths go
 * through ApplyTransform.
 */
#include "export/heic_orientation.h"

#include <algorithm>
#include <cmath>

#include "export/parallel_work.h"
#include "export/picture_allocator.h"

namespace {

double Fraction(int64_t numerator, uint32_t denominator) {
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// The "clap" window: its centre lies at the given offset from the picture's centre.
bool CropToAperture(const HeifCleanAperture& aperture, cv::Mat& picture) {
  const double width = Fraction(aperture.widthN, aperture.widthD);
  const double height = Fraction(aperture.heightN, aperture.heightD);
  // Worked example: a 4032-wide picture has its centre at (4032-1)/2 = 2015.5. With offset 0 and
  // width 4000, left = round(2015.5 - 1999.5) = 16 and right = 16 + 4000 = 4016.
  const double centreX = Fraction(aperture.horizontalOffsetN, aperture.horizontalOffsetD) +
                         (picture.cols - 1) / 2.0;
  const double centreY = Fraction(aperture.verticalOffsetN, aperture.verticalOffsetD) +
                         (picture.rows - 1) / 2.0;
  const double left = std::max(0.0, std::round(centreX - (width - 1) / 2.0));
  const double top = std::max(0.0, std::round(centreY - (height - 1) / 2.0));
  // The window is clamped to the picture on each side, so an aperture reaching past the picture
  // keeps only the overlap, and an empty overlap fails.
  const double right = std::min<double>(picture.cols, left + std::round(width));
  const double bottom = std::min<double>(picture.rows, top + std::round(height));
  if (!(right > left) || !(bottom > top)) return false;
  // The crop is a view into the decoded pixels, not a copy.
  picture = picture(cv::Rect(static_cast<int>(left), static_cast<int>(top),
                             static_cast<int>(right - left), static_cast<int>(bottom - top)));
  return true;
}

enum class Turn { kQuarterClockwise, kQuarterAnticlockwise, kHalf, kMirrorLeftRight,
                  kMirrorTopBottom };

// The source rows or columns a band of target rows [first, last) comes from.
cv::Mat SourceOfBand(const cv::Mat& source, Turn turn, int first, int last) {
  // A clockwise quarter turn fills target row r from source column r. An anticlockwise turn takes
  // the columns counted from the right. A half turn or top-bottom mirror fills target row r from
  // source row rows-1-r. For example, with a 100-row source, band [0,64) reads source rows
  // [36,100).
  switch (turn) {
    case Turn::kQuarterClockwise: return source.colRange(first, last);
    case Turn::kQuarterAnticlockwise: return source.colRange(source.cols - last, source.cols - first);
    case Turn::kHalf:
    case Turn::kMirrorTopBottom: return source.rowRange(source.rows - last, source.rows - first);
    case Turn::kMirrorLeftRight: return source.rowRange(first, last);
  }
  return {};
}

// The target is a header over the band's rows of the whole picture. Because it already has the
// size and type OpenCV produces, the output lands in that shared memory.
void TurnBand(const cv::Mat& source, Turn turn, cv::Mat target) {
  switch (turn) {
    case Turn::kQuarterClockwise: cv::rotate(source, target, cv::ROTATE_90_CLOCKWISE); break;
    case Turn::kQuarterAnticlockwise: cv::rotate(source, target, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case Turn::kHalf: cv::rotate(source, target, cv::ROTATE_180); break;
    case Turn::kMirrorLeftRight: cv::flip(source, target, 1); break;
    case Turn::kMirrorTopBottom: cv::flip(source, target, 0); break;
  }
}

// Turns a whole picture into new memory, bands of rows in parallel: a 12-megapixel
// transpose on one core takes longer than decoding all tiles.
cv::Mat TurnPicture(const cv::Mat& source, Turn turn) {
  const bool quarter = turn == Turn::kQuarterClockwise || turn == Turn::kQuarterAnticlockwise;
  // A quarter turn swaps width and height; MakePicture takes rows first.
  cv::Mat target = quarter ? MakePicture(source.cols, source.rows)
                           : MakePicture(source.rows, source.cols);
  constexpr int kBandRows = 64;
  // The band count rounds up: a 3024-row target gives 48 bands, the last with 16 rows.
  const int bands = (target.rows + kBandRows - 1) / kBandRows;
  // Bands write disjoint target rows and only read the source, so workers need no locking; each
  // band returns 0.
  RunInParallel(static_cast<std::size_t>(bands), [&](std::size_t band, std::size_t) {
    const int first = static_cast<int>(band) * kBandRows;
    const int last = std::min(target.rows, first + kBandRows);
    TurnBand(SourceOfBand(source, turn, first, last), turn, target.rowRange(first, last));
    return 0;
  });
  return target;
}

Turn RotationTurn(int anticlockwiseDegrees) {
  // Only 90 and 180 are matched; any other angle that reaches here is taken as 270 anticlockwise,
  // a quarter clockwise.
  if (anticlockwiseDegrees == 90) return Turn::kQuarterAnticlockwise;
  if (anticlockwiseDegrees == 180) return Turn::kHalf;
  return Turn::kQuarterClockwise;  // 270 anticlockwise
}

HeifTransform Rotation(int anticlockwiseDegrees) {
  HeifTransform transform;
  transform.type = HeifTransformType::kRotation;
  transform.anticlockwiseDegrees = anticlockwiseDegrees;
  return transform;
}

HeifTransform Mirror(bool leftRight) {
  HeifTransform transform;
  transform.type = HeifTransformType::kMirror;
  transform.mirrorLeftRight = leftRight;
  return transform;
}

// What an EXIF orientation asks of the stored picture, as rotation and mirror boxes would.
std::vector<HeifTransform> ExifTransforms(int orientation) {
  // Orientations 5 and 7 need two steps, applied in list order; 1 and any value outside 2 to 8
  // give no transforms.
  switch (orientation) {
    case 2: return {Mirror(true)};
    case 3: return {Rotation(180)};
    case 4: return {Mirror(false)};
    case 5: return {Rotation(270), Mirror(true)};   // a quarter clockwise, then left for right
    case 6: return {Rotation(270)};
    case 7: return {Rotation(270), Mirror(false)};  // a quarter clockwise, then top for bottom
    case 8: return {Rotation(90)};
    default: return {};
  }
}

// Only a clean aperture can fail. A rotation of 0 leaves the picture as it is.
bool ApplyTransform(const HeifTransform& transform, cv::Mat& picture) {
  switch (transform.type) {
    case HeifTransformType::kCleanAperture:
      return CropToAperture(transform.aperture, picture);
    case HeifTransformType::kRotation:
      if (transform.anticlockwiseDegrees != 0) {
        picture = TurnPicture(picture, RotationTurn(transform.anticlockwiseDegrees));
      }
      return true;
    case HeifTransformType::kMirror:
      // mirrorLeftRight flips columns (flip code 1); otherwise rows are flipped (code 0).
      picture = TurnPicture(picture, transform.mirrorLeftRight ? Turn::kMirrorLeftRight : Turn::kMirrorTopBottom);
      return true;
  }
  return true;
}

}  // namespace

// Any rotation or mirror box means the boxes already orient the picture, so EXIF is skipped rather
// than turning it twice. A picture with only a crop, or no boxes, gets the EXIF turn after the
// crop.
bool ApplyHeifTransforms(const std::vector<HeifTransform>& transforms, int exifOrientation, cv::Mat& picture) {
  bool turnedByBoxes = false;
  for (const HeifTransform& transform : transforms) {
    // A crop that leaves nothing stops the walk, and the picture is left as far as it got.
    if (!ApplyTransform(transform, picture)) return false;
    turnedByBoxes = turnedByBoxes || transform.type != HeifTransformType::kCleanAperture;
  }
  if (turnedByBoxes) return true;
  // EXIF transforms contain no crop, so they cannot fail and their results are not checked.
  for (const HeifTransform& transform : ExifTransforms(exifOrientation)) ApplyTransform(transform, picture);
  return true;
}
