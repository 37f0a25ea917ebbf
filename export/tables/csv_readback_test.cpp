// CSV tables as two common readers read them: Python's csv module (with the mark, as
// "utf-8-sig") and sqlite3's .import. Every text comes back unchanged, and every row has
// exactly the table's columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "export/tables/table_writer.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

// Every line the command prints.
std::vector<std::string> RunLines(const std::string& command) {
  std::vector<std::string> lines;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return lines;
  std::string line;
  for (int c = std::fgetc(pipe.get()); c != EOF; c = std::fgetc(pipe.get())) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  return lines;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = {
      "plain",
      "say \"hi\" and \"\"bye\"\"",
      "\"",
      "a,b,,c",
      "tab\there",
      "cr\ronly",
      "lf\nonly",
      "crlf\r\nboth\r\n",
      std::string(10000, 'x') + ",\"\n",
      "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C",                      // CJK
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",  // Arabic
      "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",                                        // emoji
      "=1+2",
      "",
      " leading and trailing ",
  };
  return texts;
}

// The table: a title row, then one row per text (its number, the text).
std::string WriteTable(const ScopedTempFolder& folder) {
  const std::string path = folder.File("readback.csv");
  TableWriter writer(path, TableFormat::kCsv, std::vector<std::wstring>{L"number", L"text"});
  for (std::size_t i = 0; i < Texts().size(); ++i) {
    writer.AddCell(std::string_view(std::to_string(i)));
    writer.AddCell(std::string_view(Texts()[i]));
  }
  EXPECT_EQ(writer.Finish(), kTableWritten);
  return path;
}

TEST(csv_readback, PythonCsvModule) {
  const ScopedTempFolder folder;
  const std::string path = WriteTable(folder);
  // One line per row: the fields' UTF-8 bytes in hex, separated by spaces.
  const std::vector<std::string> rows = RunLines(
      "python3 -c \"import csv,sys\n"
      "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
      "  for row in csv.reader(f): print(' '.join(x.encode('utf-8').hex().upper() or '-' for x in row))\" '" +
      path + "'");
  ASSERT_EQ(rows.size(), Texts().size() + 1);
  EXPECT_EQ(rows[0], Hex("number") + " " + Hex("text"));
  for (std::size_t i = 0; i < Texts().size(); ++i) {
    const std::string text = Texts()[i].empty() ? "-" : Hex(Texts()[i]);
    EXPECT_EQ(rows[i + 1], Hex(std::to_string(i)) + " " + text) << "text " << i;
  }
}

TEST(csv_readback, Sqlite3Import) {
  const ScopedTempFolder folder;
  const std::string path = WriteTable(folder);
  // The title row names the columns of the new table.
  const std::vector<std::string> rows = RunLines("sqlite3 :memory: '.import --csv " + path +
                                                 " t' 'SELECT number || char(32) || hex(text) FROM t ORDER BY rowid;'");
  ASSERT_EQ(rows.size(), Texts().size());
  for (std::size_t i = 0; i < Texts().size(); ++i) {
    EXPECT_EQ(rows[i], std::to_string(i) + " " + Hex(Texts()[i])) << "text " << i;
  }
}

}  // namespace
