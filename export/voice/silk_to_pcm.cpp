/*
 * Writes decoded SILK audio to a file as bare 16-bit samples with no header, through
 * ConvertSilkFile, and returns its result.
 */
#include <bit>

#include "export/voice/silk_conversion.h"
#include "export/voice/voice_converter.h"
#include "platform/text/utf.h"

namespace {

// Samples go out in memory order, so this keeps the output little-endian.
static_assert(std::endian::native == std::endian::little, "PCM samples are written as they are held");

class RawPcmEncoder : public PcmEncoder {
 public:
  bool Encode(std::span<const std::int16_t> samples, StagedOutputFile& output) override {
    return output.Write(samples.data(), samples.size_bytes());
  }
  bool Finish(StagedOutputFile&) override { return true; }
};

}  // namespace

int SilkToPcmFile(const std::string& silkPath, const std::string& pcmPath, float* duration) {
  RawPcmEncoder encoder;
  StagedOutputFile output(pcmPath);
  return ConvertSilkFile(silkPath, output, encoder, duration);
}

// Converts both paths to UTF-8 and takes the narrow form.
int SilkToPcmFile(const std::wstring& silkPath, const std::wstring& pcmPath, float* duration) {
  return SilkToPcmFile(WideToUtf8(silkPath), WideToUtf8(pcmPath), duration);
}
