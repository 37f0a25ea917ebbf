/*
 * Test fixtures for the password dialog. EncryptedBackupFolder builds a one-file encrypted backup
 * (optionally with a missing and a wrongly keyed file) under a temp folder and derives the drive,
 * work-folder and copy paths from it; TempDrive serves that drive to the worker, held back by a
 * gate until the test opens it; FindMessageBox finds the boxes the dialog raises so a test can
 * answer each once.
 */
#include "backup/decrypt/tests/decrypt_dialog_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "platform/duilib/core/window.h"
#include "platform/text/utf.h"

namespace fs = std::filesystem;

// The event is manual-reset, so once set it stays set: an ungated drive starts open and every
// later Roots() returns at once.
TempDrive::TempDrive(std::string root, bool gated) : root_(std::move(root)), gate_(Event::ResetMode::Manual, !gated) {}

std::vector<std::string> TempDrive::Roots() const
{
    // Blocks the caller, the worker thread, until Open() is called.
    gate_.Wait();
    return {root_};
}

EncryptedBackupFolder::EncryptedBackupFolder(bool withMissingFile, bool withUndecryptableFile)
{
    fs::create_directories(base_ + "/drive");
    // The builder goes out of scope at the end of the constructor, which also deletes its plain
    // manifest beside the backup folder.
    EncryptedBackupBuilder builder(base_ + "/backups/" + kDialogDeviceId, {.password = WideToUtf8(kDialogPassword)});
    builder.AddFile({.fileId = kDialogFileId, .content = "data"});
    if (withMissingFile)
        builder.AddFile({.fileId = std::string(40, 'b'), .content = "gone", .damage = SyntheticFile::Damage::kMissing});
    if (withUndecryptableFile)
        builder.AddFile({.fileId = std::string(40, 'c'), .content = "other key", .damage = SyntheticFile::Damage::kWrongKey});
    builder.Finish();
}

std::wstring EncryptedBackupFolder::BackupFolder() const
{
    return Utf8ToWide(base_ + "/backups/" + kDialogDeviceId + "/");
}

std::shared_ptr<TempDrive> EncryptedBackupFolder::Drive(bool gated) const
{
    return std::make_shared<TempDrive>(base_ + "/drive/", gated);
}

std::string EncryptedBackupFolder::WorkFolder() const
{
    return base_ + "/drive/" + kDecryptWorkFolderName + "/";
}

std::string EncryptedBackupFolder::CopyFolder() const
{
    std::error_code error;
    // Gives an empty string when the work folder cannot be read, is empty, or holds more than one
    // entry.
    fs::directory_iterator copies(WorkFolder(), error);
    if (error || copies == fs::directory_iterator()) return {};
    const std::string copy = copies->path().string() + "/";
    return std::next(copies) == fs::directory_iterator() ? copy : std::string();
}

std::string EncryptedBackupFolder::DecryptedFile() const
{
    // "aa" is the two-character folder taken from kDialogFileId's first characters.
    return CopyFolder() + kDialogDeviceId + "/aa/" + kDialogFileId;
}

CMessageDlg* FindMessageBox(HWND dialog, const std::set<HWND>& answered)
{
    // Checks the 63 handle values after the dialog's and returns the first one that maps to a
    // CMessageDlg not yet answered.
    const auto first = reinterpret_cast<std::uintptr_t>(dialog);
    for (std::uintptr_t id = first + 1; id < first + 64; ++id) {
        HWND hwnd = reinterpret_cast<HWND>(id);
        auto* box = dynamic_cast<CMessageDlg*>(DuiLib::WindowFromHandle(hwnd));
        if (box != nullptr && !answered.contains(hwnd)) return box;
    }
    return nullptr;
}
