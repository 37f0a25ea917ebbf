/*
 * Converts HEIC files or buffers to JPEG through CHeifReader, one conversion at a time under the
 * converter's mutex. Each public entry point works in the same order. It checks its arguments,
 * then opens the file or bytes and reads the file information. It checks that the file holds an
 * image and picks the picture item (primary, else first master). Finally it reads that picture's
 * metadata once and hands the item to DecodeHeifPicture and then to a JPEG file writer or encoder.
 * Each failure is returned through HeicFailure with the step it stopped at and a kind. The free
 * functions build a fresh converter for every call.
 */
#include "export/heic2jpeg.h"

#include <cstdio>
#include <vector>

#include "export/heic_jpeg.h"
#include "export/heic_picture.h"
#include "export/heic_result.h"
#include "platform/text/utf.h"

namespace {

// Prints the method name, number and call text it is given, with the reader's error in
// hexadecimal; only the open and file-information steps report this way.
void ReportOpenFailure(const char* method, int line, const char* call, HeifError error) {
  std::printf("%s:%d %s got %x\n", method, line, call, static_cast<unsigned>(error));
}

// A file counts as holding an image when its features name a single image or a collection; with
// neither bit set, the full-picture paths stop with kHeicNoImage.
bool HasImage(const HeifFileInformation& information) {
  return (information.fileFeatures & (kHeifFileHasSingleImage | kHeifFileHasImageCollection)) != 0;
}

}  // namespace

// Fills m_information, which HasImage and the thumbnail check read afterwards; callers translate
// -1 into an open failure and -2 into an information failure.
int CHeic2jpeg::SetHeifFilePath(const std::string& heifPath) {
  if (HeifError error = m_reader.Open(heifPath); error != HeifError::kOk) {
    ReportOpenFailure("CHeic2jpeg::SetHeifFilePath", 39, "(m_heifReader->initialize(heifPath))",
                      error);
    return -1;
  }
  if (HeifError error = m_reader.GetFileInformation(m_information); error != HeifError::kOk) {
    ReportOpenFailure("CHeic2jpeg::SetHeifFilePath", 42,
                      "(m_heifReader->getFileInformation(fileInformation))", error);
    return -2;
  }
  return 0;
}

// Same steps as SetHeifFilePath, for a whole file held in memory.
int CHeic2jpeg::SetHeifFileBuffer(std::span<const uint8_t> heif) {
  if (HeifError error = m_reader.Open(heif); error != HeifError::kOk) {
    ReportOpenFailure("CHeic2jpeg::SetHeifFileBuffer", 49, "(m_heifReader->initialize(input))",
                      error);
    return -1;
  }
  if (HeifError error = m_reader.GetFileInformation(m_information); error != HeifError::kOk) {
    ReportOpenFailure("CHeic2jpeg::SetHeifFileBuffer", 52,
                      "(m_heifReader->getFileInformation(fileInformation))", error);
    return -2;
  }
  return 0;
}

// The first master image is used only when the reader reports no primary item; an empty master
// list gives false, which callers turn into kHeicNoMasterImage or kHeicNoThumbnail.
bool CHeic2jpeg::FindPicture(uint32_t& id) const {
  if (m_reader.GetPrimaryItem(id) == HeifError::kOk) return true;
  std::vector<uint32_t> masters;
  if (m_reader.GetMasterImages(masters) != HeifError::kOk || masters.empty()) return false;
  id = masters.front();
  return true;
}

// The metadata is the photo's even when id is its thumbnail, so a thumbnail is turned by the
// photo's EXIF orientation. A decode failure returns before any JPEG file is written.
int CHeic2jpeg::ItemToJpegFile(uint32_t id, const HeicMetadata& metadata, const std::string& jpegPath) {
  cv::Mat picture;
  if (int result = DecodeHeifPicture(m_reader, id, metadata.exifOrientation, picture); result != 0) {
    return result;
  }
  return WriteJpegFile(picture, metadata.ForJpeg(), jpegPath);
}

// Same as ItemToJpegFile, but EncodeJpegBuffer fills *jpeg and *jpegSize instead of a file.
int CHeic2jpeg::ItemToJpegBuffer(uint32_t id, const HeicMetadata& metadata, unsigned char** jpeg,
                                 uint64_t* jpegSize) {
  cv::Mat picture;
  if (int result = DecodeHeifPicture(m_reader, id, metadata.exifOrientation, picture); result != 0) {
    return result;
  }
  return EncodeJpegBuffer(picture, metadata.ForJpeg(), jpeg, jpegSize);
}

int CHeic2jpeg::FileToJpegFile(const std::wstring& heicPath, const std::wstring& jpegPath,
                               int* rotation) {
  // The lock keeps a second call on the same converter from replacing m_reader and m_information
  // in the middle of a conversion.
  std::lock_guard<std::mutex> lock(m_busy);
  // Set to 0 before anything can fail, because the picture always comes out already turned.
  if (rotation != nullptr) *rotation = 0;
  if (heicPath.empty() || jpegPath.empty()) {
    return HeicFailure(HeicStep::kFileArguments, kHeicMissingArgument);
  }
  switch (SetHeifFilePath(WideToUtf8(heicPath))) {
    case 0: break;
    case -1: return HeicFailure(HeicStep::kFileOpen, kHeicCannotOpen);
    default: return HeicFailure(HeicStep::kFileInformation, kHeicNoFileInformation);
  }
  if (!HasImage(m_information)) return HeicFailure(HeicStep::kFileNoImage, kHeicNoImage);
  uint32_t id = 0;
  if (!FindPicture(id)) return HeicFailure(HeicStep::kFileNoMaster, kHeicNoMasterImage);
  return ItemToJpegFile(id, ReadHeicMetadata(m_reader, id), WideToUtf8(jpegPath));
}

