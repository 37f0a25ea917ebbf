// bench_export's "sms" case: the messages as text messages in conversations of 1,000,
// exported by ExportSms.
#include <atomic>
#include <deque>

#include "bench/export_bench.h"
#include "scan/data_type.h"

// All messages share one fixed address; conversations are named "Contact 0", "Contact 1" and so
// on, one per 1,000 messages.
int RunSmsExportBench(const std::vector<BenchMessage>& messages, ExportBenchContext& context) {
  std::deque<SmsConversationRecord> conversations;
  std::deque<std::string> names;
  std::vector<SmsMessageRecord> records(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SmsMessageRecord& record = records[i];
    record.body = messages[i].body.c_str();
    record.time = messages[i].time;
    record.outgoing = messages[i].outgoing ? 1 : 0;
    record.deleted = messages[i].deleted ? 1 : 0;
    // The record is filled before this test, so a new conversation's firstMessage points at a
    // complete record; later ones are linked from their predecessor.
    if (i % kBenchChatMessages == 0) {
      SmsConversationRecord& conversation = conversations.emplace_back();
      conversation.checked = 1;
      conversation.contactName = names.emplace_back("Contact " + std::to_string(conversations.size() - 1)).c_str();
      conversation.address = "+15550100";
      conversation.firstMessage = &record;
      context.store.AddRecord(DataTypeSms, static_cast<int>(conversations.size() - 1), &conversation);
    } else {
      records[i - 1].next = &record;
    }
  }
  // The flag stays zero for the whole measured export.
  const std::atomic<std::int32_t> go{0};
  return context.Measure([&] { return context.store.ExportSms(context.progressWindow, context.folder, &go); });
}
