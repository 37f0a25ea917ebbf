// The conversations of one WeChat account: every "Chat_<md5 of the partner's user name>"
// table of MM.sqlite and of the message_<n>.sqlite databases. A table name is used only when
// it is "Chat_" and 32 lower-case hexadecimal digits, and then only quoted. Tables of one
// hash in several databases make one chat. The partner is the contact whose user name has
// that hash, else the one its session file names, else a contact named by the hash: no
// conversation is lost for want of a name. Messages recovered from a database's free space
// and -wal join the chat of their table, flagged deleted. A chat is in time order; a message
// whose time cannot be read stands by its local id (see date_place.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan/scanmanager/core/date_place.h"
#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_status.h"
#include "scan/scanmanager/recovery/recovered_rows.h"
#include "scan/scanmanager/wechat/wechat_contact_book.h"
#include "scan/scanmanager/wechat/wechat_sessions.h"

class ScanDatabase;

// True for "Chat_" followed by exactly 32 lower-case hexadecimal digits.
bool IsWxChatTableName(std::string_view name);

class WxChatCollector {
public:
    WxChatCollector(ScanContext& context, WxContactBook& contacts, const WxSessions& sessions,
                    WxContactRecord* owner, std::int32_t accountIndex)
        : context_(context), contacts_(contacts), sessions_(sessions), owner_(owner), accountIndex_(accountIndex)
    {
    }

    // Reads every chat table of one database; Stopped when the scan was stopped.
    ScanStatus ReadDatabase(ScanDatabase& database);

    // Hands the chats over (DataTypeWxChat) in the order their tables were first met. With
    // sessions known, a chat none of them lists is deleted, with all its messages.
    void Deliver();

private:
    struct Chat {
        std::string hash;
        WxContactRecord* partner = nullptr;
        std::vector<PlacedRecord<std::int64_t, WxMessageRecord>> messages;  // by time
        bool needsSort = false;  // not in the order of its table's rows
        bool deleted = false;  // made for messages whose table is unknown
    };

    Chat& ChatOf(const std::string& hash);
    ScanStatus ReadTable(ScanDatabase& database, const std::string& table, Chat& chat);
    // Messages recovered from the database's free space and -wal: each joins the chat of its
    // table, and those whose table is unknown one chat made for them.
    void AddDeleted(ScanDatabase& database, const std::vector<std::string>& tables);
    void AddDeletedRows(const RecoveredTable& rows, Chat& chat);

    ScanContext& context_;
    WxContactBook& contacts_;
    const WxSessions& sessions_;
    WxContactRecord* owner_;
    const std::int32_t accountIndex_;
    std::vector<Chat> chats_;
    std::unordered_map<std::string, std::size_t> byHash_;
};
