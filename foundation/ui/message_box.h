// The message-box operations of the program: texts from the language file or as given,
// shown modally by CMessageDlg on the UI thread (a worker's call waits for the answer).
// Results: 6 yes, anything else no; 0 when the box could not be shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/winmsg/window_message.h"

class Event;

int ShowMessageText(HWND owner, const std::wstring& text, const std::wstring& caption, int flags, bool showHtml);
// Key and "Title" from section "Message" of the current language.
int ShowLangMessage(const std::wstring& key, HWND owner, int flags);
// The key in base64 form (8-bit, ANSI code page).
int ShowEncodedMessage(const std::string& encodedKey, HWND owner, int flags);
int ShowLangError(const std::wstring& key, HWND owner);
int ShowEncodedError(const std::string& encodedKey, HWND owner);
// Told a box's window once the box is shown and null once it has gone, so that its owner can
// close it: a WM_CLOSE to the window ends it with the answer no.
using BoxWatch = std::function<void(HWND box)>;
int ShowEncodedError(const std::string& encodedKey, HWND owner, const BoxWatch& watch);
int ShowMessageText(HWND owner, const std::wstring& text, const std::wstring& caption, int flags, bool showHtml,
                    const BoxWatch& watch);

// Says text instead, with the logo of flags, in a box of these operations while it is open
// (its window as told to a BoxWatch).
void ChangeBoxMessage(HWND box, const std::wstring& text, int flags);

// Asks whether the program may close, unless the user asked not to be asked again (the
// machine value "CloseConfirm" is 0). True when it may. A warning (a whole question of its
// own) is asked instead, always and without the box against asking again. Staying is the
// default answer.
bool ConfirmCloseProgram(HWND owner, const std::wstring& warning = std::wstring(), const BoxWatch& watch = {});
// The close question while it is open (its window as told to the watch) asks the warning
// instead, or the plain question when the warning is empty; a warning takes the box against
// asking again away.
void SetCloseQuestionWarning(HWND box, const std::wstring& warning);

// Keeps the UI thread's windows alive while it waits for the event: returns when the event
// is set, or when the time-out passes without a message (every handled message starts the
// time-out anew). A null event returns at once. UI thread only.
void WaitWithMessagePump(Event* handle, std::uint32_t timeoutMs);
