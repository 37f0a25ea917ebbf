// Web pages opened in the desktop's default browser, started from an argument vector. The
// page addresses belong to the server endpoint table, which is built above this layer and
// hands them over through SetWebPageAddresses at start-up.
#pragma once

#include <functional>
#include <string>

#include "platform/winmsg/window_message.h"

constexpr int kHelpPageEncryption = 2;

struct WebPageAddresses {
    std::wstring help;
    std::wstring encryptionHelp;
    std::wstring chat;
};

void SetWebPageAddresses(std::function<WebPageAddresses()> source);

// Opens the address; an empty one opens nothing and is logged.
void OpenUrl(const std::wstring& address, HWND owner);
// Kind 2 the encryption help, any other value the how-to page. (The device software is no
// web page here: the main window installs it, WM_DEVICE_SOFTWARE.)
void OpenHelpPage(int kind, HWND owner);
void OpenChatPage(HWND owner);
// The address OpenHelpPage opens for the kind (empty when the table has none).
std::wstring HelpPageAddress(int kind);
