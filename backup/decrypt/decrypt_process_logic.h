// What CDecryptProcessDlg does apart from its window: the password check on "btnSubmit",
// the worker's run with the result byte and the work folder, and the page or message each
// step leads to. The window maps the steps onto its controls.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "backup/decrypt/decrypt_drive.h"
#include "backup/decrypt/decrypted_copy.h"

// Pages of the tab layout "tabMain".
inline constexpr int kDecryptPasswordPage = 0;
inline constexpr int kDecryptProgressPage = 1;

enum class DecryptSubmitStep {
    kEmptyPassword,  // nothing to send: stay on the password page
    kStartWorker,    // start the worker, show the progress page
};

enum class DecryptWorkerStep {
    kClose,            // close the dialog (close code 1); the main window reads the result byte
    kAskAgain,         // "DiffiTunesPass", back to the password page
    kKeyDataDamaged,   // "DecryptKeyDataDamaged": no password can help; close with result 0
    kFileListDamaged,  // "BackupFileListDamaged" of "Manifest.db": the same
};

class DecryptProcessLogic {
public:
    // The backup's folder (ending with "/"), the device id (the folder's name) and the
    // device's ProductVersion, as the main window gives them.
    DecryptProcessLogic(std::wstring backupFolder, std::wstring deviceId, std::wstring productVersion);
    ~DecryptProcessLogic();
    DecryptProcessLogic(const DecryptProcessLogic&) = delete;
    DecryptProcessLogic& operator=(const DecryptProcessLogic&) = delete;

    // Takes the text of "edtPassword"; the password is kept for the worker, which wipes it.
    DecryptSubmitStep Submit(std::wstring password);

    // The worker's body: chooses the drive, makes the work folder, decrypts, stores the
    // result byte. Runs on the worker thread.
    DecryptWorkerStep DecryptWorker(const DecryptDrives& drives);

    // 1 after a successful decryption, else 0.
    std::uint8_t Result() const { return result_.load(); }
    // The folder of the copy the last run made, ending with "/"; the decrypted backup is it
    // + device id + "/". Read once the worker has finished (the dialog waits for it before
    // it closes); empty when no copy is held.
    std::wstring WorkFolder() const;
    // Hands the copy over; a copy not taken goes with this object.
    DecryptedCopy TakeCopy() { return std::move(copy_); }
    // Payload files of the last run that are there but could not be decrypted, and those
    // that Manifest.db lists but the backup folder lacks; when not 0 the dialog tells the
    // user with the "Message" texts "DecryptFailedFiles" and "DecryptMissingFiles" (one "%d").
    std::uint64_t FailedFiles() const { return failedFiles_.load(); }
    std::uint64_t MissingFiles() const { return missingFiles_.load(); }

private:
    std::wstring backupFolder_;
    std::wstring deviceId_;
    std::wstring productVersion_;
    std::wstring password_;
    DecryptedCopy copy_;
    std::atomic<std::uint8_t> result_{0};
    std::atomic<std::uint64_t> failedFiles_{0};
    std::atomic<std::uint64_t> missingFiles_{0};
};

// The leading integer of a ProductVersion ("14.3" -> 14); 0 when there is none.
int IosMajorVersion(const std::wstring& productVersion);
