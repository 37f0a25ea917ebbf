// Reads a SILK v3 voice file as a stream of packets, never holding more than one packet.
//
// Layout: a header, either the byte 0x02 and "#!SILK_V3" (as WeChat writes it) or any one
// byte and "!SILK_V3" (the SDK's own "#!SILK_V3"); then packets, each a 16-bit little-endian
// length read as signed and that many payload bytes. The stream ends at the end of the file,
// at a negative or missing length, or at a packet cut short by the end of the file; once
// ended it stays ended. A packet of length 0 is a lost packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

// The largest length a packet can declare.
constexpr std::size_t kMaxSilkPacketBytes = 32767;

class SilkPacketReader {
 public:
  // Reads from the stream's position on; the stream stays the caller's.
  explicit SilkPacketReader(std::FILE* file) : file_(file) {}

  // Reads and checks the header. On a mismatch (or a file too short for it) false, with the
  // bytes read after the first one in *bytesRead, for the diagnostic line.
  bool ReadHeader(std::string* bytesRead);

  // Reads the next packet's payload into `payload` (at least kMaxSilkPacketBytes long) and
  // gives its length (0 for a lost packet); nothing at the end of the stream. The payload is
  // only what the file held: bytes of `payload` past the length are left as they were.
  std::optional<std::size_t> Next(std::span<std::uint8_t> payload);

 private:
  std::FILE* file_;
  bool ended_ = false;
};
