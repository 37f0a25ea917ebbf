// SILK to PCM: bit-exact with the SDK's reference decoder on its test vectors, in both
// header forms, the stream's edge cases on files cut from a vector, and the bounds of what
// a crafted note can make.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "export/voice/silk_decoder.h"
#include "export/voice/tests/silk_encoded_speech.h"
#include "export/voice/tests/silk_test_files.h"
#include "export/voice/voice_converter.h"
#include "platform/testing/full_disk.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

TEST(SilkToPcmFile, DecodesEveryVectorBitExactInBothHeaderForms) {
  const ScopedTempFolder folder;
  for (const SilkVector& vector : kSilkVectors) {
    SCOPED_TRACE(vector.bitstream);
    const std::string bitstream = ReadFileBytes(kSilkVectorFolder + vector.bitstream);
    const std::string reference = ReadFileBytes(kSilkVectorFolder + vector.reference);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(vector.packets * vector.packetMs * 48));
    // Packets counted: the vector's, plus the two drained read-ahead positions.
    const float expectedDuration = static_cast<float>((vector.packets + 2) * vector.packetMs) * 0.001f;

    // The SDK's form, through the 8-bit path form.
    float duration = 0;
    const std::string pcm = folder.File("sdk.pcm");
    ASSERT_EQ(SilkToPcmFile(kSilkVectorFolder + vector.bitstream, pcm, &duration), 1);
    EXPECT_TRUE(ReadFileBytes(pcm) == reference);
    EXPECT_FLOAT_EQ(duration, expectedDuration);

    // WeChat's form (0x02 in front), through the wide path form.
    const std::string wechat = folder.Write("voice.aud", std::string("\x02", 1) + bitstream);
    duration = 0;
    ASSERT_EQ(SilkToPcmFile(Utf8ToWide(wechat), Utf8ToWide(folder.File("wechat.pcm")), &duration), 1);
    EXPECT_TRUE(ReadFileBytes(folder.File("wechat.pcm")) == reference);
    EXPECT_FLOAT_EQ(duration, expectedDuration);
  }
}

struct StreamCase {
  const char* name;
  std::string file;               // the SILK file
  std::size_t pcmBytes;           // expected output length
  std::size_t exactPrefixBytes;   // how much of it equals the reference output
  bool cutShort = false;          // a bound of the note's length ended it
};

std::vector<StreamCase> StreamCases() {
  const std::string vector = ReadFileBytes(kSilkVectorFolder + kCutVector.bitstream);
  const std::vector<std::string> all = SplitSilkPackets(vector);
  const std::vector<std::string> ten(all.begin(), all.begin() + 10);
  std::vector<std::string> lost = ten;
  lost[5].clear();
  const std::string tenPackets = BuildSilkFile(kSdkHeader, ten, false);
  const std::size_t tenPcm = 10 * kCutPacketPcmBytes;
  // A concealed packet lasts as long as the packets before it: 40 ms, so 25 make a second.
  constexpr int kLostPerSecond = 1000 / 40;
  std::vector<std::string> secondGaps;
  for (int i = 0; i < 4; ++i) {
    secondGaps.push_back(all[static_cast<std::size_t>(i)]);
    secondGaps.insert(secondGaps.end(), kLostPerSecond, std::string());
  }
  // The vector's packets over and over, past ten minutes.
  std::vector<std::string> looped;
  for (int i = 0; i < 16000; ++i) looped.push_back(all[static_cast<std::size_t>(i) % all.size()]);
  const std::size_t tenMinutesPcm = std::size_t{kMaxNoteSeconds} * kSilkPcmSampleRate * 2;
  return {
      // The packet, then the empty second read-ahead position concealed.
      {"single packet", BuildSilkFile(kWeChatHeader, {all[0]}, false), 2 * kCutPacketPcmBytes,
       kCutPacketPcmBytes},
      // Concealed (these vectors carry no redundant copies): the length stays.
      {"lost packet in the middle", BuildSilkFile(kSdkHeader, lost), tenPcm, 5 * kCutPacketPcmBytes},
      {"truncated last packet", tenPackets + PacketRecord(all[10]).substr(0, 20), tenPcm, tenPcm},
      {"length past the end of the file", tenPackets + LengthBytes(0x7fff) + all[10], tenPcm, tenPcm},
      {"negative length ends the stream", tenPackets + LengthBytes(0x8000) + PacketRecord(all[10]),
       tenPcm, tenPcm},
      {"odd byte after the last packet", tenPackets + "\x05", tenPcm, tenPcm},
      // Two concealed positions: the first covers the one frame per packet the decoder starts
      // with, after which the decoder reports 0 frames per packet (it has decoded none).
      {"header only", std::string(kSdkHeader), 960, 0},
      // Bounds of what a crafted note makes: a run of lost packets past a second ends the
      // note (the 128 KB note of one packet and lost ones made 44 minutes of concealment),
      // runs of a second are kept, and ten minutes end any note.
      {"lost run past a second", LostPacketNote(kWeChatHeader, all[0], 65000),
       (1 + kLostPerSecond) * kCutPacketPcmBytes, kCutPacketPcmBytes, true},
      {"lost runs of a second", BuildSilkFile(kSdkHeader, secondGaps), secondGaps.size() * kCutPacketPcmBytes,
       kCutPacketPcmBytes},
      {"ten minutes", BuildSilkFile(kWeChatHeader, looped, false), tenMinutesPcm, all.size() * kCutPacketPcmBytes,
       true},
  };
}

