/*
 * Streams table files row by row as CSV or TXT into a staged output file. A constructor creates
 * the file only when there are titles, then writes the byte-order mark and, for CSV, the title
 * cells. Each AddCell escapes or pads one cell into scratch_, and EndCell writes it, adding CR LF
 * after the last column. Finish fills a short row, commits the file and maps the errno to a result
 * code, while Abandon drops the file. Both formats read texts through ForEachCharacter, so they
 * decode malformed bytes and a leading mark the same way.
 */
#include "export/tables/table_writer.h"

#include <cerrno>

#include "foundation/settings/app_settings.h"
#include "platform/text/utf.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// TXT cells are padded to these widths (UTF-16 units) plus one space.
constexpr std::size_t kFirstColumnWidth = 10;
constexpr std::size_t kOtherColumnWidth = 20;

// Calls ascii(byte) for every ASCII byte and other(codePoint) for every other character of
// the text, a malformed sequence as U+FFFD; a leading U+FEFF is skipped.
template <class Ascii, class Other>
void ForEachCharacter(std::string_view text, Ascii&& ascii, Other&& other) {
  // Only one leading mark is skipped; a mark later in the text is kept as a character.
  std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      ascii(static_cast<char>(byte));
      ++pos;
      continue;
    }
    char32_t codePoint = 0;
    // pos advances by the byte count DecodeUtf8At returns, and the decoded code point goes to
    // other.
    pos += DecodeUtf8At(text, pos, codePoint);
    other(codePoint);
  }
}

}  // namespace

// Any value other than 1, including 0, selects TXT.
TableFormat ChosenTableFormat() { return theSettings.exportCsv == 1 ? TableFormat::kCsv : TableFormat::kTxt; }

std::string_view TableExtension(TableFormat format) { return format == TableFormat::kCsv ? ".csv" : ".txt"; }

TableWriter::TableWriter(const ExportFolder& folder, std::string name, TableFormat format,
                         std::span<const std::wstring> titles, ExportOutput& output)
    : format_(format), columns_(titles.size()) {
  // With no titles file_ stays empty, so Ok() is false, every cell is ignored and Finish returns
  // kTableFailed.
  if (columns_ == 0) return;
  file_.emplace(folder, std::move(name), output);
  Begin(titles);
}

TableWriter::TableWriter(std::string targetPath, TableFormat format, std::span<const std::wstring> titles,
                         ExportOutput& output)
    : format_(format), columns_(titles.size()) {
  if (columns_ == 0) return;
  file_.emplace(std::move(targetPath), output);
  Begin(titles);
}

void TableWriter::Begin(std::span<const std::wstring> titles) {
  // If staging failed, nothing is written; later cells see Ok() false.
  if (!file_->Ok()) return;
  file_->Write(kByteOrderMark.data(), kByteOrderMark.size());
  if (format_ != TableFormat::kCsv) return;
  // Titles go through AddCell, so they are escaped like data, and after the last one column_ wraps
  // to 0 and the line ends.
  for (const std::wstring& title : titles) AddCell(std::wstring_view(title));
}

TableWriter::~TableWriter() = default;

void TableWriter::AddCell(std::wstring_view text) { AddCell(std::string_view(WideToUtf8(text))); }

void TableWriter::AddCell(std::string_view utf8) {
  // After a failure cells are dropped and column_ stops advancing.
  if (!Ok()) return;
  scratch_.clear();
  if (format_ == TableFormat::kCsv) {
    WriteCsvField(utf8);
  } else {
    WriteTxtField(utf8);
  }
  EndCell();
}

void TableWriter::AddRow(std::span<const std::string_view> cells) {
  for (std::size_t column = 0; column < columns_; ++column) {
    // Cells beyond columns_ are ignored and missing ones are empty, so two cells in a three-column
    // table add one empty cell.
    AddCell(column < cells.size() ? cells[column] : std::string_view());
  }
}

void TableWriter::WriteCsvField(std::string_view utf8) {
  // The comma is part of the cell that follows it, so a row never starts or ends with one.
  if (column_ > 0) scratch_ += ',';
  scratch_ += '"';
  ForEachCharacter(
      utf8,
      [this](char c) {
        // An inner quote is doubled, so say "hi" becomes "say ""hi""".
        if (c == '"') scratch_ += '"';
        scratch_ += c;
      },
      [this](char32_t codePoint) { AppendUtf8(scratch_, codePoint); });
  scratch_ += '"';
}

void TableWriter::WriteTxtField(std::string_view utf8) {
  // Counts UTF-16 units, not bytes, so multibyte UTF-8 text pads to the same width as ASCII.
  std::size_t units = 0;
  bool afterCr = false;
  ForEachCharacter(
      utf8,
      [&](char c) {
        // A line break, CR LF or either alone, becomes one space.
        const bool joinsCr = c == '\n' && afterCr;
        afterCr = c == '\r';
        if (joinsCr) return;
        scratch_ += (c == '\r' || c == '\n') ? ' ' : c;
        ++units;
      },
      [&](char32_t codePoint) {
        afterCr = false;
        AppendUtf8(scratch_, codePoint);
        // A code point above U+FFFF counts as two units, one surrogate pair.
        units += codePoint > 0xFFFF ? 2 : 1;
      });
  // A longer text still gets one space, so that it never runs into the next column.
  const std::size_t width = column_ == 0 && columns_ > 1 ? kFirstColumnWidth : kOtherColumnWidth;
  // A 10-unit first-column text gets 10 - 10 + 1 = 1 space, an empty one gets 11, and a 12-unit
  // one gets 1.
  scratch_.append(units <= width ? width - units + 1 : 1, ' ');
}

void TableWriter::EndCell() {
  // The line end joins the last cell's bytes, so each cell costs one Write.
  if (++column_ == columns_) {
    column_ = 0;
    scratch_ += kLineEnd;
  }
  file_->Write(scratch_.data(), scratch_.size());
}

int TableWriter::Finish() {
  // A second Finish, a Finish after Abandon, or a writer that never had a file returns
  // kTableFailed.
  if (finished_ || !file_) return kTableFailed;
  while (column_ != 0 && Ok()) AddCell(std::string_view());
  finished_ = true;
  if (file_->Commit()) return kTableWritten;
  // ENOSPC or EDQUOT gives kTableDiskFull; any other commit failure gives kTableFailed.
  return IsDiskFullError(file_->Error()) ? kTableDiskFull : kTableFailed;
}

void TableWriter::Abandon() {
  // finished_ makes a later Finish fail, and resetting file_ drops the staged file without
  // committing it.
  finished_ = true;
  file_.reset();
}

int TableWriter::Error() const {
  // Without a file EINVAL is reported, so strerror still gets a valid errno.
  if (!file_) return EINVAL;
  return file_->Error();
}
