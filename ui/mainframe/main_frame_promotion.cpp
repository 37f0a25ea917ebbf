// [SECTION] promotion buttons and the privacy page: the maker's two other products, started
// when installed and else installed by the window's install jobs, and the privacy page.
#include "ui/mainframe/main_frame.h"

#include "foundation/settings/ad_id.h"
#include "platform/process/child_process.h"
#include "platform/text/utf.h"

void CMainFrame::OnPromotionButton(int kind)
{
    const std::wstring path = GetSiblingProductPath(kind);
    if (!path.empty()) {
        StartDetachedProgram({WideToUtf8(path)});
        return;
    }
    if (kind != 1 && kind != 2) return;
    std::unique_ptr<ISiblingInstaller>& installer = m_siblingInstallers[kind - 1];
    if (!installer && m_dialogs.makeSiblingInstaller) installer = m_dialogs.makeSiblingInstaller(m_hWnd);
    if (!installer) return;
    const wchar_t* progress = kind == 1 ? L"InstallProgress1" : L"InstallProgress2";
    ShowWindow(kind == 1 ? L"btnPellavix" : L"btnVossenbay", false);
    ShowWindow(progress, true);
    SetProgressValue(progress, 0);
    installer->Start(kind);
}

void CMainFrame::OpenPrivacy()
{
    if (m_dialogs.privacyPage) m_dialogs.privacyPage(m_hWnd);
}

void CMainFrame::StopSiblingInstalls()
{
    for (std::unique_ptr<ISiblingInstaller>& installer : m_siblingInstallers) installer.reset();
}
