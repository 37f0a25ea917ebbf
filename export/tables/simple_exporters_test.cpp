// The seven simple exporters: which records make rows, the cells of every column, progress,
// log lines, cancel and the files they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>

#include "export/files/tests/failing_export_output.h"
#include "export/tables/export_table.h"
#include "export/tables/table_writer.h"
#include "export/tables/tests/table_export_fixture.h"

namespace {

class simple_exporters : public TableExportTest {
 protected:
  // A deque never moves its existing strings on emplace_back, so the c_str pointers given to
  // records stay valid.
  std::deque<std::string> texts;  // keeps the records' texts alive
  const char* Text(const std::string& text) { return texts.emplace_back(text).c_str(); }
};

struct Flags {
  bool checked, hidden, deleted;
};

// The eight combinations come in binary order and the key is the index: b4 is ticked, visible and
// not deleted; b5 is ticked, visible and deleted.
constexpr Flags kAllFlags[] = {{false, false, false}, {false, false, true}, {false, true, false}, {false, true, true},
                               {true, false, false},  {true, false, true},  {true, true, false},  {true, true, true}};

TEST_F(simple_exporters, TickedVisibleRecordsAndTheDeletedOnlyFilter) {
  std::deque<BookMarkRecord> records;
  int key = 0;
  for (const Flags f : kAllFlags) {
    BookMarkRecord& r = records.emplace_back();
    r.checked = f.checked;
    r.hidden = f.hidden;
    r.deleted = f.deleted;
    r.title = Text("b" + std::to_string(key));
    store.AddRecord(DataTypeBookMark, key++, &r);
  }
  const std::string header = kMark + "\"Deleted\",\"Title\",\"URL\"\r\n";
  // A null cancel pointer ends the export as cut short before any file is written.
  ASSERT_EQ(store.ExportBookMark(window.GetHWND(), Folder(), nullptr), kTableCut) << "no flag: as if cancelled";
  EXPECT_TRUE(Files().empty());

  const std::atomic<std::int32_t> go{0};
  ASSERT_EQ(store.ExportBookMark(window.GetHWND(), Folder(), &go), 1);
  // Of the eight records only b4 and b5 make rows: every unticked or hidden one is dropped. The
  // URL is empty because it was never set.
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                         {"Bookmarks.csv", header + "\"No\",\"b4\",\"\"\r\n\"Yes\",\"b5\",\"\"\r\n"}}));
  EXPECT_NE(Log().find("[BookMark]:T=2,D=1"), std::string::npos);

  // With the deleted-only filter, b4 drops out and only b5 remains, which the log's T=1,D=1
  // confirms.
  owner.deletedOnly = true;
  ASSERT_EQ(store.ExportBookMark(window.GetHWND(), Folder(), &go), 1);
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"Bookmarks.csv", header + "\"Yes\",\"b5\",\"\"\r\n"}}));
  EXPECT_NE(Log().find("[BookMark]:T=1,D=1"), std::string::npos);
  // The null-cancel run posts only "1/5"; each of the two full runs posts "1/5" through "4/5".
  EXPECT_EQ(Progress(), (std::vector<std::string>{"1/5", "1/5", "2/5", "3/5", "4/5", "1/5", "2/5", "3/5", "4/5"}));
}

