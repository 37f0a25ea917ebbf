// The conversations of sms.db (iOS 6 and later) as the message and attachment scanners
// share them: each chat's other parties and their names, and the join of chats to their
// messages, the "Recently Deleted" ones (iOS 16 and later) included and marked.
#pragma once

#include <cstdint>
#include <map>
#include <set>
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

// The conversations the messages are grouped in: their chats, or, in a database that lacks
// its chats (damaged, or partly copied), their handles.
struct SmsMessageGroups {
    std::string join;  // "SELECT chat_id, message_id, deleted ...", chat_id naming the group
    std::map<std::int64_t, ConversationParty> parties;
    bool byHandle = false;
};
SmsMessageGroups ReadSmsMessageGroups(ScanDatabase& database, const ContactNames& contacts,
                                      const std::set<std::string>& messageColumns);

// A message's body: its text, else the text of its attributedBody (iOS 16 and later keep
// bodies only there); null when neither holds one.
const char* SmsMessageBody(RecordArena& arena, std::string_view text, std::span<const std::uint8_t> attributedBody);
