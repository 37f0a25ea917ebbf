/*
 * Opens ChatStorage.sqlite from one WhatsApp database folder once, then runs the chat and
 * attachment scans the mask selects, chats first. CallHistory.sqlite is optional: when it is
 * absent from the backup nothing is logged, other open failures are logged, and the chat scan is
 * given null.
 */
#include <memory>

#include "foundation/diagnostics/log.h"
#include "scan/data_type.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/whatsapp/whatsapp_scan.h"

ScanStatus ScanWhatsAppDatabase(const WhatsAppDbRecord& record, MediaScan& scan)
{
    const std::string folder(record.folder.View());
    // File names are appended straight to the folder, so it must end with "/".
    if (!folder.ends_with("/")) return ScanStatus::Failure(ScanStatus::NotInBackup, "no database folder");
    std::unique_ptr<ScanDatabase> chatStorage;
    ScanStatus status = scan.backup.Open(backup_category::kWhatsApp, folder + "ChatStorage.sqlite", chatStorage);
    if (!status.ok()) return status;
    if (scan.mask & DataTypeWaChat) {
        std::unique_ptr<ScanDatabase> callHistory;
        const ScanStatus calls =
            scan.backup.Open(backup_category::kWhatsApp, folder + "CallHistory.sqlite", callHistory);
        if (!calls.ok() && calls.code != ScanStatus::NotInBackup) {
            WriteLogLineA("[Scan] WhatsApp CallHistory.sqlite: %s", calls.message.c_str());
        }
        // A call database missing from its folder is reported to the sink, yet the chats are still
        // scanned.
        if (calls.code == ScanStatus::MissingFromFolder) scan.context.sink.FileMissing(DataTypeWaChat);
        status = ScanWhatsAppChats(*chatStorage, callHistory.get(), scan.context);
        // A failed chat scan returns before the attachments are scanned.
        if (!status.ok()) return status;
    }
    if (scan.mask & DataTypeWaAttach) status = ScanWhatsAppAttachments(*chatStorage, folder, scan);
    return status;
}
