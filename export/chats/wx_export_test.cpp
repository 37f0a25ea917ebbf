// The WeChat chat export: the words, bodies and cells of every message type, the account
// folders, the one running media number, attachments found as thumbnails, MP3 or not, the
// names of tables and files from hostile texts, a full disk in either phase, a cancel and
// the progress of both phases.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <regex>

#include "export/chats/tests/chat_export_fixture.h"
#include "export/files/tests/failing_export_output.h"
#include "export/files/tests/opened_export_folder.h"
#include "export/tables/table_writer.h"
#include "platform/testing/full_disk.h"
#include "export/voice/lame_library.h"
#include "foundation/settings/window_messages.h"

namespace {

// The test data folder from TESSALY_TESTDATA_DIR; the voice tests read their SILK streams from its
// "silk" folder.
const std::string kTestData = TESSALY_TESTDATA_DIR;

// Builds a backup of accounts, contacts, chats and messages in memory. The records live in deques
// because the store and the chats keep pointers to them, and emplace_back on a deque never moves
// the elements already there.
class wx_export : public ChatExportTest {
 protected:
  void TearDown() override {
    // One voice test points the encoder at a missing library. Restoring the name here keeps later
    // tests on the real encoder.
    SetLameLibraryName("libmp3lame.so.0");
    ChatExportTest::TearDown();
  }

  WxAccountRecord& Account(int index, const std::string& nickname) {
    // The account folder "/var/mobile/WeChat/<index>" is the same one Attachment stores files
    // under. So a message finds only the attachments of its own account.
    return backup.AddWxAccount(index, "/var/mobile/WeChat/" + std::to_string(index), nickname);
  }
  WxContactRecord& Contact(const char* userName, const char* nickname, int account = 0, const char* remark = nullptr,
                           const char* alias = nullptr) {
    // Null strings are passed through Text as they are. The account index chooses which account
    // folder the chat's table goes to, and an index with no account is logged and counted as
    // failed.
    WxContactRecord& contact = contacts.emplace_back();
    contact.userName = Text(userName);
    contact.nickname = Text(nickname);
    contact.remark = Text(remark);
    contact.alias = Text(alias);
    contact.accountIndex = account;
    return contact;
  }
  WxChatRecord& Chat(WxContactRecord& partner, std::uint8_t flags = WxFlagChecked) {
    WxChatRecord& chat = chats.emplace_back();
    chat.flags = flags;
    chat.partner = &partner;
    // Each chat is registered under the next free index, the current size of wxChatMap. The
    // default flags tick the chat; passing 0 leaves it out of the export.
    store.AddRecord(DataTypeWxChat, static_cast<int>(store.wxChatMap.size()), &chat);
    return chat;
  }
  WxMessageRecord& Message(WxChatRecord& chat, std::int32_t type, const char* content,
                           WxContactRecord* sender = nullptr, std::int64_t time = 0, std::uint8_t flags = 0) {
    WxMessageRecord& message = messages.emplace_back();
    message.type = type;
    message.content = Text(content);
    message.sender = sender;
    message.time = time;
    message.flags = flags;
    // Messages form a singly linked list. Only the first one sets firstMessage, and each later one
    // is hung on the previous lastMessage, so the table rows follow the order of these calls.
    if (chat.lastMessage != nullptr) {
      chat.lastMessage->next = &message;
    } else {
      chat.firstMessage = &message;
    }
    chat.lastMessage = &message;
    ++chat.messageCount;
    return message;
  }
  // A picture (".pic"), video, voice note or file of the account in the backup.
  void Attachment(int account, const std::string& key, const std::string& ending, const std::string& bytes) {
    // The key may hold subfolders, as "dir/report.pdf" does. The message content that names the
    // key finds the file by that path.
    BackupFile(9, "/var/mobile/WeChat/" + std::to_string(account) + "/" + key + ending, bytes);
  }