int CHeic2jpeg::BufferToJpegBuffer(const unsigned char* heic, uint64_t heicSize,
                                   unsigned char** jpeg, uint64_t* jpegSize, bool thumbnailFirst,
                                   int* rotation) {
  std::lock_guard<std::mutex> lock(m_busy);
  if (rotation != nullptr) *rotation = 0;
  // Null or empty input and null outputs are refused first. Only after this check are *jpeg and
  // *jpegSize cleared, so every later failure leaves the caller a null buffer and size 0.
  if (heic == nullptr || heicSize == 0 || jpeg == nullptr || jpegSize == nullptr) {
    return HeicFailure(HeicStep::kBufferArguments, kHeicMissingArgument);
  }
  *jpeg = nullptr;
  *jpegSize = 0;
  switch (SetHeifFileBuffer({heic, static_cast<std::size_t>(heicSize)})) {
    case 0: break;
    case -1: return HeicFailure(HeicStep::kBufferOpen, kHeicCannotOpen);
    default: return HeicFailure(HeicStep::kBufferInformation, kHeicNoFileInformation);
  }
  if (!HasImage(m_information)) return HeicFailure(HeicStep::kBufferNoImage, kHeicNoImage);
  uint32_t id = 0;
  if (!FindPicture(id)) return HeicFailure(HeicStep::kBufferNoMaster, kHeicNoMasterImage);
  // Read once and used for both the thumbnail attempt and the full picture.
  const HeicMetadata metadata = ReadHeicMetadata(m_reader, id);
  std::vector<uint32_t> thumbnails;
  // Only the first "thmb" item referencing the picture is tried, and only with thumbnailFirst. If
  // it fails to convert, the full picture is converted and its result returned.
  if (thumbnailFirst &&
      m_reader.GetReferencingItems(id, MakeFourCC("thmb"), thumbnails) == HeifError::kOk &&
      !thumbnails.empty() && ItemToJpegBuffer(thumbnails.front(), metadata, jpeg, jpegSize) == 0) {
    return 0;  // a thumbnail that cannot be converted gives way to the full picture
  }
  return ItemToJpegBuffer(id, metadata, jpeg, jpegSize);
}

int CHeic2jpeg::FileToThumbnailFile(const std::wstring& heicPath, const std::wstring& jpegPath) {
  std::lock_guard<std::mutex> lock(m_busy);
  if (heicPath.empty() || jpegPath.empty()) {
    return HeicFailure(HeicStep::kThumbnailArguments, kHeicMissingArgument);
  }
  switch (SetHeifFilePath(WideToUtf8(heicPath))) {
    case 0: break;
    case -1: return HeicFailure(HeicStep::kThumbnailOpen, kHeicCannotOpen);
    default: return HeicFailure(HeicStep::kThumbnailInformation, kHeicNoFileInformation);
  }
  // A file whose root meta declares no thumbnails fails before the picture is even looked up.
  if ((m_information.rootMetaFeatures & kHeifMetaHasThumbnails) == 0) {
    return HeicFailure(HeicStep::kThumbnailNoneInFile, kHeicNoThumbnail);
  }
  uint32_t id = 0;
  if (!FindPicture(id)) return HeicFailure(HeicStep::kThumbnailNoPicture, kHeicNoThumbnail);
  std::vector<uint32_t> thumbnails;
  // Unlike BufferToJpegBuffer there is no fallback here: a picture with no thumbnail reference
  // fails with kHeicNoThumbnail.
  if (m_reader.GetReferencingItems(id, MakeFourCC("thmb"), thumbnails) != HeifError::kOk ||
      thumbnails.empty()) {
    return HeicFailure(HeicStep::kThumbnailNoneOfPicture, kHeicNoThumbnail);
  }
  return ItemToJpegFile(thumbnails.front(), ReadHeicMetadata(m_reader, id), WideToUtf8(jpegPath));
}

// Each free function uses its own local converter, so concurrent calls share no reader or mutex.
int HeicFileToJpegThumbnail(const std::wstring& heicPath, const std::wstring& jpegPath) {
  CHeic2jpeg converter;
  return converter.FileToThumbnailFile(heicPath, jpegPath);
}

int HeicBufferToJpegBuffer(const unsigned char* heic, uint64_t heicSize, unsigned char** jpeg,
                           uint64_t* jpegSize, bool thumbnailFirst, int* rotation) {
  CHeic2jpeg converter;
  return converter.BufferToJpegBuffer(heic, heicSize, jpeg, jpegSize, thumbnailFirst, rotation);
}

int HeicFileToJpegFile(const std::wstring& heicPath, const std::wstring& jpegPath,
                       int* rotation) {
  CHeic2jpeg converter;
  return converter.FileToJpegFile(heicPath, jpegPath, rotation);
}
