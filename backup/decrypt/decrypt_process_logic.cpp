/*
 * Holds the window-free steps of the backup-password dialog. Submit keeps a non-empty password.
 * DecryptWorker, called after it on the worker thread, makes a fresh locked copy folder under the
 * chosen drive's work folder and runs the shared decryptor into it. It stores the result byte and
 * file counts in atomics that the UI thread reads, and returns a DecryptWorkerStep that the window
 * maps onto its pages and messages. The kept password text is wiped whenever it is replaced and
 * when the object goes.
 */
#include "backup/decrypt/decrypt_process_logic.h"

#include <cwctype>

#include "backup/decrypt/backup_decryptor.h"
#include "backup/files/private_folders.h"
#include "backup/decrypt/secret_bytes.h"
#include "foundation/text/files.h"
#include "foundation/diagnostics/log.h"
#include "platform/text/utf.h"

namespace {

// The device id names a folder inside the work folder: one plain path component only.
bool IsFolderName(const std::wstring& name)
{
    // Rejects empty names, the two dot entries, any '/' and embedded NULs, so that appending
    // deviceId_ to the copy folder cannot climb out of it or name a deeper path.
    return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos &&
           name.find(L'\0') == std::wstring::npos;
}

}  // namespace

int IosMajorVersion(const std::wstring& productVersion)
{
    // Reads decimal digits up to the first non-digit. For "14.3" major goes 1, then 14, and stops
    // at '.'. For "beta" it stops at once and gives 0. The bound stops the loop before another
    // digit could overflow int.
    int major = 0;
    for (const wchar_t c : productVersion) {
        if (c < L'0' || c > L'9' || major > 100000)
            break;
        major = major * 10 + (c - L'0');
    }
    return major;
}

DecryptProcessLogic::DecryptProcessLogic(std::wstring backupFolder, std::wstring deviceId,
                                         std::wstring productVersion)
    : backupFolder_(std::move(backupFolder)), deviceId_(std::move(deviceId)),
      productVersion_(std::move(productVersion))
{
}

DecryptProcessLogic::~DecryptProcessLogic()
{
    WipeText(password_);
}

DecryptSubmitStep DecryptProcessLogic::Submit(std::wstring password)
{
    // The wipe comes first, so an earlier, unused password is gone even when the new one is empty
    // and rejected.
    WipeText(password_);
    if (password.empty())
        return DecryptSubmitStep::kEmptyPassword;
    // The swap moves the text in without copying it; the parameter then holds what password_ held
    // after the wipe.
    password_.swap(password);
    return DecryptSubmitStep::kStartWorker;
}

std::wstring DecryptProcessLogic::WorkFolder() const
{
    return copy_.Folder();
}

DecryptWorkerStep DecryptProcessLogic::DecryptWorker(const DecryptDrives& drives)
{
    // The reset makes a run that stops early report 0, not the values of the previous run.
    result_ = 0;
    failedFiles_ = 0;
    missingFiles_ = 0;
    SecretBytes password = TakePasswordUtf8(password_);
    if (!IsFolderName(deviceId_)) {
        WriteLogLineA("Decrypt: the device id is no folder name");
        return DecryptWorkerStep::kClose;
    }
    // The copy of an earlier run goes first: its place is taken.
    copy_.Delete();
    // With a root of "/mnt/d/", this gives "/mnt/d/" + kDecryptWorkFolderName + "/".
    const std::wstring workFolder =
        ChooseDecryptDrive(drives) + Utf8ToWide(kDecryptWorkFolderName) + L"/";
    copy_ = DecryptedCopy::Make(workFolder, backupFolder_);
    const std::string outputFolder = WideToUtf8(copy_.Folder() + deviceId_);
    // An empty Folder() means Make failed. On any failure the copy is deleted, so that no empty
    // locked folder stays behind.
    if (copy_.Folder().empty() || !CreatePrivateFolders(outputFolder)) {
        WriteLogLineA("Decrypt: no copy folder could be made in %s", WideToUtf8(workFolder).c_str());
        copy_.Delete();
        return DecryptWorkerStep::kClose;
    }
    SetHiddenAttribute(workFolder);

    bool accepted = false;
    const bool decrypted = theBackupDecryptor.Decrypt(WideToUtf8(backupFolder_), outputFolder, password,
                                                      IosMajorVersion(productVersion_), accepted);
    // The counts are read even when decryption fails, so the dialog can still report them.
    failedFiles_ = theBackupDecryptor.Statistics().filesFailed;
    missingFiles_ = theBackupDecryptor.Statistics().filesMissing;
    result_ = decrypted ? 1 : 0;
    // Damage is checked before the accepted flag because no other password can help then: the
    // dialog closes rather than asking again.
    if (theBackupDecryptor.Damage() != KeyDataDamage::kNone) return DecryptWorkerStep::kKeyDataDamaged;
    if (theBackupDecryptor.FileListDamaged()) return DecryptWorkerStep::kFileListDamaged;
    // A password that was not accepted asks again. An accepted one closes even when decryption
    // failed, leaving result 0.
    return accepted ? DecryptWorkerStep::kClose : DecryptWorkerStep::kAskAgain;
}
