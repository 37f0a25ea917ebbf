/*
 * Hands the crash report beside the program to the caller's upload at most once per report: the
 * low 32 bits of its modification time, kept in the registry, mark it as handled. The mark is read
 * and rewritten before the size check, so only a rewritten file is looked at again.
 */
#include "app/crash_upload.h"

#include <sys/stat.h>

#include <cstdint>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace {

constexpr char kReportKey[] = "Software\\QoTessaly";
constexpr char kReportValue[] = "UpDumpDay";
constexpr std::int64_t kLargestReport = 0x200000;

}  // namespace

std::wstring CrashReportPath(const std::wstring& programFolder) { return programFolder + L"/Error.tmp"; }

void UploadCrashReport(const std::wstring& programFolder, const std::function<void(const std::wstring& path)>& upload)
{
    const std::uint32_t handled = RegistryGetDword(RegistryRoot::CurrentUser, kReportKey, kReportValue).value_or(0);
    const std::wstring path = CrashReportPath(programFolder);
    struct stat info {};
    if (::stat(WideToUtf8(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    // A DWORD holds 32 bits, so times that differ by a multiple of 2^32 seconds count as one
    // report.
    const auto time = static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.st_mtime));
    if (time == handled) return;
    // Marked as handled before it is queued: a refused upload is not offered again.
    RegistrySetDword(RegistryRoot::CurrentUser, kReportKey, kReportValue, time);
    if (info.st_size > 0 && info.st_size <= kLargestReport && upload) upload(path);
}
