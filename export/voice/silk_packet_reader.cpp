/*
 * Reads a SILK file's header, then its packets one at a time: each is a two-byte little-endian
 * length followed by that many payload bytes. Any failure sets ended_, after which every call to
 * Next returns nullopt.
 */
#include "export/voice/silk_packet_reader.h"

#include <cstring>

namespace {

constexpr std::uint8_t kWeChatHeaderByte = 0x02;
constexpr char kWeChatHeaderRest[] = "#!SILK_V3";  // after the 0x02 byte
constexpr char kSdkHeaderRest[] = "!SILK_V3";      // after any first byte, "#" in the SDK

}  // namespace

bool SilkPacketReader::ReadHeader(std::string* bytesRead) {
  bytesRead->clear();
  const int first = std::fgetc(file_);
  if (first == EOF) {
    ended_ = true;
    return false;
  }
  // A first byte of 0x02 calls for the longer rest; any other first byte calls for the shorter
  // one.
  const char* expected = first == kWeChatHeaderByte ? kWeChatHeaderRest : kSdkHeaderRest;
  const std::size_t length = std::strlen(expected);
  // Sized for the longer rest, so either expected string fits.
  char rest[sizeof kWeChatHeaderRest] = {};
  const std::size_t got = std::fread(rest, 1, length, file_);
  bytesRead->assign(rest, got);
  if (got != length || std::memcmp(rest, expected, length) != 0) {
    ended_ = true;
    return false;
  }
  return true;
}

std::optional<std::size_t> SilkPacketReader::Next(std::span<std::uint8_t> payload) {
  if (ended_) return std::nullopt;
  std::uint8_t lengthBytes[2];
  if (std::fread(lengthBytes, 1, 2, file_) != 2) {
    ended_ = true;
    return std::nullopt;
  }
  // Signed 16-bit little-endian length: bytes 0x2C 0x01 give 300, and a set high bit gives a
  // negative length that ends the stream.
  const auto length = static_cast<std::int16_t>(lengthBytes[0] | (lengthBytes[1] << 8));
  if (length < 0 || static_cast<std::size_t>(length) > payload.size()) {
    ended_ = true;
    return std::nullopt;
  }
  const auto count = static_cast<std::size_t>(length);
  if (std::fread(payload.data(), 1, count, file_) != count) {
    ended_ = true;
    return std::nullopt;
  }
  // A length of 0 is returned as 0, which the decoder treats as a lost packet.
  return count;
}
