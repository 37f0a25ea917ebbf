/*
 * Converts a SILK voice file to MP3 by running ConvertSilkFile with an encoder that hands the
 * decoded PCM to LAME through its loaded entry points. LameMp3Encoder sets LAME up for mono at the
 * decoder's rate, encodes samples in chunks in Encode and flushes in Finish, with one MP3 buffer
 * shared by both. ConvertToMp3 returns false before decoding starts when the library is not loaded
 * or LAME's setup failed.
 */
#include <algorithm>
#include <array>

#include "export/voice/lame_library.h"
#include "export/voice/silk_conversion.h"
#include "export/voice/silk_decoder.h"
#include "export/voice/voice_converter.h"
#include "platform/text/utf.h"

namespace {

// Samples handed to the encoder per call, and the MP3 buffer LAME asks for at that size
// (1.25 times the samples plus 7,200 bytes), which also holds a flush.
constexpr std::size_t kChunkSamples = 4096;
// Here that is 4,096 × 5 / 4 + 7,200 = 12,320 bytes.
constexpr std::size_t kMp3BufferBytes = kChunkSamples * 5 / 4 + 7200;

class LameMp3Encoder : public PcmEncoder {
 public:
  // The && chain stops at the first failure, so no setter is called with null flags.
  explicit LameMp3Encoder(const LameEntryPoints& lame) : lame_(lame), flags_(lame.init()) {
    // Mono at the decoder's rate; every other setting keeps LAME's defaults.
    ready_ = flags_ != nullptr && lame_.setInSamplerate(flags_, kSilkPcmSampleRate) >= 0 &&
             lame_.setNumChannels(flags_, 1) >= 0 && lame_.initParams(flags_) >= 0;
  }
  // Closes whenever init gave flags, even if a later setup step failed.
  ~LameMp3Encoder() override {
    if (flags_ != nullptr) lame_.close(flags_);
  }
  LameMp3Encoder(const LameMp3Encoder&) = delete;
  LameMp3Encoder& operator=(const LameMp3Encoder&) = delete;

  bool Ready() const { return ready_; }

  bool Encode(std::span<const std::int16_t> samples, StagedOutputFile& output) override {
    while (!samples.empty()) {
      // For 10,000 samples this gives chunks of 4,096, 4,096 and 1,808, so each chunk's output
      // fits mp3_.
      const std::size_t count = std::min(samples.size(), kChunkSamples);
      // One channel: LAME reads the left buffer only.
      const int written = lame_.encodeBuffer(flags_, samples.data(), samples.data(), static_cast<int>(count),
                                             mp3_.data(), static_cast<int>(mp3_.size()));
      if (!Append(written, output)) return false;
      samples = samples.subspan(count);
    }
    return true;
  }

  bool Finish(StagedOutputFile& output) override {
    return Append(lame_.encodeFlush(flags_, mp3_.data(), static_cast<int>(mp3_.size())), output);
  }

 private:
  // A negative count is LAME's error and fails the conversion; a count of zero is still passed to
  // Write.
  bool Append(int bytes, StagedOutputFile& output) {
    return bytes >= 0 && output.Write(mp3_.data(), static_cast<std::size_t>(bytes));
  }

  const LameEntryPoints& lame_;
  LameFlags flags_;
  bool ready_ = false;
  std::array<unsigned char, kMp3BufferBytes> mp3_{};
};

bool ConvertToMp3(const std::wstring& silkPath, StagedOutputFile& output) {
  const LameEntryPoints* lame = LoadedLameEntryPoints();
  if (lame == nullptr) return false;
  LameMp3Encoder encoder(*lame);
  if (!encoder.Ready()) return false;
  // Only a result of 1 counts as success; no duration is asked for.
  return ConvertSilkFile(WideToUtf8(silkPath), output, encoder, nullptr) == 1;
}

}  // namespace

bool SilkToMp3File(const std::wstring& silkPath, const std::wstring& mp3Path) {
  StagedOutputFile output(WideToUtf8(mp3Path));
  return ConvertToMp3(silkPath, output);
}

bool SilkToMp3File(const std::wstring& silkPath, const ExportFolder& folder, const std::string& mp3Name,
                   ExportOutput& exportOutput) {
  StagedOutputFile output(folder, mp3Name, exportOutput);
  return ConvertToMp3(silkPath, output);
}
