// The WhatsApp chat export: the kinds table, one media number over the export, pictures
// found as thumbnails, voice notes that keep their format, sticker extensions, attachments
// below the first database only, table and file names from hostile texts, a full disk in
// either phase, the deleted-only filter and the progress of both phases.
#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include "export/chats/tests/chat_export_fixture.h"
#include "export/files/tests/failing_export_output.h"
#include "export/files/tests/opened_export_folder.h"
#include "export/tables/table_writer.h"
#include "foundation/settings/window_messages.h"

namespace {

// Fixture whose chats and messages live in deques, so the addresses handed to the store and linked
// through next stay valid as more records are added; clearing the deques leaves the store pointing
// at freed records unless its map is cleared too.
class wa_export : public ChatExportTest {
 protected:
  void SetUp() override {
    ChatExportTest::SetUp();
    // Every attachment the tests add through Media sits below this first database's folder.
    backup.AddWhatsAppDb("/var/mobile/WA/");
  }

  // Adds a chat to the store keyed by the map's size at that moment, so chats made one after
  // another get 0, 1, 2 in that order.
  WaChatRecord& Chat(const char* name, const char* chatId, bool checked = true) {
    WaChatRecord& chat = chats.emplace_back();
    chat.name = Text(name);
    chat.chatId = Text(chatId);
    chat.checked = checked ? 1 : 0;
    store.AddRecord(DataTypeWaChat, static_cast<int>(store.waChatMap.size()), &chat);
    return chat;
  }
  // Appends to the chat's singly linked list: the first message becomes firstMessage, each later
  // one hangs off the previous lastMessage, and messageCount counts them; the reference returned
  // lets a test set more fields after linking.
  WaMessageRecord& Message(WaChatRecord& chat, std::int32_t kind, const char* mediaPath = nullptr) {
    WaMessageRecord& message = messages.emplace_back();
    message.kind = kind;
    message.mediaPath = Text(mediaPath);
    if (chat.lastMessage != nullptr) {
      chat.lastMessage->next = &message;
    } else {
      chat.firstMessage = &message;
    }
    chat.lastMessage = &message;
    ++chat.messageCount;
    return message;
  }
  // A file below the first database's "Message/" folder.
  void Media(const std::string& path, const std::string& bytes) { BackupFile(10, "/var/mobile/WA/Message/" + path, bytes); }

  // Runs one export with a cancel flag that stays clear, writing through output when one is given;
  // pending window messages are pumped afterwards so that what the export sent is in the window's
  // list before a test reads progress or counts messages.
  int Export(ExportOutput* output = nullptr) {
    std::atomic<std::int32_t> cancel{0};
    store.SetExportOutput(output);
    const int result = store.ExportWaChat(window.GetHWND(), OpenedExportFolder(out.File("export")), &cancel);
    DuiLib::test::PumpPending();
    return result;
  }
  // Reads a table by its file name from the export's WhatsApp folder.
  CsvRows Table(const std::string& name) { return ReadCsv(ScopedTempFolder::Read(out.File("export/WhatsApp/" + name))); }

  std::deque<WaChatRecord> chats;
  std::deque<WaMessageRecord> messages;
};

TEST_F(wa_export, EveryKindGivesItsWordAndBody)
{
  WaChatRecord& chat = Chat("Friends", "123@g.us");
  WaMessageRecord& text = Message(chat, 0);
  text.text = Text("a, \"quoted\"\r\nline");
  text.senderName = Text("Anna");
  text.senderId = Text("49170@s.whatsapp.net");
  text.time = 1700000000;
  WaMessageRecord& mine = Message(chat, 4);
  mine.card = Text("BEGIN:VCARD");
  mine.outgoing = 1;
  mine.senderName = Text("not shown");
  Message(chat, 5).location = Text("Berlin");
  Message(chat, 6);
  Message(chat, 7);
  Message(chat, 10).text = Text("not exported");
  Message(chat, 10000).videoCall = 1;
  Message(chat, 10000);
  WaMessageRecord& deleted = Message(chat, 1, "missing.jpg");
  deleted.deleted = 1;
  Message(chat, 0).hidden = 1;

  // Ten messages give seven rows: the hidden one and two of those of kinds 6, 7 and 10 make none,
  // and the row between the place and the calls is the one left. An outgoing message shows "Me"
  // with no id whatever its sender name, and a deleted picture the backup lacks keeps its row with
  // an empty body.
  ASSERT_EQ(Export(), 1);
  const CsvRows rows = Table("Friends(123@g.us).csv");
  const CsvRows expected = {
      {"Deleted", "Name", "ID", "Type", "Time", "Content"},
      {"N", "Anna", "49170@s.whatsapp.net", "text", "2023/11/14 22:13:20", "a, \"quoted\"\r\nline"},
      {"N", "Me", "", "card", "", "BEGIN:VCARD"},
      {"N", "", "", "place", "", "at Berlin"},
      {"N", "", "", "system", "", "[ system ]"},
      {"N", "", "", "call", "", "video call"},
      {"N", "", "", "call", "", "voice call"},
      {"Y", "", "", "pic", "", ""},
  };
  EXPECT_EQ(rows, expected);
  // The log's totals: seven rows, one of them deleted.
  EXPECT_NE(Log().find("[WaChat]:T=7,D=1"), std::string::npos) << "kinds 6 and 7 are not counted";
  // The last pair is the media phase: no job, so one step, as jobs plus one; the three before it
  // belong to the table phase.
  EXPECT_EQ(Progress(), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 3}, {2, 3}, {3, 3}, {1, 1}}));
}

