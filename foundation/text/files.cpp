/*
 * Cleans file names and handles small file-system tasks on wide paths, which are converted to
 * UTF-8 for POSIX calls. DeleteDirectoryTree lstats the path and removes a link as a link;
 * otherwise it opens the folder with O_NOFOLLOW and passes the descriptor to DeleteFolderContent.
 * DeleteFolderContent turns the descriptor into a DIR through DirectoryListing and recurses with
 * *at calls, so each level is addressed relative to its parent's descriptor rather than by full
 * path. FileDescriptor owns a descriptor until release hands it to fdopendir, after which
 * DirectoryListing closes it through closedir.
 */
#include "foundation/text/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/text/utf.h"

namespace {

// Folders nested deeper than this are left in place: each level holds one open descriptor.
constexpr int kMaxTreeDepth = 256;

bool IsFileNameForbidden(wchar_t c)
{
    // The forbidden set is the listed characters plus every control code U+0000-U+001F and U+007F.
    // Every other unit passes.
    constexpr std::wstring_view kForbidden = L"\"*./:<?\\|";
    return c <= 0x1F || c == 0x7F || kForbidden.find(c) != std::wstring_view::npos;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        // A negative value marks no descriptor, either a failed open or one already released.
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Hands the descriptor over (to fdopendir).
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

class DirectoryListing {
public:
    // On success fdopendir owns the descriptor, so it is released to avoid closing it twice. On
    // failure the FileDescriptor keeps it and closes it.
    explicit DirectoryListing(FileDescriptor& folder) : dir_(fdopendir(folder.get()))
    {
        if (dir_ != nullptr) folder.release();
    }
    ~DirectoryListing()
    {
        if (dir_ != nullptr) closedir(dir_);
    }
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    bool ok() const { return dir_ != nullptr; }
    // Meaningful only when ok() holds.
    int fd() const { return dirfd(dir_); }
    const dirent* Next() { return readdir(dir_); }

private:
    DIR* dir_;
};

int OpenFolderNoFollow(int parentFd, const char* name)
{
    // O_DIRECTORY fails for anything that is not a folder, and O_NOFOLLOW fails when the last
    // component is a link.
    return openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Deletes every entry of the open folder; subfolders depth first, links as links.
void DeleteFolderContent(FileDescriptor& folder, int depth)
{
    DirectoryListing listing(folder);
    if (!listing.ok()) return;
    // readdir returns null both at the end of the listing and on error, and either one ends the
    // loop.
    while (const dirent* entry = listing.Next()) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW reports a link as a link, so links reach the unlink branch and are
        // never entered. Entries that cannot be stat'ed are skipped.
        if (fstatat(listing.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(info.st_mode)) {
            // A failed unlink is ignored and leaves the entry, which later keeps its parent folder
            // from being removed.
            unlinkat(listing.fd(), entry->d_name, 0);
            continue;
        }
        // Beyond the depth limit a folder is not entered, so removing it below fails unless it is
        // already empty.
        if (depth < kMaxTreeDepth) {
            // O_NOFOLLOW: a folder swapped for a link since fstatat is not entered.
            FileDescriptor sub(OpenFolderNoFollow(listing.fd(), entry->d_name));
            if (sub.ok()) DeleteFolderContent(sub, depth + 1);
        }
        // The folder is removed whether or not emptying it succeeded. rmdir fails quietly while
        // anything remains, which keeps the folder.
        unlinkat(listing.fd(), entry->d_name, AT_REMOVEDIR);
    }
}

}  // namespace

void SanitizeFileName(std::wstring& name)
{
    // Characters after the first zero unit are dropped before replacement.
    const auto zero = name.find(L'\0');
    if (zero != std::wstring::npos) name.resize(zero);
    for (wchar_t& c : name)
        if (IsFileNameForbidden(c)) c = L'_';
}

void DeleteDirectoryTree(const std::wstring& path)
{
    // Without trailing slashes: "link/" would resolve the link instead of naming it.
    std::string folder = WideToUtf8(path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat info {};
    // A missing or empty path ends here with nothing done.
    if (lstat(folder.c_str(), &info) != 0) return;
    if (S_ISLNK(info.st_mode)) {
        unlink(folder.c_str());
        return;
    }
    FileDescriptor fd(OpenFolderNoFollow(AT_FDCWD, folder.c_str()));
    // The top folder counts as depth 1, so kMaxTreeDepth levels are entered at most.
    if (fd.ok()) DeleteFolderContent(fd, 1);
    // For a path that is not a folder, openat has already failed and rmdir fails as well, so a
    // regular file is left alone.
    rmdir(folder.c_str());
}

bool SetHiddenAttribute(const std::wstring& path)
{
    const std::string item = WideToUtf8(path);
    struct stat info {};
    // A missing item is never hidden.
    if (lstat(item.c_str(), &info) != 0) return false;
    std::string_view name(item);
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    // Trailing slashes were stripped first, so ".work/" yields the name ".work".
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // size > 1 rules out "." on its own, and ".." is excluded explicitly.
    return name.size() > 1 && name.front() == '.' && name != "..";
}

std::uint64_t GetFileSizeByPath(const std::wstring& path, bool /*shareReadWrite*/)
{
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const FileDescriptor fd(open(WideToUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    // fstat on the open descriptor checks the same file that was opened. Folders and FIFOs are not
    // regular files and give 0.
    if (!fd.ok() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

std::int64_t GetOpenFileSize64(std::FILE* stream)
{
    // Seeking to the start before the end makes sure the end position is reached from a known
    // state. The stream's earlier position is not restored.
    if (stream == nullptr || fseeko(stream, 0, SEEK_SET) != 0 || fseeko(stream, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ftello(stream);
    if (fseeko(stream, 0, SEEK_SET) != 0) return -1;
    // On success the stream is left at offset 0.
    return size;
}
