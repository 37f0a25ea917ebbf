// The "file:" URI under which SQLite opens a database file by its path.
#pragma once

#include <string>
#include <string_view>

// "file:" followed by the absolute path (a relative one taken from the current folder),
// with runs of "/" and "." components folded away and every byte outside the unreserved
// set percent-encoded. A path that began with "//" would otherwise name a URI authority,
// and "?", "#" or "%" in a folder name would end or change the path.
std::string SqliteFileUri(std::string_view path);
