// File names and small file-system chores on wide paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Ends the text at its first zero unit and replaces with "_" every character that may not
// appear in a file name: U+0000-U+001F, '"', '*', '.', '/', ':', '<', '?', '\', '|' and
// U+007F. ">" passes. The result can still be empty; callers that need a name check that.
void SanitizeFileName(std::wstring& name);

// Deletes the folder and everything in it, depth first, as far as possible; what cannot be
// deleted stays, and its parent folders with it. Symbolic links are removed as links and
// never followed, so nothing outside the tree is touched; a path that is itself a link
// loses only the link. Reports nothing.
void DeleteDirectoryTree(const std::wstring& path);

// Hidden means a name that starts with "." here, and a caller's item cannot be renamed:
// true when the item exists and its name already starts with ".", else false.
bool SetHiddenAttribute(const std::wstring& path);

// Size of the regular file at `path`; 0 when it cannot be opened or is not a regular file.
// Files cannot be locked against other processes here, so `shareReadWrite` changes
// nothing.
std::uint64_t GetFileSizeByPath(const std::wstring& path, bool shareReadWrite);

// Size of the stream, left positioned at its start; -1 when it cannot be positioned.
std::int64_t GetOpenFileSize64(std::FILE* stream);
