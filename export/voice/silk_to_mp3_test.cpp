// SILK to MP3: the MP3 read back by FFmpeg's decoder is mono at 24,000 Hz and as long as the
// speech, or as the bounds of a crafted note allow; without the encoder library nothing is
// written; nothing ever appears beside the source, and a failed conversion leaves no file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "export/voice/lame_library.h"
#include "export/voice/tests/silk_test_files.h"
#include "export/voice/voice_converter.h"
#include "platform/testing/full_disk.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

struct Mp3Facts {
  int channels = 0;
  int sampleRate = 0;
  std::int64_t samples = 0;
  int frames = 0;
};

// Parses and decodes the whole MP3 file with libavcodec.
Mp3Facts DecodeMp3(const std::string& bytes) {
  Mp3Facts facts;
  // The decoder notes LAME's bit reservoir use at the start; only the figures matter here.
  av_log_set_level(AV_LOG_FATAL);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
  AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MP3);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (codec == nullptr || parser == nullptr || context == nullptr || packet == nullptr || frame == nullptr ||
      avcodec_open2(context, codec, nullptr) != 0) {
    ADD_FAILURE() << "libavcodec has no MP3 decoder";
    return facts;
  }
  auto receive = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      facts.channels = frame->ch_layout.nb_channels;
      facts.sampleRate = frame->sample_rate;
      facts.samples += frame->nb_samples;
      ++facts.frames;
    }
  };
  std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
  input.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  const std::uint8_t* data = input.data();
  int left = static_cast<int>(bytes.size());
  // A last call with no input makes the parser hand over its last frame.
  for (bool done = false; !done;) {
    done = left == 0;
    const int used = av_parser_parse2(parser, context, &packet->data, &packet->size, data, left,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    data += used;
    left -= used;
    if (packet->size > 0 && avcodec_send_packet(context, packet) == 0) receive();
  }
  avcodec_send_packet(context, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  av_parser_close(parser);
  return facts;
}

class SilkToMp3FileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string voice = ReadFileBytes(kSilkVectorFolder + kCutVector.bitstream);
    voice.insert(0, 1, '\x02');  // as WeChat writes it
    source_ = folder_.Write("source/voice.aud", voice);
    std::filesystem::create_directories(folder_.File("out"));
  }
  void TearDown() override {
    FreeLameLibrary();
    SetLameLibraryName("libmp3lame.so.0");
    // Whatever happened, the source's folder holds the source alone.
    EXPECT_EQ(ScopedTempFolder::Listing(folder_.File("source")), std::vector<std::string>{"voice.aud"});
  }

  std::wstring Source() const { return Utf8ToWide(source_); }
  std::wstring Target() const { return Utf8ToWide(folder_.File("out/voice.mp3")); }

  ScopedTempFolder folder_;
  std::string source_;
};

TEST_F(SilkToMp3FileTest, WritesMonoAt24kHzOfTheSpeechDuration) {
  ASSERT_TRUE(LoadLameLibrary());
  ASSERT_TRUE(SilkToMp3File(Source(), Target()));
  EXPECT_EQ(ScopedTempFolder::Listing(folder_.File("out")), std::vector<std::string>{"voice.mp3"});
  const Mp3Facts mp3 = DecodeMp3(ReadFileBytes(folder_.File("out/voice.mp3")));
  EXPECT_EQ(mp3.channels, 1);
  EXPECT_EQ(mp3.sampleRate, 24000);
  // 13.52 s of speech; LAME adds its encoder delay and pads the last frame (576 samples a
  // frame at this rate), and its first frame is an empty tag frame.
  const std::int64_t speech = kCutVector.packets * kCutVector.packetMs * 24;
  EXPECT_GE(mp3.samples, speech);
  EXPECT_LE(mp3.samples, speech + 4 * 576);
}

// One packet and 65,000 lost ones: the note ends once its lost packets pass a second, where
// it once made 44 minutes of MP3.
TEST_F(SilkToMp3FileTest, ACraftedNoteEndsAfterASecondOfLostPackets) {
  ASSERT_TRUE(LoadLameLibrary());
  const std::vector<std::string> packets = SplitSilkPackets(ReadFileBytes(kSilkVectorFolder + kCutVector.bitstream));
  const std::string crafted = folder_.Write("source2/lost.aud", LostPacketNote(kWeChatHeader, packets[0], 65000));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(SilkToMp3File(Utf8ToWide(crafted), Target()));
  testing::internal::GetCapturedStdout();
  const Mp3Facts mp3 = DecodeMp3(ReadFileBytes(folder_.File("out/voice.mp3")));
  // The packet and a second of concealment, 40 ms each.
  const std::int64_t kept = (1 + 1000 / kCutVector.packetMs) * kCutVector.packetMs * 24;
  EXPECT_GE(mp3.samples, kept);
  EXPECT_LE(mp3.samples, kept + 4 * 576);
}

TEST_F(SilkToMp3FileTest, FailsWithoutWritingWhenTheEncoderIsMissingOrIncomplete) {
  for (const char* library : {"libmp3lame-missing.so.0", "libz.so.1"}) {
    SCOPED_TRACE(library);
    FreeLameLibrary();
    SetLameLibraryName(library);
    EXPECT_FALSE(LoadLameLibrary());
    EXPECT_FALSE(SilkToMp3File(Source(), Target()));
    EXPECT_TRUE(ScopedTempFolder::Listing(folder_.File("out")).empty());
  }
  // Never loaded at all.
  FreeLameLibrary();
  EXPECT_FALSE(SilkToMp3File(Source(), Target()));
  EXPECT_TRUE(ScopedTempFolder::Listing(folder_.File("out")).empty());
}

TEST_F(SilkToMp3FileTest, FailedConversionsLeaveNoFile) {
  ASSERT_TRUE(LoadLameLibrary());
  const std::string broken = folder_.Write("source2/broken.aud", "#!SILK_V2 not a voice note");
  EXPECT_FALSE(SilkToMp3File(Utf8ToWide(broken), Target()));
  EXPECT_FALSE(SilkToMp3File(Source(), Utf8ToWide(folder_.File("out/missing/voice.mp3"))));
  EXPECT_TRUE(ScopedTempFolder::Listing(folder_.File("out")).empty());

  // A full disk.
  EXPECT_EQ(ExitCodeOnFullDisk(16 * 1024, [this] {
              std::fclose(stdout);
              return SilkToMp3File(Source(), Target()) ? 1 : 0;
            }),
            0);
  EXPECT_TRUE(ScopedTempFolder::Listing(folder_.File("out")).empty());
}

}  // namespace