// Pictures and other media share one running number across both chats, 1 to 7, while document
// titles become base names numbered when they meet.
TEST_F(wa_export, MediaShareOneNumberAndKeepTheirFormat)
{
  Media("a/1.jpg", "one");
  Media("a/2.jpg", "two");
  // Only the thumbnail exists for a/3.jpg, so the picture is copied from it and still written as
  // 3.jpg.
  Media("a/3.thumb", "thumbnail only");
  Media("a/v.mp4", "video");
  Media("a/voice.opus", "opus voice");
  Media("a/s.webp", "sticker");
  // With an extension holding "%", this sticker is written as plain "7".
  Media("a/odd.we%bp", "odd sticker");
  Media("a/doc", "document");
  Media("a/doc2", "second document");
  WaChatRecord& first = Chat("First", "1");
  WaChatRecord& second = Chat("Second", "2");
  Message(first, 1, "a/1.jpg");
  Message(first, 1, "a/2.jpg");
  Message(second, 1, "a/3.jpg");
  Message(second, 2, "a/v.mp4");
  Message(second, 3, "a/voice.opus");
  Message(second, 15, "a/s.webp");
  Message(second, 15, "a/odd.we%bp");
  // The title's "../../" is dropped, leaving report.pdf; the next title of the same name becomes
  // "report (2).pdf".
  Message(second, 8, "a/doc").fileName = Text("../../report.pdf");
  Message(second, 8, "a/doc2").fileName = Text("report.pdf");
  // A video the backup lacks gives an empty body, writes nothing and is not counted as failed.
  Message(second, 2, "a/missing.mp4");

  ASSERT_EQ(Export(), 1);
  EXPECT_EQ(Files(out.File("export/WhatsApp/Pictures")),
            (std::map<std::string, std::string>{{"1.jpg", "one"}, {"2.jpg", "two"}, {"3.jpg", "thumbnail only"}}));
  EXPECT_EQ(Files(out.File("export/WhatsApp/Media")),
            (std::map<std::string, std::string>{{"4.mp4", "video"},
                                                {"5.opus", "opus voice"},
                                                {"6.webp", "sticker"},
                                                {"7", "odd sticker"},
                                                {"report.pdf", "document"},
                                                {"report (2).pdf", "second document"}}));
  std::vector<std::string> bodies;
  for (const auto& row : Table("Second(2).csv")) bodies.push_back(row[5]);
  EXPECT_EQ(bodies, (std::vector<std::string>{"Content", "Pictures/3.jpg", "Media/4.mp4", "Media/5.opus",
                                              "Media/6.webp", "Media/7", "Media/report.pdf", "Media/report (2).pdf",
                                              ""}));
  EXPECT_EQ(Table("First(1).csv")[2][5], "Pictures/2.jpg");
  const auto progress = Progress();
  std::vector<std::pair<WPARAM, LPARAM>> media;  // nine jobs
  // Nine jobs plus one make ten steps, each reported out of ten, and they close the progress list.
  for (WPARAM step = 1; step <= 10; ++step) media.emplace_back(step, 10);
  ASSERT_GE(progress.size(), media.size());
  EXPECT_EQ(std::vector(progress.end() - 10, progress.end()), media);
  EXPECT_EQ(store.TakeFailedItemCount(), 0);
}

