// The conversations of sms.db (iOS 6 and later) as the message and attachment scanners
// share them: each chat's other parties and their names, and the join of chats to their
// messages, the "Recently Deleted" ones (iOS 16 and later) included and marked.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "scan/scanmanager/core/contact_names.h"
#include "scan/scanmanager/core/record_arena.h"
#include "scan/scanmanager/core/scan_database.h"

struct ConversationParty {
    std::string address;  // the other parties' ids, ", "-separated
    std::string name;     // the chat's name, else the names the address book has for them
};

// Every chat by its ROWID.
std::map<std::int64_t, ConversationParty> ReadSmsChats(ScanDatabase& database, const ContactNames& contacts);

// Every handle by its ROWID, the party of the conversation of its messages where the
// database lacks its chats; empty without a handle table.
std::map<std::int64_t, ConversationParty> ReadSmsHandles(ScanDatabase& database, const ContactNames& contacts);

// "SELECT chat_id, message_id, deleted ...": every message of a chat, with 1 in deleted for
// those of chat_recoverable_message_join.
std::string SmsChatMessageJoin(ScanDatabase& database);

// A message's body: its text, else the text of its attributedBody (iOS 16 and later keep
// bodies only there); null when neither holds one.
const char* SmsMessageBody(RecordArena& arena, std::string_view text, std::span<const std::uint8_t> attributedBody);
