// Test support for the chat exports: a language file with every text they write, a backup
// with its manifest answers, the main window that receives their messages, the result store
// with records built in place, and readers of what an export wrote. The backup folder must
// be left exactly as it was, and a sentinel beside the export untouched.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export/chats/tests/chat_test_backup.h"
#include "foundation/diagnostics/log.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "foundation/startup/startup_sandbox.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/result_store.h"
#include "scan/stores/tests/fake_result_owner.h"
#include "scan/stores/tests/store_test_window.h"

// Short texts, so that a cell shows which one it was made of.
inline const std::vector<LanguageEntry> kChatExportTexts = {
    {L"DataTypeWxChat", L"WeChat"}, {L"DataTypeWaChat", L"WhatsApp"}, {L"Yes", L"Y"}, {L"No", L"N"},
    {L"Unknown", L"Unknown"}, {L"Picture", L"Pictures"}, {L"Media", L"Media"}, {L"Me", L"Me"},
    {L"AccountPath", L"Account%d"}, {L"LISTHEADER_DELETE", L"Deleted"}, {L"LISTHEADER_WXID", L"WeChat ID"},
    {L"LISTHEADER_WXNAME", L"Name"}, {L"LISTHEADER_WANAME", L"Name"}, {L"LISTHEADER_WAID", L"ID"},
    {L"LISTHEADER_TYPE", L"Type"}, {L"LISTHEADER_DATETIME", L"Time"}, {L"LISTHEADER_BODY", L"Content"},
    {L"WxText", L"text"}, {L"WxTypePic", L"pic"}, {L"WxTypeAudio", L"audio"}, {L"WxTypeBcard", L"card"},
    {L"WxTypeVideo", L"video"}, {L"WxTypeExp", L"sticker"}, {L"WxTypePos", L"place"}, {L"WxTypeUrl", L"link"},
    {L"WxTypeCall", L"call"}, {L"WxTypeSystem", L"system"}, {L"WxTypeRedPack", L"red packet"},
    {L"WxTypeFile", L"file"}, {L"BcardFormat", L"card of %s"}, {L"PosFormat", L"at %s"},
    {L"UrlFormat", L"%s <%s>"}, {L"CallFormat1", L"no answer"}, {L"CallFormat3", L"%d:%02d:%02d"},
    {L"CallVideo", L"video call"}, {L"CallAudio", L"voice call"},
};

using CsvRows = std::vector<std::vector<std::string>>;

// Rows of a CSV table as a reader reads them back: the byte-order mark, then fields in
// double quotes (inner quotes doubled) joined by "," and rows ended by CR LF.
inline CsvRows ReadCsv(const std::string& bytes) {
  CsvRows rows;
  if (bytes.rfind("\xEF\xBB\xBF", 0) != 0) {
    ADD_FAILURE() << "no byte-order mark";
    return rows;
  }
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 3; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      ++i;
    } else {
      ADD_FAILURE() << "unquoted byte " << int(c) << " at " << i;
    }
  }
  if (!row.empty() || !field.empty()) ADD_FAILURE() << "last row not ended";
  return rows;
}

class ChatExportTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ASSERT_TRUE(sandbox.WriteLanguageFile("en.dat", kChatExportTexts));
    sandbox.Run();
    theBackupFolder = Utf8ToWide(backup.Folder());
    owner.window = window.GetHWND();
    owner.fileParser = &backup;
    theSettings.exportCsv = 1;
    theSettings.useWxIdPath = false;
    sentinel = out.Write("sentinel.txt", "beside the export");
  }
  void TearDown() override {
    store.Reset();
    store.SetExportOutput(nullptr);
    theSettings.useWxIdPath = false;
    EXPECT_EQ(backup.Files(), backupBefore) << "the backup folder is read, never written";
    EXPECT_EQ(ScopedTempFolder::Read(sentinel), "beside the export");
    theBackupFolder.clear();
  }

  // A file of the backup listed at the device path (category 9 WeChat, 10 WhatsApp).
  std::string BackupFile(std::uint32_t category, const std::string& devicePath, const std::string& bytes) {
    const std::string name = backup.Add(category, devicePath, bytes);
    backupBefore[name] = bytes;
    return name;
  }

  // A text the records point to; null stays null.
  const char* Text(const char* text) { return text == nullptr ? nullptr : texts.emplace_back(text).c_str(); }

  // Every file below the folder (relative path -> bytes); links and special files too.
  static std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      const std::string path = entry.path().lexically_relative(folder).string();
      if (entry.is_symlink()) {
        files[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        files[path] = ScopedTempFolder::Read(entry.path());
      }
    }
    return files;
  }
  std::string Log() const { return ScopedTempFolder::Read(WideToUtf8(GetLogFilePath())); }
  std::vector<std::pair<WPARAM, LPARAM>> Progress() const {
    std::vector<std::pair<WPARAM, LPARAM>> steps;
    for (const StoreMessage& m : window.Received(WM_EXPORT_PROGRESS)) steps.emplace_back(m.wParam, m.lParam);
    return steps;
  }

  StartupSandbox sandbox;
  ChatTestBackup backup;
  ScopedTempFolder out;
  StoreTestWindow window;
  FakeResultOwner owner;
  CResultStore store{&owner};
  std::deque<std::string> texts;
  std::map<std::string, std::string> backupBefore;
  std::string sentinel;
};
