// The crash report of an earlier run: "Error.tmp" in the program folder, sent once per
// report at the next start while the user allows usage reports.
#pragma once

#include <functional>
#include <string>

// The crash report's path in the program folder.
std::wstring CrashReportPath(const std::wstring& programFolder);

// Looks at the report: none, or the one handled before (the low 32 bits of its modification
// time are HKEY_CURRENT_USER "Software\QoTessaly" "UpDumpDay"), does nothing. Otherwise the
// time is written to "UpDumpDay" first, and only a report of 1 to 0x200000 bytes goes to
// upload; a larger or empty one is never sent and not offered again.
void UploadCrashReport(const std::wstring& programFolder, const std::function<void(const std::wstring& path)>& upload);
