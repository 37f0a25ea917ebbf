#include "platform/files/file_result.h"

#include <cerrno>
#include <cstring>

const char* FileErrorText(FileError code)
{
    switch (code) {
    case FileError::kOk: return "ok";
    case FileError::kMissing: return "missing";
    case FileError::kAccessDenied: return "permission denied";
    case FileError::kLink: return "a symbolic link, not followed";
    case FileError::kNotRegular: return "not a regular file";
    case FileError::kOutside: return "outside the folder";
    case FileError::kTooLarge: return "too large";
    case FileError::kFailed: return "read error";
    case FileError::kWriteFailed: return "cannot be written";
    }
    // Reached only for a value that is not one of the enumerators, since each enumerator returns
    // inside the switch.
    return "unknown";
}

FileResult FileResultFromErrno(int error, const std::string& file)
{
    FileError code = FileError::kFailed;
    switch (error) {
    case ENOENT:
    // ENOTDIR means a file stands where a folder on the path should be, so it counts as missing.
    case ENOTDIR:
        code = FileError::kMissing;
        break;
    case EACCES:
    case EPERM:
        code = FileError::kAccessDenied;
        break;
    // ELOOP comes from O_NOFOLLOW or RESOLVE_NO_SYMLINKS meeting a link.
    case ELOOP:
        code = FileError::kLink;
        break;
    // EXDEV comes from openat2's RESOLVE_BENEATH when the path would leave the folder.
    case EXDEV:
        code = FileError::kOutside;
        break;
    case ENXIO:  // a socket, or a device without its driver
    case ENODEV:
        code = FileError::kNotRegular;
        break;
    case EFBIG:
    case EOVERFLOW:
        code = FileError::kTooLarge;
        break;
    default:
        break;
    }
    std::string message = file + ": " + FileErrorText(code);
    if (code == FileError::kFailed) message += std::string(" (") + std::strerror(error) + ")";
    return FileResult::Failure(code, std::move(message));
}

FileResult WriteResultFromErrno(int error, const std::string& file)
{
    // ELOOP when creating the file means a link stands in its place, so it is reported as kLink,
    // the same as on the reading side.
    if (error == ELOOP) return FileResultFromErrno(error, file);
    return FileResult::Failure(FileError::kWriteFailed,
                               file + ": " + FileErrorText(FileError::kWriteFailed) + " (" + std::strerror(error) + ")");
}

// EFBIG counts as no room here, while on the reading side FileResultFromErrno maps it to
// kTooLarge.
bool IsNoRoomError(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }
