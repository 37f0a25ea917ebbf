/*
 * Loads the MP3 encoder library at run time into one record shared by the whole process and
 * resolves the LAME entry points by name. LoadLameLibrary opens the library under the current name
 * and looks up every entry point; LoadedLameEntryPoints hands them out only when the library is
 * open and all were found. FreeLameLibrary closes it and clears the pointers, and
 * SetLameLibraryName changes the name that the next open uses.
 */
#include "export/voice/lame_library.h"

#include <utility>

#include "export/voice/voice_converter.h"
#include "platform/dynlib/dynamic_library.h"

namespace {

// The run-time package's library name (libmp3lame0), not the development link.
constexpr char kLameLibraryName[] = "libmp3lame.so.0";

// The single record behind every call here; name starts as the run-time library name.
struct LameLibrary {
  std::string name = kLameLibraryName;
  DynamicLibrary library;
  LameEntryPoints entryPoints{};
  bool complete = false;
};

LameLibrary& TheLameLibrary() {
  static LameLibrary lame;
  return lame;
}

template <typename Function>
bool Resolve(DynamicLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.Symbol(name));
  return function != nullptr;
}

}  // namespace

bool LoadLameLibrary() {
  LameLibrary& lame = TheLameLibrary();
  // A second call neither reopens the library nor looks the entry points up again.
  if (lame.library.IsLoaded()) return true;
  if (!lame.library.Open(lame.name)) return false;
  LameEntryPoints& e = lame.entryPoints;
  // Every entry point is looked up, so a missing one leaves the others resolved, as a
  // caller that checks them one by one would expect.
  const bool found[] = {
      Resolve(lame.library, "lame_init", e.init),
      Resolve(lame.library, "lame_set_in_samplerate", e.setInSamplerate),
      Resolve(lame.library, "lame_set_num_channels", e.setNumChannels),
      Resolve(lame.library, "lame_init_params", e.initParams),
      Resolve(lame.library, "lame_encode_buffer", e.encodeBuffer),
      Resolve(lame.library, "lame_encode_flush", e.encodeFlush),
      Resolve(lame.library, "lame_close", e.close),
  };
  // complete ends true only when every lookup in found succeeded.
  lame.complete = true;
  for (const bool each : found) lame.complete = lame.complete && each;
  return lame.complete;
}

void FreeLameLibrary() {
  LameLibrary& lame = TheLameLibrary();
  lame.library.Close();
  // Cleared so that no pointer into the closed library stays reachable.
  lame.entryPoints = {};
  lame.complete = false;
}

const LameEntryPoints* LoadedLameEntryPoints() {
  const LameLibrary& lame = TheLameLibrary();
  return lame.library.IsLoaded() && lame.complete ? &lame.entryPoints : nullptr;
}

void SetLameLibraryName(std::string name) { TheLameLibrary().name = std::move(name); }
