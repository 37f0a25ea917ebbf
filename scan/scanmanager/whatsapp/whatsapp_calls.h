// WhatsApp calls of CallHistory.sqlite: one ZWACDCALLEVENT row per call, whose direction and
// video flag sit on the event or on its aggregate (ZWAAGGREGATECALLEVENT, through
// Z1CALLEVENTS) and whose partner is its first participant (ZWACDCALLEVENTPARTICIPANT) or,
// for a group call, the group. The columns are probed; a call without a partner is left out.
#pragma once

#include <string>
#include <vector>

#include "scan/scanmanager/core/scan_status.h"

class ScanDatabase;

struct WaCall {
    std::string jid;        // the chat it belongs in
    double appleTime = 0;   // seconds since 2001
    bool outgoing = false;
    bool video = false;
};

ScanStatus ReadWaCalls(ScanDatabase& callHistory, std::vector<WaCall>& calls);
