/*
 * Collects the partners that WeChat still lists as conversations, keyed by the hash of each user
 * name, so a chat table's hash can be looked up with Find. ReadSessionDatabase and ReadSessionFile
 * both feed Add. Whichever of them reads a source sets the known flag, even if that source yields
 * no rows. A database entry carries only the user name, so a session file naming the same partner
 * fills in its names and head image.
 */
#include "scan/scanmanager/wechat/wechat_sessions.h"

#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/wechat/wechat_contact_book.h"

ScanStatus WxSessions::ReadSessionDatabase(ScanDatabase& database)
{
    // A missing column is reported as an unknown schema and leaves known_ false.
    if (!database.Columns("SessionAbstract").count("UsrName")) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "SessionAbstract has no UsrName");
    }
    Statement rows(database, "SELECT UsrName FROM SessionAbstract");
    while (rows.Step()) {
        WxSession session;
        session.userName = rows.Text(0);
        Add(std::move(session));
    }
    // Rows read before a query failure stay in byHash_, but known_ stays false.
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "SessionAbstract: " + rows.Error());
    known_ = true;
    return ScanStatus::Success();
}

void WxSessions::ReadSessionFile(BlobBytes bytes)
{
    const WxSessionFile file = ::ReadSessionFile(bytes);
    if (file.userName.empty()) return;
    known_ = true;
    Add(WxSession{std::string(file.userName), std::string(file.nickname), std::string(file.displayName),
                  std::string(file.headImageAddress)});
}

const WxSession* WxSessions::Find(std::string_view hash) const
{
    // The key is built as a std::string because this map's default hash offers no lookup by
    // string_view.
    const auto found = byHash_.find(std::string(hash));
    return found == byHash_.end() ? nullptr : &found->second;
}

void WxSessions::Add(WxSession session)
{
    // An empty name is skipped, so no entry is ever kept under the hash of an empty name.
    if (session.userName.empty()) return;
    std::string hash = WxNameHash(session.userName);
    // try_emplace does not move from session when the key already exists, so session is still
    // whole for the replacement below.
    auto [entry, added] = byHash_.try_emplace(std::move(hash), std::move(session));
    // a session file names more than session.db: it fills what the database left empty
    if (!added && entry->second.nickname.empty() && entry->second.displayName.empty()) {
        entry->second = std::move(session);
    }
}
