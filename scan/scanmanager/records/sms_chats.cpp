/*
 * Builds the conversations that sms.db messages are grouped in, with each party's addresses and
 * the names the address book has for them. ReadSmsMessageGroups picks chats when chat has
 * chat_identifier and chat_message_join has both keys; it then returns the chat-to-message join
 * text from SmsChatMessageJoin and the chats from ReadSmsChats. Otherwise each message's handle_id
 * stands in as its chat id, the handles become the parties and byHandle is set. SmsMessageBody
 * picks a message's text, falling back to the text decoded from its attributedBody.
 */
#include "scan/scanmanager/records/sms_chats.h"

#include "scan/scanmanager/records/typedstream.h"

namespace {

// The names of the parties (", "-separated addresses) that the address book knows.
std::string NamesOf(const ContactNames& contacts, std::string_view addresses)
{
    // Addresses the address book does not know are skipped: for "x, y" with only y known, the
    // result is y's name alone, and it is empty when none is known.
    std::string names;
    while (!addresses.empty()) {
        const std::size_t comma = addresses.find(", ");
        const std::string_view address = addresses.substr(0, comma);
        if (const std::string_view name = contacts.Find(address); !name.empty()) {
            if (!names.empty()) names += ", ";
            names += name;
        }
        // The last address has no ", " after it; otherwise the comma and the space are both
        // skipped.
        addresses = comma == std::string_view::npos ? std::string_view{} : addresses.substr(comma + 2);
    }
    return names;
}

// Every chat by its ROWID.
std::map<std::int64_t, ConversationParty> ReadSmsChats(ScanDatabase& database, const ContactNames& contacts)
{
    const auto chats = database.Columns("chat");
    // Both join columns and handle.id are needed for the participant subquery; without them the
    // query selects a literal NULL in its place.
    const bool hasHandleJoin = HasColumns(database.Columns("chat_handle_join"), {"chat_id", "handle_id"}) &&
                               HasColumns(database.Columns("handle"), {"id"});
    Statement rows(database, "SELECT c.ROWID, c.chat_identifier, " + CoalesceColumns(chats, "c", {"display_name"}) +
                                 ", " +
                                 (hasHandleJoin ? "(SELECT group_concat(h.id, ', ') FROM chat_handle_join x JOIN "
                                                  "handle h ON h.ROWID = x.handle_id WHERE x.chat_id = c.ROWID)"
                                                : "NULL") +
                                 " FROM chat c");
    std::map<std::int64_t, ConversationParty> parties;
    while (rows.Step()) {
        ConversationParty party;
        // The joined handle ids are preferred; a chat with none, or with no join tables, falls
        // back to its chat_identifier.
        party.address = rows.Text(3).empty() ? rows.Text(1) : rows.Text(3);
        // A nonempty display_name is used as given; only an unnamed chat gets names looked up from
        // its addresses.
        party.name = rows.Text(2).empty() ? NamesOf(contacts, party.address) : std::string(rows.Text(2));
        parties.emplace(rows.Int(0), std::move(party));
    }
    return parties;
}

// Every handle by its ROWID; empty without a handle table.
std::map<std::int64_t, ConversationParty> ReadSmsHandles(ScanDatabase& database, const ContactNames& contacts)
{
    std::map<std::int64_t, ConversationParty> parties;
    // Without handle.id the map stays empty, and grouping by handle finds no party for any
    // message.
    if (!HasColumns(database.Columns("handle"), {"id"})) return parties;
    Statement rows(database, "SELECT ROWID, id FROM handle");
    while (rows.Step()) {
        const std::string_view address = rows.Text(1);
        parties.emplace(rows.Int(0), ConversationParty{std::string(address), std::string(contacts.Find(address))});
    }
    return parties;
}

// "SELECT chat_id, message_id, deleted ...": every message of a chat, with 1 in deleted for
// those of chat_recoverable_message_join.
std::string SmsChatMessageJoin(ScanDatabase& database)
{
    // Live joins carry 0 in deleted and the recoverable ones 1, so one query marks the "Recently
    // Deleted" messages.
    std::string joined = "SELECT chat_id, message_id, 0 AS deleted FROM chat_message_join";
    if (HasColumns(database.Columns("chat_recoverable_message_join"), {"chat_id", "message_id"})) {
        joined += " UNION ALL SELECT chat_id, message_id, 1 FROM chat_recoverable_message_join";
    }
    return joined;
}

}  // namespace

SmsMessageGroups ReadSmsMessageGroups(ScanDatabase& database, const ContactNames& contacts,
                                      const std::set<std::string>& messageColumns)
{
    if (HasColumns(database.Columns("chat"), {"chat_identifier"}) &&
        HasColumns(database.Columns("chat_message_join"), {"chat_id", "message_id"})) {
        return {SmsChatMessageJoin(database), ReadSmsChats(database, contacts), false};
    }
    // Each message is its own join row, with its ROWID as message_id and nothing marked deleted.
    return {"SELECT " + CoalesceColumns(messageColumns, "message", {"handle_id"}) +
                " AS chat_id, ROWID AS message_id, 0 AS deleted FROM message",
            ReadSmsHandles(database, contacts), true};
}

const char* SmsMessageBody(RecordArena& arena, std::string_view text, std::span<const std::uint8_t> attributedBody)
{
    // Nonempty text wins. The decoded body is used only when the text is empty, and null is
    // returned when decoding yields nothing.
    if (!text.empty()) return arena.Text(text);
    const auto decoded = AttributedBodyText(attributedBody);
    return decoded ? arena.Text(*decoded) : nullptr;
}
