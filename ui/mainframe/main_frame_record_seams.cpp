// [SECTION] record pages: the least of two page rules the pages call, the type count and the
// avatar picture; the data-type tree's counts and the picture loading belong to the page
// rules, which replace these.
#include "ui/mainframe/main_frame.h"

using namespace DuiLib;

void CMainFrame::UpdateTypeCount(std::uint32_t, int) {}

bool CMainFrame::SetAvatarImage(const std::wstring& controlName, const std::wstring&, const std::wstring& defaultImage,
                                int, int)
{
    CControlUI* control = Find(controlName.c_str());
    if (control == nullptr) return false;
    control->SetBkImage(L"file='" + defaultImage + L"'");
    return false;
}
