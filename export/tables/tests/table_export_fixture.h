// The setting of the table exporters' tests: a sandboxed program folder with English texts,
// local time in UTC, a headless main window that records what the exporters post, a store
// and a target folder with a sentinel file beside it that no export may touch.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export/files/tests/opened_export_folder.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/window_messages.h"
#include "foundation/startup/startup_sandbox.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/result_store.h"
#include "scan/stores/tests/fake_result_owner.h"
#include "scan/stores/tests/store_test_window.h"

class TableExportTest : public testing::Test {
 protected:
  void SetUp() override {
    // The old TZ value and whether TZ was set at all are both kept, so TearDown can restore a set
    // value or unset the variable again.
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    hadTz_ = std::getenv("TZ") != nullptr;
    // Exported times are formatted in UTC on every host; tzset makes the C library read the new TZ
    // before any export runs.
    setenv("TZ", "UTC", 1);
    tzset();
    // The language file has to exist before the sandbox runs, so the program starts with these
    // English texts; a failed write ends SetUp.
    ASSERT_TRUE(sandbox.WriteLanguageFile("en.dat", EnglishTexts()));
    sandbox.Run();
    // The store posts to its owner's window, which here is the test window that records each
    // message it gets.
    owner.window = window.GetHWND();
    // The expected tables in the tests are .csv files, so CSV output is switched on; TearDown sets
    // it back to 0 and useWxIdPath back to false, not to earlier values.
    theSettings.exportCsv = 1;
    theSettings.useWxIdPath = false;
    // The sentinel lies in root, beside the export folder root/export, and TearDown checks that
    // its text is unchanged.
    sentinel = root.Write("sentinel.txt", "beside the export");
    // The export folder must exist, because Files() walks it with a recursive_directory_iterator.
    std::filesystem::create_directories(folder);
  }

  void TearDown() override {
    theSettings.exportCsv = 0;
    theSettings.useWxIdPath = false;
    // A failure here means some export wrote outside its folder or changed the file beside it.
    EXPECT_EQ(ScopedTempFolder::Read(sentinel), "beside the export");
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // Keys are the texts the exporters look up; the values are what the tests expect in folder
  // names, headers and cells. For example, DataTypeWxAddressBook gives the "WeChat Contacts"
  // folder and "Account %d" gives "Account 1".
  static std::vector<LanguageEntry> EnglishTexts() {
    return {{L"DataTypeSms", L"Messages"},
            {L"DataTypeCallHistory", L"Call History"},
            {L"DataTypeAddressBook", L"Contacts"},
            {L"DataTypeBookMark", L"Bookmarks"},
            {L"DataTypeReminder", L"Reminders"},
            {L"DataTypeMemo", L"Notes"},
            {L"DataTypeCalendar", L"Calendar"},
            {L"DataTypeWxAddressBook", L"WeChat Contacts"},
            {L"LISTHEADER_DELETE", L"Deleted"},
            {L"LISTHEADER_NAME", L"Name"},
            {L"LISTHEADER_PHONE", L"Phone"},
            {L"LISTHEADER_EMAIL", L"Email"},
            {L"LISTHEADER_HEADURL", L"Picture"},
            {L"LISTHEADER_TITLE", L"Title"},
            {L"LISTHEADER_URL", L"URL"},
            {L"LISTHEADER_STARTTIME", L"Start"},
            {L"LISTHEADER_ENDTIME", L"End"},
            {L"LISTHEADER_LOCATION", L"Location"},
            {L"LISTHEADER_BODY", L"Content"},
            {L"LISTHEADER_TYPE", L"Type"},
            {L"LISTHEADER_DATETIME", L"Time"},
            {L"LISTHEADER_DURATION", L"Duration"},
            {L"LISTHEADER_STATE", L"State"},
            {L"LISTHEADER_WXID", L"WeChat ID"},
            {L"LISTHEADER_WXNAME", L"Nickname"},
            {L"LISTHEADER_WXADDRESS", L"Region"},
            {L"LISTHEADER_WXPHONE", L"Phone"},
            {L"LISTHEADER_WXSIGN", L"Signature"},
            {L"LISTHEADER_WXHEAD", L"Head image"},
            {L"Yes", L"Yes"},
            {L"No", L"No"},
            {L"CallOut", L"Outgoing"},
            {L"CallIn", L"Incoming"},
            {L"CallDurationM", L"%d min %d s"},
            {L"CallDurationS", L"%d s"},
            {L"SMSOutBox", L"Sent"},
            {L"SMSInBox", L"Received"},
            {L"CompleteStatus", L"Completed"},
            {L"UnCompleteStatus", L"Not completed"},
            {L"HaoYou", L"Friends"},
            {L"GongZhongHao", L"Official accounts"},
            {L"Qun", L"Groups"},
            {L"AccountPath", L"Account %d"},
            {L"Unknown", L"Unknown"}};
  }

  // Every file below the export folder by its relative path, with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    // Only files and symlinks are listed, so an empty folder never shows up; tests check folders
    // with is_directory instead.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() || entry.is_symlink()) {
        // Keys are relative paths such as "WeChat Contacts/Alice/Friends.csv".
        files[entry.path().lexically_relative(folder).string()] = ScopedTempFolder::Read(entry.path());
      }
    }
    return files;
  }

  // The steps of the WM_EXPORT_PROGRESS messages received, as "step/steps".
  std::vector<std::string> Progress() {
    // Posted messages are only delivered to the test window once the pending queue is pumped.
    DuiLib::test::PumpPending();
    std::vector<std::string> steps;
    for (const StoreMessage& m : window.Received(WM_EXPORT_PROGRESS)) {
      // wParam carries the step and lParam the step count, giving for example "3/9".
      steps.push_back(std::to_string(m.wParam) + "/" + std::to_string(m.lParam));
    }
    return steps;
  }
  std::size_t DiskFullPosts() {
    // The queue is pumped first, as in Progress, so no disk-full post still waits in it.
    DuiLib::test::PumpPending();
    return window.Count(WM_DISK_FULL);
  }
  // The whole program log is read, and tests search it for a tag's line.
  std::string Log() const { return ScopedTempFolder::Read(WideToUtf8(GetLogFilePath())); }
  ExportFolder Folder() const { return OpenedExportFolder(folder); }

  StartupSandbox sandbox;
  ScopedTempFolder root;
  // root is declared before folder, so the temp folder exists when folder's path is made from it.
  const std::string folder = root.File("export");
  std::string sentinel;
  StoreTestWindow window;
  FakeResultOwner owner;
  // owner is declared before store, so the address the store gets points to an object that is
  // already built.
  CResultStore store{&owner};

 private:
  // savedTz_ is only used when hadTz_ is true.
  std::string savedTz_;
  bool hadTz_ = false;
};

// The bytes every CSV table starts with, before its header row, as the tests' expected texts show.
inline const std::string kMark = "\xEF\xBB\xBF";
