// What the WeChat and WhatsApp chat exporters share: the names of their table files, the
// attachments looked up in and copied out of the backup, the thinned progress of the
// WeChat export and the extension of a sticker or voice note.
//
// Names come from the chats' own texts, so they are outside input: every name written
// becomes a safe base name (export/files/export_name.h) that no earlier file of the export
// holds in its folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/files/export_folder.h"
#include "export/files/export_output.h"
#include "platform/winmsg/window_message.h"

// The stem of a chat table's file name: the display name made safe by SanitizeFileName
// and, when the chat has an id at all (a non-null pointer) and the two are not both empty,
// the id in parentheses, with any "/" of it turned into "_". TableFileName makes the file
// name of it ("Unknown_<milliseconds>" for an empty stem).
std::wstring ChatTableStem(std::wstring name, const char* id);

// The extension of the last part of an attachment's path, its dot included, when it is one
// to eight letters or digits; else empty, so a made-up extension never reaches a name.
std::string MediaExtension(std::string_view path);

class IFileParser;

// Copies the backup file (a backup file name below theBackupFolder) to the file name in the
// open folder through the export-file layer; the copy keeps the modification time the
// manifest records for it. 0, or the errno of what failed; EINVAL for a name that is no
// backup file name.
int CopyBackupFile(const std::string& backupFolder, std::string_view backupName, const ExportFolder& folder,
                   const std::string& name, ExportOutput& output, IFileParser* manifest);
// True when the backup file name names a regular file below the backup folder.
bool BackupFileExists(const std::string& backupFolder, std::string_view backupName);

// The backup file name filed under the device path in the category; empty when none.
std::string FindBackupFileName(IFileParser& parser, std::uint32_t category, const std::string& devicePath);

// Progress of a phase of `total` steps, posted at most about a thousand times: step k goes
// out when it is at least total / 1000 + 1 past the last one posted, or is the total.
class ThinnedProgress {
 public:
  // Posts (0, total).
  ThinnedProgress(HWND window, int total);
  void Step(int k);

 private:
  HWND window_;
  int total_;
  int stride_;
  int lastPosted_ = 0;
};
