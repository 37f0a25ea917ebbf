// bench_export N csv|txt CASE [FOLDER]: one export of N synthetic messages (20-200
// characters with commas, quotes, line breaks and non-ASCII text; chats of 1,000) by the
// exporter of CASE (sms, and the cases listed in kExportBenchCases; "photos" copies one photo
// file per message) on this thread, into FOLDER or a temporary folder removed after. Then `sqlite3 -csv` writes the same messages
// (six columns, times through strftime(..., 'localtime')) from a database the bench made.
// Prints messages, ms, messages_per_s, extra_rss_mb (peak resident memory of the export
// above the resident memory before it), sqlite3_ms and ratio (ms / sqlite3_ms). Exit 0, 1
// for bad arguments, 2 when the export or sqlite3 failed.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/export_bench.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/process_values.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pairs a CASE name from the command line with its exporter; main picks an entry by exact string
// match on argv[3].
struct NamedCase {
  const char* name;
  ExportBenchCase run;
};
// The order here is only the order Usage lists the names in; because the lookup in main never
// breaks, a duplicated name would resolve to its last entry.
constexpr NamedCase kExportBenchCases[] = {
    {"sms", RunSmsExportBench},
    {"wx", RunWxExportBench},
    {"wa", RunWaExportBench},
    {"photos", RunPhotoExportBench},
};

// Words that push the exporters' quoting and encoding: commas, double quotes, CR LF and LF breaks,
// tabs, a leading '=', accented Latin, Cyrillic, Chinese, Arabic, Greek and emoji.
constexpr const char* kWords[] = {
    "hello", "see", "you", "at", "the", "station,", "\"ok\"", "thanks", "dinner", "tonight", "café", "très",
    "привет", "спасибо", "你好", "明天见", "مرحبا", "😀", "👍", "Grüße", "a,b", "\"quoted, text\"", "=SUM(A1)", "line\nbreak",
    "cr\r\nlf", "tab\there", "über", "naïve", "Ζωή",
};

// Seed 1 makes each run with the same count produce the same messages. Each body joins random
// words with spaces until its length, counted in Utf8ToWide units, reaches a target of 20 to 200,
// so the last word can overshoot. For a target of 20: "hello" (5), " thanks" (12), " dinner" (19),
// " tonight" (27), then it stops.
std::vector<BenchMessage> MakeMessages(std::size_t count) {
  std::mt19937 random(1);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<std::size_t> length(20, 200);
  std::vector<BenchMessage> messages(count);
  // Times start at 1500000000 Unix seconds and grow by 0 to 599 seconds per message, so they never
  // decrease.
  std::int64_t time = 1500000000;
  for (BenchMessage& m : messages) {
    const std::size_t wanted = length(random);
    std::size_t characters = 0;
    while (characters < wanted) {
      if (characters > 0) {
        m.body += ' ';
        ++characters;
      }
      const std::string_view w = kWords[word(random)];
      m.body += w;
      characters += Utf8ToWide(w).size();
    }
    time += static_cast<std::int64_t>(random() % 600);
    m.time = time;
    // About half of the messages are outgoing and about one in ten is deleted.
    m.outgoing = random() % 2 == 0;
    m.deleted = random() % 10 == 0;
  }
  return messages;
}

// Resident memory now (VmRSS) or its peak (VmHWM) in MiB.
double MemoryMb(const char* field) {
  // Values are in kB after the label; strtod skips the spaces and stops at " kB", so "VmRSS:
  // 204800 kB" gives 200.0. A missing field or unreadable file gives 0.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
  }
  return 0;
}

