// WhatsApp: the chats of each ChatStorage.sqlite that the manifest reader found (with the
// calls of the CallHistory.sqlite beside it) and the attachments below its "Message/Media/".
#pragma once

#include <string>

#include "backup/files/backup_records.h"
#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/scan_status.h"
#include "scan/scanmanager/media/media_scan.h"

// Chats (DataTypeWaChat): one per ZWACHATSESSION with its messages in time order, calls
// among them in the chat of their partner. callHistory may be null.
ScanStatus ScanWhatsAppChats(ScanDatabase& chatStorage, ScanDatabase* callHistory, ScanContext& context);

// Attachments (DataTypeWaAttach): the files below folder + "Message/Media/" (folder is the
// database's device folder, ending with "/"), grouped by the chat they belong to.
ScanStatus ScanWhatsAppAttachments(ScanDatabase& chatStorage, const std::string& folder, MediaScan& scan);

// One WhatsApp database of the manifest reader's list: its ChatStorage.sqlite (with its
// companions) is opened once for the chats and the attachments the mask asks for.
ScanStatus ScanWhatsAppDatabase(const WhatsAppDbRecord& database, MediaScan& scan);
