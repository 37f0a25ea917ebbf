/*
 * Runs a dialog modally over its owner, and checks an address before a dialog hands it to the
 * browser.
 */
#include "dialogs/small/dialog_support.h"

UINT RunModalDialog(MyBaseWindow& dialog, HWND owner)
{
    if (dialog.Create(owner, L"", kDialogStyle, 0, 0, 0, 0, 0) == nullptr) return 0;
    dialog.CenterWindow();
    return dialog.ShowModal();
}

// The dialog is deleted here only when its window cannot be created. After ShowModal the pointer
// is not touched, since the window's end may already have deleted it.
void RunSelfDeletingDialog(MyBaseWindow* dialog, HWND owner)
{
    if (dialog->Create(owner, L"", kDialogStyle, 0, 0, 0, 0, 0) == nullptr) {
        delete dialog;
        return;
    }
    dialog->CenterWindow();
    dialog->ShowModal();
}

bool IsWebAddress(const std::wstring& address)
{
    auto startsWith = [&address](std::wstring_view prefix) {
        if (address.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            wchar_t c = address[i];
            if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return startsWith(L"http://") || startsWith(L"https://");
}
