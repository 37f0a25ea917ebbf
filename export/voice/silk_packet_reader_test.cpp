// The packet reader and the decoder behind it on damaged input: every cut copy of a
// vector gives exactly the whole packets before the cut, and byte-flipped copies decode
// without reading or writing out of bounds (run under AddressSanitizer in the sanitize
// build).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "export/voice/silk_decoder.h"
#include "export/voice/silk_packet_reader.h"
#include "export/voice/tests/silk_encoded_speech.h"
#include "export/voice/tests/silk_test_files.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The bytes as a read-only stream.
std::unique_ptr<std::FILE, FileCloser> MemoryFile(std::string& bytes) {
  return std::unique_ptr<std::FILE, FileCloser>(::fmemopen(bytes.data(), bytes.size(), "rb"));
}

std::vector<std::string> ReadAll(SilkPacketReader& reader) {
  std::vector<std::string> packets;
  std::vector<std::uint8_t> payload(kMaxSilkPacketBytes);
  while (const auto length = reader.Next(payload)) {
    packets.emplace_back(reinterpret_cast<const char*>(payload.data()), *length);
  }
  return packets;
}

class CountingSink : public PcmSink {
 public:
  bool Write(std::span<const std::int16_t> samples) override {
    largest = std::max(largest, samples.size());
    ++calls;
    return true;
  }
  std::size_t largest = 0;
  int calls = 0;
};

std::vector<std::string> FirstPackets(std::size_t count) {
  std::vector<std::string> packets = SplitSilkPackets(ReadFileBytes(kSilkVectorFolder + kCutVector.bitstream));
  packets.resize(count);
  return packets;
}

TEST(SilkPacketReader, ReadsLostPacketsAndStopsForGoodAtTheEnd) {
  const std::vector<std::string> packets = {"abc", "", std::string(kMaxSilkPacketBytes, 'x'), "d"};
  std::string file = BuildSilkFile(kWeChatHeader, packets) + PacketRecord("after the end mark");
  const auto stream = MemoryFile(file);
  SilkPacketReader reader(stream.get());
  std::string header;
  ASSERT_TRUE(reader.ReadHeader(&header));
  EXPECT_EQ(header, "#!SILK_V3");
  EXPECT_EQ(ReadAll(reader), packets);
  std::vector<std::uint8_t> payload(kMaxSilkPacketBytes);
  EXPECT_FALSE(reader.Next(payload).has_value());
}

TEST(SilkPacketReader, EveryCutCopyGivesTheWholePacketsBeforeTheCut) {
  const std::vector<std::string> packets = FirstPackets(40);
  const std::string whole = BuildSilkFile(kSdkHeader, packets);
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string bytes = whole.substr(0, cut);
    const auto stream = MemoryFile(bytes);
    SilkPacketReader reader(stream.get());
    std::string header;
    const bool headerRead = reader.ReadHeader(&header);
    ASSERT_EQ(headerRead, cut >= kSdkHeader.size());
    if (!headerRead) {
      EXPECT_EQ(header, whole.substr(1, cut - 1));
      continue;
    }
    std::vector<std::string> expected;
    std::size_t end = kSdkHeader.size();
    for (const std::string& packet : packets) {
      end += 2 + packet.size();
      if (end > cut) break;
      expected.push_back(packet);
    }
    ASSERT_EQ(ReadAll(reader), expected);
  }
}

TEST(SilkPacketReader, ByteFlippedCopiesDecodeWithinBounds) {
  // Packet 3 of the vector lost; and packets that carry redundant copies with packet 10
  // lost, so that every copy also searches the (possibly damaged) packets 11 and 12 for
  // its copy and decodes what it finds.
  std::vector<std::string> vector = FirstPackets(12);
  vector[3].clear();
  std::vector<std::string> redundant = EncodeSpeech(true, 14);
  std::vector<SKP_uint8> copy(redundant[11].size());
  SKP_int16 copyLength = 0;
  SKP_Silk_SDK_search_for_LBRR(reinterpret_cast<const SKP_uint8*>(redundant[11].data()),
                               static_cast<SKP_int>(redundant[11].size()), 1, copy.data(), &copyLength);
  ASSERT_GT(copyLength, 0);
  redundant[10].clear();

  for (const auto& packets : {vector, redundant}) {
    const std::string whole = BuildSilkFile(kSdkHeader, packets);
    for (std::size_t at = kSdkHeader.size(); at < whole.size(); ++at) {
      for (const std::uint8_t flip : {std::uint8_t{0xff}, std::uint8_t{0x10}}) {
        SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << int{flip});
        std::string bytes = whole;
        bytes[at] = static_cast<char>(bytes[at] ^ flip);
        const auto stream = MemoryFile(bytes);
        SilkPacketReader reader(stream.get());
        std::string header;
        ASSERT_TRUE(reader.ReadHeader(&header));
        CountingSink sink;
        EXPECT_TRUE(DecodeSilkPackets(reader, sink).written);
        // Every stream drains its two read-ahead positions.
        EXPECT_GE(sink.calls, 2);
        // Never more than five 20 ms frames at 24 kHz per packet.
        EXPECT_LE(sink.largest, 5u * 480u);
      }
    }
  }
}

}  // namespace