// A file's title from the backup never makes a hidden file, and a title without an
// extension takes the stored file's; names that meet are numbered before the extension.
TEST_F(wa_export, FileTitlesNeitherHideNorLoseTheirKind)
{
  // Read in order: the pdf titles show an empty or dots-only title written as "_" with the stored
  // extension, numbered " (2)", " (3)" as names meet; "kept.doc" keeps its own extension over the
  // stored .pdf.
  const struct {
    const char* stored;
    const char* title;
    const char* written;
  } cases[] = {
      {"a/x.pdf", "..", "_.pdf"},
      {"a/y.pdf", "..", "_ (2).pdf"},
      {"a/z.pdf", "", "_ (3).pdf"},
      {"a/h.pdf", ".hidden.pdf", "hidden.pdf"},
      {"a/e.jpg", "..\\..\\..\\escape1bs.JPG", "_.._.._escape1bs.JPG"},
      {"a/n.txt", "notes", "notes.txt"},
      {"a/m.txt", "notes", "notes (2).txt"},
      {"a/d.txt", "...notes", "_.notes"},  // the last dot begins an extension
      {"a/k.pdf", "kept.doc", "kept.doc"},
      {"a/plain", "plain", "plain"},
  };
  // Each stored file holds its own path as its bytes, so the expected map tells which message each
  // written name came from.
  WaChatRecord& chat = Chat("C", "c");
  std::map<std::string, std::string> expected;
  for (const auto& c : cases) {
    Media(c.stored, c.stored);
    Message(chat, WaMessageFile, c.stored).fileName = Text(c.title);
    expected[c.written] = c.stored;
  }
  ASSERT_EQ(Export(), 1);
  EXPECT_EQ(Files(out.File("export/WhatsApp/Media")), expected);
}

// A second database holds b.jpg, yet the message naming it finds nothing; only a.jpg is copied,
// and it takes number 1.
TEST_F(wa_export, AttachmentsAreLookedUpBelowTheFirstDatabaseOnly)
{
  backup.AddWhatsAppDb("/var/mobile/WA2/");
  BackupFile(10, "/var/mobile/WA2/Message/b.jpg", "of the second database");
  Media("a.jpg", "of the first");
  WaChatRecord& chat = Chat("C", "c");
  Message(chat, 1, "a.jpg");
  Message(chat, 1, "b.jpg");
  EXPECT_TRUE(store.ResolveWaAttachmentPath(0, "a.jpg", 0));
  EXPECT_FALSE(store.ResolveWaAttachmentPath(0, "b.jpg", 0));
  ASSERT_EQ(Export(), 1);
  EXPECT_EQ(Files(out.File("export/WhatsApp/Pictures")), (std::map<std::string, std::string>{{"1.jpg", "of the first"}}));
}

