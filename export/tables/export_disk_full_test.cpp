// A full disk while tables are written: -1 and one WM_DISK_FULL, no half table under a
// final name, the later tables of the export not attempted; any other failure gives 0, is
// counted, and the export goes on. Through the test double, and once on a real tmpfs of
// 1 MiB.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>

#include "export/files/tests/failing_export_output.h"
#include "export/tables/table_writer.h"
#include "export/tables/tests/fake_wx_accounts.h"
#include "export/tables/tests/table_export_fixture.h"

namespace {

// Fails every write of the first file it sees with EIO; the others are written.
class FirstFileFails final : public ExportOutput {
 public:
  int Write(int fd, const void* bytes, std::size_t count) override {
    if (!seen_) {
      seen_ = true;
      failing_ = fd;
    }
    return fd == failing_ ? EIO : ExportOutput::Write(fd, bytes, count);
  }
  int Close(int fd) override {
    if (fd == failing_) failing_ = -1;  // the descriptor number may come back for another file
    return ExportOutput::Close(fd);
  }

 private:
  bool seen_ = false;
  int failing_ = -1;
};

class export_disk_full : public TableExportTest {
 protected:
  // Two accounts, each with one friend, one official account and one group.
  void WeChatContacts() {
    owner.fileParser = &accounts;
    for (int account = 0; account < 2; ++account) {
      for (const int kind : {WxContactFriend, WxContactOfficialAccount, WxContactGroup}) {
        WxContactRecord& c = contacts.emplace_back();
        c.kind = kind;
        c.accountIndex = account;
        c.checked = 1;
        c.userName = kind == WxContactGroup ? "room" : "wxid";
        c.nickname = "Contact with a name long enough to fill the disk sooner";
        if (kind == WxContactGroup) {
          WxMemberNode& node = nodes.emplace_back();
          node.contact = &contacts[contacts.size() - 2];
          c.members = &node;
        }
        store.AddRecord(DataTypeWxAddressBook, static_cast<int>(contacts.size()), &c);
      }
    }
  }
  int ExportContacts() {
    const std::atomic<std::int32_t> go{0};
    return store.ExportWxAddressBook(window.GetHWND(), Folder(), &go);
  }

  FakeWxAccounts accounts{{"Alice", "Bob"}};
  std::deque<WxContactRecord> contacts;
  std::deque<WxMemberNode> nodes;
};

TEST_F(export_disk_full, FirstTable) {
  SmsMessageRecord message{0, 0, 0, 0, "hello", 0, 0, nullptr};
  SmsConversationRecord conversation{};
  conversation.checked = 1;
  conversation.firstMessage = &message;
  store.AddRecord(DataTypeSms, 0, &conversation);
  root.Write("export/Messages.csv", "an earlier export");
  for (const int error : {ENOSPC, EDQUOT}) {
    FailingExportOutput disk(10, error);
    store.SetExportOutput(&disk);
    const std::atomic<std::int32_t> go{0};
    EXPECT_EQ(store.ExportSms(window.GetHWND(), Folder(), &go), -1);
  }
  store.SetExportOutput(nullptr);
  EXPECT_EQ(DiskFullPosts(), 2u) << "once per export";
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"Messages.csv", "an earlier export"}}));
  EXPECT_NE(Log().find("[SMS]:T=1,D=0"), std::string::npos);
}

TEST_F(export_disk_full, LaterTable) {
  WeChatContacts();
  // Room for the first friends table (about 200 bytes), not for the second.
  FailingExportOutput disk(300);
  store.SetExportOutput(&disk);
  EXPECT_EQ(ExportContacts(), -1);
  store.SetExportOutput(nullptr);
  EXPECT_EQ(DiskFullPosts(), 1u);
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u) << "no official-account or group table once the disk is full";
  EXPECT_EQ(files.begin()->first, "WeChat Contacts/Alice/Friends.csv");
  EXPECT_EQ(store.TakeFailedItemCount(), 0);
  EXPECT_EQ(Progress().back(), "6/8") << "the group pass still posts its steps";
}

TEST_F(export_disk_full, OtherFailuresGiveZeroAndTheExportGoesOn) {
  WeChatContacts();
  FirstFileFails output;
  store.SetExportOutput(&output);
  EXPECT_EQ(ExportContacts(), 1) << "the last table's result";
  store.SetExportOutput(nullptr);
  EXPECT_EQ(DiskFullPosts(), 0u);
  EXPECT_EQ(Files().size(), 5u);
  EXPECT_FALSE(std::filesystem::exists(folder + "/WeChat Contacts/Alice/Friends.csv"));
  EXPECT_EQ(store.TakeFailedItemCount(), 1);
  EXPECT_NE(Log().find("[WxAddressbook]:table failed="), std::string::npos);
}

// In a child of its own: a user and mount namespace with a 1 MiB tmpfs, and a table of
// 2 MiB written onto it. Exit code 0 when the table gave kTableDiskFull and left nothing, 1
// otherwise, 77 when the namespaces cannot be had.
int WriteOnSmallTmpfs(const std::string& mountPoint) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 77;
  const auto writeFile = [](const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
  };
  writeFile("/proc/self/setgroups", "deny");
  if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    return 77;
  }
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) return 77;
  TableWriter table(mountPoint + "/Messages.csv", TableFormat::kCsv, std::vector<std::wstring>{L"Content"});
  const std::string row(1000, 'm');
  for (int i = 0; i < 2048 && table.Ok(); ++i) table.AddCell(std::string_view(row));
  const bool full = table.Finish() == kTableDiskFull;
  return full && std::filesystem::is_empty(mountPoint) ? 0 : 1;
}

TEST(export_disk_full_tmpfs, RealFullDisk) {
  const ScopedTempFolder folder;
  const std::string mountPoint = folder.File("small");
  std::filesystem::create_directories(mountPoint);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(WriteOnSmallTmpfs(mountPoint));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "user namespaces are off here: no tmpfs of our own can be mounted";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a full tmpfs gives kTableDiskFull and leaves no file";
  EXPECT_TRUE(std::filesystem::is_empty(mountPoint)) << "the mount stayed in the child's namespace";
}

}  // namespace
