/*
 * Holds one WeChat account's contacts, read from a WCDB contact database or from the main
 * database's Friend tables. It indexes each contact by user name and by the MD5 hex of the user
 * name, which the Chat_ table names use. Read contacts also go into listed_. A group's member
 * names are held in pendingGroups_ until LinkGroupMembers turns them into member lists; this has
 * to wait until all reads are done, so that members read later are found rather than made. Person,
 * MadeFor and Owner find a contact or make one on demand. Made contacts are indexed but never
 * listed. In every index the first contact stored under a key keeps it.
 */
#include "scan/scanmanager/wechat/wechat_contact_book.h"

#include <array>
#include <optional>
#include <set>

#include "foundation/hashes/md5.h"
#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/wechat/wechat_blobs.h"
#include "scan/scanmanager/wechat/wechat_xml.h"

namespace {

// [SECTION] Kinds

// WeChat's own service accounts, which the contact list shows among the official accounts.
constexpr std::array<std::string_view, 9> kServiceIds{
    "weixin", "filehelper", "fmessage", "medianote", "floatbottle", "qqmail", "newsapp", "notifymessage",
    "brandsessionholder"};

// [SECTION] Rows

// The columns one contact table has of those the book reads.
struct ContactColumns {
    std::string userName;
    // The literal NULL stands in for a missing column in the SELECT list, so the query still
    // returns four columns.
    std::string remark = "NULL";
    std::string headImage = "NULL";
    std::string chatRoom = "NULL";
};

std::optional<ContactColumns> WcdbColumns(ScanDatabase& database, const char* table)
{
    const auto columns = database.Columns(table);
    if (!columns.count("userName")) return std::nullopt;
    ContactColumns chosen{"userName"};
    if (columns.count("dbContactRemark")) chosen.remark = "dbContactRemark";
    if (columns.count("dbContactHeadImage")) chosen.headImage = "dbContactHeadImage";
    if (columns.count("dbContactChatRoom")) chosen.chatRoom = "dbContactChatRoom";
    return chosen;
}

std::vector<std::pair<std::string, std::string>> MembersOf(std::vector<WxRoomMember> members)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(members.size());
    for (WxRoomMember& member : members) pairs.emplace_back(std::move(member.userName), std::move(member.displayName));
    return pairs;
}

}  // namespace

std::int32_t WxContactKindOf(std::string_view userName)
{
    // The group suffix is tested first, so a user name such as "gh_x@chatroom" counts as a group.
    if (userName.ends_with("@chatroom")) return WxContactGroup;
    if (userName.starts_with("gh_")) return WxContactOfficialAccount;
    for (const std::string_view id : kServiceIds) {
        if (userName == id) return WxContactOfficialAccount;
    }
    return WxContactFriend;
}

std::string WxNameHash(std::string_view userName)
{
    char hex[33];
    // 33 bytes hold the 32 hex digits and the terminator. The result is the form checked by
    // IsWxChatTableName.
    Md5Hex(std::string(userName).c_str(), hex, sizeof hex);
    return hex;
}

// [SECTION] Reading

ScanStatus WxContactBook::ReadContactDatabase(ScanDatabase& database)
{
    bool anyTable = false;
    for (const char* table : {"Friend", "OpenIMContact"}) {
        const auto columns = WcdbColumns(database, table);
        if (!columns) continue;
        anyTable = true;
        Statement rows(database, "SELECT " + columns->userName + ", " + columns->remark + ", " + columns->headImage +
                                     ", " + columns->chatRoom + " FROM " + table + " ORDER BY rowid");
        while (rows.Step()) {
            const std::string_view userName = rows.Text(0);
            // A user name already in the book is skipped, so the first table and the first
            // database to list it decide its fields.
            if (userName.empty() || Find(userName)) continue;
            WxContactRecord* contact = NewContact(userName);
            const WxRemarkBlob remark = ReadContactRemark(rows.Blob(1));
            contact->nickname = arena_.Text(remark.nickname);
            contact->alias = arena_.Text(remark.alias);
            contact->remark = arena_.Text(remark.remark);
            contact->headUrl = arena_.Text(ReadHeadImageAddress(rows.Blob(2)));
            AddListed(contact, userName);
            if (contact->kind == WxContactGroup) {
                // Members are only stored here for now. LinkGroupMembers turns them into contacts
                // once every database has been read.
                pendingGroups_.push_back({contact, MembersOf(ReadRoomMembers(ReadChatRoomXml(rows.Blob(3))))});
            }
        }
        if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, std::string(table) + ": " + rows.Error());
    }
    // One table with a userName column is enough. A query error in either table fails the whole
    // read.
    if (!anyTable) return ScanStatus::Failure(ScanStatus::UnknownSchema, "neither Friend nor OpenIMContact has userName");
    return ScanStatus::Success();
}