TEST_F(simple_exporters, EveryColumnOfEveryType) {
  const std::atomic<std::int32_t> go{0};
  AddressBookRecord contact{};
  contact.checked = 1;
  // The inner quotes come out doubled in the CSV, and the comma in the phone stays inside its
  // quoted cell.
  contact.name = Text("Ann \"A\" Lee");
  contact.phone = Text("+1 555, 0100");
  contact.email = Text("ann@example.com");
  contact.headUrl = Text("Caf\xC3\xA9.jpg");
  store.AddRecord(DataTypeAddressBook, 0, &contact);

  CalendarRecord event{};
  event.checked = 1;
  event.deleted = 1;
  event.title = Text("Trip");
  event.startTime = 1700000000;  // 2023-11-14 22:13:20 UTC
  // An end time of 0 gives the empty End cell in the expected row.
  event.endTime = 0;
  // The CR LF inside the notes stays inside one quoted cell instead of starting a new row.
  event.notes = Text("line 1\r\nline 2");
  store.AddRecord(DataTypeCalendar, 0, &event);

  MemoRecord note{};
  note.checked = 1;
  // With time 0 the Time cell is empty. The body's non-ASCII UTF-8 bytes pass through unchanged.
  note.time = 0;
  note.body = Text("\xE4\xBD\xA0\xE5\xA5\xBD");
  store.AddRecord(DataTypeMemo, 0, &note);

  ReminderRecord reminder{};
  reminder.checked = 1;
  reminder.title = Text("Milk");
  reminder.listName = Text("Shop");
  reminder.completed = 1;
  reminder.dueTime = 1700000000;
  store.AddRecord(DataTypeReminder, 0, &reminder);

  ASSERT_EQ(store.ExportAddressBook(window.GetHWND(), Folder(), &go), 1);
  ASSERT_EQ(store.ExportCalendar(window.GetHWND(), Folder(), &go), 1);
  ASSERT_EQ(store.ExportMemo(window.GetHWND(), Folder(), &go), 1);
  ASSERT_EQ(store.ExportReminder(window.GetHWND(), Folder(), &go), 1);
  const auto files = Files();
  // The header row shows the English texts of the title keys, such as "Picture" for the head URL
  // key.
  EXPECT_EQ(files.at("Contacts.csv"), kMark +
                                          "\"Deleted\",\"Name\",\"Phone\",\"Email\",\"Picture\"\r\n"
                                          "\"No\",\"Ann \"\"A\"\" Lee\",\"+1 555, 0100\",\"ann@example.com\","
                                          "\"Caf\xC3\xA9.jpg\"\r\n");
  EXPECT_EQ(files.at("Calendar.csv"), kMark +
                                          "\"Deleted\",\"Title\",\"Start\",\"End\",\"Location\",\"Content\"\r\n"
                                          "\"Yes\",\"Trip\",\"2023/11/14 22:13\",\"\",\"\",\"line 1\r\nline 2\"\r\n");
  EXPECT_EQ(files.at("Notes.csv"), kMark + "\"Deleted\",\"Time\",\"Content\"\r\n\"No\",\"\",\"\xE4\xBD\xA0\xE5\xA5\xBD\"\r\n");
  // completed = 1 picks the complete text "Completed"; the location was never set, so its cell is
  // empty.
  EXPECT_EQ(files.at("Reminders.csv"),
            kMark +
                "\"Deleted\",\"Title\",\"Type\",\"Location\",\"Time\",\"State\",\"Content\"\r\n"
                "\"No\",\"Milk\",\"Shop\",\"\",\"2023/11/14 22:13\",\"Completed\",\"\"\r\n");
  for (const char* tag : {"[AddressBook]:T=1,D=0", "[Calendar]:T=1,D=1", "[Memo]:T=1,D=0", "[Reminder]:T=1,D=0"}) {
    EXPECT_NE(Log().find(tag), std::string::npos) << tag;
  }
}

