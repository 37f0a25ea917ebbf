// make_long_silk IN.silk PACKETS OUT.silk: writes a voice note of PACKETS packets, taking
// IN's packets in turn from its start again and again, in WeChat's form (0x02 "#!SILK_V3",
// no end mark). 1,500 packets of a 40 ms vector make a 60-second note.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "export/voice/silk_packet_reader.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int main(int argc, char** argv) {
  const long count = argc == 4 ? std::atol(argv[2]) : 0;
  if (count <= 0) {
    std::fprintf(stderr, "usage: make_long_silk IN.silk PACKETS OUT.silk\n");
    return 1;
  }
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(argv[1], "rb"));
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  SilkPacketReader reader(in.get());
  std::string header;
  std::vector<std::string> packets;
  std::vector<std::uint8_t> payload(kMaxSilkPacketBytes);
  if (reader.ReadHeader(&header)) {
    while (const auto length = reader.Next(payload)) {
      packets.emplace_back(reinterpret_cast<const char*>(payload.data()), *length);
    }
  }
  if (packets.empty()) {
    std::fprintf(stderr, "%s holds no SILK packets\n", argv[1]);
    return 1;
  }
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(argv[3], "wb"));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  std::fwrite("\x02#!SILK_V3", 1, 10, out.get());
  for (long i = 0; i < count; ++i) {
    const std::string& packet = packets[static_cast<std::size_t>(i) % packets.size()];
    const unsigned char length[2] = {static_cast<unsigned char>(packet.size() & 0xff),
                                     static_cast<unsigned char>(packet.size() >> 8)};
    std::fwrite(length, 1, 2, out.get());
    std::fwrite(packet.data(), 1, packet.size(), out.get());
  }
  if (std::fclose(out.release()) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
