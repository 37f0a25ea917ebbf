/*
 * Keeps one process-wide address source, set by SetWebPageAddresses. The source is asked afresh on
 * every page opening, so a replaced source takes effect on the next call. Without a source every
 * address is empty. OpenUrl logs empty addresses and failed browser starts instead of opening
 * anything.
 */
#include "foundation/ui/web_pages.h"

#include "foundation/diagnostics/log.h"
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
    // An empty function gives an all-empty table instead of being called.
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
    // Only kind 2 selects the encryption help; 1, 7 or any other kind gets the general help.
    return kind == kHelpPageEncryption ? pages.encryptionHelp : pages.help;
}

void OpenHelpPage(int kind, HWND owner) { OpenUrl(HelpPageAddress(kind), owner); }

void OpenChatPage(HWND owner) { OpenUrl(CurrentAddresses().chat, owner); }
