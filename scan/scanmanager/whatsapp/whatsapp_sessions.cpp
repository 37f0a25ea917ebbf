/*
 * Reads chat sessions and push names from a WhatsApp chat database and sorts ids into groups and
 * people. ReadWaSessions appends to the caller's vector in Z_PK order and fails when a key column
 * is missing or the query fails. ReadWaPushNames returns an empty map when its table lacks either
 * column.
 */
#include "scan/scanmanager/whatsapp/whatsapp_sessions.h"

#include "scan/scanmanager/core/scan_database.h"

namespace {
constexpr std::string_view kGroupSuffix = "@g.us";
constexpr std::string_view kPersonSuffix = "@s.whatsapp.net";
constexpr std::int64_t kGroupSessionType = 1;
}

ScanStatus ReadWaSessions(ScanDatabase& chatStorage, std::vector<WaSession>& sessions)
{
    const auto columns = chatStorage.Columns("ZWACHATSESSION");
    if (!HasColumns(columns, {"Z_PK", "ZCONTACTJID"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ZWACHATSESSION lacks Z_PK or ZCONTACTJID");
    }
    Statement rows(chatStorage, "SELECT s.Z_PK, s.ZCONTACTJID, " + CoalesceColumns(columns, "s", {"ZPARTNERNAME"}) +
                                    ", " + CoalesceColumns(columns, "s", {"ZSESSIONTYPE"}) + ", " +
                                    CoalesceColumns(columns, "s", {"ZREMOVED"}) + " FROM ZWACHATSESSION s ORDER BY s.Z_PK");
    while (rows.Step()) {
        WaSession session{rows.Int(0), std::string(rows.Text(1)), std::string(rows.Text(2))};
        // Either sign is enough to mark a group: type 1, or an id ending in "@g.us".
        session.group = rows.Int(3) == kGroupSessionType || IsWaGroupJid(session.jid);
        session.removed = rows.Int(4) != 0;
        sessions.push_back(std::move(session));
    }
    // Step returning false ends the loop both at the end and on an error, so ok() tells which;
    // sessions read before an error stay in the vector.
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "ZWACHATSESSION: " + rows.Error());
    return ScanStatus::Success();
}

std::unordered_map<std::string, std::string> ReadWaPushNames(ScanDatabase& chatStorage)
{
    std::unordered_map<std::string, std::string> names;
    if (!HasColumns(chatStorage.Columns("ZWAPROFILEPUSHNAME"), {"ZJID", "ZPUSHNAME"})) return names;
    Statement rows(chatStorage, "SELECT ZJID, ZPUSHNAME FROM ZWAPROFILEPUSHNAME");
    while (rows.Step()) {
        // Empty push names are skipped, and emplace keeps the first name seen for a repeated id.
        if (!rows.Text(1).empty()) names.emplace(rows.Text(0), rows.Text(1));
    }
    return names;
}

bool IsWaGroupJid(std::string_view jid) { return jid.ends_with(kGroupSuffix); }

std::string_view WaNumberOf(std::string_view jid)
{
    // The strict size check leaves a bare "@s.whatsapp.net" as it is instead of returning an empty
    // number.
    return jid.size() > kPersonSuffix.size() && jid.ends_with(kPersonSuffix) ? jid.substr(0, jid.size() - kPersonSuffix.size())
                                                                              : jid;
}
