#include "dialogs/small/help_buttons.h"

#include "foundation/settings/window_messages.h"
#include "foundation/ui/web_pages.h"

bool AnswerHelpButton(const DuiLib::CDuiString& name, DuiLib::WindowImplBase& window)
{
    if (name == L"btnClose") {
        window.Close(1);
    } else if (name == L"btnDownload") {
        // The owner has the device support installed, or says what to check when it is.
        ::PostMessage(window.GetOwner(), WM_DEVICE_SOFTWARE, 0, 0);
        window.Close(1);
    } else if (name == L"btnOnline") {
        OpenChatPage(window.GetHWND());
    } else {
        return false;
    }
    return true;
}
