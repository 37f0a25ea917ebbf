// The table file of every export: CSV or TXT, UTF-8 with one byte-order mark, CR LF line
// ends, written row by row so that a table of millions of messages needs no more memory
// than one row.
//
// CSV is the form every spreadsheet and CSV reader reads back unchanged: every field, the
// titles too, in double quotes with inner quotes doubled, fields joined by ",", line breaks
// kept inside the quotes. TXT has no title line; a cell is followed by spaces up to 11
// characters (first column) or 21 (the others) when it is at most 10 or 20 UTF-16 units
// long, and by one space when it is longer; a line break inside a cell becomes a space so
// that its words stay apart.
//
// The file is made through the export-file layer: it appears under its name complete or
// not at all, writes are buffered, and a full disk (ENOSPC, EDQUOT) is told apart from any
// other failure.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "export/files/export_output.h"
#include "export/files/staged_output_file.h"

enum class TableFormat { kCsv, kTxt };

// The results of writing a table, as every exporter returns them.
inline constexpr int kTableWritten = 1;
inline constexpr int kTableFailed = 0;
inline constexpr int kTableDiskFull = -1;
// An exporter cut short by the export's cancel flag: a failure to the export, which tells the
// two apart by its flag.
inline constexpr int kTableCut = 0;

// The format the user chose: CSV when the setting "ExportCsv" is 1, TXT for any other value.
TableFormat ChosenTableFormat();
// ".csv" or ".txt".
std::string_view TableExtension(TableFormat format);

class TableWriter {
 public:
  // Makes the temporary file for the table name in the folder and writes the mark and, in
  // CSV, the title line. The titles also give the column count; none at all is a failure
  // (Ok() false, nothing made).
  TableWriter(const ExportFolder& folder, std::string name, TableFormat format, std::span<const std::wstring> titles,
              ExportOutput& output = ExportOutput::Files());
  // The same for the table at targetPath, its folder taken as it stands.
  TableWriter(std::string targetPath, TableFormat format, std::span<const std::wstring> titles,
              ExportOutput& output = ExportOutput::Files());
  // Removes the temporary file unless Finish committed it.
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // False once anything failed; later cells are then ignored.
  bool Ok() const { return file_.has_value() && file_->Ok() && file_->Error() == 0; }
  std::size_t ColumnCount() const { return columns_; }

  // Appends the next cell of the current row; after the last column the row ends. Texts are
  // UTF-8 as records hold them: malformed bytes become U+FFFD and a leading U+FEFF is
  // dropped, as when the text is read for display.
  void AddCell(std::string_view utf8);
  void AddCell(std::wstring_view text);
  // A whole row: missing cells are empty, surplus ones ignored.
  void AddRow(std::span<const std::string_view> cells);

  // Ends a row left short with empty cells, then commits the file. kTableWritten,
  // kTableDiskFull (ENOSPC or EDQUOT) or kTableFailed; the target is untouched then.
  int Finish();
  // Gives the file up: nothing appears under the target name.
  void Abandon();
  // The errno of the first failure; 0 while none.
  int Error() const;

 private:
  void Begin(std::span<const std::wstring> titles);
  void WriteCsvField(std::string_view utf8);
  void WriteTxtField(std::string_view utf8);
  void EndCell();

  TableFormat format_;
  std::size_t columns_ = 0;
  std::size_t column_ = 0;  // the column the next cell goes to
  std::optional<StagedOutputFile> file_;
  std::string scratch_;  // the cell being escaped; reused so that rows allocate nothing
  bool finished_ = false;
};