TEST_F(simple_exporters, CallDurationsAndTimes) {
  struct Case {
    std::int64_t duration;
    std::int64_t time;
    const char* row;
  };
  // 59 stays in the seconds form, 60 becomes "1 min 0 s", 3725 = 62 * 60 + 5, and -5 has 0 whole
  // minutes, so it uses the seconds form.
  const Case cases[] = {
      {59, 1700000000, "\"No\",\"Incoming\",\"\",\"\",\"2023/11/14 22:13:20\",\"59 s\""},
      {60, 0, "\"No\",\"Incoming\",\"\",\"\",\"\",\"1 min 0 s\""},
      {3725, 1, "\"No\",\"Incoming\",\"\",\"\",\"1970/01/01 00:00:01\",\"62 min 5 s\""},
      {-5, 1700000000, "\"No\",\"Incoming\",\"\",\"\",\"2023/11/14 22:13:20\",\"-5 s\""},
  };
  std::deque<CallHistoryRecord> calls;
  std::string expected = kMark + "\"Deleted\",\"Type\",\"Name\",\"Phone\",\"Time\",\"Duration\"\r\n";
  for (const Case& c : cases) {
    CallHistoryRecord& call = calls.emplace_back();
    call.checked = 1;
    call.duration = c.duration;
    call.time = c.time;
    store.AddRecord(DataTypeCallHistory, static_cast<int>(calls.size()), &call);
    expected += std::string(c.row) + "\r\n";
  }
  // Only the last call is outgoing, so only the last "Incoming" of the expected text is replaced;
  // 8 is the length of "Incoming".
  calls.back().outgoing = 1;
  expected.replace(expected.rfind("Incoming"), 8, "Outgoing");
  const std::atomic<std::int32_t> go{0};
  ASSERT_EQ(store.ExportCallHistory(window.GetHWND(), Folder(), &go), 1);
  EXPECT_EQ(Files().at("Call History.csv"), expected);
}

TEST_F(simple_exporters, MessagesOneRowEachAndTxt) {
  theSettings.exportCsv = 2;  // anything but 1 is TXT
  SmsMessageRecord messages[4] = {};
  // Messages 0, 1 and 2 form one chain, and message 3 stands alone as the only message of
  // allHidden. Only "hi" and "gone" reach the file.
  messages[0] = {0, 0, 1, 0, Text("hi"), 0, 0, &messages[1]};
  messages[1] = {1, 0, 0, 0, Text("gone"), 1700000000, 0, &messages[2]};
  messages[2] = {0, 1, 0, 0, Text("search miss"), 0, 0, nullptr};
  messages[3] = {0, 1, 0, 0, Text("hidden"), 0, 0, nullptr};
  SmsConversationRecord conversation{};
  conversation.checked = 1;
  conversation.contactName = Text("Bob");
  conversation.address = Text("+15550100");
  conversation.firstMessage = &messages[0];
  SmsConversationRecord allHidden{};
  allHidden.checked = 1;
  allHidden.firstMessage = &messages[3];
  // allHidden alone is in the map for the first export, and the conversation with rows is added
  // afterwards at key 1.
  store.AddRecord(DataTypeSms, 0, &allHidden);
  const std::atomic<std::int32_t> go{0};
  // A ticked conversation whose messages are all hidden gives no row: no file, result 0.
  ASSERT_EQ(store.ExportSms(window.GetHWND(), Folder(), &go), 0);
  EXPECT_TRUE(Files().empty());
  // A ticked conversation that yields no row still counts as work started, so "1/5" is posted, but
  // nothing is logged.
  EXPECT_EQ(Progress(), std::vector<std::string>{"1/5"});
  EXPECT_EQ(Log().find("[SMS]"), std::string::npos);

  store.AddRecord(DataTypeSms, 1, &conversation);
  ASSERT_EQ(store.ExportSms(window.GetHWND(), Folder(), &go), 1);
  // The padding adds width - size + 1 spaces, so "No" at width 10 fills 11 characters; it needs
  // text no longer than width.
  const auto pad = [](const std::string& text, std::size_t width) { return text + std::string(width - text.size() + 1, ' '); };
  // The TXT table has no header row: after the mark come the rows, with the deleted column 10 wide
  // and the others 20.
  EXPECT_EQ(Files().at("Messages.txt"),
            kMark + pad("No", 10) + pad("Sent", 20) + pad("Bob", 20) + pad("+15550100", 20) +
                pad("", 20) + pad("hi", 20) + "\r\n" + pad("Yes", 10) + pad("Received", 20) +
                pad("Bob", 20) + pad("+15550100", 20) + pad("2023/11/14 22:13:20", 20) + pad("gone", 20) + "\r\n");
  EXPECT_NE(Log().find("[SMS]:T=2,D=1"), std::string::npos);
}

