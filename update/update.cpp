/*
 * Supplies the default environment and the update manager's thread control and registry-backed
 * getters. One worker runs one check at a time. StartDailyCheck and StartManualCheck first call
 * IsCheckRunning, which joins a finished worker. StartWorker then records the mode and raises
 * m_running, and StopCheck raises the stop flag that the transfers watch before joining. What a
 * check found is shared with other threads under m_foundLock, and the program version is filled
 * once through a once-flag.
 */
#include "update/update.h"

#include "foundation/language/message_keys.h"
#include "foundation/net/report_client.h"
#include "foundation/settings/ad_id.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/program_version.h"
#include "foundation/text/utf16.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "platform/duilib/core/window.h"
#include "platform/http/curl_handle.h"
#include "platform/process/child_process.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "update/server_urls.h"

#include <ctime>

namespace {

// Registry texts are read into the original's 260-character buffers.
constexpr std::size_t kRegistryTextUnits = 259;

} // namespace

// The UTF-8 value is cut in its UTF-16 form, so the 259 limit counts UTF-16 units even where
// wchar_t holds whole code points; a missing value gives an empty text.
std::wstring ProductRegistryText(const char* name)
{
    const auto value = RegistryGetString(RegistryRoot::CurrentUser, kProductRegistryKey, name);
    if (!value) return {};
    return Utf16ToWide(TruncateUtf16(WideToUtf16(Utf8ToWide(*value)), kRegistryTextUnits));
}

// localtime_r keeps this usable from the worker. Example: 5 February 2024 has tm_year 124 and
// tm_mon 1, giving 2024*10000 + 2*100 + 5 = 20240205.
int LocalDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

UpdateEnvironment DefaultUpdateEnvironment()
{
    UpdateEnvironment environment;
    environment.today = LocalDate;
    environment.messageBox = [](const std::string& key, HWND owner, int flags) {
        return ShowEncodedMessage(key, owner, flags);
    };
    // Key, owner and flags are copied into the posted task, so the worker returns at once and the
    // box appears later on the UI thread.
    environment.notifyFromWorker = [](const std::string& key, HWND owner, int flags) {
        DuiLib::PostToUiThread([key, owner, flags] { ShowEncodedMessage(key, owner, flags); });
    };
    environment.startProgram = [](const std::wstring& path) { return StartDetachedProgram({WideToUtf8(path)}); };
    return environment;
}

CUpdate theUpdate;

CUpdate::CUpdate() : CUpdate(DefaultUpdateEnvironment()) {}

CUpdate::CUpdate(UpdateEnvironment environment) : m_environment(std::move(environment))
{
    // The report client and the network library's exit handlers are set up before this
    // object is complete, so that they go after it at exit: its worker uses them until the
    // destructor has stopped it.
    ReportClient();
    EnsureCurlGlobalInit();
}

CUpdate::~CUpdate() { StopCheck(); }

std::wstring CUpdate::GetVersion()
{
    // Called from the UI thread and from workers: the first call fills the text for all.
    std::call_once(m_versionTaken, [this] {
        // Tests put a version into the environment; left empty, the running program's version is
        // read.
        m_version = m_environment.programVersion.empty() ? GetProgramVersion() : m_environment.programVersion;
    });
    return m_version;
}

bool CUpdate::IsSettingsLoaded() const { return theSettings.loaded; }

bool CUpdate::IsCheckRunning()
{
    if (m_running) return true;
    // Reached only after the worker has cleared m_running, so the join waits at most for the
    // thread to return; afterwards it is no longer joinable.
    if (m_worker.joinable()) m_worker.join();
    return false;
}

void CUpdate::StartWorker(bool automatic)
{
    // Assigning a new std::thread over a joinable one would call std::terminate, so the earlier
    // worker is joined first.
    if (m_worker.joinable()) m_worker.join();
    m_automatic = automatic;
    // Set before the thread exists, so IsCheckRunning reports the check as soon as this returns;
    // CheckThreadProc reads the m_automatic written just above.
    m_running = true;
    m_worker = std::thread([this] {
        CheckThreadProc();
        m_running = false;
    });
}

void CUpdate::StopCheck()
{
    m_stop = true;
    if (m_worker.joinable()) m_worker.join();
    // Cleared only after the join, so the next check's transfers do not stop at once.
    m_stop = false;
}

void CUpdate::StartDailyCheck(HWND owner)
{
    // Only one check at a time; the owner is not touched while a worker may read it.
    if (IsCheckRunning()) return;
    // A missing value reads as 0, which no yyyymmdd date equals.
    const std::uint32_t lastDay = RegistryGetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "UpdateDay").value_or(0);
    m_owner = owner;
    const int today = m_environment.today();
    // Only exact equality skips: a stored 5, or a later date left by a clock set back, both start
    // a check. The mark is written before the worker runs, so a failed check is not retried that
    // day.
    if (lastDay == static_cast<std::uint32_t>(today)) return;
    RegistrySetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "UpdateDay", static_cast<std::uint32_t>(today));
    StartWorker(true);
}

void CUpdate::StartManualCheck(HWND owner, void* icon)
{
    if (IsCheckRunning()) {
        m_environment.messageBox(std::string(EncodedUpdating), owner, kMessageInformation);
        return;
    }
    if (!HasDownloadedInstaller()) {
        m_icon = icon;
        m_owner = owner;
        StartWorker(false);
        return;
    }
    OfferDownloadedInstaller(owner);
}

void CUpdate::SaveDownloadedVersion()
{
    const std::wstring version = GetNewVersion();
    if (!version.empty()) {
        RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, "DownloadedUpdateVersion", WideToUtf8(version));
    }
}

void CUpdate::SetHasNewInstaller() { theSettings.WriteInt("main", "HasNewInstaller", 1); }

std::wstring CUpdate::GetPartner()
{
    if (RegistryGetString(RegistryRoot::CurrentUser, kProductRegistryKey, "partner")) return ProductRegistryText("partner");
    const auto installer = RegistryGetString(RegistryRoot::LocalMachine, kProductRegistryKey, "InstallerName");
    if (!installer) return {};
    const std::string name = InstallerBaseName(*installer);
    const auto underscore = name.find('_');
    // For an installer base name "Setup_p42" the partner is "p42"; a name without "_" or ending in
    // it gives an empty partner and stores nothing.
    if (underscore == std::string::npos || underscore + 1 == name.size()) return {};
    const std::string partner = name.substr(underscore + 1);
    RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, "partner", partner);
    return Utf8ToWide(partner);
}

std::wstring CUpdate::GetNewVersionPageUrl() const
{
    const std::wstring& branded = theOemBranding.newVersionUrl;
    // starts_with is case-sensitive, so an address beginning with "HTTP" falls back to the
    // endpoint's page.
    if (!branded.empty() && branded.starts_with(L"http")) return branded;
    return ServerUrls().NewVersionPageUrl;
}

std::wstring CUpdate::GetDownloadedVersion() const { return ProductRegistryText("DownloadedUpdateVersion"); }

std::wstring CUpdate::GetPatchVersion() const { return ProductRegistryText("patch"); }

bool CUpdate::HasInstallMessage() const
{
    // The mark counts whether it is stored as a string or as a number.
    return RegistryGetString(RegistryRoot::CurrentUser, kProductRegistryKey, "SendInstallMessage").has_value() ||
           RegistryGetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "SendInstallMessage").has_value();
}

std::wstring CUpdate::GetNewVersion() const
{
    std::lock_guard guard(m_foundLock);
    return m_newVersion;
}

std::wstring CUpdate::GetInformation() const
{
    std::lock_guard guard(m_foundLock);
    return m_information;
}
