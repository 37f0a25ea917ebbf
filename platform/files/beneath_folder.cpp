/*
 * Opens a file below a folder so that no symbolic link anywhere on the relative path is followed
 * and no name can climb out of the folder. OpenFileBeneath first refuses any name that is not
 * plain, then opens the folder itself as an O_PATH descriptor, following links. It then tries a
 * single openat2 call, falling back to a walk of the path component by component when the kernel
 * or a sandbox refuses the call. Both routes finish with KeepRegularFile. ReadFileBeneath adds a
 * bounded read on top.
 */
#include "platform/files/beneath_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/regular_file.h"

namespace {

// O_NONBLOCK keeps a FIFO from blocking the open. O_NOFOLLOW makes a link in the last place fail
// with ELOOP, which is reported as kLink.
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

// Plain names only: the checks are the same whichever way the path is resolved.
bool IsPlainRelativePath(std::string_view relative)
{
    if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos) return false;
    // The bound includes size, so a trailing "/" yields one last empty name and is refused.
    // Likewise "3d//3d00" is refused at the empty name between the two slashes.
    for (std::size_t start = 0; start <= relative.size();) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view name = relative.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string JoinForMessage(const std::string& folder, std::string_view relative)
{
    // Avoids a doubled slash when the folder already ends in "/", such as "backup-link/".
    return !folder.empty() && folder.back() == '/' ? folder + std::string(relative)
                                                   : folder + "/" + std::string(relative);
}

// -1 with errno ENOSYS (or EPERM from a sandbox that filters unknown calls) where the
// kernel cannot do it.
int OpenAt2Beneath(int folderFd, const std::string& relative)
{
    // Zeroed because openat2 rejects a nonzero mode without O_CREAT.
    struct open_how how {};
    how.flags = kFileFlags;
    // A link anywhere fails with ELOOP (kLink), and escaping the folder fails with EXDEV
    // (kOutside).
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, folderFd, relative.c_str(), &how, sizeof how));
}

FileResult RefuseUnlessPlain(std::string_view relative, const std::string& file)
{
    if (IsPlainRelativePath(relative)) return FileResult::Success();
    return FileResult::Failure(FileError::kOutside, file + ": refused, not a plain name inside the folder");
}

}  // namespace

FileResult OpenBeneathByComponents(int folderFd, std::string_view relative, UniqueFd& fd, const std::string& file)
{
    fd.reset();
    if (FileResult plain = RefuseUnlessPlain(relative, file); !plain.ok()) return plain;
    // Moving each newly opened folder into current closes the one before it, so only one
    // intermediate descriptor is open at a time.
    UniqueFd current;  // the folder reached so far; folderFd until the first step
    int at = folderFd;
    std::size_t start = 0;
    for (std::size_t slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', start)) {
        const std::string name(relative.substr(start, slash - start));
        // O_PATH | O_NOFOLLOW opens a link as itself, so that it can be told from a file.
        UniqueFd next(::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return FileResultFromErrno(errno, file);
        struct stat info {};
        if (::fstat(next.get(), &info) != 0) return FileResultFromErrno(errno, file);
        // Reports ELOOP so that the walk gives the same kLink as openat2 would.
        if (S_ISLNK(info.st_mode)) return FileResultFromErrno(ELOOP, file);
        // A file where a folder is expected becomes ENOTDIR, which maps to kMissing; for example
        // "7b/7b00" where 7b is a file.
        if (!S_ISDIR(info.st_mode)) return FileResultFromErrno(ENOTDIR, file);
        current = std::move(next);
        at = current.get();
        start = slash + 1;
    }
    const std::string last(relative.substr(start));
    // The last name uses the same flags as openat2, so O_NOFOLLOW refuses a link there.
    fd = UniqueFd(::openat(at, last.c_str(), kFileFlags));
    if (!fd) return FileResultFromErrno(errno, file);
    return KeepRegularFile(fd, file);
}

FileResult OpenFileBeneath(const std::string& folder, std::string_view relative, UniqueFd& fd)
{
    fd.reset();
    const std::string file = JoinForMessage(folder, relative);
    if (FileResult plain = RefuseUnlessPlain(relative, file); !plain.ok()) return plain;
    // The folder itself is opened through any links, since backup roots may be links; an empty
    // folder means the current directory.
    const UniqueFd base(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!base) return FileResultFromErrno(errno, folder);
    const std::string name(relative);
    fd = UniqueFd(OpenAt2Beneath(base.get(), name));
    if (!fd) {
        const int error = errno;
        // ENOSYS or EPERM means the call itself is unavailable, not that the file was refused, so
        // the walk retries on the same folder descriptor.
        if (error == ENOSYS || error == EPERM) return OpenBeneathByComponents(base.get(), relative, fd, file);
        return FileResultFromErrno(error, file);
    }
    return KeepRegularFile(fd, file);
}

FileResult ReadFileBeneath(const std::string& folder, std::string_view relative, std::size_t maxBytes,
                           std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    UniqueFd fd;
    if (FileResult opened = OpenFileBeneath(folder, relative, fd); !opened.ok()) return opened;
    // The joined name is rebuilt here only for the read's messages.
    return ReadOpenFile(fd.get(), maxBytes, bytes, JoinForMessage(folder, relative));
}
