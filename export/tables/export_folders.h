// Folders and table names of an export. Every name that comes from a record (a chat, group
// or account name, an id) is outside input: it becomes a safe base name (export_name.h)
// before it is joined to a folder, and every folder below the export's folder (its root) is
// reached without following a link (export/files/export_folder.h), so a link in the way
// never leads out of the chosen folder.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backup/files/backup_records.h"
#include "export/files/export_folder.h"
#include "export/files/export_name.h"
#include "export/tables/table_writer.h"

// folder + "/" + name (no second "/" when the folder ends with one).
std::string JoinExportPath(std::string_view folder, std::string_view name);

// The folder at path below root, made with its missing levels. Not open when it could not be
// made, a level is a link or anything else, or a level the export reached before no longer
// sits at its name (the failure is logged).
ExportFolder MakeExportFolder(const ExportFolder& root, const std::string& path);

// Folders below root made when the first file goes into them, so that an export leaves no
// empty folder behind (a chat's "Pictures" when it has no picture).
class FoldersOnDemand {
 public:
  explicit FoldersOnDemand(const ExportFolder& root) : root_(root) {}
  // MakeExportFolder at the first call for the path, kept open; null when it failed, then
  // and at the next calls.
  const ExportFolder* Ready(const std::string& path);

 private:
  const ExportFolder& root_;
  std::map<std::string, ExportFolder> made_;
};

// The file name of a table: the stem (the text of "Unknown", "_" and a millisecond count
// when it is empty) with the format's extension, as a safe base name.
std::string TableFileName(std::wstring_view stem, TableFormat format);

// The account folders of a WeChat export below typeFolder (below root), made now: position i serves the
// account of index i. The name is the account's display name; the text of "AccountPath"
// formatted with the number of folders made before when that name is empty or the setting
// "UseWxIdPath" is on. Two accounts of one name get " (2)"... through names. A folder that
// could not be made is an empty path: its account's records have no folder.
std::vector<std::string> MakeWxAccountFolders(const ExportFolder& root, const std::string& typeFolder,
                                              const WxAccountList* accounts, ExportNameSet& names);
