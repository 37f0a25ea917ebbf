// What the backup runner asks the user while a backup runs: the backup password (page 3 of
// the backup prompts), the wrong-password message and the notices that the device's backup
// encryption was or could not be switched back on, and a new password for a device whose
// encryption stayed off. The engine thread asks; the dialogs run on the UI thread.
#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "backup/runner/encryption_record.h"
#include "platform/winmsg/window_message.h"

class IBackupQuestions {
public:
    virtual ~IBackupQuestions() = default;
    // The password typed on page 3 for the owner; empty when none was given. Returns at
    // once when stop is requested, and a page already shown closes.
    virtual std::wstring AskPassword(HWND owner, std::stop_token stop) = 0;
    // "InvalidiTunesPassword"; returns once the user has closed it or stop is requested,
    // which closes it.
    virtual void ShowWrongPassword(HWND owner, std::stop_token stop) = 0;
    // "EncryptionNotRestored", without waiting for the user.
    virtual void ShowEncryptionNotRestored(HWND owner) = 0;
    // "EncryptionRestored" (after the device came back), without waiting for the user.
    virtual void ShowEncryptionRestored(HWND owner) = 0;
    // The device's encryption may be off since then and its password is not known: a new
    // password to switch it back on with, typed twice on page 3; empty when the user closes
    // a page. Returns at once when stop is requested, and a page already shown closes.
    virtual std::wstring AskNewPassword(HWND owner, EncryptionOffSince since, std::stop_token stop) = 0;
};

// "This device's backups have not been encrypted since <the local time>." (or since a
// backup that did not end, when the time is not known).
std::wstring EncryptionOffSinceText(EncryptionOffSince since);

// The program's: modal dialogs on the UI thread. The asking thread never blocks the UI
// thread's way: it waits for the answer or for stop, whichever comes first.
std::shared_ptr<IBackupQuestions> MakeUiThreadBackupQuestions();
