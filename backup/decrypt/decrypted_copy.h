// The decrypted copy of an encrypted backup: a private folder of its own inside the work
// folder at a drive root, holding the backup under its device id. It is plaintext of a backup
// its owner encrypted, so it goes as soon as nothing needs it: when another backup is opened,
// when a decryption fails or is cancelled, and when its holder (the main window, which lives
// as long as the program) goes; at the program's end the holder may leave it instead to a
// clean-up that runs once the program's process has ended.
//
// Several programs may run at once (in other sessions of the user, or as another user), and
// each one deletes at its start the copies that crashed runs left. So a program holds an
// exclusive lock (flock) on its copy's folder for as long as the copy is in use, and the
// clean-up deletes only the copies it can lock: those no running program holds.
#pragma once

#include <string>

#include "platform/files/unique_fd.h"

class DecryptedCopy {
public:
    DecryptedCopy() = default;
    ~DecryptedCopy() { Delete(); }
    DecryptedCopy(DecryptedCopy&& other) noexcept;
    // The copy held before is deleted first.
    DecryptedCopy& operator=(DecryptedCopy&& other) noexcept;
    DecryptedCopy(const DecryptedCopy&) = delete;
    DecryptedCopy& operator=(const DecryptedCopy&) = delete;

    // A new empty copy of the backup folder `source`: a folder readable by the user only,
    // made inside the work folder (which is made when missing) and locked. None is held when
    // it cannot be made.
    static DecryptedCopy Make(const std::wstring& workFolder, std::wstring source);

    // The copy's folder, ending with "/"; the backup is it + device id + "/". Empty when no
    // copy is held.
    const std::wstring& Folder() const { return m_folder; }
    // The backup folder it is a copy of.
    const std::wstring& Source() const { return m_source; }
    // True when a copy is held and someone else removed it, or the backup folder in it.
    bool Removed(const std::wstring& deviceId) const;
    // Deletes the copy with all its content, and the work folder when nothing else is in it,
    // then lets its lock go; nothing when none is held.
    void Delete();
    // Lets the copy go without deleting it: its lock goes, so it is a copy that no running
    // program holds, which the next clean-up (DeleteUnheldCopies) deletes. Nothing when none
    // is held.
    void Leave();

private:
    std::wstring m_folder;
    std::wstring m_source;
    UniqueFd m_lock;  // open on the copy's folder, holding the lock
};

// Deletes every copy in the work folder that no running program holds (anything else in it
// too), then the work folder when nothing is left in it. A link or a file in the place of the
// work folder loses only itself.
void DeleteUnheldCopies(const std::wstring& workFolder);
