/*
 * Shared run state and a lazily created table for the simple record-type exporters. ExportRun
 * keeps the cancel check, record counts, progress posts, disk-full reporting and the store's
 * written or failed item counts. SimpleTable builds its TableWriter only at the first NextRow, so
 * a type with no exported row never makes a file. For the same reason End dereferences the writer
 * and must follow at least one row, which RunSimpleExport ensures by testing Empty first. End
 * posts progress around EndTable, which either abandons the file on cancel or finishes it and
 * credits the rows.
 */
#include "export/tables/simple_table_export.h"

#include <cstring>

#include "export/tables/export_folders.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/time_version.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"

std::string LangTextUtf8(const wchar_t* key) { return WideToUtf8(LoadLangString(key, L"UI")); }

std::string LocalTimeCell(std::int64_t time, const char* format) {
  // A zero or negative time gives an empty cell without calling the formatter.
  if (time <= 0) return {};
  char buffer[kLocalTimeBufferSize] = {};
  FormatLocalTime(time, format, buffer);
  return buffer;
}

std::vector<std::wstring> ColumnTitles(std::span<const wchar_t* const> keys) {
  std::vector<std::wstring> titles;
  titles.reserve(keys.size());
  // Titles keep the order of the keys, so title i heads the column filled by cell i of each row.
  for (const wchar_t* key : keys) titles.push_back(LoadLangString(key, L"UI"));
  return titles;
}

// [SECTION] ExportRun

ExportRun::ExportRun(CResultStore& store, IResultOwner& owner, HWND progressWindow,
                     const std::atomic<std::int32_t>* cancel)
    : yes(LangTextUtf8(L"Yes")),
      no(LangTextUtf8(L"No")),
      store_(store),
      progressWindow_(progressWindow),
      cancel_(cancel),
      deletedOnly_(owner.IsDeletedOnly()),
      diskFull_(owner.GetMainWindow()) {}

void ExportRun::LogCounts(const wchar_t* tag) const {
  // Without any counted record no line is logged, for example when a cancel came before the first
  // row.
  if (total_ > 0) WriteLogLine(L"%ls:T=%d,D=%d", tag, total_, deleted_);
}

void ExportRun::Progress(int step, int steps) const {
  // Posted, not sent, so the export thread does not wait; End posts 2/5, 3/5 and 4/5 in turn.
  PostMessage(progressWindow_, WM_EXPORT_PROGRESS, static_cast<WPARAM>(step), static_cast<LPARAM>(steps));
}

int ExportRun::EndTable(TableWriter& table, const std::string& path, int rows, const wchar_t* tag) {
  // Cancelled() also sets cutShort_ here, so the caller's Result turns the returned kTableWritten
  // into kTableCut; the rows are counted neither as written nor as failed.
  if (Cancelled()) {
    table.Abandon();
    return kTableWritten;
  }
  // The Finish result passes through diskFull_, which tells the main window of a full disk once
  // per run and returns the result unchanged.
  const int result = ReportDiskFull(table.Finish());
  // A full disk credits neither count; only a written table adds its rows to the store's written
  // items.
  if (result == kTableWritten) store_.CountWrittenItems(rows);
  if (result == kTableFailed) {
    WriteLogLine(L"%ls:table failed=%ls (%ls)", tag, Utf8ToWide(path).c_str(),
                 Utf8ToWide(std::strerror(table.Error())).c_str());
    store_.CountFailedItems(rows);
  }
  return result;
}

// [SECTION] SimpleTable

SimpleTable::SimpleTable(ExportRun& run, CResultStore& store, const ExportFolder& folder, std::uint32_t type,
                         std::span<const wchar_t* const> titleKeys)
    : run_(run),
      output_(store.GetExportOutput()),
      folder_(folder),
      name_(TableFileName(LoadLangString(DataTypeLangKey(type), L"UI"), ChosenTableFormat())),
      path_(folder.PathOf(name_)),
      titleKeys_(titleKeys) {}

TableWriter& SimpleTable::NextRow(bool deleted) {
  // Titles are loaded here, so a type that never gets a row loads none and makes no file.
  if (!writer_) writer_.emplace(folder_, name_, ChosenTableFormat(), ColumnTitles(titleKeys_), output_);
  // The run's totals cover every table of the exporter call, while rows_ counts only this table's
  // rows for EndTable.
  run_.Count(deleted);
  ++rows_;
  return *writer_;
}

int SimpleTable::End(const wchar_t* tag) {
  run_.Progress(2, 5);
  // A cancel seen after step 2 skips the later progress posts; EndTable checks the flag again and
  // abandons the file.
  if (run_.Cancelled()) return run_.EndTable(*writer_, path_, rows_, tag);  // given up: 1
  run_.Progress(3, 5);
  const int result = run_.EndTable(*writer_, path_, rows_, tag);
  run_.Progress(4, 5);
  return result;
}
