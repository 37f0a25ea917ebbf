// What the backup runner asks the user while a backup runs: the backup password (page 3 of
// the backup prompts), the wrong-password message, the notices of what became of the device's
// backup encryption, and a new password for a device whose encryption stayed off. The engine
// thread asks; the dialogs run on the UI thread, in their owner's turn (SayInOwnersTurn): never
// over a question or notice open over the main window.
#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "backup/runner/encryption_record.h"
#include "platform/winmsg/window_message.h"

// What became of a device's backup encryption at its return or after its backup; each text
// names the device.
enum class EncryptionNotice {
    kRestored,             // "EncryptionRestored": switched back on with its password
    kRestoredNewPassword,  // "EncryptionRestoredNewPassword": switched back on with the new password
    kStillOn,              // "EncryptionStillOn": it encrypts, with the password it had before
    kStillOnNewPasswordUnset,  // "EncryptionStillOnNoNewPassword": so, and the new one typed was not set
    kNotRestored,          // "EncryptionNotRestored" (an error): the device refused
};

// The device's name as a notice names it, on its own in the text's direction: by its id when
// its name is not known.
std::wstring NoticeDeviceName(const std::wstring& uniqueDeviceId, const std::wstring& name);

class IBackupQuestions {
public:
    virtual ~IBackupQuestions() = default;
    // The password typed on page 3 for the owner; empty when none was given. Returns at
    // once when stop is requested, and a page already shown closes.
    virtual std::wstring AskPassword(HWND owner, std::stop_token stop) = 0;
    // "InvalidiTunesPassword"; returns once the user has closed it or stop is requested,
    // which closes it.
    virtual void ShowWrongPassword(HWND owner, std::stop_token stop) = 0;
    // The notice about the device (as NoticeDeviceName names it), without waiting for the user.
    virtual void ShowEncryptionNotice(HWND owner, EncryptionNotice notice, const std::wstring& device) = 0;
    // The error that the switch-off of a device's encryption could not be recorded (its text
    // by EncryptionNotRecordedText), without waiting for the user.
    virtual void ShowEncryptionNotRecorded(HWND owner, const std::wstring& text) = 0;
    // The device's encryption may be off since then and its password is not known: a new
    // password to switch it back on with, typed twice on page 3, which names the device (as
    // NoticeDeviceName does); empty when the user closes a page. Returns at once when stop is
    // requested, and a page already shown closes.
    virtual std::wstring AskNewPassword(HWND owner, const std::wstring& device, EncryptionOffSince since,
                                        std::stop_token stop) = 0;
};

// "The backups of <device> have not been encrypted since <the local time>." (or since a
// backup that did not end, when the time is not known); device as NoticeDeviceName names it.
std::wstring EncryptionOffSinceText(const std::wstring& device, EncryptionOffSince since);

// "EncryptionNotRecorded" and why (no settings folder known, a full disk, a folder that cannot
// be written, a record that cannot be read, or the system's own words), with the settings
// folder, when there is one, on a line of its own.
std::wstring EncryptionNotRecordedText(const std::wstring& folder, const EncryptionRecordChange& change);

// The program's: modal dialogs on the UI thread. The asking thread never blocks the UI
// thread's way: it waits for the answer or for stop, whichever comes first.
std::shared_ptr<IBackupQuestions> MakeUiThreadBackupQuestions();