ScanStatus WxContactBook::ReadMainDatabaseFriends(ScanDatabase& database)
{
    const auto friends = database.Columns("Friend");
    if (!friends.count("UsrName")) return ScanStatus::Failure(ScanStatus::UnknownSchema, "Friend has no UsrName");
    const auto extra = database.Columns("Friend_Ext");
    // Friend_Ext is joined only when it has UsrName. Otherwise CoalesceColumns is given an empty
    // column set for its three columns.
    const bool joined = extra.count("UsrName") != 0;
    const std::set<std::string> none;
    const auto& e = joined ? extra : none;
    Statement rows(database, "SELECT f.UsrName, " + CoalesceColumns(friends, "f", {"NickName"}) + ", " +
                                 CoalesceColumns(e, "e", {"ConRemark"}) + ", " +
                                 CoalesceColumns(e, "e", {"ConChatRoomMem"}) + ", " +
                                 CoalesceColumns(e, "e", {"ConStrRes2"}) + " FROM Friend f" +
                                 (joined ? " LEFT JOIN Friend_Ext e ON e.UsrName = f.UsrName" : "") +
                                 " ORDER BY f.rowid");
    while (rows.Step()) {
        const std::string_view userName = rows.Text(0);
        if (userName.empty() || Find(userName)) continue;
        WxContactRecord* contact = NewContact(userName);
        contact->nickname = arena_.Text(rows.Text(1));
        contact->remark = arena_.Text(rows.Text(2));
        // Column ConStrRes2 holds XML, and only its alias element is kept.
        contact->alias = arena_.Text(ReadAliasElement(rows.Text(4)));
        AddListed(contact, userName);
        if (contact->kind != WxContactGroup) continue;
        PendingGroup group{contact, {}};
        std::string_view list = rows.Text(3);
        // Members are separated by semicolons, and empty pieces are skipped: "a;;b;" gives "a" and
        // "b". The list stops at scan_limits::kMaxGroupMembers.
        while (!list.empty() && group.members.size() < scan_limits::kMaxGroupMembers) {
            const std::size_t end = list.find(';');
            if (const std::string_view member = list.substr(0, end); !member.empty()) {
                group.members.emplace_back(std::string(member), std::string());
            }
            list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        }
        pendingGroups_.push_back(std::move(group));
    }
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "Friend: " + rows.Error());
    return ScanStatus::Success();
}

void WxContactBook::LinkGroupMembers()
{
    // A member's display name, when known, becomes the nickname of a contact made for them; an
    // existing contact is used as it is.
    for (PendingGroup& pending : pendingGroups_) {
        WxMemberNode* last = nullptr;
        for (const auto& [userName, displayName] : pending.members) {
            auto* node = arena_.New<WxMemberNode>();
            node->contact = Person(userName, displayName);
            (last ? last->next : pending.group->members) = node;
            last = node;
        }
    }
    // Clearing the list means a second call links nothing twice.
    pendingGroups_.clear();
}

// [SECTION] Look-ups and made contacts

WxContactRecord* WxContactBook::Find(std::string_view userName) const
{
    const auto found = byName_.find(std::string(userName));
    return found == byName_.end() ? nullptr : found->second;
}

WxContactRecord* WxContactBook::FindByHash(std::string_view hash) const
{
    const auto found = byHash_.find(std::string(hash));
    return found == byHash_.end() ? nullptr : found->second;
}

WxContactRecord* WxContactBook::Person(std::string_view userName, std::string_view nickname)
{
    // A user name not yet in the book gets a new contact that is indexed but not listed.
    if (WxContactRecord* known = Find(userName)) return known;
    WxContactRecord* contact = NewContact(userName);
    contact->nickname = arena_.Text(nickname);
    Index(contact, userName);
    return contact;
}

WxContactRecord* WxContactBook::MadeFor(std::string_view hash, std::string_view userName, std::string_view nickname,
                                        std::string_view displayName, std::string_view headUrl)
{
    if (!userName.empty()) {
        // The session's display name is preferred over its nickname.
        WxContactRecord* contact = Person(userName, displayName.empty() ? nickname : displayName);
        // An existing head image address is kept, so the session's address only fills a gap.
        if (!contact->headUrl) contact->headUrl = arena_.Text(headUrl);
        return contact;
    }
    // Known by nothing but the hash of its chat table: named by that hash, with no user name.
    auto* contact = arena_.New<WxContactRecord>();
    contact->accountIndex = accountIndex_;
    contact->nickname = arena_.Text(hash);
    // A hash-only contact is reachable through FindByHash alone. Its kind and user name stay at
    // the record's defaults.
    byHash_.emplace(std::string(hash), contact);
    return contact;
}

WxContactRecord* WxContactBook::Owner(const WxAccountRecord& account)
{
    // The first result is cached, so later calls return it even if given another account.
    if (owner_) return owner_;
    owner_ = Find(account.userName.View());
    if (owner_) return owner_;
    owner_ = NewContact(account.userName.View());
    owner_->nickname = arena_.Text(account.nickname.View());
    // The alias is stored only when it differs from the user name.
    if (account.alias.View() != account.userName.View()) owner_->alias = arena_.Text(account.alias.View());
    owner_->headUrl = arena_.Text(account.headImageUrl.View());
    Index(owner_, account.userName.View());
    return owner_;
}

// Neither indexed nor listed: callers choose Index or AddListed.
WxContactRecord* WxContactBook::NewContact(std::string_view userName)
{
    auto* contact = arena_.New<WxContactRecord>();
    contact->userName = arena_.Text(userName);
    contact->accountIndex = accountIndex_;
    contact->kind = WxContactKindOf(userName);
    return contact;
}

void WxContactBook::Index(WxContactRecord* contact, std::string_view userName)
{
    // emplace never overwrites, so an earlier contact with the same name or hash keeps the key.
    byName_.emplace(std::string(userName), contact);
    byHash_.emplace(WxNameHash(userName), contact);
}

void WxContactBook::AddListed(WxContactRecord* contact, std::string_view userName)
{
    Index(contact, userName);
    listed_.push_back(contact);
}
