// The cases of bench_export: each turns the bench's synthetic messages into the records of
// its data type, files them in the store and runs that type's exporter once on this thread.
// A case is one entry of kExportBenchCases (bench_export.cpp); its own source file defines
// the function.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/files/export_folder.h"
#include "scan/stores/result_store.h"

// One message as every case and the sqlite3 peer see it: the peer writes exactly these six
// columns (deleted, outgoing, name, phone, time, body).
struct BenchMessage {
  std::string body;  // 20-200 characters: commas, quotes, line breaks, non-ASCII
  std::int64_t time = 0;
  bool outgoing = false;
  bool deleted = false;
};

// Messages per chat.
inline constexpr std::size_t kBenchChatMessages = 1000;

struct ExportBenchContext {
  CResultStore& store;
  IResultOwner& owner;  // its main window takes WM_DISK_FULL; its manifest reader is the case's
  HWND progressWindow;
  ExportFolder folder;  // the target folder, open

  // Runs the exporter call alone under the clock and the memory watch; its result.
  int Measure(const std::function<int()>& exporter);
  double ms = 0;
  double extraRssMb = 0;  // peak resident memory during the call above that before it
};

// Files the messages as records of the case's type and runs the exporter through Measure;
// returns the exporter's result.
using ExportBenchCase = int (*)(const std::vector<BenchMessage>& messages, ExportBenchContext& context);

int RunSmsExportBench(const std::vector<BenchMessage>& messages, ExportBenchContext& context);
int RunWxExportBench(const std::vector<BenchMessage>& messages, ExportBenchContext& context);
int RunPhotoExportBench(const std::vector<BenchMessage>& messages, ExportBenchContext& context);
int RunWaExportBench(const std::vector<BenchMessage>& messages, ExportBenchContext& context);