// "Pictures" and "Media" are made for the first file that goes into them.
TEST_F(wa_export, TheMediaFoldersComeWithTheirFirstFile)
{
  Media("a.jpg", "a picture");
  Media("b.mp4", "a video");
  struct Case {
    const char* name;
    std::int32_t kind;  // of the chat's one message besides a text
    const char* mediaPath;
    bool pictures, media;
  };
  const Case cases[] = {
      {"a text alone", WaMessageText, nullptr, false, false},
      {"a picture the backup lacks", WaMessagePicture, "missing.jpg", false, false},
      {"a picture", WaMessagePicture, "a.jpg", true, false},
      {"a video", WaMessageVideo, "b.mp4", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty export and store: the folder is removed and the deques and
    // waChatMap are cleared together, so the new chat takes index 0 again.
    std::filesystem::remove_all(out.File("export"));
    chats.clear();
    messages.clear();
    store.waChatMap.clear();
    WaChatRecord& chat = Chat("C", "c");
    Message(chat, WaMessageText).text = Text("hello");
    // A picture the backup lacks makes neither folder, while the table is still written.
    Message(chat, c.kind, c.mediaPath);
    ASSERT_EQ(Export(), 1);
    EXPECT_TRUE(std::filesystem::exists(out.File("export/WhatsApp/C(c).csv")));
    EXPECT_EQ(std::filesystem::is_directory(out.File("export/WhatsApp/Pictures")), c.pictures);
    EXPECT_EQ(std::filesystem::is_directory(out.File("export/WhatsApp/Media")), c.media);
  }
}

// Ten chats whose names and ids carry separators, dots, a reserved device name, a long text or
// repeats each still get one table directly in the WhatsApp folder.
TEST_F(wa_export, TableNamesStayInsideTheFolder)
{
  // Three hundred three-byte characters, 900 bytes; the expected name is this text cut by
  // TruncateUtf8 to 251 plus ".csv".
  const std::string cjk = [] {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "\xE4\xB8\xAD";  // U+4E2D
    return text;
  }();
  Chat("a/b", "123");
  // Both chats with no name make an Unknown_ table; an empty or null id adds no parenthesised
  // part, as "a_b.csv" from "a>b" shows too.
  Chat("", "");
  Chat("", nullptr);
  Chat("..", nullptr);
  Chat("x", "../../y");
  Chat(cjk.c_str(), nullptr);
  Chat("CON", nullptr);
  Chat("a>b", nullptr);
  // Same name and id twice: one of the two tables gets " (2)" before ".csv".
  Chat("same", "1");
  Chat("same", "1");
  for (WaChatRecord& chat : chats) Message(chat, 0).text = Text("hi");

  // A media folder that is a link out of the export is never written through.
  std::filesystem::create_directories(out.File("outside"));
  // The Media link exists before the export starts.
  std::filesystem::create_directories(out.File("export/WhatsApp"));
  std::filesystem::create_directory_symlink(out.File("outside"), out.File("export/WhatsApp/Media"));
  Media("s.webp", "sticker");
  Message(chats.front(), 15, "s.webp");

  ASSERT_EQ(Export(), 1);
  // Nothing lands outside, yet the row still names Media/1.webp and the copy counts as one failed
  // item.
  EXPECT_TRUE(Files(out.File("outside")).empty());
  EXPECT_EQ(Table("a_b(123).csv")[2][5], "Media/1.webp");
  EXPECT_EQ(store.TakeFailedItemCount(), 1);
  EXPECT_NE(Log().find("[WaChat]:copy failed=1.webp"), std::string::npos);
  std::vector<std::string> names;
  // Entries other than those under Media, in the sorted order of the returned map, so the two
  // Unknown_ tables come first: "U" sorts before "_" and the lowercase letters.
  for (const auto& [path, bytes] : Files(out.File("export/WhatsApp"))) {
    if (!path.starts_with("Media")) names.push_back(path);
  }
  ASSERT_EQ(names.size(), 10u);
  const std::regex unknown("Unknown_[0-9]+( \\(2\\))?\\.csv");
  EXPECT_TRUE(std::regex_match(names[0], unknown)) << names[0];
  EXPECT_TRUE(std::regex_match(names[1], unknown)) << names[1];
  const std::vector<std::string> expected = {
      "_CON.csv", "__.csv", "a_b(123).csv", "a_b.csv", "same(1) (2).csv", "same(1).csv", "x(.._.._y).csv",
      std::string(TruncateUtf8(cjk, 251)) + ".csv",
  };
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()), expected);
}

// A link planted where the chat folder, a media folder or a table goes (pointing outside) is
// refused by name; the rest of the export goes on.
TEST_F(wa_export, NothingIsWrittenThroughAPlantedLink)
{
  // Each case plants one link to a folder outside: refusing the WhatsApp folder loses the three
  // rows and both copies, five failed items; refusing Pictures loses only the picture; refusing
  // the table loses its three rows while both copies still go.
  Media("a.jpg", "a picture");
  Media("b.mp4", "a video");
  const struct {
    const char* link;  // below the export's folder
    int failed;        // messages and files not written
    std::vector<std::string> written;
  } cases[] = {
      {"WhatsApp", 3 + 2, {}},
      {"WhatsApp/Pictures", 1, {"C(c).csv", "Media/2.mp4"}},
      {"WhatsApp/C(c).csv", 3, {"Media/2.mp4", "Pictures/1.jpg"}},
  };
  WaChatRecord& chat = Chat("C", "c");
  Message(chat, WaMessageText).text = Text("hello");
  Message(chat, WaMessagePicture, "a.jpg");
  Message(chat, WaMessageVideo, "b.mp4");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    std::filesystem::remove_all(out.File("export"));
    std::filesystem::remove_all(out.File("outside"));
    std::filesystem::create_directories(out.File("outside"));
    const std::string link = out.File("export/") + c.link;
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    const bool file = std::string(c.link).ends_with(".csv");
    // A table link points at a file that does not exist outside, a folder link at the outside
    // folder itself.
    std::filesystem::create_symlink(file ? out.File("outside/t.csv") : out.File("outside"), link);
    // The export returns 0 when its table could not be written, in the first and third cases, and
    // 1 when only the picture was lost.
    ASSERT_EQ(Export(), file || c.failed == 5 ? 0 : 1);
    EXPECT_TRUE(Files(out.File("outside")).empty());
    // The planted link is left in place, not replaced.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<std::string> written;
    for (const auto& [path, bytes] : Files(out.File("export"))) {
      if (!bytes.starts_with("-> ")) written.push_back(path.substr(std::string("WhatsApp/").size()));
    }
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(store.TakeFailedItemCount(), c.failed);
    // The log names the refused link by its full path.
    EXPECT_NE(Log().find("link refused=" + link), std::string::npos);
  }
}

