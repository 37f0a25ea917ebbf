// [SECTION] window set-up and menu: the window's set-up once its skin is built, its system
// commands and keys, the main menu with the log export, the promotion buttons and the
// "itemselect" dispatch.
#include "ui/mainframe/main_frame.h"

#include <time.h>

#include <cerrno>
#include <cwctype>

#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/ad_id.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/window_messages.h"
#include "foundation/system/run_process.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/message_dlg.h"
#include "foundation/ui/web_pages.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/core/skin_manager.h"
#include "platform/files/file_result.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/log_copy.h"
#include "update/update.h"

using namespace DuiLib;

namespace {

// The image of a promotion button's icon.
std::wstring PromotionIcon(const std::wstring& path) { return L"file='" + path + L"' dest='6, 4, 26, 24'"; }

// Milliseconds since the system started, as a signed 32-bit number (GetTickCount).
std::int32_t TickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Monotonic seconds and nanoseconds folded into milliseconds. For example, 12 s and 345678901
    // ns give 12345 ms.
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits as a signed number, so the value wraps negative after 2^31 ms, about
    // 24.8 days. That is why a name such as "LOG_-5.dat" can occur.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    const std::wstring_view other = b;
    // Strings of different length never match. Otherwise each pair of characters is compared after
    // towlower, so "MENUEXPORTLOG" matches "menuExportLog".
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(other[i]))) return false;
    return true;
}

}  // namespace

void CMainFrame::InitWindow(TNotifyUI&)
{
    // Registers this window to be told when the skin's texts reload, and marks the window as
    // ready.
    CSkinManager::SetTextReloadInterface(this);
    m_windowReady = true;
    struct Promotion {
        bool shown;
        const wchar_t* layout;
        const wchar_t* button;
        // References into theOemBranding, which outlives this function, so the array copies no
        // strings.
        const std::wstring& icon;
        const std::wstring& text;
    };
    const Promotion promotions[] = {
        {theOemBranding.showPellavix, L"LayPellavix", L"btnPellavix", theOemBranding.iconPellavix, theOemBranding.guideQo},
        {theOemBranding.showVossenlit, L"LayVossenbay", L"btnVossenbay", theOemBranding.iconVossenlit,
         theOemBranding.guideAndroid},
    };
    for (const Promotion& promotion : promotions) {
        // A hidden promotion only has its layout hidden. For a shown one, an empty icon or text
        // keeps what the skin already set.
        if (!promotion.shown) {
            SetVisible(promotion.layout, false);
            continue;
        }
        CControlUI* button = Find(promotion.button);
        if (button == nullptr) continue;
        if (!promotion.icon.empty()) button->SetBkImage(PromotionIcon(promotion.icon));
        if (!promotion.text.empty()) button->SetText(promotion.text);
    }
    ShowDeviceHeader();
    // StartToolbox first sets "LayoutToolBox" from the current readiness, then asks the panel to
    // refresh and to post WM_TOOLBOX_READY back to this window.
    StartToolbox();
    if (!theOemBranding.titleLogo.empty()) {
        if (CControlUI* logo = Find(L"TitleLogo")) logo->SetBkImage(theOemBranding.titleLogo);
    }
    for (const wchar_t* name : {L"btnConnectGif", L"btnScanGif"}) {
        if (CControlUI* gif = Find(name)) {
            m_pm.SendNotify(gif, L"return");
            gif->SetActionState(true);
        }
    }
    // The help page opens only when both the update state and the branding ask for it, and the
    // branding flag is then cleared.
    if (theUpdate.GetOpenTutorial() == 1 && theOemBranding.openTutorial) {
        OpenUrl(HelpPageAddress(1), m_hWnd);
        theOemBranding.ClearOpenTutorialFlag();
    }
}

// Escape yields 1 and every other key 0. The window stays open on Escape.
LRESULT CMainFrame::ResponseDefaultKeyEvent(WPARAM wParam) { return wParam == VK_ESCAPE ? 1 : 0; }

LRESULT CMainFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // The zoom state is read before the default handling so that a change can be detected
    // afterwards.
    const bool wasZoomed = IsZoomed();
    CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    bHandled = true;
    // Nothing is updated when the command destroyed the window or did not change the zoom state,
    // as with minimising. Otherwise the maximise and restore buttons swap.
    if (m_hWnd == nullptr || IsZoomed() == wasZoomed) return 0;
    SetVisible(L"btnMax", !IsZoomed());
    SetVisible(L"btnRestore", IsZoomed());
    return 0;
}

void CMainFrame::ShowMainMenu()
{
    // Any previous menu is released before a new one is built, so at most one menu exists.
    m_menu.reset();
    m_menu = std::make_unique<CMenuWnd>();
    // The global observer keeps a pointer to this frame's check table, and CheckLanguageMenu fills
    // it after Init.
    CMenuWnd::GetGlobalContextMenuObserver().SetMenuCheckInfo(&m_menuCheckInfo);
    // The menu opens where the click was: at the menu button.
    POINT point{GetWindowRect().left, GetWindowRect().top};
    if (CControlUI* button = Find(L"btnMenu")) {
        point.x += button->GetPos().left;
        point.y += button->GetPos().bottom;
    }
    m_menu->Init(nullptr, L"main_menu.xml", point, &m_pm, nullptr, eMenuAlignment_Left | eMenuAlignment_Top);
    CheckLanguageMenu();
}

