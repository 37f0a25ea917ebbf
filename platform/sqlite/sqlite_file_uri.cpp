/*
 * Builds the "file:" URI under which SQLite opens a database by its path. A relative path is first
 * joined to the process's current folder. The result is then split on "/", dropping empty and "."
 * components. Every byte of the folded path outside letters, digits, "-._~" and "/" is
 * percent-encoded in upper-case hex.
 */
#include "platform/sqlite/sqlite_file_uri.h"

#include <unistd.h>

#include <memory>

namespace {

std::string CurrentFolder()
{
    // getcwd with a null buffer and size 0 allocates a buffer that fits, and the holder frees it.
    // If getcwd fails, the root is used instead.
    const std::unique_ptr<char, decltype(&std::free)> current(getcwd(nullptr, 0), &std::free);
    return current ? current.get() : "/";
}

// The absolute path with single separators and no "." components. ".." stays: the folder
// before it may be a link, which only the file system can resolve.
std::string NormalizedAbsolute(std::string_view path)
{
    std::string whole = path.starts_with('/') ? std::string(path) : CurrentFolder() + "/" + std::string(path);
    std::string normal;
    std::size_t start = 0;
    // The "<=" makes the loop take the component after the last "/". A trailing "/" yields an
    // empty component, which is skipped.
    while (start <= whole.size()) {
        std::size_t end = whole.find('/', start);
        if (end == std::string::npos) end = whole.size();
        const std::string_view component = std::string_view(whole).substr(start, end - start);
        start = end + 1;
        // For example, "///a//b/./c" folds to "/a/b/c"; ".." is kept as an ordinary component.
        if (component.empty() || component == ".") continue;
        normal += '/';
        normal += component;
    }
    // A path made only of separators or "." components folds to nothing and becomes "/".
    return normal.empty() ? "/" : normal;
}

}  // namespace

std::string SqliteFileUri(std::string_view path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : NormalizedAbsolute(path)) {
        // The byte is taken as unsigned so the shift and mask index kDigits in 0..15. For example,
        // a space (0x20) becomes "%20".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (unreserved) {
            uri += c;
        } else {
            uri += '%';
            uri += kDigits[byte >> 4];
            uri += kDigits[byte & 0x0F];
        }
    }
    return uri;
}
