// A whole table in memory, as the WeChat exporters build one per chat or group: its
// columns and its cells in row order. WriteTable streams it through a TableWriter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/files/export_output.h"
#include "export/tables/table_writer.h"

struct ExportColumn {
  std::int32_t count = 0;   // the table's column count; only the first column's is read
  std::int32_t column = 0;  // position from 0
  std::wstring title;
};

struct ExportCell {
  std::int32_t row = 0;  // not read by the writers: the list order decides
  std::int32_t column = 0;
  std::wstring text;
};

// Writes the table at targetPath (UTF-8). Cell number i (from 1) ends a row when i is a
// multiple of the column count; a short last row is filled with empty cells. kTableWritten,
// kTableDiskFull or kTableFailed, which a missing list, an empty column list or a column
// count of 0 also give (then no file is made). Posts nothing: the store's WriteCsvTable and
// WriteTxtTable report a full disk.
int WriteTable(TableFormat format, const std::string& targetPath, const std::vector<ExportColumn>* columns,
               const std::vector<ExportCell>* cells, ExportOutput& output = ExportOutput::Files());
