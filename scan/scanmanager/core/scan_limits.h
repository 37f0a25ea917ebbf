// Limits on what the scan library reads from a backup's databases. Every count or size
// taken from the data is checked against one of these before a loop or an allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scan_limits {

// Largest note body after gunzip; real notes stay far below (a long note is ~100 KiB).
inline constexpr std::size_t kMaxNoteBodyBytes = 64u << 20;
// Longest attributedBody blob decoded; iOS writes a few hundred bytes per message.
inline constexpr std::size_t kMaxAttributedBodyBytes = 16u << 20;
// Longest text copied from any column into a record; longer texts are cut between
// UTF-8 characters.
inline constexpr std::size_t kMaxTextBytes = 16u << 20;
// Records handed over in one chain: the stop request is honoured between chains.
inline constexpr std::size_t kRecordsPerChain = 500;
// Largest database file (with its companions) copied to the scratch folder.
inline constexpr unsigned long long kMaxDatabaseBytes = 8ull << 30;
// Largest protobuf blob decoded (WeChat contact columns, session files); real ones hold a
// few kilobytes, a large group's member list some hundred.
inline constexpr std::size_t kMaxBlobBytes = 4u << 20;
// Largest XML text parsed (WeChat message bodies, member lists); larger texts are kept as
// they are, unparsed.
inline constexpr std::size_t kMaxXmlBytes = 4u << 20;
// Most members read of one group (WeChat groups hold at most a few hundred).
inline constexpr std::size_t kMaxGroupMembers = 20000;
// Most "Chat_" tables read of one database (one per conversation).
inline constexpr std::size_t kMaxChatTables = 1000000;


// Deleted rows recovered from a database's free space and its -wal, read page by page.
// Most pages walked of one database: an 8 GiB file of 512-byte pages.
inline constexpr std::uint32_t kMaxRecoveryPages = static_cast<std::uint32_t>(kMaxDatabaseBytes / 512);
// Most frames read of one -wal: as many bytes as the largest database.
inline constexpr std::uint64_t kMaxWalFrames = kMaxDatabaseBytes / 512;
// Most candidate records taken from one page; a real page holds at most a few hundred cells.
inline constexpr std::size_t kMaxCandidatesPerPage = 4096;
// Largest record recovered, overflow included; real rows (a note's compressed body, a
// message's attributedBody) stay far below.
inline constexpr std::size_t kMaxRecoveredRecordBytes = 16u << 20;
// Most overflow pages followed for one record: the largest record on the smallest pages.
inline constexpr std::size_t kMaxOverflowPages = kMaxRecoveredRecordBytes / (480 - 4) + 1;
// Most rows recovered of one database (versions of one row counted once).
inline constexpr std::size_t kMaxRecoveredRows = 1000000;
// Most memory the candidate records of one database take while they are chosen between (a
// record of a wide table takes a few kilobytes; crafted pages of tiny cells give millions).
inline constexpr std::uint64_t kMaxCandidateBytes = 512u << 20;
// Most threads carving the pages of one database (each keeps a few page buffers).
inline constexpr std::size_t kMaxRecoveryWorkers = 4;

}  // namespace scan_limits
