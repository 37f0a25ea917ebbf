// The MP3 encoder library, loaded at run time, and its entry points by name. Our own
// declarations of the LAME calls the converter makes; the encoder state stays opaque.
#pragma once

#include <string>

struct lame_global_struct;
using LameFlags = lame_global_struct*;

struct LameEntryPoints {
  LameFlags (*init)();
  int (*setInSamplerate)(LameFlags, int);
  int (*setNumChannels)(LameFlags, int);
  int (*initParams)(LameFlags);
  int (*encodeBuffer)(LameFlags, const short* left, const short* right, int samples,
                      unsigned char* mp3, int mp3Size);
  int (*encodeFlush)(LameFlags, unsigned char* mp3, int mp3Size);
  int (*close)(LameFlags);
};

// The entry points when the library is loaded and every one of them is present, else null.
const LameEntryPoints* LoadedLameEntryPoints();

// The library name LoadLameLibrary opens from now on; tests point it at a missing library
// or one without the entry points.
void SetLameLibraryName(std::string name);
