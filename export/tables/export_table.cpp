/*
 * Writes an in-memory table through a TableWriter and returns the writer's Finish result.
 */
#include "export/tables/export_table.h"

int WriteTable(TableFormat format, const std::string& targetPath, const std::vector<ExportColumn>* columns,
               const std::vector<ExportCell>* cells, ExportOutput& output) {
  if (columns == nullptr || cells == nullptr || columns->empty() || columns->front().count <= 0) return kTableFailed;
  // Only the first column's count sizes the table. Titles past the list's end stay empty, and
  // columns past the count are ignored.
  std::vector<std::wstring> titles(static_cast<std::size_t>(columns->front().count));
  for (std::size_t i = 0; i < titles.size() && i < columns->size(); ++i) titles[i] = (*columns)[i].title;
  TableWriter writer(targetPath, format, titles, output);
  for (const ExportCell& cell : *cells) {
    if (!writer.Ok()) break;
    writer.AddCell(std::wstring_view(cell.text));
  }
  return writer.Finish();
}
