// The people of one WeChat account: the contacts of WCDB_Contact.sqlite (Friend and
// OpenIMContact, names in protobuf blobs) or, in older accounts, of MM.sqlite (Friend with
// Friend_Ext), found by user name or by the MD5 that names their chat tables and media
// folders. Senders and group members that no contact row names get a contact of their own,
// which is never listed as a contact; a listed contact always comes from a row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backup/files/backup_records.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/record_arena.h"
#include "scan/scanmanager/core/scan_status.h"

class ScanDatabase;

// Groups end in "@chatroom" (or "@im.chatroom"), official accounts begin with "gh_" or are
// one of WeChat's service ids; everyone else is a friend.
std::int32_t WxContactKindOf(std::string_view userName);

// 32 lower-case hexadecimal digits of the MD5 of the text.
std::string WxNameHash(std::string_view userName);

class WxContactBook {
public:
    WxContactBook(RecordArena& arena, std::int32_t accountIndex) : arena_(arena), accountIndex_(accountIndex) {}

    // Reads Friend and OpenIMContact of WCDB_Contact.sqlite; UnknownSchema when neither
    // table has a user name column.
    ScanStatus ReadContactDatabase(ScanDatabase& database);
    // Reads Friend (with Friend_Ext where present) of MM.sqlite.
    ScanStatus ReadMainDatabaseFriends(ScanDatabase& database);
    // Links every group read so far to its members (after all contacts are read).
    void LinkGroupMembers();

    WxContactRecord* Find(std::string_view userName) const;
    WxContactRecord* FindByHash(std::string_view hash) const;
    // The contact of the user name: a listed one, else one made for it (with the nickname).
    WxContactRecord* Person(std::string_view userName, std::string_view nickname = {});
    // A partner known only by its session file or by the hash of its chat table.
    WxContactRecord* MadeFor(std::string_view hash, std::string_view userName, std::string_view nickname,
                             std::string_view displayName, std::string_view headUrl);
    // The account's owner, who sends the account's outgoing messages.
    WxContactRecord* Owner(const WxAccountRecord& account);

    // The contacts read from contact rows, in reading order.
    const std::vector<WxContactRecord*>& Listed() const { return listed_; }

private:
    struct PendingGroup {
        WxContactRecord* group;
        std::vector<std::pair<std::string, std::string>> members;  // user name, display name
    };

    WxContactRecord* NewContact(std::string_view userName);
    void Index(WxContactRecord* contact, std::string_view userName);
    void AddListed(WxContactRecord* contact, std::string_view userName);

    RecordArena& arena_;
    const std::int32_t accountIndex_;
    std::vector<WxContactRecord*> listed_;
    std::unordered_map<std::string, WxContactRecord*> byName_;
    std::unordered_map<std::string, WxContactRecord*> byHash_;
    std::vector<PendingGroup> pendingGroups_;
    WxContactRecord* owner_ = nullptr;
};
