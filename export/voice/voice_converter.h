// The voice converter: WeChat voice notes (SILK v3) to raw PCM and to MP3.
//
// PCM is 16-bit signed little-endian, one channel, 24,000 samples per second, no header.
// MP3 is the same signal encoded by LAME, one channel at 24,000 Hz (an MPEG-2 Layer III
// rate, so LAME resamples nothing). Output files appear whole or not at all, and nothing is
// ever written beside the source, which lives inside the user's backup. A note ends early
// at a run of lost packets longer than a second or at ten minutes (silk_decoder.h), so that
// a crafted file cannot fill the disk.
#pragma once

#include <string>

#include "export/files/export_folder.h"
#include "export/files/export_output.h"

// Decodes a SILK file into a PCM file. 1 on success; 0 when the input cannot be opened, its
// header is wrong, or the output cannot be made or written (the reason goes to standard
// output, and no output file appears). Paths are UTF-8 (the ANSI code page here), of any
// length. *duration (when given) receives the packets counted times the length of the last
// one, in seconds. Runs on any thread.
int SilkToPcmFile(const std::string& silkPath, const std::string& pcmPath, float* duration);
// The same with wide paths, which go through UTF-8.
int SilkToPcmFile(const std::wstring& silkPath, const std::wstring& pcmPath, float* duration);

// Decodes a SILK file and encodes it as an MP3 file, streaming from the decoder into the
// encoder. True when the MP3 file was written; false, with no MP3 file made, when the MP3
// encoder is not loaded (LoadLameLibrary), the SILK file cannot be decoded or the MP3 file
// cannot be written. The caller then copies the SILK file instead.
bool SilkToMp3File(const std::wstring& silkPath, const std::wstring& mp3Path);
// The same into the file mp3Name in the open folder (a link there is refused), written
// through output.
bool SilkToMp3File(const std::wstring& silkPath, const ExportFolder& folder, const std::string& mp3Name,
                   ExportOutput& output = ExportOutput::Files());

// Loads the MP3 encoder library ("libmp3lame.so.0", from the system's library search) and
// resolves its entry points. True when every entry point the converter uses is present, and
// at once when the library is loaded already; the library stays loaded either way.
bool LoadLameLibrary();
// Unloads the encoder library and forgets its entry points.
void FreeLameLibrary();

// The encoder state is process-wide and unguarded: exporters load, convert and free on their
// export thread, one exporter at a time.
