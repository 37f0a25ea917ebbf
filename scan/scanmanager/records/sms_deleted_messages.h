// Messages of sms.db (iOS 6 and later) recovered from its free space and -wal, each with
// the conversation it joins: the chat its surviving chat_message_join row names (a
// recovered one, else a live one); when the join row went with the message, the live chat
// the message itself names (its group by cache_roomnames, else the one-to-one chat of its
// handle_id); else a conversation made for the other party its handle_id names, else one
// made for the messages that name neither.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scan/result_records.h"
#include "scan/scanmanager/core/date_place.h"
#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_database.h"

// A message placed among a chat's live ones by date: a recovered one, or a live one whose
// date cannot be read.
struct DeletedSmsMessage {
    DatePlace<std::int64_t> place;  // by the date as sms.db stores it, the order among a chat's messages
    std::optional<std::int64_t> rowid;
    bool dated = true;
    std::string handle;  // the other party's id, when the message names a live handle
    SmsMessageRecord* record = nullptr;
};

struct DeletedSmsMessages {
    std::map<std::int64_t, std::vector<DeletedSmsMessage>> byChat;
    std::map<std::string, std::vector<DeletedSmsMessage>> byHandle;
    std::vector<DeletedSmsMessage> unplaced;
};

// The dated live messages of a chat by ROWID, which its messages without a date stand among.
class SmsChatDates {
public:
    // liveMessages: the live query's " FROM ... WHERE ..." over "j" (chat_message_join, or
    // the messages' handles standing in for it) and "m" (message).
    SmsChatDates(ScanDatabase& database, const std::string& liveMessages);
    DatedRowids<std::int64_t> Of(std::int64_t chat);

private:
    Statement query_;
};

// The recovered messages, each list in date order (see date_place.h: a message whose date
// was lost stands by its ROWID among the chat's messages, the live ones included), with the
// live scanner's filters (no tapbacks, no group notices); every record is marked deleted.
// With byHandle (a database without its chats), byChat holds them by their handle_id instead.
DeletedSmsMessages RecoverSmsMessages(ScanDatabase& database, ScanContext& context,
                                      const std::set<std::string>& messageColumns, SmsChatDates& liveDates,
                                      bool byHandle);