// A message, call or note whose date could not be read (a time of 0 or below) has an empty
// time cell in CSV and in TXT, never the start of 1970; one second after it is a time.
TEST_F(simple_exporters, ATimeThatCannotBeReadIsAnEmptyCell) {
  struct Case {
    const char* name;
    std::int64_t time;
    const char* shown;
  };
  // Zero and negative times must give an empty cell. One second past the epoch must already print
  // as a time.
  const Case cases[] = {{"no time", 0, ""}, {"before 1970", -3600, ""}, {"1970 begun", 1, "1970/01/01 00:00:01"}};
  const std::atomic<std::int32_t> go{0};
  for (const bool csv : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (csv ? " in CSV" : " in TXT"));
      theSettings.exportCsv = csv ? 1 : 0;
      // The folder is emptied each round, so Files() sees only this round's three tables.
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      SmsMessageRecord message{};
      message.deleted = 1;
      message.body = Text("b");
      message.time = c.time;
      SmsConversationRecord conversation{};
      conversation.checked = 1;
      conversation.firstMessage = &message;
      CallHistoryRecord call{};
      call.deleted = call.checked = 1;
      call.time = c.time;
      call.duration = 5;
      MemoRecord note{};
      note.deleted = note.checked = 1;
      note.body = Text("n");
      note.time = c.time;
      store.AddRecord(DataTypeSms, 0, &conversation);
      store.AddRecord(DataTypeCallHistory, 0, &call);
      store.AddRecord(DataTypeMemo, 0, &note);
      ASSERT_EQ(store.ExportSms(window.GetHWND(), Folder(), &go), 1);
      ASSERT_EQ(store.ExportCallHistory(window.GetHWND(), Folder(), &go), 1);
      ASSERT_EQ(store.ExportMemo(window.GetHWND(), Folder(), &go), 1);
      const std::string time = c.shown;
      // Notes use the minute format, so their cell is the first 16 characters of the seconds form,
      // and an empty time stays empty.
      const std::string minutes = time.substr(0, std::min<std::size_t>(time.size(), 16));
      const auto files = Files();
      if (csv) {
        EXPECT_EQ(files.at("Messages.csv"), kMark + "\"Deleted\",\"Type\",\"Name\",\"Phone\",\"Time\",\"Content\"\r\n"
                                                      "\"Yes\",\"Received\",\"\",\"\",\"" + time + "\",\"b\"\r\n");
        EXPECT_EQ(files.at("Call History.csv"),
                  kMark + "\"Deleted\",\"Type\",\"Name\",\"Phone\",\"Time\",\"Duration\"\r\n"
                          "\"Yes\",\"Incoming\",\"\",\"\",\"" + time + "\",\"5 s\"\r\n");
        EXPECT_EQ(files.at("Notes.csv"),
                  kMark + "\"Deleted\",\"Time\",\"Content\"\r\n\"Yes\",\"" + minutes + "\",\"n\"\r\n");
      } else {
        const auto pad = [](const std::string& text, std::size_t width) {
          return text + std::string(width - text.size() + 1, ' ');
        };
        const std::string deleted = pad("Yes", 10);
        EXPECT_EQ(files.at("Messages.txt"), kMark + deleted + pad("Received", 20) + pad("", 20) + pad("", 20) +
                                                pad(time, 20) + pad("b", 20) + "\r\n");
        EXPECT_EQ(files.at("Call History.txt"), kMark + deleted + pad("Incoming", 20) + pad("", 20) + pad("", 20) +
                                                    pad(time, 20) + pad("5 s", 20) + "\r\n");
        EXPECT_EQ(files.at("Notes.txt"), kMark + deleted + pad(minutes, 20) + pad("n", 20) + "\r\n");
      }
      // The records are locals of this loop body, so the store is cleared before they go out of
      // scope and leave dangling pointers.
      store.Reset();
    }
  }
}

