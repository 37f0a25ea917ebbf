// The store's generic table writers: a table in memory written through the table writer,
// with a full disk told to the main window.
#include "scan/stores/result_store.h"

#include "export/tables/disk_full_notice.h"
#include "export/tables/export_table.h"
#include "platform/text/utf.h"

ExportOutput& CResultStore::GetExportOutput() {
  return exportOutput_ != nullptr ? *exportOutput_ : ExportOutput::Files();
}

int CResultStore::WriteCsvTable(const std::wstring& path, const std::vector<ExportColumn>* columns,
                                const std::vector<ExportCell>* cells) {
  DiskFullNotice notice(mainWindow_ != nullptr ? mainWindow_->GetMainWindow() : nullptr);
  return notice.Report(WriteTable(TableFormat::kCsv, WideToUtf8(path), columns, cells, GetExportOutput()));
}

int CResultStore::WriteTxtTable(const std::wstring& path, const std::vector<ExportColumn>* columns,
                                const std::vector<ExportCell>* cells) {
  DiskFullNotice notice(mainWindow_ != nullptr ? mainWindow_->GetMainWindow() : nullptr);
  return notice.Report(WriteTable(TableFormat::kTxt, WideToUtf8(path), columns, cells, GetExportOutput()));
}