  int Export(ExportOutput* output = nullptr) {
    // A fresh flag of 0 lets the export run to the end. PumpPending then delivers the posted
    // window messages, so Progress and window.Count can see the posts and the disk-full notices.
    std::atomic<std::int32_t> cancel{0};
    store.SetExportOutput(output);
    const int result = store.ExportWxChat(window.GetHWND(), OpenedExportFolder(out.File("export")), &cancel);
    DuiLib::test::PumpPending();
    return result;
  }
  // Paths are relative to the export's "WeChat" folder, for example "Me/A(wxid_a).csv".
  CsvRows Table(const std::string& path) { return ReadCsv(ScopedTempFolder::Read(out.File("export/WeChat/" + path))); }

  std::deque<WxContactRecord> contacts;
  std::deque<WxChatRecord> chats;
  std::deque<WxMessageRecord> messages;
};

TEST_F(wx_export, EveryTypeGivesItsWordAndBody)
{
  // Each case is sent by a contact that has a remark, and the Name cell shows the remark, not the
  // nickname. A time of 1700000000 is written as "2023/11/14 22:13:20".
  Account(0, "Me");
  WxContactRecord& friendOne = Contact("wxid_1", "Friend", 0, nullptr, "friend_alias");
  WxContactRecord& sender = Contact("wxid_2", "Nick", 0, "Remarked");
  WxChatRecord& chat = Chat(friendOne);
  struct Case {
    std::int32_t type;
    const char* content;
    const char* word;  // null: no row
    const char* body;
  };
  // There are 24 cases and 22 of them give a row. Cards and links use their pieces only when the
  // count is exactly 3 or 4. Call seconds over the limit show 99 hours, and a leading blank before
  // the seconds is read past. Media whose file is not in the backup get an empty body.
  const Case cases[] = {
      {1, "hello, \"world\"\nline two", "text", "hello, \"world\"\nline two"},
      {42, "Anna^wxid_anna^x", "card", "wxid_anna\ncard of Anna"},
      {42, "Anna^wxid_anna", "card", "\ncard of "},
      {42, "Anna^wxid_anna^x^y", "card", "\ncard of "},
      {47, "whatever", "sticker", "[ sticker ]"},
      {48, "Berlin", "place", "at Berlin"},
      {49, "Title^x^https://example.org^y", "link", "https://example.org <Title>"},
      {49, "Title^x^https://example.org", "link", " <>"},
      {50, "caller^75", "call", "0:01:15"},
      {50, "caller^400000", "call", "99:06:40"},
      {50, "caller^ 3725", "call", "1:02:05"},
      {50, "caller^0", "call", "no answer"},
      {50, "75", "call", "no answer"},
      {50, "a^75^b", "call", "no answer"},
      {62, "a video of another kind", nullptr, nullptr},
      {64, "notice text", "system", "[ system ]"},
      {10000, "joined", "system", "[ system ]"},
      {10002, "revoked", "system", "[ system ]"},
      {100001, "money", "red packet", "red packet"},
      {3, "missing-picture", "pic", ""},
      {34, "missing-voice", "audio", ""},
      {43, "missing-video", "video", ""},
      {100002, "missing-file", "file", ""},
      {9999, "unknown type", nullptr, nullptr},
  };
  for (const Case& c : cases) Message(chat, c.type, c.content, &sender, 1700000000);
  // A deleted message with no sender and no time fills only the Deleted, Type and Content cells.
  // The hidden message after it gives no row at all.
  Message(chat, 1, "deleted, no time", nullptr, 0, WxFlagDeleted);
  Message(chat, 1, "hidden", nullptr, 0, WxFlagHidden);

  ASSERT_EQ(Export(), 1);
  const CsvRows rows = Table("Me/Friend(wxid_1).csv");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Deleted", "WeChat ID", "Name", "Type", "Time", "Content"}));
  std::size_t row = 1;
  for (const Case& c : cases) {
    if (c.word == nullptr) continue;
    SCOPED_TRACE(c.content);
    ASSERT_LT(row, rows.size());
    EXPECT_EQ(rows[row], (std::vector<std::string>{"N", "wxid_2", "Remarked", c.word, "2023/11/14 22:13:20", c.body}));
    ++row;
  }
  ASSERT_EQ(rows.size(), row + 1);
  EXPECT_EQ(rows[row], (std::vector<std::string>{"Y", "", "", "text", "", "deleted, no time"}));
  // no attachment was found: no folder for them
  EXPECT_FALSE(std::filesystem::exists(out.File("export/WeChat/Me/Pictures")));
  EXPECT_FALSE(std::filesystem::exists(out.File("export/WeChat/Me/Media")));
  // T=23 counts the 22 case rows plus the deleted one, and D=1 the deleted one.
  EXPECT_NE(Log().find("[WxChat]:T=23,D=1"), std::string::npos);
  const auto progress = Progress();
  ASSERT_FALSE(progress.empty());
  // The total is 25: the 24 cases plus the deleted message, including the two types that give no
  // row.
  EXPECT_EQ(progress.front(), (std::pair<WPARAM, LPARAM>{0, 25})) << "hidden messages are not counted";
  EXPECT_EQ(window.Count(WM_DISK_FULL), 0u);
}

TEST_F(wx_export, MediaShareOneNumberAcrossChatsAndAccounts)
{
  // The media numbers run from 1 to 5 across both accounts and both chats. Only attachments that
  // are found take a number, and files keep their own names.
  Account(0, "First");
  Account(1, "Second");
  WxChatRecord& a = Chat(Contact("wxid_a", "A", 0));
  WxChatRecord& b = Chat(Contact("wxid_b", "B", 1));
  Attachment(0, "p1", ".pic", "picture one");
  // With no full picture, the thumbnail is written in its place. The same happens for p3, which is
  // listed but has no bytes in the backup.
  Attachment(0, "p2", ".pic_thum", "only a thumbnail");
  backup.List(9, "/var/mobile/WeChat/0/p3.pic", "aa/aa" + std::string(38, '0'));  // listed, not in the backup
  Attachment(0, "p3", ".pic_thum", "thumbnail of a lost picture");
  Attachment(0, "v1", ".mp4", "video one");
  Attachment(1, "dir/report.pdf", "", "a file");
  Attachment(1, "p4", ".pic", "picture four");
  Attachment(1, "other/report.pdf", "", "another file");
  Message(a, 3, "p1");
  Message(a, 3, "p2");
  Message(a, 3, "p3");
  Message(a, 3, "p4");  // of the other account: not found here
  Message(a, 43, "v1");
  Message(b, 100002, "dir/report.pdf");
  Message(b, 3, "p4");
  Message(b, 100002, "other/report.pdf");

  ASSERT_EQ(Export(), 1);
  EXPECT_EQ(Files(out.File("export/WeChat/First/Pictures")),
            (std::map<std::string, std::string>{
                {"1.jpg", "picture one"}, {"2.jpg", "only a thumbnail"}, {"3.jpg", "thumbnail of a lost picture"}}));
  EXPECT_EQ(Files(out.File("export/WeChat/First/Media")), (std::map<std::string, std::string>{{"4.mp4", "video one"}}));
  EXPECT_EQ(Files(out.File("export/WeChat/Second/Pictures")),
            (std::map<std::string, std::string>{{"5.jpg", "picture four"}}));
  EXPECT_EQ(Files(out.File("export/WeChat/Second/Media")),
            (std::map<std::string, std::string>{{"report.pdf", "a file"}, {"report (2).pdf", "another file"}}));
  const CsvRows first = Table("First/A(wxid_a).csv");
  // Header plus five messages. Row 4 is p4, which belongs to the other account, so it has no file
  // and no number.
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[1][5], "Pictures/1.jpg");
  EXPECT_EQ(first[3][5], "Pictures/3.jpg");
  EXPECT_EQ(first[4][5], "");
  EXPECT_EQ(first[5][5], "Media/4.mp4");
  const CsvRows second = Table("Second/B(wxid_b).csv");
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[1][5], "Media/report.pdf");
  EXPECT_EQ(second[2][5], "Pictures/5.jpg");
  EXPECT_EQ(second[3][5], "Media/report (2).pdf") << "the body names the file that was written";
  const auto progress = Progress();
  ASSERT_GE(progress.size(), 8u);
  // The media phase posts a total one higher than its job count. Here there are seven found
  // attachments, so the posts run from 0 of 8 to 7 of 8.
  EXPECT_EQ(progress[progress.size() - 8], (std::pair<WPARAM, LPARAM>{0, 8})) << "seven jobs";
  EXPECT_EQ(progress.back(), (std::pair<WPARAM, LPARAM>{7, 8}));
  EXPECT_EQ(store.TakeFailedItemCount(), 0);
}

