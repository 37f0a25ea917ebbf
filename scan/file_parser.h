// The manifest reader's side of the scan contract as the scan library calls it. The
// manifest reader (CMbdbFileParser) declares it in backup/; until that header is in the
// tree, this declaration stands for it, with the same slots in the same order.
#pragma once

#if __has_include("backup/file_parser.h")
#include "backup/file_parser.h"
#else

#include <cstdint>

#include "backup/backup_records.h"

class IFileParser {
public:
    // The backup file name ("<id>" or "<2 chars>/<id>") of the category's file with exactly
    // that device path, written to a buffer of at least 44 bytes; false when not found.
    virtual bool GetFilePath(std::uint32_t category, const char* devicePath, char* backupFileName) = 0;
    // The file list of categories 1 to 10; null for any other number.
    virtual FileList* GetFileList(std::uint32_t category) = 0;
    virtual WxAccountList* FindWeChatAccounts() = 0;
    virtual WxAccountList* GetWeChatAccounts() = 0;
    virtual WhatsAppDbList* FindWhatsAppDbs() = 0;
    virtual WhatsAppDbList* GetWhatsAppDbs() = 0;
    // Backup file names of the files under "/var/mobile/Library/Reminders/Container_v1/Stores".
    virtual StringList* GetReminderStoreFiles() = 0;

protected:
    ~IFileParser() = default;
};

#endif
