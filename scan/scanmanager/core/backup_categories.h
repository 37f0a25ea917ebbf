// The manifest reader's file lists (categories of IFileParser), by the device path prefix
// each one holds.
#pragma once

#include <cstdint>

namespace backup_category {

inline constexpr std::uint32_t kMessages = 1;       // /var/mobile/Library/SMS/
inline constexpr std::uint32_t kAddressBook = 2;    // /var/mobile/Library/AddressBook/
inline constexpr std::uint32_t kCallHistory = 3;    // CallHistoryDB, the old CallHistory
inline constexpr std::uint32_t kNotes = 4;          // Notes and the notes group container
inline constexpr std::uint32_t kSafari = 5;         // /var/mobile/Library/Safari/
inline constexpr std::uint32_t kCalendar = 6;       // /var/mobile/Library/Calendar/ (also 7)
inline constexpr std::uint32_t kMedia = 8;          // /var/mobile/Media/, /var/mobile/Library/Recordings/
inline constexpr std::uint32_t kWeChat = 9;         // the WeChat container
inline constexpr std::uint32_t kWhatsApp = 10;      // the WhatsApp shared container

}  // namespace backup_category