TEST_F(wx_export, VoiceNotesBecomeMp3WhenTheEncoderLoads)
{
  const std::string voice = ScopedTempFolder::Read(kTestData + "/silk/payload_24_kHz_40_ms_24_kbps.bit");
  Account(0, "Me");
  WxChatRecord& chat = Chat(Contact("wxid_a", "A"));
  Attachment(0, "good", ".aud", voice);
  Attachment(0, "bad", ".aud", "no SILK stream");
  Message(chat, 34, "good");
  Message(chat, 34, "bad");
  // Both runs use the same backup. A missing library name makes the encoder fail to load, and each
  // voice note is then copied unchanged as ".aud".
  for (const bool encoder : {true, false}) {
    SCOPED_TRACE(encoder ? "with the encoder" : "without it");
    SetLameLibraryName(encoder ? "libmp3lame.so.0" : "libmissing-encoder.so.0");
    std::filesystem::remove_all(out.File("export"));
    ASSERT_EQ(Export(), 1);
    const auto media = Files(out.File("export/WeChat/Me/Media"));
    const CsvRows rows = Table("Me/A(wxid_a).csv");
    ASSERT_EQ(rows.size(), 3u);
    if (encoder) {
      ASSERT_EQ(media.size(), 2u);
      EXPECT_TRUE(media.count("1.mp3"));
      // With the encoder, the stream that is not SILK fails to convert. It is kept as stored and
      // counted as one failed item.
      EXPECT_EQ(media.at("2.aud"), "no SILK stream") << "a failed conversion keeps the voice note";
      EXPECT_EQ(rows[1][5], "Media/1.mp3");
      EXPECT_EQ(rows[2][5], "Media/2.aud") << "the row names what was written";
      EXPECT_EQ(store.TakeFailedItemCount(), 1) << "the failed conversion";
    } else {
      EXPECT_EQ(media, (std::map<std::string, std::string>{{"1.aud", voice}, {"2.aud", "no SILK stream"}}));
      EXPECT_EQ(rows[1][5], "Media/1.aud");
      EXPECT_EQ(rows[2][5], "Media/2.aud");
      EXPECT_EQ(store.TakeFailedItemCount(), 0);
    }
  }
}

