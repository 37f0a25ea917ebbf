// Outcome of opening, reading or copying a file that comes from outside the program (a
// backup, a picture to convert): a code the caller decides on, and a reason to log that
// names the file and what was wrong with it.
#pragma once

#include <string>
#include <utility>

enum class FileError {
    kOk = 0,
    kMissing,       // no such file, or a folder on its path is missing
    kAccessDenied,  // the system refused access (file or folder permissions)
    kLink,          // a symbolic link where a file or a folder was expected
    kNotRegular,    // a FIFO, socket, device or folder: refused without reading or waiting
    kOutside,       // a name that would leave the folder it is read from
    kTooLarge,      // larger than the caller's limit: nothing was allocated
    kFailed,        // an input/output error while reading
    kWriteFailed,   // a copy could not be written (a full disk, a folder that refuses it)
};

struct FileResult {
    FileError code = FileError::kOk;
    std::string message;  // "<file>: <what was wrong>", for the log

    bool ok() const { return code == FileError::kOk; }
    static FileResult Success() { return {}; }
    static FileResult Failure(FileError code, std::string message) { return {code, std::move(message)}; }
};

// A few words for the code ("permission denied", "a symbolic link"...).
const char* FileErrorText(FileError code);

// The result for an errno of open, openat2 or read on the named file.
FileResult FileResultFromErrno(int error, const std::string& file);
// The result for an errno of creating or writing the named file: kWriteFailed, or kLink
// for a link in the new file's place.
FileResult WriteResultFromErrno(int error, const std::string& file);
// Whether an errno of writing says there is no room for the file: a full disk, an exhausted
// quota, or a file larger than the disk or the user may have.
bool IsNoRoomError(int error);