// Lets VmHWM start again from the resident memory of now.
void ResetPeakMemory() {
  // Writing "5" to clear_refs is the Linux request that resets VmHWM to the current RSS; if the
  // write fails, the peak still counts from process start.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

bool MakeDatabase(const std::string& path, const std::vector<BenchMessage>& messages) {
  sqlite3* raw = nullptr;
  // sqlite3_open can return a handle even when it fails, so it is closed here before returning.
  if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) {
    sqlite3_close(raw);
    return false;
  }
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
  // BEGIN makes every insert part of one transaction, committed by the final COMMIT; an early
  // return closes the handle with the transaction still open, which rolls it back.
  if (sqlite3_exec(db.get(),
                   "CREATE TABLE message(deleted INTEGER, outgoing INTEGER, name TEXT, phone TEXT, time INTEGER, "
                   "body TEXT); BEGIN;",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_stmt* rawStatement = nullptr;
  if (sqlite3_prepare_v2(db.get(), "INSERT INTO message VALUES(?,?,?,?,?,?)", -1, &rawStatement, nullptr) != SQLITE_OK) {
    return false;
  }
  // Declared after db, so it is destroyed first: the statement is finalized before sqlite3_close
  // runs.
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> insert(rawStatement, sqlite3_finalize);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const BenchMessage& m = messages[i];
    // Consecutive runs of kBenchChatMessages messages share one contact name; with 1,000, messages
    // 0 to 999 are "Contact 0" and message 1000 is "Contact 1".
    const std::string name = "Contact " + std::to_string(i / kBenchChatMessages);
    sqlite3_bind_int(insert.get(), 1, m.deleted ? 1 : 0);
    sqlite3_bind_int(insert.get(), 2, m.outgoing ? 1 : 0);
    // TRANSIENT because name is destroyed each iteration; the phone literal and the bodies outlive
    // the statement, so they are bound STATIC.
    sqlite3_bind_text(insert.get(), 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 4, "+15550100", -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert.get(), 5, m.time);
    sqlite3_bind_text(insert.get(), 6, m.body.c_str(), static_cast<int>(m.body.size()), SQLITE_STATIC);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) return false;
    // Reset lets the statement step again; the next iteration rebinds all six parameters.
    sqlite3_reset(insert.get());
  }
  return sqlite3_exec(db.get(), "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// `sqlite3 -csv DB SELECT... > output`; the milliseconds it took, or nothing.
std::optional<double> RunSqlite3(const std::string& database, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout goes to output, created or truncated.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Writable copies, because the argv array handed to posix_spawnp holds char*.
  std::string argv0 = "sqlite3", csv = "-csv", db = database;
  std::string query =
      "SELECT CASE deleted WHEN 1 THEN 'Yes' ELSE 'No' END, CASE outgoing WHEN 1 THEN 'Sent' ELSE 'Received' END, "
      "name, phone, strftime('%Y/%m/%d %H:%M:%S', time, 'unixepoch', 'localtime'), body FROM message;";
  char* argv[] = {argv0.data(), csv.data(), db.data(), query.data(), nullptr};
  // The time covers spawning sqlite3, its whole run and the wait.
  const auto start = Clock::now();
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "sqlite3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // Short-circuiting skips waitpid when the spawn failed. Any of these gives nothing: failed
  // spawn, failed wait, exit by signal, or a non-zero exit status.
  if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

// Records RSS before the run, restarts the peak, runs the exporter and stores its time and its
// peak above the starting RSS, floored at 0. For example, 50 MiB before and an 80 MiB peak give
// 30. Returns the exporter's result unchanged.
int ExportBenchContext::Measure(const std::function<int()>& exporter) {
  const double rssBefore = MemoryMb("VmRSS:");
  ResetPeakMemory();
  const auto start = Clock::now();
  const int result = exporter();
  ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  extraRssMb = std::max(0.0, MemoryMb("VmHWM:") - rssBefore);
  return result;
}

namespace {

int Usage() {
  std::fprintf(stderr, "usage: bench_export N csv|txt CASE [FOLDER]; CASE:");
  for (const NamedCase& c : kExportBenchCases) std::fprintf(stderr, " %s", c.name);
  std::fprintf(stderr, "\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return Usage();
  // Non-numeric text parses as 0, which the count check below rejects.
  const std::size_t count = std::strtoull(argv[1], nullptr, 10);
  const std::string_view format = argv[2];
  if (count == 0 || (format != "csv" && format != "txt")) return Usage();
  ExportBenchCase run = nullptr;
  for (const NamedCase& c : kExportBenchCases) {
    if (std::string_view(argv[3]) == c.name) run = c.run;
  }
  if (run == nullptr) return Usage();
  theSettings.exportCsv = format == "csv" ? 1 : 0;
  ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);  // the English texts of the build

  const ScopedTempFolder work;
  // With FOLDER the output stays there; otherwise it goes to "export" inside the temporary folder,
  // which is removed when work goes out of scope.
  const std::string folder = argc == 5 ? std::string(argv[4]) : work.File("export");
  std::filesystem::create_directories(folder);
  const std::vector<BenchMessage> messages = MakeMessages(count);

  FakeMessageDispatcher dispatcher;
  ScopedMessageDispatcher installed(dispatcher);
  class Owner final : public IResultOwner {
   public:
    explicit Owner(HWND window) : window_(window) {}
    HWND GetMainWindow() override { return window_; }
    std::uint32_t GetSelectedTypes() override { return 0x1ffff; }
    bool IsDeletedOnly() override { return false; }
    int GetPageAccount(int) override { return 0; }
    void ShowSearchLayout(int) override {}
    IFileParser* GetFileParser() override { return nullptr; }

   private:
    HWND window_;
  } owner(dispatcher.CreateWindow());
  CResultStore store(&owner);
  ExportBenchContext context{store, owner, dispatcher.CreateWindow(), ExportFolder::Open(folder)};

  // The export runs first, so the database built below falls outside its time and memory figures.
  const int result = run(messages, context);
  const double ms = context.ms;

  const std::string database = work.File("messages.db");
  const bool made = MakeDatabase(database, messages);
  // sqlite3 runs only when the database was built; otherwise sqlite3_ms and ratio print as 0.
  const std::optional<double> sqliteMs = made ? RunSqlite3(database, work.File("sqlite3.csv")) : std::nullopt;

  std::printf("messages: %zu\nms: %.1f\nmessages_per_s: %.0f\nextra_rss_mb: %.1f\n", count, ms,
              ms > 0 ? count * 1000.0 / ms : 0.0, context.extraRssMb);
  std::printf("sqlite3_ms: %.1f\nratio: %.2f\n", sqliteMs.value_or(0.0),
              sqliteMs && *sqliteMs > 0 ? ms / *sqliteMs : 0.0);
  // The figures are printed even on failure; the exit is 0 only when the exporter returned 1 and
  // sqlite3 succeeded.
  return result == 1 && sqliteMs ? 0 : 2;
}