TEST_F(simple_exporters, CancelAndNothingToExport) {
  std::deque<MemoRecord> notes;
  // Enough rows that the buffered table reaches the disk while the records are walked.
  for (int i = 0; i < 3000; ++i) {
    MemoRecord& note = notes.emplace_back();
    note.checked = 1;
    // 3000 rows of 100 bytes each.
    note.body = Text(std::string(100, 'n'));
    store.AddRecord(DataTypeMemo, i, &note);
  }
  // The flag is already set at the start, so the export stops after its first progress post,
  // before any file appears.
  std::atomic<std::int32_t> cancel{1};
  ASSERT_EQ(store.ExportMemo(window.GetHWND(), Folder(), &cancel), kTableCut);
  EXPECT_EQ(Progress(), std::vector<std::string>{"1/5"});
  EXPECT_TRUE(Files().empty());

  // Cancelled while the table is being written: the partial table never appears, and the
  // export is cut short.
  class CancellingOutput final : public ExportOutput {
   public:
    explicit CancellingOutput(std::atomic<std::int32_t>& flag) : flag_(flag) {}
    // The first write to disk sets the flag, so the cancel arrives while the table is being
    // written.
    int Write(int fd, const void* bytes, std::size_t count) override {
      flag_ = 1;
      return ExportOutput::Write(fd, bytes, count);
    }

   private:
    std::atomic<std::int32_t>& flag_;
  };
  cancel = 0;
  CancellingOutput cancelling(cancel);
  store.SetExportOutput(&cancelling);
  ASSERT_EQ(store.ExportMemo(window.GetHWND(), Folder(), &cancel), kTableCut);
  store.SetExportOutput(nullptr);
  EXPECT_TRUE(Files().empty());
  // Not even a temporary file is left in the export folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_NE(Log().find("[Memo]:T="), std::string::npos);
  // A [Memo] line is logged, but not with all 3000 rows: the walk stopped early.
  EXPECT_EQ(Log().find("[Memo]:T=3000"), std::string::npos);

  // No record ticked; then no main window, then an empty map: 0, no file.
  cancel = 0;
  for (MemoRecord& note : notes) note.checked = 0;
  ASSERT_EQ(store.ExportMemo(window.GetHWND(), Folder(), &cancel), 0);
  // Without a main window the export returns 0 and writes nothing.
  owner.window = nullptr;
  EXPECT_EQ(store.ExportMemo(window.GetHWND(), Folder(), &cancel), 0);
  owner.window = window.GetHWND();
  // No reminder was ever added, so this map is empty and the export returns 0.
  EXPECT_EQ(store.ExportReminder(window.GetHWND(), Folder(), &cancel), 0);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(Progress(), (std::vector<std::string>{"1/5", "1/5", "2/5", "1/5"}));
}

// A cancel that comes once the exporter has looked for the last time (its table is being closed)
// cuts nothing: the whole table is written, and the exporter says so.
TEST_F(simple_exporters, ACancelAfterTheLastLookLeavesTheExportWhole) {
  SmsConversationRecord conversation{};
  SmsMessageRecord message{};
  message.body = Text("b");
  conversation.checked = 1;
  conversation.firstMessage = &message;
  store.AddRecord(DataTypeSms, 0, &conversation);
  class ClosingOutput final : public ExportOutput {
   public:
    explicit ClosingOutput(std::atomic<std::int32_t>& flag) : flag_(flag) {}
    // The flag is set only at close, after the exporter's last cancel check, so the result stays
    // kTableWritten and the file is kept.
    int Close(int fd) override {
      flag_ = 1;
      return ExportOutput::Close(fd);
    }

   private:
    std::atomic<std::int32_t>& flag_;
  };
  std::atomic<std::int32_t> cancel{0};
  ClosingOutput closing(cancel);
  store.SetExportOutput(&closing);
  EXPECT_EQ(store.ExportSms(window.GetHWND(), Folder(), &cancel), kTableWritten);
  store.SetExportOutput(nullptr);
  EXPECT_EQ(Files().size(), 1u);
  EXPECT_NE(Log().find("[SMS]:T=1,D=0"), std::string::npos);
}

