// bench_voice IN.silk OUT.(pcm|mp3): converts one voice note as the export does and
// measures it against references timed in the same run. Times are medians of 7 runs, the
// converter's and its reference's taken in turn, in CPU time (user and system, so that a
// busy machine does not blur the ratios):
//
//   duration_ms   length of the speech (PCM samples / 24)
//   decode_ms     SilkToPcmFile, file to file
//   bare_ms       a bare loop of the same SDK decoder calls over the file held in memory
//   decode_ratio  decode_ms / bare_ms
// and for an MP3:
//   mp3_ms        SilkToMp3File, decoding and encoding in one stream
//   encode_ms     mp3_ms - decode_ms
//   lame_ms       Debian's lame encoding the same PCM (raw, mono, 24 kHz) file to file
//   encode_ratio  encode_ms / lame_ms
//   mp3_wall_ms   SilkToMp3File in elapsed time
//   mp3_percent   mp3_wall_ms as a share of the speech's duration
// and peak_rss_kb, the process's largest resident size. Exit 0 on success, 1 with a
// one-line reason otherwise.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <SKP_Silk_SDK_API.h>

#include "export/voice/voice_converter.h"
#include "platform/text/utf.h"

extern char** environ;

namespace {

constexpr int kRuns = 7;

double Ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3; }

// CPU time of this process and of its reaped children, in milliseconds.
double CpuMs() {
  rusage self{};
  rusage children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return Ms(self.ru_utime) + Ms(self.ru_stime) + Ms(children.ru_utime) + Ms(children.ru_stime);
}

struct Timings {
  std::vector<double> cpu;
  std::vector<double> wall;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Job {
  std::function<bool()> run;
  std::string output;  // removed before each run, untimed: an export writes new files
};

// Runs the jobs in turn, kRuns times; false when one failed.
bool Measure(const std::vector<Job>& jobs, std::vector<Timings>& timings) {
  timings.assign(jobs.size(), {});
  for (int run = 0; run < kRuns; ++run) {
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      if (!jobs[j].output.empty()) std::filesystem::remove(jobs[j].output);
      const double cpu = CpuMs();
      const auto start = std::chrono::steady_clock::now();
      if (!jobs[j].run()) return false;
      timings[j].wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      timings[j].cpu.push_back(CpuMs() - cpu);
    }
  }
  return true;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The reference: packets decoded straight from memory, frames collected in one buffer,
// nothing written (the file's lengths trusted: the bench's input is known good).
bool BareDecode(const std::string& silk, std::size_t* samples) {
  std::size_t at = silk[0] == '\x02' ? 10 : 9;
  SKP_int32 size = 0;
  SKP_Silk_SDK_Get_Decoder_Size(&size);
  std::vector<std::uint8_t> state(static_cast<std::size_t>(size));
  SKP_Silk_SDK_InitDecoder(state.data());
  SKP_SILK_SDK_DecControlStruct control{};
  control.API_sampleRate = 24000;
  control.framesPerPacket = 1;
  std::vector<SKP_int16> out(9600);
  *samples = 0;
  while (at + 2 <= silk.size()) {
    const auto length = static_cast<SKP_int16>(static_cast<std::uint8_t>(silk[at]) |
                                               static_cast<std::uint8_t>(silk[at + 1]) << 8);
    at += 2;
    if (length <= 0 || at + static_cast<std::size_t>(length) > silk.size()) break;
    const auto* payload = reinterpret_cast<const SKP_uint8*>(silk.data() + at);
    at += static_cast<std::size_t>(length);
    std::size_t used = 0;
    do {
      SKP_int16 count = 960;
      SKP_Silk_SDK_Decode(state.data(), &control, 0, payload, length, out.data() + used, &count);
      used += static_cast<std::size_t>(count);
    } while (control.moreInternalDecoderFrames != 0 && used + 960 <= out.size());
    *samples += used;
  }
  return true;
}

bool RunLame(const std::string& pcm, const std::string& mp3) {
  const char* argv[] = {"lame", "--quiet", "-r", "-s", "24", "-m", "m", "--bitwidth", "16",
                        "--signed", "--little-endian", pcm.c_str(), mp3.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // lame warns on standard error about raw input even when quiet.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, "lame", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return error == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Fail(const char* reason, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", reason, what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string output = argc == 3 ? argv[2] : "";
  const bool mp3 = output.ends_with(".mp3");
  if (!mp3 && !output.ends_with(".pcm")) {
    std::fprintf(stderr, "usage: bench_voice IN.silk OUT.(pcm|mp3)\n");
    return 1;
  }
  const std::string input = argv[1];
  std::string work = (std::filesystem::temp_directory_path() / "bench_voice.XXXXXX").string();
  if (mkdtemp(work.data()) == nullptr) return Fail("cannot make a work folder", work);
  struct RemoveWork {
    std::string path;
    ~RemoveWork() { std::filesystem::remove_all(path); }
  } removeWork{work};
  const std::string pcm = mp3 ? work + "/voice.pcm" : output;

  const std::string silk = ReadFileBytes(input);
  std::size_t bareSamples = 0;
  std::vector<Timings> decode;
  if (!Measure({{[&] { return SilkToPcmFile(input, pcm, nullptr) == 1; }, pcm},
                {[&] { return BareDecode(silk, &bareSamples); }, ""}},
               decode)) {
    return Fail("cannot decode", input);
  }
  const double decodeMs = Median(decode[0].cpu);
  const double bareMs = Median(decode[1].cpu);
  const double durationMs = static_cast<double>(std::filesystem::file_size(pcm)) / 48.0;
  std::printf("duration_ms: %.0f\ndecode_ms: %.2f\nbare_ms: %.2f\ndecode_ratio: %.2f\n", durationMs, decodeMs,
              bareMs, decodeMs / bareMs);
  if (mp3) {
    if (!LoadLameLibrary()) return Fail("cannot load", "libmp3lame.so.0");
    const std::wstring wideInput = Utf8ToWide(input);
    const std::wstring wideOutput = Utf8ToWide(output);
    std::vector<Timings> encode;
    const bool measured = Measure({{[&] { return SilkToMp3File(wideInput, wideOutput); }, output},
                                   {[&] { return RunLame(pcm, work + "/lame.mp3"); }, work + "/lame.mp3"}},
                                  encode);
    FreeLameLibrary();
    if (!measured) return Fail("cannot convert to MP3 or run lame", output);
    const double mp3Ms = Median(encode[0].cpu);
    const double lameMs = Median(encode[1].cpu);
    const double encodeMs = mp3Ms - decodeMs;
    const double mp3WallMs = Median(encode[0].wall);
    std::printf("mp3_ms: %.2f\nencode_ms: %.2f\nlame_ms: %.2f\nencode_ratio: %.2f\nmp3_wall_ms: %.2f\n"
                "mp3_percent: %.2f\n",
                mp3Ms, encodeMs, lameMs, encodeMs / lameMs, mp3WallMs, 100.0 * mp3WallMs / durationMs);
  }
  std::printf("peak_rss_kb: %ld\n", PeakRssKb());
  return 0;
}
