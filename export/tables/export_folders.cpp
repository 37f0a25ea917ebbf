/*
 * Builds the folders and file names of an export below a root folder. JoinExportPath glues a
 * folder and a base name with one "/". MakeExportFolder reaches a path below the root through
 * ExportFolder::Reach and logs the errno text when that fails. FoldersOnDemand keeps one reached
 * folder per path, so each is reached only at its first use. TableFileName and
 * MakeWxAccountFolders run names from records through SafeExportName before they become paths, and
 * the account folders also claim their names in a shared ExportNameSet.
 */
#include "export/tables/export_folders.h"

#include <chrono>
#include <cstring>

#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/app_settings.h"
#include "foundation/text/files.h"
#include "platform/text/utf.h"
#include "foundation/text/format_arguments.h"

std::string JoinExportPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder gives the bare name rather than "/name": ("", "a.csv") is "a.csv", and ("x/",
  // "a.csv") is "x/a.csv", not "x//a.csv".
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

ExportFolder MakeExportFolder(const ExportFolder& root, const std::string& path) {
  ExportFolder folder = root.Reach(path, true);
  // The folder is returned even when it is not open; callers test Ok(). The log line carries the
  // path and the strerror text of the folder's error code.
  if (!folder.Ok())
    WriteLogLine(L"[Export]:folder failed=%ls (%ls)", Utf8ToWide(folder.Path()).c_str(),
                 Utf8ToWide(std::strerror(folder.Error())).c_str());
  return folder;
}

const ExportFolder* FoldersOnDemand::Ready(const std::string& path) {
  auto found = made_.find(path);
  // A failed folder is cached too, so a bad path is tried and logged once, and later calls for it
  // return null at once.
  if (found == made_.end()) found = made_.emplace(path, MakeExportFolder(root_, path)).first;
  // The pointer stays valid while this object lives, because inserting into a std::map never moves
  // existing nodes.
  return found->second.Ok() ? &found->second : nullptr;
}

std::string TableFileName(std::wstring_view stem, TableFormat format) {
  std::wstring name(stem);
  if (name.empty()) {
    // steady_clock's count is not a calendar time. Cut to unsigned, it only tells the names apart,
    // so two empty stems in the same millisecond get the same name.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    name = LoadLangString(L"Unknown", L"UI") + L"_" + std::to_wstring(static_cast<unsigned>(ms.count()));
  }
  // The extension is added before SafeExportName, so the limits on a safe name apply to the whole
  // file name, extension included.
  return SafeExportName(WideToUtf8(name) + std::string(TableExtension(format)));
}

std::vector<std::string> MakeWxAccountFolders(const ExportFolder& root, const std::string& typeFolder,
                                              const WxAccountList* accounts, ExportNameSet& names) {
  std::vector<std::string> folders;
  if (accounts == nullptr) return folders;
  const std::wstring numbered = LoadLangString(L"AccountPath", L"UI");
  int made = 0;
  for (const WxAccountRecord* account = accounts->first; account != nullptr; account = account->next) {
    std::wstring name = Utf8ToWide(account->nickname.View());
    SanitizeFileName(name);
    // made counts every account, named or not, so the number is the list position: an unnamed
    // third account gets 2.
    if (name.empty() || theSettings.useWxIdPath) name = FormatWithArguments(numbered, {made});
    ++made;
    // Claim compares only with names already claimed under typeFolder, so two accounts of one name
    // get distinct folders.
    const std::string path = JoinExportPath(typeFolder, names.Claim(typeFolder, SafeExportName(WideToUtf8(name))));
    // An empty string rather than a skipped entry keeps position i matched with account i.
    folders.push_back(MakeExportFolder(root, path).Ok() ? path : std::string());
  }
  return folders;
}
