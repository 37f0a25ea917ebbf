// The manifest reader as the scan library sees it: the backup's files by device path and by
// category, its WeChat accounts, WhatsApp chat databases and Reminders stores. The slots are
// called in this order through the pointer the scan bridge hands over; the reader keeps what
// they return until its next parse.
#pragma once

#include <cstdint>
#include <string_view>

#include "backup/files/backup_records.h"

// Size of the buffer GetFilePath writes to: a backup file name ("xx/" and a 40-digit id) and
// its terminator fit.
constexpr std::size_t kBackupFileNameBufferSize = 44;

class IFileParser {
public:
    // True, with the backup file name in buffer (at least kBackupFileNameBufferSize bytes),
    // when a file of the category (1 to 10) has exactly that device path.
    virtual bool GetFilePath(uint32_t category, const char* devicePath, char* buffer) = 0;
    // The file list of a category from 1 to 10; null for any other number.
    virtual FileList* GetFileList(uint32_t category) = 0;
    // Appends the WeChat accounts found to the account chain and returns it.
    virtual WxAccountList* FindWeChatAccounts() = 0;
    virtual WxAccountList* GetWeChatAccounts() = 0;
    // Appends the WhatsApp chat databases found to their chain and returns it.
    virtual WhatsAppDbList* FindWhatsAppDbs() = 0;
    virtual WhatsAppDbList* GetWhatsAppDbs() = 0;
    // Backup file names of the Reminders stores.
    virtual StringList* GetReminderStoreFiles() = 0;
    // The record of the file kept under a backup file name (the id, or "xx/" and the id from
    // iOS 10 on), for the facts the manifest gives about it; null when it lists no such file.
    // A reader that keeps no records (the scan's stand-ins) answers null.
    virtual const BackupFileRecord* FindBackupFile(std::string_view /*backupFileName*/) { return nullptr; }

protected:
    // Never deleted through this interface.
    ~IFileParser() = default;
};