// Files go to the disk; once, right after the first file takes its name in a folder named
// "Media", the plant runs with that folder's path.
class PlantingOutput final : public ExportOutput {
 public:
  explicit PlantingOutput(std::function<void(const std::string&)> plant) : plant_(std::move(plant)) {}

  int Rename(int folderFd, const char* from, const char* to, unsigned flags) override {
    const int error = ExportOutput::Rename(folderFd, from, to, flags);
    // The open folder's path is read back from the descriptor's link under /proc/self/fd, which
    // Linux provides.
    const std::string folder = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(folderFd)).string();
    // std::exchange empties plant_ before the call runs, so the plant runs at most once per
    // export.
    if (plant_ && folder.ends_with("/Media")) std::exchange(plant_, nullptr)(folder);
    return error;
  }

 private:
  std::function<void(const std::string&)> plant_;
};

// A link put at a voice note's name, or in the place of its folder, once the first voice note
// is written: no voice note is read from the export, so every MP3 (wherever it landed) is the
// note of the backup, and nothing is written through the link.
TEST_F(wx_export, AVoiceNoteIsNeverReadBackThroughALink)
{
  const std::string voice = ScopedTempFolder::Read(kTestData + "/silk/payload_24_kHz_40_ms_24_kbps.bit");
  const std::string other = ScopedTempFolder::Read(kTestData + "/silk/payload_16_kHz_40_ms_20_kbps.bit");
  Account(0, "Me");
  WxChatRecord& chat = Chat(Contact("wxid_a", "A"));
  Attachment(0, "v1", ".aud", voice);
  Attachment(0, "v2", ".aud", voice);
  Message(chat, 34, "v1");
  Message(chat, 34, "v2");
  // A first export with no plant gives the MP3 that every later one is compared with. Both notes
  // hold the same stream, so any correct MP3 must match it.
  ASSERT_EQ(Export(), 1);
  const std::string mp3 = ScopedTempFolder::Read(out.File("export/WeChat/Me/Media/1.mp3"));
  ASSERT_FALSE(mp3.empty());

  const ScopedTempFolder outside;
  const struct {
    const char* name;
    std::function<void(const std::string& media)> plant;
  } cases[] = {
      {"at the voice note's name",
       [&](const std::string& media) {
         std::filesystem::remove(media + "/1.aud");
         std::filesystem::create_symlink(outside.Write("other.aud", other), media + "/1.aud");
       }},
      {"in the place of its folder",
       [&](const std::string& media) {
         outside.Write("1.aud", other);
         outside.Write("2.aud", other);
         std::filesystem::rename(media, media + ".away");
         std::filesystem::create_directory_symlink(outside.Path(), media);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out.File("export"));
    std::filesystem::remove_all(outside.Path());
    std::filesystem::create_directory(outside.Path());
    PlantingOutput output(c.plant);
    // The export's result is not checked, since the plant may make the export fail. Only what
    // lands inside and outside the export is checked.
    Export(&output);
    for (const auto& [path, bytes] : Files(out.File("export"))) {
      if (path.ends_with(".mp3")) {
        EXPECT_TRUE(bytes == mp3) << path << ": made of another file";
      }
    }
    // Every file outside must still hold the other stream. Any change would mean something was
    // written through the link.
    for (const auto& [path, bytes] : Files(outside.Path())) EXPECT_TRUE(bytes == other) << path << ": written through the link";
  }
}

TEST_F(wx_export, AccountFoldersAndTableNamesStayInsideTheFolder)
{
  // Two accounts named "Same" get "Same" and "Same (2)". An empty name becomes "Account<index>",
  // and "../../up" becomes "______up".
  Account(0, "Same");
  Account(1, "Same");
  Account(2, "");
  Account(3, "../../up");
  WxContactRecord& plain = Contact("wxid_p", "Plain", 0);
  Chat(plain);
  Chat(Contact("wxid_q", "Plain", 1));
  Chat(Contact("wxid_p", "Plain", 0));  // the same name again in the same folder
  // A contact with neither user name nor nickname gets a table named "Unknown_" plus digits,
  // checked by pattern. A null nickname uses the user name as the name.
  Chat(Contact("", "", 2));
  Chat(Contact("only_user", nullptr, 2));
  // Inside a table name, "/" becomes "_". The 300-character name is cut to 251, "CON" is written
  // as "_CON" and ">" becomes "_". A repeated name in one folder gets " (2)" before ".csv".
  Chat(Contact("../../x", "a/b", 3));
  Chat(Contact(nullptr, std::string(300, 'x').c_str(), 3));
  Chat(Contact(nullptr, "CON", 3));
  Chat(Contact("v", "a>b", 3));
  // Account 7 has no folder, so this chat is logged, writes no table and is the one failed item.
  Chat(Contact("w", "lost", 7));  // an account the backup does not have
  for (WxChatRecord& chat : chats) Message(chat, 1, "hi");

  ASSERT_EQ(Export(), 1);
  std::vector<std::string> names;
  for (const auto& [path, bytes] : Files(out.File("export"))) names.push_back(path);
  // Files lists paths in sorted order, so the Unknown table comes first and the rest follow in the
  // expected order.
  ASSERT_EQ(names.size(), 9u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("WeChat/Account2/Unknown_[0-9]+\\.csv"))) << names[0];
  const std::vector<std::string> expected = {
      "WeChat/Account2/only_user(only_user).csv",
      "WeChat/Same (2)/Plain(wxid_q).csv",
      "WeChat/Same/Plain(wxid_p) (2).csv",
      "WeChat/Same/Plain(wxid_p).csv",
      "WeChat/______up/_CON.csv",
      "WeChat/______up/a_b(.._.._x).csv",
      "WeChat/______up/a_b(v).csv",
      "WeChat/______up/" + std::string(251, 'x') + ".csv",
  };
  EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), expected);
  EXPECT_NE(Log().find("[WxChat]:no account folder=lost (7)"), std::string::npos);
  EXPECT_EQ(store.TakeFailedItemCount(), 1);

  // With this setting on, every account folder is named Account<index> instead of its nickname.
  theSettings.useWxIdPath = true;
  std::filesystem::remove_all(out.File("export"));
  ASSERT_EQ(Export(), 1);
  for (const char* folder : {"Account0", "Account1", "Account2", "Account3"}) {
    EXPECT_TRUE(std::filesystem::is_directory(out.File("export/WeChat/") + folder)) << folder;
  }
}

