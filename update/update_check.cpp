// The two checks of the update manager, run on its worker thread.
#include "update/update.h"

#include "foundation/diagnostics/log.h"
#include "foundation/diagnostics/seh_exception.h"
#include "foundation/language/language_text.h"
#include "foundation/language/message_keys.h"
#include "foundation/net/http_text.h"
#include "foundation/net/report_client.h"
#include "foundation/net/verified_download.h"
#include "foundation/settings/ad_id.h"
#include "foundation/settings/data_folders.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/time_version.h"
#include "foundation/ui/message_dlg.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "update/server_urls.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

// The patch page must begin with this exactly once line feeds and tabs are gone; a leading blank
// makes the check load nothing.
constexpr wchar_t kPatchPrefix[] = L"version=";

std::wstring WithoutLineFeedsAndTabs(std::wstring text)
{
    std::erase_if(text, [](wchar_t c) { return c == L'\n' || c == L'\t'; });
    return text;
}

// A Linux shared library starts with the ELF magic; anything else is never loaded.
bool IsElfFile(int fd)
{
    char magic[4] = {};
    // pread reads at offset 0 without moving the descriptor's position, and a file shorter than
    // four bytes fails the test.
    return ::pread(fd, magic, sizeof(magic), 0) == 4 && std::equal(magic, magic + 4, "\x7f" "ELF");
}

} // namespace

void CUpdate::CheckThreadProc()
{
    const bool automatic = m_automatic;
    try {
        // Faults and exceptions are caught below, so none leaves the thread, where an uncaught
        // exception would call std::terminate.
        RunWithSeTranslator([&] {
            if (automatic) CheckPatch();
            else CheckNewVersion();
        });
    } catch (const CSEHException& fault) {
        DebugTrace(L"Type=%d File=%ls Line=%d ExceptCode=%x Address=%p", automatic ? 1 : 5, L"update",
                   automatic ? 299 : 455, fault.GetExceptionCode(), fault.GetExceptionAddress());
    } catch (...) {
        DebugTrace(L"Type=%d File=%ls Line=%d", 5, L"update", automatic ? 300 : 455);
    }
}

void CUpdate::CheckPatch()
{
    const std::wstring version = GetVersion();
    const std::wstring partner = GetPartner();
    const std::wstring& branded = theOemBranding.partnerId;
    // A branded partner id that differs is written over the stored one, so later GetPartner calls
    // return it.
    if (!branded.empty() && branded != partner) {
        RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, "partner", WideToUtf8(branded));
    }
    // The install report goes out once: the mark is deleted right after, whatever the send did.
    if (HasInstallMessage()) {
        ReportClient().SendAction(1, 0);
        RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "SendInstallMessage");
    }
    const std::wstring downloaded = GetDownloadedVersion();
    // A downloaded version equal to the running one means that installer is installed, so its mark
    // goes.
    if (!downloaded.empty() && downloaded == version) {
        RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "DownloadedUpdateVersion");
    }

    const std::wstring patchPage = WithoutLineFeedsAndTabs(HttpGetText(ServerUrls().PatchVersionPageUrl, 0, &m_stop));
    if (patchPage.starts_with(kPatchPrefix)) {
        const std::wstring patchVersion = patchPage.substr(std::char_traits<wchar_t>::length(kPatchPrefix));
        // Only a strictly newer version is fetched; with no stored "patch" the comparison is
        // against an empty text, which the tests expect to count as older.
        if (!patchVersion.empty() && CompareVersion(patchVersion, GetPatchVersion()) > 0) LoadPatch(patchVersion);
    }

    {
        // Cleared before the fetch, so a page without a newer version leaves no earlier result for
        // the getters.
        std::lock_guard guard(m_foundLock);
        m_information.clear();
        m_newVersion.clear();
    }
    const std::wstring page = HttpGetText(GetNewVersionPageUrl(), 1, &m_stop);
    const std::wstring newest = ExtractTaggedValue(page, L"version");
    // A waiting installer silences the announcement; HasDownloadedInstaller runs only when the
    // page gave a version, and may discard a stale installer.
    if (!newest.empty() && !HasDownloadedInstaller() && CompareVersion(newest, version) > 0) {
        AnnounceNewVersion(page, newest);
    }
    DownloadRemoteConfig();
}

void CUpdate::CheckNewVersion()
{
    const std::wstring version = GetVersion();
    GetPartner();
    // Unlike the automatic check, this page loses its tabs and line feeds before the lookup, so
    // "version\t=<#...#>" is found.
    const std::wstring page = WithoutLineFeedsAndTabs(HttpGetText(GetNewVersionPageUrl(), 1, &m_stop));
    // The remote settings are fetched on every outcome, before the answer.
    DownloadRemoteConfig();
    {
        std::lock_guard guard(m_foundLock);
        m_information.clear();
        m_newVersion.clear();
    }
    const std::wstring newest = ExtractTaggedValue(page, L"version");
    if (newest.empty()) {
        m_environment.notifyFromWorker(std::string(EncodedNoVersion), m_owner, kMessageInformation);
    } else if (CompareVersion(newest, version) < 1) {
        m_environment.notifyFromWorker(std::string(EncodedNotUpdate), m_owner, kMessageInformation);
    } else {
        AnnounceNewVersion(page, newest);
    }
}

void CUpdate::AnnounceNewVersion(const std::wstring& page, const std::wstring& version)
{
    // The entry name comes from the language file, so with the English file the page's
    // "Information_EN=<#...#>" is read.
    const std::wstring tag = LoadLangString(L"Information", L"UI");
    {
        std::lock_guard guard(m_foundLock);
        m_newVersion = version;
        m_information = ExtractTaggedValue(page, tag.c_str());
    }
    // Posted, not sent, so the worker never waits for the UI thread; the dialog reads the values
    // through the locked getters.
    PostMessage(m_owner, WM_UPDATE_FOUND, 0, 0);
}

void CUpdate::LoadPatch(const std::wstring& patchVersion)
{
    const std::wstring path = GetDataFilePath(kPatchFileName);
    if (path.empty()) return;
    // Kept only when its signature verifies; a failed download leaves "patch" as it was, so
    // the next check tries again.
    if (DownloadVerifiedFile({}, ServerUrls().PatchFileUrl, path, kMaxPatchLibraryBytes, &m_stop) != S_OK) return;
    // The descriptor stays open until the library has been loaded from it.
    const FileDescriptor file = OpenVerifiedFile(path);
    if (!file.ok() || !IsElfFile(file.get())) {
        WriteLogLine(L"[update] The patch library is not a signed Linux library; deleted.");
        DeleteDownloadedFile(path);
        return;
    }
    // The version is stored only after the signature and ELF checks pass.
    RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, "patch", WideToUtf8(patchVersion));
    // Loaded through the descriptor whose bytes were verified, whatever lies at the path now.
    DynamicLibrary library;
    // The /proc/self/fd path names the file already open, and m_patches keeps each loaded library
    // for the rest of the process.
    if (library.Open("/proc/self/fd/" + std::to_string(file.get()))) m_patches.push_back(std::move(library));
}

void CUpdate::DownloadRemoteConfig()
{
    const std::wstring path = GetDataFilePath(kRemoteConfigFileName);
    if (path.empty()) return;
    DownloadOptions options;
    options.maxLength = kMaxRemoteConfigBytes;
    options.stop = &m_stop;
    // The size limit and the stop flag go with the request; the tests expect a cut or oversized
    // body to leave the old file as it was.
    DownloadUrlToFile({}, ServerUrls().RemoteConfigUrl, path, CREATE_ALWAYS, options);
}
