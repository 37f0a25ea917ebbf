// The record of backups already reported to the statistics service ("oem.ini" [Backup]
// "Info"), so that each model, version and state is reported once.
#pragma once

#include <string>

// Appends "model&version&state_" to BackupInfoList and writes the list back, unless that item
// is already in it (plain substring search); true only when it was added and written, which
// is when the statistics query is sent. Safe to call from the backup runner's thread.
bool AddBackupInfo(const std::wstring& model, const std::wstring& version, int state);