// Named for the full-disk tests of every exporter.
class export_disk_full : public wx_export {};

TEST_F(export_disk_full, WeChatTablesThenMedia)
{
  Account(0, "Me");
  WxChatRecord& first = Chat(Contact("wxid_a", "A"));
  WxChatRecord& second = Chat(Contact("wxid_b", "B"));
  // Both tables together fit in 4000 bytes, but the 5000-byte picture does not. The capacities
  // choose where the writes first fail: the first table, the second table (3000 bytes of text) or
  // the media phase.
  Attachment(0, "p1", ".pic", std::string(5000, 'p'));
  Attachment(0, "p2", ".pic", "small");
  Message(first, 1, "hello");
  Message(first, 3, "p1");
  Message(second, 3, "p2");
  Message(second, 1, std::string(3000, 'b').c_str());
  struct Case {
    const char* name;
    std::size_t capacity;  // bytes that fit
    int error;
    int result;
    std::vector<std::string> files;  // below the export's type folder
    int failed;
  };
  const Case cases[] = {
      {"the first table", 10, ENOSPC, -1, {}, 0},
      {"a later table", 400, EDQUOT, -1, {"Me/A(wxid_a).csv"}, 0},
      {"the media phase", 4000, ENOSPC, -1, {"Me/A(wxid_a).csv", "Me/B(wxid_b).csv"}, 0},
      {"another error", 4000, EIO, 1, {"Me/A(wxid_a).csv", "Me/B(wxid_b).csv"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out.File("export"));
    window.received.clear();
    FailingExportOutput disk(c.capacity, c.error);
    EXPECT_EQ(Export(&disk), c.result);
    std::vector<std::string> written;
    for (const auto& [path, bytes] : Files(out.File("export/WeChat"))) written.push_back(path);
    // On a full disk the export returns -1 and posts WM_DISK_FULL once. The only files left are
    // the tables that were fully written before it.
    EXPECT_EQ(written, c.files) << "no partial file, no media after a full disk";
    EXPECT_EQ(window.Count(WM_DISK_FULL), c.result == -1 ? 1u : 0u);
    EXPECT_EQ(store.TakeFailedItemCount(), c.failed);
  }
}

// A voice note's MP3 that cannot be written (a file size limit in a forked child): the
// conversion is counted as failed and the row names what was written instead, the note as
// stored when that fits, else nothing.
TEST_F(export_disk_full, AWeChatVoiceNoteThatCannotBeConverted)
{
  const std::string voice = ScopedTempFolder::Read(kTestData + "/silk/payload_24_kHz_40_ms_24_kbps.bit");
  Account(0, "Me");
  WxChatRecord& chat = Chat(Contact("wxid_a", "A"));
  Attachment(0, "v1", ".aud", voice);
  Message(chat, 1, "hello");
  Message(chat, 34, "v1");
  ASSERT_EQ(Export(), 1);
  const std::size_t mp3Size = ScopedTempFolder::Read(out.File("export/WeChat/Me/Media/1.mp3")).size();
  // The MP3 is more than 1000 bytes larger than the note. So a limit of the note's size plus 500
  // holds the note but not its MP3.
  ASSERT_GT(mp3Size, voice.size() + 1000) << "a limit must let the note fit but not its MP3";
  const struct {
    const char* name;
    rlim_t limit;
    std::map<std::string, std::string> media;
    const char* body;
  } cases[] = {
      {"the note as stored fits", voice.size() + 500, {{"1.aud", voice}}, "Media/1.aud"},
      {"nothing fits but the table", 1000, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out.File("export"));
    // The child's exit code is the failed item count when the export returned 1, and 99 otherwise.
    // So 1 means the export finished with exactly one failure.
    EXPECT_EQ(ExitCodeOnFullDisk(c.limit, [this] { return Export() == 1 ? store.TakeFailedItemCount() : 99; }), 1)
        << "one failed item";
    EXPECT_EQ(Files(out.File("export/WeChat/Me/Media")), c.media);
    const CsvRows rows = Table("Me/A(wxid_a).csv");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][5], c.body);
  }
  // A disk that is full stops the export at the note, before its table: the main window is
  // told once.
  std::filesystem::remove_all(out.File("export"));
  window.received.clear();
  FailingExportOutput disk(0);
  EXPECT_EQ(Export(&disk), -1);
  EXPECT_EQ(window.Count(WM_DISK_FULL), 1u);
  EXPECT_TRUE(Files(out.File("export")).empty());
}

