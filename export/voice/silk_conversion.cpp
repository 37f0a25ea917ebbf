/*
 * Converts one SILK voice file into a staged output. The input is opened only if it is a regular
 * file and its header is checked. Every decoded packet's samples then go through an EncodingSink
 * into the PcmEncoder, which writes them to the staged output. Afterwards the encoder is flushed
 * and the output committed. Any failure prints a line and returns 0 without a commit.
 */
#include "export/voice/silk_conversion.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "export/voice/silk_decoder.h"
#include "export/voice/silk_packet_reader.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Voice files come out of a backup: a pipe or a device by that name must not hang or feed
// the export, so only a regular file is read.
InputFile OpenRegularFile(const std::string& path) {
  // O_NONBLOCK makes opening a FIFO that has no writer return at once instead of waiting. fstat on
  // the same descriptor then tests the very file that will be read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // On success the FILE owns the descriptor and FileCloser closes it; if fdopen fails, it is
  // closed here.
  InputFile file(::fdopen(fd, "rb"));
  if (!file) ::close(fd);
  return file;
}

// Passes each packet's samples from the decoder straight to Encode, with the same staged output.
class EncodingSink : public PcmSink {
 public:
  EncodingSink(PcmEncoder& encoder, StagedOutputFile& output) : encoder_(encoder), output_(output) {}
  bool Write(std::span<const std::int16_t> samples) override { return encoder_.Encode(samples, output_); }

 private:
  PcmEncoder& encoder_;
  StagedOutputFile& output_;
};

}  // namespace

int ConvertSilkFile(const std::string& silkPath, StagedOutputFile& output, PcmEncoder& encoder, float* duration) {
  const std::string& outputPath = output.TargetPath();
  const InputFile input = OpenRegularFile(silkPath);
  if (!input) {
    std::printf("Error: could not open input file %s\n", silkPath.c_str());
    return 0;
  }
  SilkPacketReader reader(input.get());
  std::string header;
  if (!reader.ReadHeader(&header)) {
    std::printf("Error: Wrong Header %s\n", header.c_str());
    return 0;
  }
  // The input and its header are checked first, so a bad input is reported before any output
  // problem.
  if (!output.Ok()) {
    std::printf("Error: could not open output file %s\n", outputPath.c_str());
    return 0;
  }
  EncodingSink sink(encoder, output);
  const SilkDecodeTotals totals = DecodeSilkPackets(reader, sink);
  // Short-circuiting runs Finish only after every packet was written, and Commit only after Finish
  // succeeds.
  if (!totals.written || !encoder.Finish(output) || !output.Commit()) {
    std::printf("Error: could not write output file %s\n", outputPath.c_str());
    return 0;
  }
  if (totals.cutShort) std::printf("Note: %s was cut at a bound of its length\n", silkPath.c_str());
  // For example, 300 packets with a last packet of 20 ms give 300 * 20 * 0.001 = 6.0 seconds.
  if (duration != nullptr) *duration = static_cast<float>(totals.packets * totals.lastPacketMs) * 0.001f;
  return 1;
}
