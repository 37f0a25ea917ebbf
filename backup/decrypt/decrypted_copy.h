// The decrypted copy of the backup that is open. It is plaintext of a backup its owner
// encrypted, so it goes as soon as nothing needs it: when another backup is opened, when a
// decryption fails or is cancelled, and when its holder (the main window, which lives as
// long as the program) goes.
#pragma once

#include <string>

class DecryptedCopy {
public:
    DecryptedCopy() = default;
    ~DecryptedCopy() { Delete(); }
    DecryptedCopy(const DecryptedCopy&) = delete;
    DecryptedCopy& operator=(const DecryptedCopy&) = delete;

    // Holds the work folder of a new copy; a copy held before is deleted first.
    void Hold(const std::wstring& workFolder);
    // Deletes the work folder held, with all its content; nothing when none is held.
    void Delete();

private:
    std::wstring m_workFolder;
};
