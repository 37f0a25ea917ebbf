// Table files byte for byte: the CSV a reader reads back, the TXT layout, the mark and line
// ends, and the file appearing whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/files/tests/failing_export_output.h"
#include "export/tables/export_table.h"
#include "export/tables/table_writer.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";

// Cells fill rows in order by the title count, so six cells under three titles make two rows. Each
// call uses its own temporary folder.
std::string WriteRows(TableFormat format, const std::vector<std::wstring>& titles,
                      const std::vector<std::string_view>& cells) {
  const ScopedTempFolder folder;
  const std::string path = folder.File("t.out");
  TableWriter writer(path, format, titles);
  for (const std::string_view cell : cells) writer.AddCell(cell);
  EXPECT_EQ(writer.Finish(), kTableWritten);
  return ScopedTempFolder::Read(path);
}

TEST(table_writer, CsvGoldenBytes) {
  // The quoted title checks that the title line is escaped like data, and the empty fifth cell
  // checks that an empty field is written as "".
  const std::string bytes =
      WriteRows(TableFormat::kCsv, {L"A", L"B \"x\"", L"C"}, {"a", "b", "c", "d", "", "f"});
  EXPECT_EQ(bytes, kMark +
                       "\"A\",\"B \"\"x\"\"\",\"C\"\r\n"
                       "\"a\",\"b\",\"c\"\r\n"
                       "\"d\",\"\",\"f\"\r\n");
}

TEST(table_writer, CsvKeepsEveryCharacterInsideTheQuotes) {
  struct Case {
    std::string_view text;
    std::string field;
  };
  // Each case is a one-column table, so the expected file is the mark, the title line and one
  // field line.
  const Case cases[] = {
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a,b\tc", "\"a,b\tc\""},
      {"line1\r\nline2\rline3\nend", "\"line1\r\nline2\rline3\nend\""},
      {"=1+2", "\"=1+2\""},
      {"\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80", "\"\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80\""},
      // Malformed bytes read as U+FFFD, one leading U+FEFF is dropped, as on the pages.
      {"a\xFF" "b\xC3", "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""},
      {"\xEF\xBB\xBFx\xEF\xBB\xBF", "\"x\xEF\xBB\xBF\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteRows(TableFormat::kCsv, {L"T"}, {c.text}), kMark + "\"T\"\r\n" + c.field + "\r\n") << c.text;
  }
}

// With two columns, ten x's fill the first column with one space and twenty z's fill the second
// with one space. Eleven y's and twenty-one w's each go past their width and get one space. The
// empty cells become 11 and 21 spaces.
TEST(table_writer, TxtPadsToElevenAndTwentyOneAndLongerTextsGetOneSpace) {
  const std::string ten(10, 'x');
  const std::string eleven(11, 'y');
  const std::string twenty(20, 'z');
  const std::string twentyOne(21, 'w');
  const std::string bytes =
      WriteRows(TableFormat::kTxt, {L"A", L"B"}, {ten, twenty, eleven, twentyOne, "", ""});
  EXPECT_EQ(bytes, kMark + ten + " " + twenty + " \r\n" + eleven + " " + twentyOne + " \r\n" +
                       std::string(11, ' ') + std::string(21, ' ') + "\r\n");
}

TEST(table_writer, TxtColumnsReadBackApartWhateverTheirLength) {
  // Texts without blanks, as a reader splits the lines at blanks: names that fill the first
  // column or go past it, addresses that fill a column of 21 or go past it, then a date.
  struct Row {
    std::string name, address, date;
  };
  // The fifth row has a name past the first column and an address of exactly 21 units, so widths
  // are measured in UTF-16 units, not bytes.
  const Row rows[] = {
      {"Anna", "anna@example.org", "2015/11/30"},
      {"Bartholomew", "xxxxxx2015@icloud.com", "2015/11/30"},     // 11 and 21: each fills its column
      {"Maximiliane", "x2015@icloud.com", "2016/01/02"},
      {"Jo", "a.very.long.address.2015@icloud.com", "2017/03/04"},  // past its column
      {"\xE5\xBC\xA0\xE4\xBC\x9F\xE5\xBC\xA0\xE4\xBC\x9F\xE5\xBC\xA0\xE4\xBC\x9F\xE5\xBC\xA0\xE4\xBC\x9F"
       "\xE5\xBC\xA0\xE4\xBC\x9F\xF0\x9F\x98\x80",                       // 12 characters, 13 units
       "\xF0\x9F\x98\x80" + std::string(19, 'e'), "2018/05/06"},       // 21 units
  };
  std::vector<std::string_view> cells;
  for (const Row& row : rows) cells.insert(cells.end(), {row.name, row.address, row.date});
  const std::string bytes = WriteRows(TableFormat::kTxt, {L"Name", L"Address", L"Date"}, cells);
  ASSERT_TRUE(bytes.starts_with(kMark));
  std::vector<std::vector<std::string>> read;
  std::size_t start = kMark.size();
  // Splits the output at CR LF into lines and each line at runs of spaces into fields, the way a
  // reader of the TXT layout would.
  for (std::size_t end = bytes.find("\r\n", start); end != std::string::npos; end = bytes.find("\r\n", start)) {
    std::vector<std::string>& fields = read.emplace_back();
    const std::string line = bytes.substr(start, end - start);
    for (std::size_t at = line.find_first_not_of(' '); at != std::string::npos; at = line.find_first_not_of(' ', at)) {
      const std::size_t blank = line.find(' ', at);
      fields.push_back(line.substr(at, blank - at));
      at = blank;
    }
    start = end + 2;
  }
  // One parsed line per row and three fields per line show that no padding let two columns run
  // together.
  ASSERT_EQ(read.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(read[i], (std::vector<std::string>{rows[i].name, rows[i].address, rows[i].date})) << i;
  }
}

