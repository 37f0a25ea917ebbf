#include "backup/decrypt/decrypted_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "backup/files/private_folders.h"
#include "foundation/text/files.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

// Name pattern of a copy's folder inside the work folder.
constexpr char kCopyPattern[] = "copy-XXXXXX";
// Another program's clean-up may take a work folder or a new copy in the instant before its
// lock: a new one is made then, a few times at most.
constexpr int kMakeAttempts = 8;

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

UniqueFd OpenFolder(const std::string& path)
{
    return UniqueFd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool TryLock(const UniqueFd& folder) { return folder && flock(folder.get(), LOCK_EX | LOCK_NB) == 0; }

// The folder open in `folder` is still the one at `path`: neither removed nor replaced.
bool StillAt(const UniqueFd& folder, const std::string& path)
{
    struct stat held {};
    struct stat named {};
    return fstat(folder.get(), &held) == 0 && held.st_nlink > 0 && lstat(path.c_str(), &named) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

}  // namespace

DecryptedCopy::DecryptedCopy(DecryptedCopy&& other) noexcept
    : m_folder(std::exchange(other.m_folder, {})), m_source(std::exchange(other.m_source, {})),
      m_lock(std::move(other.m_lock))
{
}

DecryptedCopy& DecryptedCopy::operator=(DecryptedCopy&& other) noexcept
{
    if (this != &other) {
        Delete();
        m_folder = std::exchange(other.m_folder, {});
        m_source = std::exchange(other.m_source, {});
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

DecryptedCopy DecryptedCopy::Make(const std::wstring& workFolder, std::wstring source)
{
    const std::string work = WithoutTrailingSlashes(WideToUtf8(workFolder));
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        if (!CreatePrivateFolders(work)) return {};
        std::string path = work + "/" + kCopyPattern;
        if (mkdtemp(path.data()) == nullptr) {
            if (errno == ENOENT) continue;  // the work folder went with a clean-up
            return {};
        }
        UniqueFd lock = OpenFolder(path);
        if (!TryLock(lock) || !StillAt(lock, path)) {
            rmdir(path.c_str());  // taken by a clean-up first: it is gone or goes
            continue;
        }
        DecryptedCopy copy;
        copy.m_folder = Utf8ToWide(path + "/");
        copy.m_source = std::move(source);
        copy.m_lock = std::move(lock);
        return copy;
    }
    return {};
}

bool DecryptedCopy::Removed(const std::wstring& deviceId) const
{
    if (m_folder.empty()) return false;
    const std::string folder = WideToUtf8(m_folder);
    struct stat backup {};
    return !StillAt(m_lock, WithoutTrailingSlashes(folder)) ||
           lstat((folder + WideToUtf8(deviceId)).c_str(), &backup) != 0;
}

void DecryptedCopy::Delete()
{
    if (m_folder.empty()) return;
    DeleteDirectoryTree(m_folder);
    // The work folder too, unless copies of other programs are in it.
    rmdir(fs::path(WithoutTrailingSlashes(WideToUtf8(m_folder))).parent_path().c_str());
    Leave();
}

void DecryptedCopy::Leave()
{
    m_folder.clear();
    m_source.clear();
    m_lock.reset();
}

void DeleteUnheldCopies(const std::wstring& workFolder)
{
    const std::string work = WithoutTrailingSlashes(WideToUtf8(workFolder));
    struct stat info {};
    if (lstat(work.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        DeleteDirectoryTree(Utf8ToWide(work));
        return;
    }
    std::error_code error;
    for (fs::directory_iterator it(work, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().string();
        std::error_code statusError;
        if (it->symlink_status(statusError).type() != fs::file_type::directory) {
            unlink(entry.c_str());
            continue;
        }
        // Held while it goes, so that no program takes it up in the meantime.
        const UniqueFd lock = OpenFolder(entry);
        if (TryLock(lock)) DeleteDirectoryTree(Utf8ToWide(entry));
    }
    rmdir(work.c_str());
}
