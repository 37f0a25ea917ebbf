// [SECTION] toolbox: "LayoutToolBox" as the toolbox is ready, the refresh of its package,
// and the panel under "btnToolbox".
#include "ui/mainframe/main_frame.h"

#include "foundation/settings/oem_branding.h"
#include "foundation/settings/window_messages.h"

using namespace DuiLib;

void CMainFrame::StartToolbox()
{
    OnToolboxReady();
    if (!m_toolbox) return;
    const std::wstring productKey = theOemBranding.toolbox.empty() ? L"tessalia" : theOemBranding.toolbox;
    m_toolbox->StartUpdate(productKey, m_hWnd, WM_TOOLBOX_READY);
}

void CMainFrame::OnToolboxReady() { SetVisible(L"LayoutToolBox", m_toolbox && m_toolbox->IsReady()); }

void CMainFrame::ShowToolbox(TNotifyUI& msg)
{
    CControlUI* button = Find(L"btnToolbox");
    if (!m_toolbox || button == nullptr || !m_toolbox->IsReady()) return;
    // Under the button: its bottom-left corner on the screen.
    const RECT window = GetWindowRect();
    m_toolbox->ShowAt(msg.pSender, window.left + button->GetPos().left, window.top + button->GetPos().bottom);
}