TEST_F(wx_export, ACancelOrNothingToExportWritesNoTable)
{
  // Even with the cancel flag set, an export with no chats returns 0.
  std::atomic<std::int32_t> cancel{1};
  EXPECT_EQ(store.ExportWxChat(window.GetHWND(), OpenedExportFolder(out.File("export")), &cancel), 0) << "no chats";
  Account(0, "Me");
  WxChatRecord& chat = Chat(Contact("wxid_a", "A"));
  Message(chat, 1, "hello");
  Chat(Contact("wxid_b", "B"), 0);  // not ticked
  // A set cancel flag with one ticked chat gives kTableCut and leaves no file.
  EXPECT_EQ(store.ExportWxChat(window.GetHWND(), OpenedExportFolder(out.File("export")), &cancel), kTableCut);
  EXPECT_EQ(Files(out.File("export")).size(), 0u);
  EXPECT_EQ(store.ExportWxChat(window.GetHWND(), OpenedExportFolder(out.File("export")), nullptr), 1);
  EXPECT_EQ(Files(out.File("export")).size(), 0u);
  // With the deleted-only filter on, this chat holds no deleted message, so nothing is written.
  owner.deletedOnly = true;
  EXPECT_EQ(Export(), 1);
  EXPECT_EQ(Files(out.File("export")).size(), 0u) << "only deleted chats while the filter is on";
  owner.deletedOnly = false;
  // Without an owner window the export returns 0.
  owner.window = nullptr;
  EXPECT_EQ(Export(), 0);
}

