/*
 * Maps a device path to the file list it belongs in. It tests a fixed table of path prefixes in
 * order and returns the class and category of the first match. A path that matches none gets the
 * default: Unlisted, category 0.
 */
#include "backup/files/backup_file_category.h"

#include <array>

namespace {

struct CategoryPrefix {
    std::string_view prefix;
    BackupFileCategory category;
};

// Shorthand for a plain numbered list, so Listed(3) gives {Category, 3}.
constexpr BackupFileCategory Listed(uint32_t category)
{
    return {BackupFileClass::Category, category};
}

// Tested in this order; the first prefix that matches decides.
constexpr std::array<CategoryPrefix, 14> kCategoryPrefixes{{
    {"/var/mobile/Library/SMS/", Listed(1)},
    {"/var/mobile/Library/AddressBook/", Listed(2)},
    {"/var/mobile/Library/CallHistoryDB/", Listed(3)},
    {"/var/wireless/Library/CallHistory/", Listed(3)},
    {"/var/mobile/Library/Notes/", Listed(4)},
    {"/var/mobile/Applications/group.com.apple.notes/", Listed(4)},
    {"/var/mobile/Library/Safari/", Listed(5)},
    {"/var/mobile/Library/Calendar/", {BackupFileClass::Calendar, kCalendarCategory}},
    {"/var/mobile/Media/", Listed(8)},
    {"/var/mobile/Library/Recordings/", Listed(8)},
    {"/var/mobile/Applications/com.tencent.xin/", Listed(kWeChatCategory)},
    {"/var/mobile/Applications/com.tencent.mqq/", {BackupFileClass::Qq, 0}},
    {"/var/mobile/Applications/group.net.whatsapp.WhatsApp.shared/", Listed(kWhatsAppCategory)},
    {"/var/mobile/Library/Reminders/Container_v1/Stores", {BackupFileClass::ReminderStore, 0}},
}};

}  // namespace

BackupFileCategory ClassifyDevicePath(std::string_view devicePath)
{
    for (const CategoryPrefix& entry : kCategoryPrefixes) {
        // starts_with matches only at position 0 and is case-sensitive. The Reminders prefix has
        // no trailing slash, so ".../Stores" and ".../StoresX" both match it.
        if (devicePath.starts_with(entry.prefix)) return entry.category;
    }
    // Default-constructed: kind Unlisted, category 0.
    return {};
}
