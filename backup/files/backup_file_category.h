// Which lists of the manifest reader a backup file belongs in, by its path on the device.
#pragma once

#include <cstdint>
#include <string_view>

// Category numbers of the file lists the scan library asks for.
constexpr uint32_t kFirstFileCategory = 1;
constexpr uint32_t kLastFileCategory = 10;
constexpr uint32_t kCalendarCategory = 6;      // calendar files are also in category 7
constexpr uint32_t kWeChatCategory = 9;
constexpr uint32_t kWhatsAppCategory = 10;

enum class BackupFileClass : uint8_t {
    Unlisted,       // only in the list of all records
    Category,       // the file list of BackupFileCategory::category
    Calendar,       // both the lists of categories 6 and 7
    Qq,             // the QQ list, which has no category number
    ReminderStore,  // no file list: its backup file name joins the Reminders store names
};

struct BackupFileCategory {
    BackupFileClass kind = BackupFileClass::Unlisted;
    uint32_t category = 0;  // for BackupFileClass::Category
};

// The class of the first device-path prefix the path begins with (case-sensitive).
BackupFileCategory ClassifyDevicePath(std::string_view devicePath);
