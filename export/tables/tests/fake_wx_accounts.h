// A manifest reader that knows only WeChat accounts, for the WeChat exporters' tests.
#pragma once

#include <string>
#include <vector>

#include "backup/files/file_parser.h"

class FakeWxAccounts final : public IFileParser {
 public:
  // Accounts of these display names, numbered 0, 1, 2... in order.
  explicit FakeWxAccounts(const std::vector<std::string>& nicknames) {
    for (const std::string& nickname : nicknames) {
      auto* account = new WxAccountRecord();
      account->index = static_cast<int32_t>(accounts_.count);
      account->nickname.Assign(nickname);
      accounts_.Append(account);
    }
  }

  bool GetFilePath(uint32_t, const char*, char*) override { return false; }
  FileList* GetFileList(uint32_t) override { return nullptr; }
  WxAccountList* FindWeChatAccounts() override { return &accounts_; }
  WxAccountList* GetWeChatAccounts() override { return &accounts_; }
  WhatsAppDbList* FindWhatsAppDbs() override { return nullptr; }
  WhatsAppDbList* GetWhatsAppDbs() override { return nullptr; }
  StringList* GetReminderStoreFiles() override { return nullptr; }

 private:
  WxAccountList accounts_;
};
