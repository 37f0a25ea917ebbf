#include "foundation/ui/web_pages.h"

#include "foundation/diagnostics/log.h"
#include "foundation/system/os_version.h"
#include "foundation/settings/process_values.h"
#include "foundation/system/run_process.h"

namespace {

// Set once at start-up, before any page is opened.
std::function<WebPageAddresses()>& AddressSource()
{
    static std::function<WebPageAddresses()> source;
    return source;
}

WebPageAddresses CurrentAddresses()
{
    return AddressSource() ? AddressSource()() : WebPageAddresses{};
}

}  // namespace

void SetWebPageAddresses(std::function<WebPageAddresses()> source) { AddressSource() = std::move(source); }

void OpenUrl(const std::wstring& address, HWND)
{
    if (address.empty()) {
        WriteLogLine(L"OpenUrl: no address to open");
        return;
    }
    if (!ShellOpen(address)) WriteLogLine(L"OpenUrl: the browser could not be started for %ls", address.c_str());
}

std::wstring HelpPageAddress(int kind)
{
    WebPageAddresses pages = CurrentAddresses();
    if (kind == kHelpPageEncryption) return pages.encryptionHelp;
    if (kind != kHelpPageAppleSoftware) return pages.help;
    // A query without a page would open nothing useful.
    if (pages.appleSoftware.empty()) return std::wstring();
    return pages.appleSoftware + (IsWow64() ? L"?b=64" : L"?b=32") + L"&v=" + OsVersionName;
}

void OpenHelpPage(int kind, HWND owner) { OpenUrl(HelpPageAddress(kind), owner); }

void OpenChatPage(HWND owner) { OpenUrl(CurrentAddresses().chat, owner); }