void CMainFrame::OnMenuCommand(MenuCmd* record)
{
    if (record == nullptr) return;
    // Name and group are copied out before the record is freed, so nothing reads it afterwards.
    const std::wstring name = record->szName;
    const std::wstring group = record->szUserData;
    CPaintManagerUI::DeletePtr(record);
    // Language entries are matched by group before any name check. Every comparison ignores case.
    if (EqualsIgnoringCase(group, L"menuLang")) {
        SwitchLanguage(name);
        return;
    }
    // The check answers by itself: the new-version dialog (WM_UPDATE_FOUND) or a message box.
    // No tray icon is shown here, so it is given none.
    if (EqualsIgnoringCase(name, L"menuUpdate")) theUpdate.StartManualCheck(m_hWnd, nullptr);
    else if (EqualsIgnoringCase(name, L"menuExportLog")) LogExport();
    else OnDialogMenuEntry(name);
}

std::wstring CMainFrame::LogExportFileName(std::int32_t tickCount)
{
    // A tick count of 1234 gives "LOG_1234.dat".
    return L"LOG_" + std::to_wstring(tickCount) + L".dat";
}

void CMainFrame::LogExport()
{
    const std::wstring chosen = PickFolder(LoadLangString(L"ChooseLogFolder", L"UI"));
    // An empty result means no folder was chosen, so nothing is copied.
    if (chosen.empty()) return;
    const std::wstring folderName = LoadLangString(L"LogFile", L"UI");
    // Adds a separator only when the chosen path lacks one: "/a" and "/a/" both give "/a/" plus
    // the folder name.
    const std::wstring folder = (chosen.back() == L'/' ? chosen : chosen + L"/") + folderName;
    const LogCopyResult copy = CopyLogInto(WideToUtf8(GetLogFilePath()), WideToUtf8(chosen), WideToUtf8(folderName),
                                           WideToUtf8(LogExportFileName(TickCount())));
    const std::wstring title = LoadLangString(L"Title", L"Message");
    // On failure the reason is logged and shown, and the folder is not opened.
    if (copy.error != 0) {
        WriteLogLine(L"The log could not be copied to %ls: %d", folder.c_str(), copy.error);
        ShowMessageText(m_hWnd, LogExportFailureText(copy, folder), title, kMessageError, false);
        return;
    }
    // The folder opens where the desktop has a file manager. The box says where the log is in
    // any case, and that no file manager opened it when the opener gives up while it is open.
    OpenInDesktop(folder, m_hWnd, WM_OPEN_FAILED);
    // Text and folder are stored before the box is shown, and the box's handle is stored once it
    // exists. The WM_OPEN_FAILED handling can then add the unopened folder to this box while it is
    // open.
    m_logSavedBox.text = FormatWithArguments(LoadLangString(L"LogExported", L"Message"), {Utf8ToWide(copy.path)});
    m_logSavedBox.folder = folder;
    ShowMessageText(m_hWnd, m_logSavedBox.text, title, kMessageInformation, false,
                    [this](HWND box) { m_logSavedBox.box = box; });
}

std::wstring CMainFrame::LogExportFailureText(const LogCopyResult& copy, const std::wstring& folder)
{
    // A link met on the way (ELOOP) names the copy's path, which is the link itself. No-room
    // errors, such as ENOSPC, EDQUOT or EFBIG, and every other error name the destination folder.
    if (copy.error == ELOOP)
        return FormatWithArguments(LoadLangString(L"LogExportIsLink", L"Message"), {Utf8ToWide(copy.path)});
    const wchar_t* key = IsNoRoomError(copy.error) ? L"LogExportDiskFull" : L"LogExportFailed";
    return FormatWithArguments(LoadLangString(key, L"Message"), {std::wstring_view(folder)});
}

void CMainFrame::OnItemSelect(TNotifyUI& msg)
{
    // A selection in "typeTree" switches the result page, and the selection still goes on to the
    // chat and result-list handlers.
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"typeTree") ShowResultTab(msg);
    if (OnChatPageItemSelect(msg)) return;
    OnResultListSelect(msg);
}

void CMainFrame::ShowResultTab(TNotifyUI& msg)
{
    auto* tree = dynamic_cast<CTreeList*>(msg.pSender);
    if (tree == nullptr || tree->GetCurSel() < 0) return;
    const TreeListNode* node = NodeOfRow(tree->GetItemAt(tree->GetCurSel()));
    if (node == nullptr) return;
    const auto type = static_cast<std::uint32_t>(node->data);
    // A group row carries no type: the page stays.
    if (type == 0 || (type & AllDataTypes) != type || (type & (type - 1)) != 0) return;
    int bit = 0;
    while ((1u << bit) != type) ++bit;
    SelectTabPage(4 + bit, L"tabScanResult");
}
