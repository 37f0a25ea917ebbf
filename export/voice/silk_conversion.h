// One SILK conversion from file to file, shared by the PCM and the MP3 converters.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "export/files/staged_output_file.h"

// Turns decoded samples (16-bit mono, 24,000 Hz) into the bytes of the output file.
class PcmEncoder {
 public:
  virtual ~PcmEncoder() = default;
  // False when the samples could not be encoded or written.
  virtual bool Encode(std::span<const std::int16_t> samples, StagedOutputFile& output) = 0;
  // Writes what the encoder still holds once every sample is in.
  virtual bool Finish(StagedOutputFile& output) = 0;
};

// Opens the SILK file (a regular file, read only, without waiting on a pipe), checks its
// header, decodes every packet through the encoder into the staged output and puts the
// output in place once all of it is written. The source's folder is
// never written to. 1 on success; 0 when the input cannot be opened, its header is wrong,
// or the output cannot be made or written, with the reason on standard output (and then
// no output file appears). A note that reaches a bound of silk_decoder.h ends there, with
// a line on standard output, and converts as far as that. On success *duration (when given) receives the packets counted
// times the last packet's length, in seconds.
int ConvertSilkFile(const std::string& silkPath, StagedOutputFile& output, PcmEncoder& encoder, float* duration);
