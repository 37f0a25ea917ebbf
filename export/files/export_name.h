// Names of exported files. A record's file name comes from the backup, so it is outside
// input: before it is joined to an export folder it becomes a safe base name, and two files
// of one export that would get the same name are told apart instead of one replacing the
// other (IMG_0001.JPG of 100APPLE and of 101APPLE; IMG_1.heic converted beside IMG_1.jpg).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

// Longest name written: the limit of Linux file systems; in UTF-16 units never more than the
// 255 of FAT, exFAT and NTFS.
inline constexpr std::size_t kMaxExportNameBytes = 255;
// Longest extension kept whole when a name is cut; a longer one is cut with the name.
inline constexpr std::size_t kMaxKeptExtensionBytes = 64;

// A name that every file system of an export stick takes and that stays inside the folder:
// - the last part after "/" (trailing "/" ignored); malformed UTF-8 becomes U+FFFD;
// - control characters (NUL among them) and " * : < > ? \ | become "_";
// - a name Windows reserves (CON, PRN, AUX, NUL, COM1-9, LPT1-9 in any case, also with an
//   extension such as "con.txt") gets a leading "_";
// - leading dots go, so that no file manager hides the file, but not the dot of the
//   extension ("...csv" becomes "_.csv"); a name left empty becomes "_";
// - a name without an extension gets kindExtension (".pdf": what the file is), when given;
// - at most kMaxExportNameBytes bytes, cut between UTF-8 characters, the extension kept.
std::string SafeExportName(std::string_view name, std::string_view kindExtension = {});

// The extension of a name: from its last "." on, unless that dot begins the name; empty when
// there is none.
std::string_view NameExtension(std::string_view name);

// The names written so far in one export, per folder. Names are compared without regard to
// case: the FAT, exFAT and NTFS sticks an export often goes to do the same.
class ExportNameSet {
 public:
  // The safe name itself, or "<stem> (2)<ext>", "<stem> (3)<ext>"... the first not yet
  // claimed in the folder (cut to the length limit); it is claimed now. A file of an earlier
  // export is no obstacle: this export replaces it.
  std::string Claim(const std::string& folder, const std::string& safeName);
  // Gives a claimed name back when its file was not written after all.
  void Release(const std::string& folder, const std::string& name);

 private:
  static std::string Key(const std::string& folder, const std::string& name);

  std::unordered_set<std::string> claimed_;
};