TEST(SilkToPcmFile, EndsLosesAndDrainsPacketsAsTheReferenceDecoderDoes) {
  const ScopedTempFolder folder;
  const std::string reference = ReadFileBytes(kSilkVectorFolder + kCutVector.reference);
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    const std::string silk = folder.Write("case.silk", c.file);
    testing::internal::CaptureStdout();
    ASSERT_EQ(SilkToPcmFile(silk, folder.File("case.pcm"), nullptr), 1);
    const bool cutShort = testing::internal::GetCapturedStdout().find(" was cut at a bound") != std::string::npos;
    EXPECT_EQ(cutShort, c.cutShort);
    const std::string pcm = ReadFileBytes(folder.File("case.pcm"));
    ASSERT_EQ(pcm.size(), c.pcmBytes);
    EXPECT_TRUE(pcm.compare(0, c.exactPrefixBytes, reference, 0, c.exactPrefixBytes) == 0);
  }
}

TEST(SilkToPcmFile, RebuildsALostPacketFromTheRedundantCopyInTheNextOne) {
  const ScopedTempFolder folder;
  constexpr int kLost = 30;
  constexpr std::size_t kPacketBytes = 480 * 2;
  for (const bool redundancy : {true, false}) {
    SCOPED_TRACE(redundancy ? "with redundancy" : "without");
    std::vector<std::string> packets = EncodeSpeech(redundancy, 100);
    ASSERT_EQ(SilkToPcmFile(folder.Write("whole.silk", BuildSilkFile(kSdkHeader, packets)), folder.File("whole.pcm"),
                            nullptr), 1);
    packets[kLost].clear();
    ASSERT_EQ(SilkToPcmFile(folder.Write("lost.silk", BuildSilkFile(kSdkHeader, packets)), folder.File("lost.pcm"),
                            nullptr), 1);
    const std::string whole = ReadFileBytes(folder.File("whole.pcm"));
    const std::string lost = ReadFileBytes(folder.File("lost.pcm"));
    ASSERT_EQ(lost.size(), 100 * kPacketBytes);
    ASSERT_EQ(whole.size(), lost.size());
    EXPECT_EQ(whole.compare(0, kLost * kPacketBytes, lost, 0, kLost * kPacketBytes), 0);
    // With these settings the copy decodes to the very samples of the lost packet;
    // concealment only guesses.
    const bool lostPacketRebuilt = whole.compare(kLost * kPacketBytes, kPacketBytes, lost, kLost * kPacketBytes,
                                                 kPacketBytes) == 0;
    EXPECT_EQ(lostPacketRebuilt, redundancy);
  }
}

TEST(SilkToPcmFile, FailsWithZeroAndWritesNothing) {
  const ScopedTempFolder folder;
  const std::string bitstream = ReadFileBytes(kSilkVectorFolder + kCutVector.bitstream);
  const std::string good = folder.Write("good.silk", bitstream);
  ASSERT_EQ(::mkfifo(folder.File("pipe.silk").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string silk;
    std::string pcm;
    const char* message;
  } cases[] = {
      {"wrong version digit", folder.Write("v4.silk", "#!SILK_V4" + bitstream.substr(9)),
       folder.File("out.pcm"), "Error: Wrong Header !SILK_V4\n"},
      {"0x02 form with a wrong digit", folder.Write("v2.silk", "\x02#!SILK_V2" + bitstream.substr(9)),
       folder.File("out.pcm"), "Error: Wrong Header #!SILK_V2\n"},
      {"empty file", folder.Write("empty.silk", ""), folder.File("out.pcm"), "Error: Wrong Header \n"},
      {"missing input", folder.File("missing.silk"), folder.File("out.pcm"),
       "Error: could not open input file"},
      // A pipe by a voice file's name would block the export: only regular files are read.
      {"pipe", folder.File("pipe.silk"), folder.File("out.pcm"), "Error: could not open input file"},
      {"output folder missing", good, folder.File("no/such/out.pcm"), "Error: could not open output file"},
      {"output is a folder", good, folder.Path(), "Error: could not open output file"},
  };
  const std::vector<std::string> before = ScopedTempFolder::Listing(folder.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SilkToPcmFile(c.silk, c.pcm, nullptr), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr(c.message));
    EXPECT_EQ(ScopedTempFolder::Listing(folder.Path()), before);
  }
}

TEST(SilkToPcmFile, TakesPathsOfAnyLength) {
  const ScopedTempFolder folder;
  // Well past the 260 characters of the original, with a name at the file system's limit.
  std::string deep = folder.Path();
  for (int i = 0; i < 6; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const std::string name = "\xe8\xaf\xad\xe9\x9f\xb3" + std::string(249, 'n');  // 255 bytes
  const std::string silk = deep + "/" + name;
  std::filesystem::copy_file(kSilkVectorFolder + kCutVector.bitstream, silk);
  ASSERT_GT(silk.size(), 600u);
  ASSERT_EQ(SilkToPcmFile(Utf8ToWide(silk), Utf8ToWide(deep + "/out.pcm"), nullptr), 1);
  EXPECT_EQ(ReadFileBytes(deep + "/out.pcm"), ReadFileBytes(kSilkVectorFolder + kCutVector.reference));
}

// A full disk, faked with a file size limit in a child process: the conversion fails and
// leaves neither a partial output nor a temporary file, and an older output stays as it was.
TEST(SilkToPcmFile, FullDiskFailsAndLeavesTheOldOutput) {
  const ScopedTempFolder folder;
  const std::string pcm = folder.Write("out.pcm", "old");
  EXPECT_EQ(ExitCodeOnFullDisk(64 * 1024, [&pcm] {
              std::fclose(stdout);
              return SilkToPcmFile(kSilkVectorFolder + kCutVector.bitstream, pcm, nullptr) == 0 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(ScopedTempFolder::Listing(folder.Path()), std::vector<std::string>{"out.pcm"});
  EXPECT_EQ(ReadFileBytes(pcm), "old");
}

}  // namespace
