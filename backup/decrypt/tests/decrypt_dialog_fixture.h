// Test side of the backup-password dialog: a synthetic encrypted backup in a temp folder
// with a "drive" beside it for the work folder, and the message boxes the dialog opens.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/decrypt/decrypt_drive.h"
#include "foundation/ui/message_dlg.h"
#include "platform/sync/event.h"
#include "platform/testing/scoped_temp_folder.h"

inline const std::string kDialogDeviceId = "00008030001a2b3c4d5e6f00112233445566aabb";
inline const std::string kDialogFileId(40, 'a');  // holds "data"
inline constexpr wchar_t kDialogPassword[] = L"secret";

// One drive in the temp folder. Roots() waits for the gate when there is one: the worker
// then stays busy until the test opens it.
class TempDrive final : public DecryptDrives {
public:
    explicit TempDrive(std::string root, bool gated = false);
    std::vector<std::string> Roots() const override;
    std::optional<std::uint64_t> FreeClusters(const std::string&) const override { return 1; }
    std::string FallbackRoot() const override { return root_; }
    void Open() const { gate_.Set(); }

private:
    std::string root_;
    mutable Event gate_;
};

// A temp folder with the backup ("backups/<device id>") and the drive ("drive/"); gone
// with the object. With a missing file the decrypted copy lacks one file that Manifest.db
// lists and the backup folder lacks; with an undecryptable one, one that is there but was
// encrypted with another key.
class EncryptedBackupFolder {
public:
    explicit EncryptedBackupFolder(bool withMissingFile, bool withUndecryptableFile = false);

    const std::string& Base() const { return base_; }
    std::wstring BackupFolder() const;  // ending with "/"
    std::shared_ptr<TempDrive> Drive(bool gated = false) const;
    std::string WorkFolder() const;     // the drive's work folder, ending with "/"
    std::string CopyFolder() const;     // the one copy in it, ending with "/"; empty: none
    std::string DecryptedFile() const;  // the copy of the file that holds "data"

private:
    ScopedTempFolder temp_;
    const std::string base_ = temp_.Path();
};

// The newest message box the dialog opened that is not in `answered`, or null. Window
// handles are ids handed out in order, so a box the dialog opens comes after it. UI thread.
CMessageDlg* FindMessageBox(HWND dialog, const std::set<HWND>& answered);