TEST(table_writer, TxtOneColumnCountsUtf16AndSpacesLineBreaks) {
  // One column: every cell is padded as an "other" column. A character above U+FFFF counts
  // two units; a line break (CR LF, CR or LF) becomes one space; quotes stay.
  const std::string bytes =
      WriteRows(TableFormat::kTxt, {L"only"}, {"\"q\"", "a\r\nb\rc\nd", "\xF0\x9F\x98\x80", "\xE4\xBD\xA0"});
  // With one column the width is 20 plus one space. "q" in quotes is 3 units, so 18 spaces follow;
  // "a b c d" is 7 units, so 14 follow. The four-byte character counts 2 units, so 19 follow, and
  // the three-byte one counts 1, so 20 follow.
  EXPECT_EQ(bytes, kMark + "\"q\"" + std::string(18, ' ') + "\r\n" + "a b c d" + std::string(14, ' ') + "\r\n" +
                       "\xF0\x9F\x98\x80" + std::string(19, ' ') + "\r\n" + "\xE4\xBD\xA0" + std::string(20, ' ') +
                       "\r\n");
}

TEST(table_writer, ReplacesAnExistingFileAndAbandonLeavesNothing) {
  const ScopedTempFolder folder;
  // The old content is longer than the new table, so any leftover bytes after the new rows would
  // show in the comparison.
  const std::string path = folder.Write("t.csv", "old content that is longer than the table");
  {
    TableWriter writer(path, TableFormat::kCsv, std::vector<std::wstring>{L"T"});
    writer.AddCell(std::string_view("new"));
    ASSERT_EQ(writer.Finish(), kTableWritten);
  }
  EXPECT_EQ(ScopedTempFolder::Read(path), kMark + "\"T\"\r\n\"new\"\r\n");
  {
    TableWriter writer(folder.File("gone.csv"), TableFormat::kCsv, std::vector<std::wstring>{L"T"});
    writer.AddCell(std::string_view("x"));
    writer.Abandon();
    // Abandon sets finished_, so this Finish fails and commits nothing.
    EXPECT_EQ(writer.Finish(), kTableFailed);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
  // Only the replaced file remains; the abandoned table left no file, staged or final.
  EXPECT_EQ(names, std::vector<std::string>{"t.csv"});
}

TEST(table_writer, FullDiskAndOtherFailuresLeaveNoFile) {
  struct Case {
    int error;
    int result;
  };
  for (const Case c : {Case{ENOSPC, kTableDiskFull}, Case{EDQUOT, kTableDiskFull}, Case{EIO, kTableFailed}}) {
    const ScopedTempFolder folder;
    FailingExportOutput disk(100, c.error);
    TableWriter writer(folder.File("t.csv"), TableFormat::kCsv, std::vector<std::wstring>{L"A", L"B"}, disk);
    // Rows are added until the injected failure turns Ok() false; the limit only stops the loop if
    // the failure never comes.
    for (int row = 0; row < 10000 && writer.Ok(); ++row) writer.AddRow(std::vector<std::string_view>{"cell", "cell"});
    EXPECT_FALSE(writer.Ok());
    EXPECT_EQ(writer.Error(), c.error);
    // ENOSPC and EDQUOT map to kTableDiskFull and EIO maps to kTableFailed, and in every case the
    // folder stays empty.
    EXPECT_EQ(writer.Finish(), c.result);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << c.error;
  }
}

TEST(table_writer, WriteTableListsBecomeRowsByColumnCount) {
  const ScopedTempFolder folder;
  const std::vector<ExportColumn> columns = {{2, 0, L"A"}, {2, 1, L"B"}};
  const std::vector<ExportCell> cells = {{0, 0, L"1"}, {0, 1, L"2"}, {1, 0, L"3"}};
  // Three cells over two columns: the second row gets only one cell and is padded with an empty
  // field.
  ASSERT_EQ(WriteTable(TableFormat::kCsv, folder.File("t.csv"), &columns, &cells), kTableWritten);
  // The short last row is filled.
  EXPECT_EQ(ScopedTempFolder::Read(folder.File("t.csv")), kMark + "\"A\",\"B\"\r\n\"1\",\"2\"\r\n\"3\",\"\"\r\n");

  const std::vector<ExportColumn> none;
  const std::vector<ExportColumn> zero = {{0, 0, L"A"}};
  // A null, empty or zero-column list fails before any file is made.
  EXPECT_EQ(WriteTable(TableFormat::kTxt, folder.File("a.txt"), nullptr, &cells), kTableFailed);
  EXPECT_EQ(WriteTable(TableFormat::kTxt, folder.File("b.txt"), &columns, nullptr), kTableFailed);
  EXPECT_EQ(WriteTable(TableFormat::kTxt, folder.File("c.txt"), &none, &cells), kTableFailed);
  EXPECT_EQ(WriteTable(TableFormat::kTxt, folder.File("d.txt"), &zero, &cells), kTableFailed);
  EXPECT_FALSE(std::filesystem::exists(folder.File("a.txt")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("d.txt")));
}

}  // namespace