TEST_F(wx_export, ProgressIsThinnedToAboutAThousandPosts)
{
  Account(0, "Me");
  WxChatRecord& chat = Chat(Contact("wxid_a", "A"));
  // Every other message is type 62. It gives no row but still counts toward the 2500 total.
  for (int i = 0; i < 2500; ++i) Message(chat, i % 2 == 0 ? 1 : 62, "m");
  ASSERT_EQ(Export(), 1);
  const auto progress = Progress();
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), (std::pair<WPARAM, LPARAM>{0, 2500}));
  // The step is 2500 / 1000 + 1 = 3. Posts go out at 3, 6, ... up to 2499, which is 833 posts.
  // They sit between the opening {0, 2500} and the closing {2500, 2500}, and one media post
  // follows for 836 in all.
  EXPECT_EQ(progress[1], (std::pair<WPARAM, LPARAM>{3, 2500})) << "a step of 2500 / 1000 + 1";
  EXPECT_EQ(progress[progress.size() - 2], (std::pair<WPARAM, LPARAM>{2500, 2500}));
  EXPECT_EQ(progress.back(), (std::pair<WPARAM, LPARAM>{0, 1})) << "the media phase, without jobs";
  EXPECT_EQ(progress.size(), 2u + 833u + 1u);
  // 1250 text rows plus the header.
  EXPECT_EQ(Table("Me/A(wxid_a).csv").size(), 1251u) << "type 62 gives no row";
}

}  // namespace
