// bench_export's "wx" and "wa" cases: the messages as text messages in chats of 1,000,
// exported by ExportWxChat (one WeChat account) and ExportWaChat.
#include <atomic>
#include <deque>

#include "backup/files/file_parser.h"
#include "bench/export_bench.h"
#include "scan/data_type.h"

namespace {

// The main window of the WeChat case: the bench's, with a manifest reader that knows one
// account.
class WxBenchOwner final : public IResultOwner, public IFileParser {
 public:
  // Seeds the list with the one account that FindWeChatAccounts and GetWeChatAccounts both hand
  // out.
  explicit WxBenchOwner(IResultOwner& bench) : bench_(bench) {
    auto* account = new WxAccountRecord;
    account->nickname.Assign("Bench");
    accounts_.Append(account);
  }
  // The main window and selected types come from the bench's owner; the other answers are fixed:
  // all records, account 0, no search layout.
  HWND GetMainWindow() override { return bench_.GetMainWindow(); }
  std::uint32_t GetSelectedTypes() override { return bench_.GetSelectedTypes(); }
  bool IsDeletedOnly() override { return false; }
  int GetPageAccount(int) override { return 0; }
  void ShowSearchLayout(int) override {}
  IFileParser* GetFileParser() override { return this; }

  // As file parser it knows no files, reminder stores or WhatsApp databases, only the single
  // WeChat account.
  bool GetFilePath(std::uint32_t, const char*, char*) override { return false; }
  FileList* GetFileList(std::uint32_t) override { return nullptr; }
  WxAccountList* FindWeChatAccounts() override { return &accounts_; }
  WxAccountList* GetWeChatAccounts() override { return &accounts_; }
  WhatsAppDbList* FindWhatsAppDbs() override { return nullptr; }
  WhatsAppDbList* GetWhatsAppDbs() override { return nullptr; }
  StringList* GetReminderStoreFiles() override { return nullptr; }

 private:
  IResultOwner& bench_;
  WxAccountList accounts_;
};

}  // namespace

// Files the chats in a store of its own over WxBenchOwner rather than in context.store, so the
// exporter reads the one-account parser.
int RunWxExportBench(const std::vector<BenchMessage>& messages, ExportBenchContext& context) {
  WxBenchOwner owner(context.owner);
  CResultStore store(&owner);
  // Deques, because emplace_back keeps earlier elements where they are: chat.partner and
  // record.sender point into contacts, and the c_str pointers into names must stay valid.
  std::deque<WxContactRecord> contacts;
  std::deque<WxChatRecord> chats;
  std::deque<std::string> names;
  WxContactRecord me{};
  me.userName = "wxid_bench";
  me.nickname = "Bench";
  // Sized once and never resized, so the addresses taken with &records[i] hold for the whole
  // export.
  std::vector<WxMessageRecord> records(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // Every 1,000th message opens a chat: 2,500 messages give chats 0, 1 and 2 with 1,000, 1,000
    // and 500 messages.
    if (i % kBenchChatMessages == 0) {
      WxContactRecord& partner = contacts.emplace_back();
      partner.userName = names.emplace_back("wxid_" + std::to_string(chats.size())).c_str();
      partner.nickname = names.emplace_back("Contact " + std::to_string(chats.size())).c_str();
      WxChatRecord& chat = chats.emplace_back();
      chat.flags = WxFlagChecked;
      chat.partner = &partner;
      chat.firstMessage = &records[i];
      store.AddRecord(DataTypeWxChat, static_cast<int>(chats.size() - 1), &chat);
    } else {
      // Any other message is linked from the one before it, building the chat's chain from
      // firstMessage.
      records[i - 1].next = &records[i];
    }
    WxMessageRecord& record = records[i];
    record.type = 1;
    record.content = messages[i].body.c_str();
    record.time = messages[i].time;
    record.outgoing = messages[i].outgoing ? 1 : 0;
    record.flags = messages[i].deleted ? WxFlagDeleted : 0;
    // Incoming messages name the newest contact, which is the partner of the chat being filled.
    record.sender = messages[i].outgoing ? &me : &contacts.back();
  }
  // The flag stays zero for the whole measured call.
  const std::atomic<std::int32_t> go{0};
  return context.Measure([&] { return store.ExportWxChat(context.progressWindow, context.folder, &go); });
}

// Files its chats in context.store directly; chats, names and records use the same address-keeping
// layout as the WeChat case.
int RunWaExportBench(const std::vector<BenchMessage>& messages, ExportBenchContext& context) {
  std::deque<WaChatRecord> chats;
  std::deque<std::string> names;
  std::vector<WaMessageRecord> records(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i % kBenchChatMessages == 0) {
      WaChatRecord& chat = chats.emplace_back();
      chat.checked = 1;
      chat.name = names.emplace_back("Contact " + std::to_string(chats.size() - 1)).c_str();
      chat.chatId = names.emplace_back(std::to_string(15550100 + chats.size()) + "@s.whatsapp.net").c_str();
      chat.firstMessage = &records[i];
      context.store.AddRecord(DataTypeWaChat, static_cast<int>(chats.size() - 1), &chat);
    } else {
      records[i - 1].next = &records[i];
    }
    WaMessageRecord& record = records[i];
    record.kind = WaMessageText;
    record.text = messages[i].body.c_str();
    record.time = messages[i].time;
    record.outgoing = messages[i].outgoing ? 1 : 0;
    record.deleted = messages[i].deleted ? 1 : 0;
    // Every message carries its chat's name as sender, with one fixed sender id.
    record.senderName = chats.back().name;
    record.senderId = "+15550100";
  }
  const std::atomic<std::int32_t> go{0};
  return context.Measure([&] { return context.store.ExportWaChat(context.progressWindow, context.folder, &go); });
}
