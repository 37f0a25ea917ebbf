/*
 * Builds one SQL query over ZWACDCALLEVENT from the columns each table turns out to have, then
 * turns each row into a WaCall appended to the caller's vector. The direction and video flag come
 * from the event when it has the column, else from the aggregate joined through Z1CALLEVENTS. The
 * partner is the non-empty group id, else the participant with the lowest Z_PK. Rows come in ZDATE
 * then Z_PK order, and rows without a partner are skipped.
 */
#include "scan/scanmanager/whatsapp/whatsapp_calls.h"

#include <initializer_list>
#include <set>
#include <utility>

#include "scan/scanmanager/core/scan_database.h"

namespace {

// A table alias with the column set probed for it; the set is held by pointer, so it must outlive
// the list.
struct Source {
    const char* alias;
    const std::set<std::string>* columns;
};

// The first of the sources that has the column, as "alias.column"; empty when none has it.
std::string FirstColumn(std::initializer_list<Source> sources, const char* column)
{
    for (const Source& source : sources) {
        // Sources are tried in list order, so the event wins: with ZVIDEO on both tables the
        // result is "e.ZVIDEO".
        if (source.columns->count(column)) return std::string(source.alias) + "." + column;
    }
    return {};
}

}  // namespace

ScanStatus ReadWaCalls(ScanDatabase& callHistory, std::vector<WaCall>& calls)
{
    const auto events = callHistory.Columns("ZWACDCALLEVENT");
    if (!HasColumns(events, {"Z_PK", "ZDATE"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ZWACDCALLEVENT lacks Z_PK or ZDATE");
    }
    std::set<std::string> aggregates;
    std::string from = " FROM ZWACDCALLEVENT e";
    if (events.count("Z1CALLEVENTS")) {
        aggregates = callHistory.Columns("ZWAAGGREGATECALLEVENT");
        // Without an aggregate Z_PK the join is not added and the set is cleared, so no select
        // expression ever names alias g without its join.
        if (aggregates.count("Z_PK")) from += " LEFT JOIN ZWAAGGREGATECALLEVENT g ON g.Z_PK = e.Z1CALLEVENTS";
        else aggregates.clear();
    }
    const std::initializer_list<Source> both{{"e", &events}, {"g", &aggregates}};
    std::string video = FirstColumn(both, "ZVIDEO");
    std::string outgoing = FirstColumn(both, "ZOUTGOING");
    if (outgoing.empty()) {
        const std::string incoming = FirstColumn(both, "ZINCOMING");
        // Without ZOUTGOING, a call is outgoing when ZINCOMING is 0 or NULL: ZINCOMING 1 gives
        // COALESCE(1, 0) = 0, which is false, so incoming. With neither column every call is
        // incoming.
        outgoing = incoming.empty() ? "0" : "COALESCE(" + incoming + ", 0) = 0";
    }
    std::string participant = "NULL";
    const auto participants = callHistory.Columns("ZWACDCALLEVENTPARTICIPANT");
    // The link columns are tried in order; the first one the participant table has is used.
    for (const char* link : {"Z1PARTICIPANTS", "ZCALLEVENT"}) {
        if (!HasColumns(participants, {"Z_PK", "ZJIDSTRING"}) || !participants.count(link)) continue;
        participant = std::string("(SELECT p.ZJIDSTRING FROM ZWACDCALLEVENTPARTICIPANT p WHERE p.") + link +
                      " = e.Z_PK ORDER BY p.Z_PK LIMIT 1)";
        break;
    }
    const std::string group = FirstColumn(both, "ZGROUPJIDSTRING");
    // NULLIF turns an empty group id into NULL so that COALESCE falls back to the participant.
    const std::string jid = group.empty() ? participant : "COALESCE(NULLIF(" + group + ", ''), " + participant + ")";

    Statement rows(callHistory, "SELECT " + jid + ", e.ZDATE, " + outgoing + ", " + (video.empty() ? "0" : video) +
                                    from + " ORDER BY e.ZDATE, e.Z_PK");
    while (rows.Step()) {
        // A row whose partner text is empty is dropped here.
        if (rows.Text(0).empty()) continue;
        calls.push_back({std::string(rows.Text(0)), rows.Real(1), rows.Int(2) != 0, rows.Int(3) != 0});
    }
    // Step stops on both end and error; ok() tells them apart, and calls already appended stay in
    // the vector.
    if (!rows.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "ZWACDCALLEVENT: " + rows.Error());
    return ScanStatus::Success();
}
