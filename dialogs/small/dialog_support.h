// What the program's dialogs share: the modal run of a dialog over its owner and the check
// of an address before it is opened. Their static texts are markers of the layouts.
#pragma once

#include <string>

#include "foundation/ui/my_base_window.h"

// Creates the dialog over the owner (empty title, the dialog style, the size of its
// layout), centres it and runs it modally. Returns ShowModal's result; 0 when it could not
// be created. A dialog that deletes itself is not touched afterwards.
UINT RunModalDialog(MyBaseWindow& dialog, HWND owner);
// The same for a dialog that deletes itself when its window goes (made with new); one that
// could not be created is deleted here.
void RunSelfDeletingDialog(MyBaseWindow* dialog, HWND owner);

// True for an "http://" or "https://" address (either in any case): the only kind a dialog
// hands to the browser from a text that the branding or a layout supplies.
bool IsWebAddress(const std::wstring& address);
