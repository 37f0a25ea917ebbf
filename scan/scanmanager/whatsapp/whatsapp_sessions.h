// What ChatStorage.sqlite says about chats and people: the sessions (ZWACHATSESSION) with
// their partner's id and name and whether WhatsApp marked them removed, and the push names
// people gave themselves (ZWAPROFILEPUSHNAME).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan/scanmanager/core/scan_status.h"

class ScanDatabase;

struct WaSession {
    std::int64_t key = 0;   // Z_PK, which messages name in ZCHATSESSION
    std::string jid;        // ZCONTACTJID: "...@s.whatsapp.net" a person, "...@g.us" a group
    std::string name;       // ZPARTNERNAME: the person's name or the group's subject
    bool group = false;
    bool removed = false;   // ZREMOVED: WhatsApp's own mark of a deleted chat
};

// Sessions in key order; UnknownSchema when the table lacks its key columns.
ScanStatus ReadWaSessions(ScanDatabase& chatStorage, std::vector<WaSession>& sessions);

// Push names by id; empty when the table is missing.
std::unordered_map<std::string, std::string> ReadWaPushNames(ScanDatabase& chatStorage);

// A group's id ("...@g.us").
bool IsWaGroupJid(std::string_view jid);

// The phone number a person's id holds ("15551234567" of "15551234567@s.whatsapp.net");
// any other id (a group's, a "...@lid" one) as it stands.
std::string_view WaNumberOf(std::string_view jid);
