/*
 * Helpers the chat exporters share: a table file's stem from a sanitized name plus its id, an
 * attachment extension filter, copying a backup file into an export folder (then keeping the
 * manifest time), a backup-name lookup through the parser, and progress posting. ThinnedProgress
 * posts once when constructed and then only on Steps far enough apart.
 */
#include "export/chats/chat_export_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backup/files/file_parser.h"
#include "export/files/backup_file.h"
#include "export/files/export_copy.h"
#include "export/files/export_name.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/encoding.h"
#include "foundation/text/files.h"

namespace {

constexpr std::size_t kMaxMediaExtensionChars = 8;

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::wstring ChatTableStem(std::wstring name, const char* id) {
  SanitizeFileName(name);
  if (id != nullptr) {
    // The id is not sanitized, so that it stays readable; only a separator would change the
    // folder the name lands in.
    std::wstring idText = Utf8ToCString(id, static_cast<std::ptrdiff_t>(std::strlen(id)));
    std::replace(idText.begin(), idText.end(), L'/', L'_');
    // With both parts empty the stem stays empty instead of becoming "()".
    if (!name.empty() || !idText.empty()) name += L"(" + idText + L")";
  }
  return name;
}

std::string MediaExtension(std::string_view path) {
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::string_view extension = NameExtension(path);
  // The size counts the dot, so 2 to 9 means 1 to 8 characters: ".opus" (5) passes, while "." and
  // ".abcdefghi" (10) do not.
  if (extension.size() < 2 || extension.size() > kMaxMediaExtensionChars + 1) return {};
  if (!std::all_of(extension.begin() + 1, extension.end(), IsAsciiAlnum)) return {};
  return std::string(extension);
}

int CopyBackupFile(const std::string& backupFolder, std::string_view backupName, const ExportFolder& folder,
                   const std::string& name, ExportOutput& output, IFileParser* manifest) {
  if (!IsBackupSourceName(backupName)) return EINVAL;
  const UniqueFd source = OpenBackupFile(backupFolder, backupName);
  if (!source) return errno;
  const int error = CopyIntoExportFile(source.get(), folder, name, output);
  // The manifest time is applied only after a successful copy.
  if (error == 0) KeepManifestTime(manifest, backupName, folder, name);
  return error;
}

bool BackupFileExists(const std::string& backupFolder, std::string_view backupName) {
  return IsBackupSourceName(backupName) && static_cast<bool>(OpenBackupFile(backupFolder, backupName));
}

std::string FindBackupFileName(IFileParser& parser, std::uint32_t category, const std::string& devicePath) {
  char name[kBackupFileNameBufferSize] = {};
  if (!parser.GetFilePath(category, devicePath.c_str(), name)) return {};
  // strnlen keeps the read inside the buffer even if the parser left it unterminated.
  return std::string(name, strnlen(name, sizeof name));
}

// Stride example: total 2500 gives 3; any total below 1000 gives 1, so every step is posted.
ThinnedProgress::ThinnedProgress(HWND window, int total) : window_(window), total_(total), stride_(total / 1000 + 1) {
  PostMessage(window_, WM_EXPORT_PROGRESS, 0, total_);
}

void ThinnedProgress::Step(int k) {
  // With stride 3, steps 1 and 2 are skipped and 3 is posted; the final step (k == total) is
  // always posted.
  if (k - lastPosted_ < stride_ && k != total_) return;
  lastPosted_ = k;
  PostMessage(window_, WM_EXPORT_PROGRESS, static_cast<WPARAM>(k), total_);
}
