// Test support: a backup folder with files under backup file names ("xx/" and 40 hex
// digits) and the manifest reader's answers about it: device paths by category, the WeChat
// accounts and the WhatsApp chat databases.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "backup/files/file_parser.h"
#include "export/files/tests/test_backup_files.h"
#include "platform/testing/scoped_temp_folder.h"

class ChatTestBackup final : public IFileParser {
 public:
  // The backup folder, ending in "/".
  std::string Folder() const { return folder_.Path() + "/"; }

  // Stores the bytes under a new backup file name listed at the device path in the
  // category; the backup file name.
  std::string Add(std::uint32_t category, const std::string& devicePath, const std::string& bytes) {
    const std::string name = TestBackupFileName(++files_);
    folder_.Write(name, bytes);
    List(category, devicePath, name);
    return name;
  }
  // Lists a backup file name at the device path, whether or not its file exists.
  void List(std::uint32_t category, const std::string& devicePath, const std::string& name) {
    paths_[{category, devicePath}] = name;
  }
  WxAccountRecord& AddWxAccount(int index, const std::string& accountFolder, const std::string& nickname) {
    auto* account = new WxAccountRecord;
    account->index = index;
    account->accountFolder.Assign(accountFolder);
    account->nickname.Assign(nickname);
    accounts_.Append(account);
    return *account;
  }
  void AddWhatsAppDb(const std::string& folder) {
    auto* database = new WhatsAppDbRecord;
    database->folder.Assign(folder);
    whatsAppDbs_.Append(database);
  }

  // Every file below the backup folder with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path())) {
      if (entry.is_regular_file()) {
        files[entry.path().lexically_relative(folder_.Path()).string()] = ScopedTempFolder::Read(entry.path());
      }
    }
    return files;
  }

  bool GetFilePath(std::uint32_t category, const char* devicePath, char* buffer) override {
    const auto found = paths_.find({category, devicePath});
    if (found == paths_.end()) return false;
    std::snprintf(buffer, kBackupFileNameBufferSize, "%s", found->second.c_str());
    return true;
  }
  FileList* GetFileList(std::uint32_t) override { return nullptr; }
  WxAccountList* FindWeChatAccounts() override { return &accounts_; }
  WxAccountList* GetWeChatAccounts() override { return &accounts_; }
  WhatsAppDbList* FindWhatsAppDbs() override { return &whatsAppDbs_; }
  WhatsAppDbList* GetWhatsAppDbs() override { return &whatsAppDbs_; }
  StringList* GetReminderStoreFiles() override { return nullptr; }

 private:
  ScopedTempFolder folder_;
  std::map<std::pair<std::uint32_t, std::string>, std::string> paths_;
  WxAccountList accounts_;
  WhatsAppDbList whatsAppDbs_;
  unsigned files_ = 0;
};
