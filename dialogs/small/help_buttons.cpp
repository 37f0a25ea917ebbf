#include "dialogs/small/help_buttons.h"

#include "foundation/ui/web_pages.h"

bool AnswerHelpButton(const DuiLib::CDuiString& name, DuiLib::WindowImplBase& window)
{
    if (name == L"btnClose") window.Close(1);
    else if (name == L"btnDownload") OpenHelpPage(kHelpPageAppleSoftware, window.GetHWND());
    else if (name == L"btnOnline") OpenChatPage(window.GetHWND());
    else return false;
    return true;
}
