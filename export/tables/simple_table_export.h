// What the simple exporters and the WeChat contacts exporter share: the run of one
// exporter call (cancel flag, deleted-only filter, progress, full disk told once, the
// count of records and of deleted ones, the log line) and the cell texts of records.
//
// A table is streamed: its file is made at the first exported row, so a table with no row
// makes no file, and a cancel before the end gives the file up; nothing half-written ever
// appears under a table's name.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/tables/disk_full_notice.h"
#include "export/tables/table_writer.h"
#include "scan/stores/result_store.h"

// A record's text field as a cell: null reads as empty.
inline std::string_view RecordText(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

// A language text of section "UI" as UTF-8, loaded once per exporter call.
std::string LangTextUtf8(const wchar_t* key);

// A time in local time by the strftime format: empty for a time <= 0 (none, or one that
// could not be read: never the start of 1970) and for a time the C library cannot convert.
std::string LocalTimeCell(std::int64_t time, const char* format);

// The localized column titles of the keys.
std::vector<std::wstring> ColumnTitles(std::span<const wchar_t* const> keys);

class ExportRun {
 public:
  // owner: the store's main window, present with a window handle.
  ExportRun(CResultStore& store, IResultOwner& owner, HWND progressWindow, const std::atomic<std::int32_t>* cancel);

  // True when the flag pointer is null or the flag is set: the exporter stops there, and is cut
  // short from then on.
  bool Cancelled() const {
    if (cancel_ == nullptr || cancel_->load(std::memory_order_relaxed) != 0) cutShort_ = true;
    return cutShort_;
  }
  // The exporter's result: kTableCut once a cancel was seen, unless the disk was full. A flag set
  // after the exporter's last look leaves its whole selection written.
  int Result(int result) const { return cutShort_ && result != kTableDiskFull ? kTableCut : result; }
  // Whether a record with these flags is exported: ticked, visible and, under the
  // deleted-only filter, deleted. Messages (which have no checked byte) pass checked = true.
  bool Passes(bool checked, bool hidden, bool deleted) const {
    return checked && !hidden && (!deletedOnly_ || deleted);
  }
  void Count(bool deleted) {
    ++total_;
    if (deleted) ++deleted_;
  }
  int Total() const { return total_; }
  // "<tag>:T=%d,D=%d" when anything was counted.
  void LogCounts(const wchar_t* tag) const;
  void Progress(int step, int steps) const;

  // Finishes a table (or gives it up when cancelled) and reports it: a full disk to the main
  // window once, any other failure logged by the table's name and its rows counted as
  // failed items. Returns the writer's result, or kTableWritten when given up.
  int EndTable(TableWriter& table, const std::string& path, int rows, const wchar_t* tag);
  int ReportDiskFull(int result) { return diskFull_.Report(result); }
  // Records that could not be written, for the final count of missing items.
  void CountFailed(int items) { store_.CountFailedItems(items); }

  const std::string yes;
  const std::string no;

 private:
  CResultStore& store_;
  HWND progressWindow_;
  const std::atomic<std::int32_t>* cancel_;
  mutable bool cutShort_ = false;  // a look at the flag found it set
  bool deletedOnly_;
  DiskFullNotice diskFull_;
  int total_ = 0;
  int deleted_ = 0;
};

// One simple record type's table: its file in the target folder, named by the type, made
// when the first row comes.
class SimpleTable {
 public:
  SimpleTable(ExportRun& run, CResultStore& store, const ExportFolder& folder, std::uint32_t type,
              std::span<const wchar_t* const> titleKeys);
  // The writer for the next row (made now for the first), counted in the run.
  TableWriter& NextRow(bool deleted);
  bool Empty() const { return !writer_.has_value(); }
  // Steps 2-4 of 5, then the table finished or given up; the result of the exporter.
  int End(const wchar_t* tag);

 private:
  ExportRun& run_;
  ExportOutput& output_;
  const ExportFolder& folder_;
  std::string name_;
  std::string path_;
  std::span<const wchar_t* const> titleKeys_;
  std::optional<TableWriter> writer_;
  int rows_ = 0;
};

// The exporter's frame: 0 without main window or records; progress step 1; kTableCut once
// cancelled before the start; otherwise fill(run, table) adds the rows.
template <class Map, class Fill>
int RunSimpleExport(CResultStore& store, IResultOwner* owner, const Map& map, HWND progressWindow,
                    const ExportFolder& folder, const std::atomic<std::int32_t>* cancel, std::uint32_t type,
                    std::span<const wchar_t* const> titleKeys, const wchar_t* tag, Fill&& fill) {
  if (owner == nullptr || owner->GetMainWindow() == nullptr || map.empty()) return kTableFailed;
  ExportRun run(store, *owner, progressWindow, cancel);
  run.Progress(1, 5);
  if (run.Cancelled()) return kTableCut;
  SimpleTable table(run, store, folder, type, titleKeys);
  for (const auto& [index, record] : map) {
    if (run.Cancelled()) break;
    if (record != nullptr) fill(run, table, *record);
  }
  if (table.Empty()) return kTableFailed;  // nothing to export: no file, no log line
  const int result = table.End(tag);
  run.LogCounts(tag);
  return run.Result(result);
}
