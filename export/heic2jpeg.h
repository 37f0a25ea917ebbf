// Turns HEIC photos into JPEG: the full picture from a file into a file, the stored
// thumbnail from a file into a file, and a file held in memory into JPEG in memory.
//
// Pictures come out the way the phone shows them ("clap", "irot" and "imir" applied, or,
// without rotation boxes, the EXIF orientation), so the reported rotation is always 0 and
// callers turn nothing. The JPEG carries the photo's EXIF (its orientation set to 1), XMP
// and colour profile. Every entry point returns 0 or a result code (export/heic_result.h).
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "export/heic_metadata.h"
#include "platform/heif/heif_reader.h"

// Writes the thumbnail of the file's picture as a JPEG file.
int HeicFileToJpegThumbnail(const std::wstring& heicPath, const std::wstring& jpegPath);
// Converts a whole HEIC file held in memory; *jpeg is allocated with malloc and belongs to
// the caller. With thumbnailFirst the stored thumbnail is taken when there is one.
int HeicBufferToJpegBuffer(const unsigned char* heic, uint64_t heicSize, unsigned char** jpeg,
                           uint64_t* jpegSize, bool thumbnailFirst, int* rotation);
// Converts the full picture of a file into a JPEG file.
int HeicFileToJpegFile(const std::wstring& heicPath, const std::wstring& jpegPath,
                       int* rotation);

// One converter runs one conversion at a time.
class CHeic2jpeg {
 public:
  int FileToJpegFile(const std::wstring& heicPath, const std::wstring& jpegPath, int* rotation);
  int BufferToJpegBuffer(const unsigned char* heic, uint64_t heicSize, unsigned char** jpeg,
                         uint64_t* jpegSize, bool thumbnailFirst, int* rotation);
  int FileToThumbnailFile(const std::wstring& heicPath, const std::wstring& jpegPath);

  // 0; -1 the file cannot be opened; -2 its information cannot be read.
  int SetHeifFilePath(const std::string& heifPath);
  int SetHeifFileBuffer(std::span<const uint8_t> heif);

 private:
  // The picture to show: the primary item, else the first master image.
  bool FindPicture(uint32_t& id) const;
  // The picture item id (the photo or its thumbnail) with the photo's metadata.
  int ItemToJpegFile(uint32_t id, const HeicMetadata& metadata, const std::string& jpegPath);
  int ItemToJpegBuffer(uint32_t id, const HeicMetadata& metadata, unsigned char** jpeg, uint64_t* jpegSize);

  CHeifReader m_reader;
  HeifFileInformation m_information;
  std::mutex m_busy;
};
