/*
 * Makes a backup's file name into a base name every export file system takes, and tells apart
 * names that meet in one folder. SafeExportName keeps the last path part, replaces forbidden
 * characters, strips leading stem dots, marks device names, adds the kind's extension and cuts to
 * the limit through Compose. Claim then numbers a name until its folder-and-lowercase key is new,
 * and Release frees a key again.
 */
#include "export/files/export_name.h"

#include <algorithm>
#include <array>

#include "foundation/text/lower_case.h"
#include "platform/text/utf.h"

namespace {

bool IsReplaced(char32_t c) {
  static constexpr std::u32string_view kForbidden = U"\"*:<>?\\|";
  // Everything below 0x20 counts, so NUL and every other C0 control is replaced; 0x7F is DEL.
  return c < 0x20 || c == 0x7F || kForbidden.find(c) != std::u32string_view::npos;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows refuses these device names as file names, with any extension.
bool IsReservedDeviceName(std::string_view name) {
  // The stem ends at the first dot, so "Nul.tar.gz" is tested as "NUL"; without a dot, find gives
  // npos and the whole name is tested.
  const std::string_view stem = name.substr(0, name.find('.'));
  std::string upper;
  for (const char c : stem) upper += AsciiUpper(c);
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  for (const std::string_view device : kDevices) {
    if (upper == device) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// The stem cut so that stem, suffix and extension fit the limit together.
std::string Compose(std::string_view stem, std::string_view suffix, std::string_view extension) {
  // Callers pass an extension of at most kMaxKeptExtensionBytes and a short suffix; for " (2)" and
  // ".jpg" the room is 255 - 4 - 4 = 247 bytes of stem.
  const std::size_t room = kMaxExportNameBytes - suffix.size() - extension.size();
  std::string name(TruncateUtf8(stem, room));
  name += suffix;
  name += extension;
  return name;
}

std::string_view KeptExtension(std::string_view name) {
  const std::string_view extension = NameExtension(name);
  return extension.size() <= kMaxKeptExtensionBytes ? extension : std::string_view();
}

}  // namespace

std::string_view NameExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot at the very start marks a hidden name, not an extension, so ".jpg" has no extension.
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

std::string SafeExportName(std::string_view name, std::string_view kindExtension) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string safe;
  for (const wchar_t c : Utf8ToWide(name)) AppendUtf8(safe, IsReplaced(static_cast<char32_t>(c)) ? U'_' : static_cast<char32_t>(c));
  // Leading dots go from the stem only, so that "...csv" keeps its extension.
  const std::string_view ownExtension = NameExtension(safe);
  const std::size_t stemSize = safe.size() - (ownExtension.size() > 1 ? ownExtension.size() : 0);
  // For "....csv" the stem is "...", so min limits the erase to three dots and ".csv" stays; for a
  // name of dots only, find_first_not_of gives npos and every dot goes.
  safe.erase(0, std::min(stemSize, safe.find_first_not_of('.')));
  if (safe.empty() || safe.front() == '.') safe.insert(0, "_");
  if (IsReservedDeviceName(safe)) safe = "_" + safe;
  std::string_view extension = KeptExtension(safe);
  std::string_view stem = std::string_view(safe).substr(0, safe.size() - extension.size());
  // A name ending in a bare "." counts as having an extension, so it gets no kind extension.
  if (NameExtension(safe).empty() && kindExtension.starts_with('.') && kindExtension.size() <= kMaxKeptExtensionBytes) {
    stem = safe;
    extension = kindExtension;
  }
  if (stem.size() + extension.size() <= kMaxExportNameBytes) return std::string(stem) + std::string(extension);
  return Compose(stem, {}, extension);
}

std::string ExportNameSet::Claim(const std::string& folder, const std::string& safeName) {
  if (claimed_.insert(Key(folder, safeName)).second) return safeName;
  const std::string_view extension = KeptExtension(safeName);
  const std::string_view stem = std::string_view(safeName).substr(0, safeName.size() - extension.size());
  for (int number = 2;; ++number) {
    std::string candidate = Compose(stem, " (" + std::to_string(number) + ")", extension);
    if (claimed_.insert(Key(folder, candidate)).second) return candidate;
  }
}

void ExportNameSet::Release(const std::string& folder, const std::string& name) { claimed_.erase(Key(folder, name)); }

std::string ExportNameSet::Key(const std::string& folder, const std::string& name) {
  // NUL, which SafeExportName never leaves in a name, separates the folder from the name in the
  // key.
  return folder + '\0' + WideToUtf8(LowerCaseText(Utf8ToWide(name)));
}
