/*
 * Appends an item to the in-memory backup record and writes the whole record to the branding file,
 * under a function-local mutex so that concurrent callers cannot add the same item twice.
 */
#include "foundation/settings/backup_info.h"

#include "foundation/settings/process_values.h"
#include "foundation/settings/settings_files.h"
#include "platform/text/utf.h"

#include <mutex>

bool AddBackupInfo(const std::wstring& model, const std::wstring& version, int state)
{
    // The backup runner's thread and the UI thread may both add.
    static std::mutex listMutex;
    const std::wstring item = model + L"&" + version + L"&" + std::to_wstring(state) + L"_";
    // The lock covers the check, the append and the write, so the file always receives a list that
    // includes every item accepted so far.
    std::lock_guard lock(listMutex);
    if (BackupInfoList.find(item) != std::wstring::npos) return false;
    BackupInfoList += item;
    return OemFile().WriteString("Backup", "Info", WideToUtf8(BackupInfoList));
}