TEST_F(simple_exporters, FailuresAreToldApartAndCounted) {
  std::deque<BookMarkRecord> records;
  for (int i = 0; i < 3; ++i) {
    BookMarkRecord& r = records.emplace_back();
    r.checked = 1;
    r.url = Text("https://example.com/" + std::to_string(i));
    store.AddRecord(DataTypeBookMark, i, &r);
  }
  const std::atomic<std::int32_t> go{0};
  // An earlier table already sits under the target name, to show that a failed write leaves it as
  // it was.
  root.Write("export/Bookmarks.csv", "an earlier export");

  // Without an error code, the failing output counts as a full disk, as the single disk-full post
  // shows.
  FailingExportOutput full(40);
  store.SetExportOutput(&full);
  // A full disk gives -1 and one post, and counts no failed item.
  EXPECT_EQ(store.ExportBookMark(window.GetHWND(), Folder(), &go), -1);
  EXPECT_EQ(DiskFullPosts(), 1u);
  EXPECT_EQ(store.TakeFailedItemCount(), 0) << "a full disk stops the export; it is not a missing item";

  FailingExportOutput broken(40, EIO);
  store.SetExportOutput(&broken);
  // Another error gives 0, counts all three records as failed and logs "table failed", with no
  // further disk-full post.
  EXPECT_EQ(store.ExportBookMark(window.GetHWND(), Folder(), &go), 0);
  EXPECT_EQ(DiskFullPosts(), 1u);
  EXPECT_EQ(store.TakeFailedItemCount(), 3);
  EXPECT_NE(Log().find("[BookMark]:table failed="), std::string::npos);
  store.SetExportOutput(nullptr);
  // The earlier file stays as it was: no half table under its name.
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"Bookmarks.csv", "an earlier export"}}));
}

TEST_F(simple_exporters, StoreWritersOfTablesInMemory) {
  // Both columns carry the count 2, and the cells' row fields are not read.
  const std::vector<ExportColumn> columns = {{2, 0, L"A"}, {2, 1, L"B"}};
  const std::vector<ExportCell> cells = {{0, 0, L"x y"}, {0, 1, L"z"}};
  EXPECT_EQ(store.WriteTxtTable(Utf8ToWide(folder + "/t.txt"), &columns, &cells), 1);
  // The "x y" cell is 3 characters plus 8 spaces (width 10 + 1), and "z" is followed by 20 spaces
  // (width 20 + 1).
  EXPECT_EQ(ScopedTempFolder::Read(folder + "/t.txt"), kMark + "x y" + std::string(8, ' ') + "z" + std::string(20, ' ') + "\r\n");
  FailingExportOutput full(10);
  store.SetExportOutput(&full);
  EXPECT_EQ(store.WriteCsvTable(Utf8ToWide(folder + "/t.csv"), &columns, &cells), -1);
  // A missing column list fails with 0 before any write, so no second disk-full post is made.
  EXPECT_EQ(store.WriteCsvTable(Utf8ToWide(folder + "/t.csv"), nullptr, &cells), 0);
  store.SetExportOutput(nullptr);
  EXPECT_EQ(DiskFullPosts(), 1u);
  // Neither failed call leaves t.csv behind.
  EXPECT_FALSE(std::filesystem::exists(folder + "/t.csv"));
}

}  // namespace
