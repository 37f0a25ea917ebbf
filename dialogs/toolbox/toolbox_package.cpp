/*
 * Keeps the toolbox package on disk and refreshes it from the service. ReadToolboxPackage hands
 * out the bytes only through OpenVerifiedFile and within the size limit. RunToolboxRefresh reads
 * the version page and compares it with the registry's stored version. Only for a newer version
 * does it download into the ".tmp" name, rename that file and its signature over the old pair, and
 * then write the version and day values. It posts the window's message only when the toolbox was
 * not ready before the refresh.
 */
#include "dialogs/toolbox/toolbox_package.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "dialogs/toolbox/toolbox_data.h"
#include "foundation/diagnostics/log.h"
#include "foundation/net/http_text.h"
#include "foundation/net/verified_download.h"
#include "foundation/settings/ad_id.h"
#include "foundation/settings/data_folders.h"
#include "foundation/text/time_version.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "update/update.h"

namespace {

constexpr char kVersionValue[] = "ToolboxVersion";
constexpr char kDayValue[] = "ToolboxDay";

bool FileExists(const std::wstring& path)
{
    struct stat info;
    // An empty path counts as missing without calling stat. Only a regular file counts, so a
    // folder with the package's name leaves the toolbox not ready.
    return !path.empty() && ::stat(WideToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RenameFile(const std::wstring& from, const std::wstring& to)
{
    return std::rename(WideToUtf8(from).c_str(), WideToUtf8(to).c_str()) == 0;
}

// The downloaded package and its signature take the place of the old pair.
bool PutPackageInPlace(const std::wstring& downloaded, const std::wstring& package)
{
    // && stops at the first failed rename, so the signature is not moved when the package itself
    // could not be renamed.
    return RenameFile(downloaded, package) &&
           RenameFile(downloaded + kSignatureSuffix, package + kSignatureSuffix);
}

}  // namespace

// Both conditions are needed: a package on disk while the setting is off still reports not ready.
bool IsToolboxReady() { return theUpdate.GetToolbox() == 1 && FileExists(GetDataFilePath(kToolboxPackageName)); }

std::wstring GetToolboxVersion() { return ProductRegistryText(kVersionValue); }

bool IsToolboxRefreshDue(int today)
{
    const auto day = RegistryGetDword(RegistryRoot::CurrentUser, kProductRegistryKey, kDayValue);
    // A missing value, or any other whole yyyymmdd number, makes the refresh due. For example,
    // 20240105 against today's 20240205 is due, even though the day of the month matches.
    return !day || *day != static_cast<std::uint32_t>(today);
}

std::vector<unsigned char> ReadToolboxPackage()
{
    const FileDescriptor file = OpenVerifiedFile(GetDataFilePath(kToolboxPackageName));
    struct stat info;
    // st_size <= 0 rejects an empty file. The cap keeps a file over kMaxToolboxPackageBytes from
    // being read into memory.
    if (!file.ok() || ::fstat(file.get(), &info) != 0 || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > kMaxToolboxPackageBytes)
        return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // The loop continues across short reads. A zero or negative count (an error, or a file that
    // ended early) discards everything rather than returning part of the package.
    while (done < bytes.size()) {
        const ssize_t count = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (count <= 0) return {};
        done += static_cast<std::size_t>(count);
    }
    return bytes;
}

void RunToolboxRefresh(const ToolboxRefreshJob& job)
{
    const std::wstring productBase = job.serviceUrl + L"/" + job.productKey;
    const std::wstring stored = GetToolboxVersion();
    const std::wstring page = HttpGetText(productBase + L"/version.html", 0, job.stop);
    // Readiness is taken before the download, so the final post fires only when the refresh turns
    // a not-ready toolbox into a ready one.
    const bool readyBefore = IsToolboxReady();
    const std::optional<std::wstring> version = ParseToolboxVersionPage(page);
    // A failed or unprefixed page yields nullopt and ends the refresh before any download. An
    // equal or older version also returns here, leaving the registry as it was.
    if (!version || CompareVersion(*version, stored) <= 0) return;

    const std::wstring package = GetDataFilePath(kToolboxPackageName);
    const std::wstring downloaded = package + L".tmp";
    // The old package stays until the new one verified.
    const HRESULT result = DownloadVerifiedFile(CUrlDownloader{}, productBase + L"/toolbox.zip", downloaded,
                                                static_cast<std::int64_t>(kMaxToolboxPackageBytes), job.stop);
    // Whether the download failed or the renames failed, the ".tmp" name goes to
    // DeleteDownloadedFile. The log line is written only in the rename case.
    if (result != S_OK || !PutPackageInPlace(downloaded, package)) {
        if (result == S_OK) WriteLogLine(L"[toolbox] The new package could not replace the old one.");
        DeleteDownloadedFile(downloaded);
        return;
    }
    // A page written with CR LF line ends keeps its carriage return, which a registry value
    // here cannot hold: stored without it, the version compares the same.
    std::wstring storedVersion = *version;
    std::erase(storedVersion, L'\r');
    RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, kVersionValue, WideToUtf8(storedVersion));
    // The day is written only after a successful replacement. A check that found nothing newer
    // leaves the day alone, so it runs again at the next start.
    RegistrySetDword(RegistryRoot::CurrentUser, kProductRegistryKey, kDayValue, static_cast<std::uint32_t>(job.today));
    // IsWindow skips a window destroyed while the refresh ran, so nothing is posted to a stale
    // handle.
    if (!readyBefore && job.window != nullptr && ::IsWindow(job.window)) ::PostMessage(job.window, job.message, 0, 0);
}