// Named for the full-disk tests of every exporter.
class export_disk_full : public wa_export {};

TEST_F(export_disk_full, WhatsAppTablesThenMedia)
{
  Media("p.jpg", std::string(5000, 'p'));
  WaChatRecord& first = Chat("A", "a");
  WaChatRecord& second = Chat("B", "b");
  Message(first, 0).text = Text("hello");
  Message(first, 1, "p.jpg");
  Message(second, 0).text = Text(std::string(3000, 'b').c_str());
  struct Case {
    const char* name;
    std::size_t capacity;
    int error;
    int result;
    std::vector<std::string> files;
    int failed;
  };
  // Capacities follow the case names: 10 fails on the first table, 400 after table A within B's
  // 3000-byte text, 4000 after both tables within the 5000-byte picture. ENOSPC and EDQUOT count
  // as a full disk: -1, one WM_DISK_FULL and no failed item; EIO in the media phase fails just the
  // picture and the export returns 1.
  const Case cases[] = {
      {"the first table", 10, ENOSPC, -1, {}, 0},
      {"a later table", 400, EDQUOT, -1, {"A(a).csv"}, 0},
      {"the media phase", 4000, ENOSPC, -1, {"A(a).csv", "B(b).csv"}, 0},
      {"another error", 4000, EIO, 1, {"A(a).csv", "B(b).csv"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out.File("export"));
    // Cleared so each case counts only its own WM_DISK_FULL.
    window.received.clear();
    FailingExportOutput disk(c.capacity, c.error);
    EXPECT_EQ(Export(&disk), c.result);
    std::vector<std::string> written;
    for (const auto& [path, bytes] : Files(out.File("export/WhatsApp"))) written.push_back(path);
    // A table that met the full disk leaves no file behind.
    EXPECT_EQ(written, c.files);
    EXPECT_EQ(window.Count(WM_DISK_FULL), c.result == -1 ? 1u : 0u);
    EXPECT_EQ(store.TakeFailedItemCount(), c.failed);
  }
}

// With deletedOnly set, only Gone writes a table, holding only its deleted message; Live and the
// unticked chat write nothing.
TEST_F(wa_export, TheDeletedOnlyFilterAndACancel)
{
  WaChatRecord& live = Chat("Live", "l");
  Message(live, 0).text = Text("live");
  WaChatRecord& gone = Chat("Gone", "g");
  gone.deleted = 1;
  Message(gone, 0).text = Text("kept");
  Message(gone, 0).deleted = 1;
  // The chained assignment yields the flag, not the message, so the deleted message's text is set
  // through lastMessage.
  gone.lastMessage->text = Text("deleted");
  Chat("Unticked", "u", false);
  owner.deletedOnly = true;
  ASSERT_EQ(Export(), 1);
  EXPECT_EQ(Files(out.File("export/WhatsApp")).size(), 1u);
  EXPECT_EQ(Table("Gone(g).csv"), (CsvRows{{"Deleted", "Name", "ID", "Type", "Time", "Content"},
                                           {"Y", "", "", "text", "", "deleted"}}));

  std::filesystem::remove_all(out.File("export"));
  // A flag already set when the export starts gives kTableCut and writes nothing.
  std::atomic<std::int32_t> cancel{1};
  EXPECT_EQ(store.ExportWaChat(window.GetHWND(), OpenedExportFolder(out.File("export")), &cancel), kTableCut);
  EXPECT_TRUE(Files(out.File("export")).empty());
  // Without the owner's window the export returns 0, even with no cancel flag given.
  owner.window = nullptr;
  EXPECT_EQ(store.ExportWaChat(window.GetHWND(), OpenedExportFolder(out.File("export")), nullptr), 0);
}

}  // namespace
