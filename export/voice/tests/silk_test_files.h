// The SILK SDK's test vectors (testdata/silk/) and SILK files built from their packets.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

inline const std::string kSilkVectorFolder = std::string(TESSALY_TESTDATA_DIR) + "/silk/";

struct SilkVector {
  const char* bitstream;
  const char* reference;  // the SDK decoder's output at 24,000 Hz
  int packets;
  int packetMs;
};

inline constexpr SilkVector kSilkVectors[] = {
    {"payload_8_kHz_60_ms_8_kbps.bit", "testvector_output_8_kHz_60_ms_8_kbps.pcm", 225, 60},
    {"payload_16_kHz_40_ms_20_kbps.bit", "testvector_output_16_kHz_40_ms_20_kbps.pcm", 338, 40},
    {"payload_24_kHz_40_ms_24_kbps.bit", "testvector_output_24_kHz_40_ms_24_kbps.pcm", 338, 40},
    {"payload_44100_Hz_20_ms_7_kbps.bit", "testvector_output_44100_Hz_20_ms_7_kbps.pcm", 677, 20},
};

// The vector most cases are cut from: 40 ms packets, 1,920 PCM bytes each.
inline const SilkVector& kCutVector = kSilkVectors[2];
constexpr std::size_t kCutPacketPcmBytes = 40 * 24 * 2;

inline constexpr std::string_view kSdkHeader = "#!SILK_V3";
inline constexpr std::string_view kWeChatHeader = "\x02#!SILK_V3";

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The payloads of a vector's packets, up to its FF FF end mark.
inline std::vector<std::string> SplitSilkPackets(const std::string& file) {
  std::vector<std::string> packets;
  std::size_t at = kSdkHeader.size();
  while (at + 2 <= file.size()) {
    const auto length = static_cast<std::int16_t>(static_cast<std::uint8_t>(file[at]) |
                                                  static_cast<std::uint8_t>(file[at + 1]) << 8);
    if (length < 0) break;
    packets.push_back(file.substr(at + 2, static_cast<std::size_t>(length)));
    at += 2 + static_cast<std::size_t>(length);
  }
  return packets;
}

inline std::string LengthBytes(std::uint16_t length) {
  return {static_cast<char>(length & 0xff), static_cast<char>(length >> 8)};
}

inline std::string PacketRecord(std::string_view payload) {
  return LengthBytes(static_cast<std::uint16_t>(payload.size())) + std::string(payload);
}

// A SILK file of the header and the packets, ended as the SDK ends its files when asked.
inline std::string BuildSilkFile(std::string_view header, const std::vector<std::string>& packets,
                                 bool endMark = true) {
  std::string file(header);
  for (const std::string& packet : packets) file += PacketRecord(packet);
  if (endMark) file += LengthBytes(0xffff);
  return file;
}

// A crafted note of one packet followed by `lost` lost packets (two length bytes of zero
// each): without a bound, 128 KB of it would decode to 44 minutes of concealment.
inline std::string LostPacketNote(std::string_view header, const std::string& packet, int lost) {
  std::string file = BuildSilkFile(header, {packet}, false);
  file.append(static_cast<std::size_t>(lost) * 2, '\0');
  return file;
}
