/*
 * Builds and drives the toolbox panel. ShowAt reads the package, makes it this window's own skin
 * and creates the window, whose WM_CREATE runs OnCreate to build the layout from "skin.xml"; later
 * calls only move and reshow it. RefreshButtons captions each row from its user data and the
 * registry. OnToolMessage turns the install threads' posted messages into progress and captions by
 * row index. Threads read m_stop, m_window and m_updateStop, so WM_DESTROY and the destructor call
 * StopInstalls and StopUpdate before the members go.
 */
#include "dialogs/toolbox/toolbox.h"

#include <sys/stat.h>

#include <chrono>

#include "dialogs/toolbox/toolbox_data.h"
#include "dialogs/toolbox/toolbox_package.h"
#include "foundation/system/run_process.h"
#include "platform/duilib/controls/container.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/controls/progress.h"
#include "platform/duilib/core/dialog_builder.h"
#include "platform/process/child_process.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "update/server_urls.h"
#include "update/update.h"

using namespace DuiLib;

namespace {

// Registry texts are read into 260-character buffers.
constexpr std::size_t kRegistryPathChars = 259;

}  // namespace

ToolboxActions DefaultToolboxActions()
{
    ToolboxActions actions;
    actions.today = LocalDate;
    actions.serviceUrl = [] { return ServerUrls().ToolboxServiceUrl; };
    actions.openAddress = ShellOpen;
    actions.startProgram = StartDetachedProgram;
    // Polls every 100 ms so a set stop flag is seen quickly; it returns true once the installer
    // has started, whether it ended or the wait was given up.
    actions.runInstaller = [](const std::vector<std::string>& argv, const std::atomic<bool>& stop) {
        SpawnResult started = ChildProcess::Start(argv);
        if (!started.ok()) return false;
        // An installer left running when the panel goes keeps running on its own.
        while (!stop.load() &&
               started.child.WaitFor(std::chrono::milliseconds(100)) == ChildProcess::WaitResult::TimedOut) {
        }
        return true;
    };
    return actions;
}

CToolbox::CToolbox(ToolboxActions actions) : m_actions(std::move(actions)) {}

CToolbox::~CToolbox()
{
    if (m_hWnd != nullptr) DestroyWindow();
    StopInstalls();
    StopUpdate();
}

void CToolbox::ShowAt(CControlUI* anchor, int x, int y)
{
    // An existing window is moved only when the asked point changed; then it is reshown and its
    // captions are rechecked against the current install state.
    if (m_hWnd != nullptr) {
        if (x != m_position.x || y != m_position.y) {
            m_position = POINT{x, y};
            AdjustWindowPos();
        }
        ShowWindow(true);
        // WM_NCACTIVATE with 1 keeps the outermost owner's frame drawn active while the topmost
        // panel shows.
        if (m_owner != nullptr) ::SendMessage(m_owner, WM_NCACTIVATE, 1, 0);
        RefreshButtons();
        return;
    }
    // With no window yet, each attempt rereads the package; an empty read or one that CSkinPackage
    // rejects shows nothing.
    m_skin.reset();
    std::vector<unsigned char> bytes = ReadToolboxPackage();
    if (bytes.empty()) return;
    m_skin = CSkinPackage::FromZipMemory(std::move(bytes));
    if (!m_skin) return;
    CreateToolboxWnd(anchor, x, y);
    RefreshButtons();
}

void CToolbox::Hide()
{
    // The other windows never read this package, so there is nothing to give back.
    ShowWindow(false);
}

void CToolbox::CreateToolboxWnd(CControlUI* anchor, int x, int y)
{
    m_position = POINT{x, y};
    HWND parent = anchor != nullptr && anchor->GetManager() != nullptr ? anchor->GetManager()->GetPaintWindow() : nullptr;
    // Cleared before Create because the install threads read it; m_window is stored only once the
    // handle exists.
    m_stop.store(false);
    if (Create(parent, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == nullptr) return;
    m_window.store(m_hWnd);
    m_owner = parent;
    // Follows owner links up to the outermost known window, so the activation message reaches the
    // top frame.
    for (CWindowWnd* window = WindowFromHandle(m_owner); window != nullptr && window->GetOwner() != nullptr;
         window = WindowFromHandle(m_owner))
        m_owner = window->GetOwner();
    ShowWindow(true);
    if (m_owner != nullptr) ::SendMessage(m_owner, WM_NCACTIVATE, 1, 0);
    m_list = m_pm.FindControl(L"list");
    // Without a "list" the captions stay empty and RefreshButtons does nothing.
    if (m_list == nullptr) return;
    const std::wstring captions = m_list->GetUserData();
    m_openCaption = GetUserDataValue(captions, L"open");
    m_getCaption = GetUserDataValue(captions, L"get");
    m_learnCaption = GetUserDataValue(captions, L"learn");
    m_installingCaption = GetUserDataValue(captions, L"installing");
}

void CToolbox::OnCreate()
{
    // Runs inside Create through WM_CREATE, so ShowAt must already have set m_skin.
    if (!m_skin) return;
    // The package is this window's alone: the main window keeps reading its own.
    m_pm.SetOwnPackage(m_skin);
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"skin.xml", nullptr, nullptr, &m_pm);
    if (root == nullptr) return;
    m_pm.AttachDialog(root);
    // Removing first keeps this object registered only once.
    m_pm.RemoveNotifier(this);
    m_pm.AddNotifier(this);
    m_pm.SetRoundCorner(3, 3);
    // The layout's initial size scaled for DPI; a missing or zero size leaves the window at its
    // created size.
    const SIZE size = m_pm.GetDPIObj()->Scale(m_pm.GetInitSize());
    if (size.cx > 0 && size.cy > 0) SetWindowPos(0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    AdjustWindowPos();
}

void CToolbox::AdjustWindowPos()
{
    if (m_hWnd == nullptr) return;
    const RECT rc = GetWindowRect();
    // Always clamps from the stored asked point, not from the last clamped position.
    const POINT at = PlaceToolboxPanel(m_position, SIZE{rc.right - rc.left, rc.bottom - rc.top}, GetWorkArea());
    SetWindowPos(at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

CControlUI* CToolbox::ItemAt(int index) const
{
    // A list is tried before the generic container; RefreshButtons stops at the first null.
    if (auto* list = dynamic_cast<CListUI*>(m_list)) return list->GetItemAt(index);
    if (auto* container = dynamic_cast<CContainerUI*>(m_list)) return container->GetItemAt(index);
    return nullptr;
}

int CToolbox::IndexOf(CControlUI* item) const
{
    if (auto* list = dynamic_cast<CListUI*>(m_list)) return list->GetItemIndex(item);
    if (auto* container = dynamic_cast<CContainerUI*>(m_list)) return container->GetItemIndex(item);
    return -1;
}

std::wstring CToolbox::GetInstalledPath(const std::wstring& userData)
{
    const std::wstring key = GetUserDataValue(userData, L"regedit");
    if (key.empty()) return {};
    const auto path = RegistryGetString(RegistryRoot::LocalMachine, "Software\\" + WideToUtf8(key), "Path");
    if (!path) return {};
    std::wstring folder = Utf8ToWide(*path);
    // Cut to 259 characters to match the 260-character registry buffers.
    if (folder.size() > kRegistryPathChars) folder.resize(kRegistryPathChars);
    return folder;
}

bool CToolbox::IsInstalled(const std::wstring& folder)
{
    struct stat info;
    // Installed means the path names an existing directory; an empty folder is rejected before
    // stat.
    return !folder.empty() && ::stat(WideToUtf8(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CToolbox::RefreshButtons()
{
    if (m_list == nullptr) return;
    for (int index = 0; CControlUI* item = ItemAt(index); ++index) {
        CControlUI* button = m_pm.FindSubControlByName(item, L"button");
        if (button == nullptr) continue;
        const std::wstring userData = item->GetUserData();
        // Priority: a "url" gives Learn, an existing install folder gives Open, a running install
        // keeps its current caption, and anything else gives Get. For example, "regedit=Foo" whose
        // Path exists gives Open.
        const std::wstring* caption = &m_getCaption;
        if (!GetUserDataValue(userData, L"url").empty()) {
            caption = &m_learnCaption;
        } else if (IsInstalled(GetInstalledPath(userData))) {
            caption = &m_openCaption;
        } else if (IsInstalling(index)) {
            continue;
        }
        button->SetText(*caption);
    }
}

void CToolbox::Notify(TNotifyUI& msg)
{
    if (msg.sType == L"click" && msg.pSender != nullptr && msg.pSender->GetName() == L"button")
        OnButtonClick(msg.pSender);
}

LRESULT CToolbox::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: OnCreate(); return 0;
    case WM_DESTROY:
        // Cleared first so threads stop posting to this handle before they are stopped; break lets
        // the paint manager and the base class also handle the destroy.
        m_window.store(nullptr);
        StopInstalls();
        StopUpdate();
        break;
    case WM_KILLFOCUS:
        // wParam names the window gaining focus; the panel hides when focus goes anywhere else.
        if (reinterpret_cast<HWND>(wParam) != m_hWnd) Hide();
        return 0;
    // Destroys only the window; OnFinalMessage leaves the object to its owner.
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) Hide();
        return 0;
    case WM_MOUSEWHEEL: return 0;
    case WM_TOOL_PROGRESS:
    case WM_TOOL_DOWNLOADED:
    case WM_TOOL_FAILED:
    case WM_TOOL_INSTALLED: OnToolMessage(msg, wParam, lParam); return 0;
    default: break;
    }
    LRESULT result = 0;
    if (m_pm.MessageHandler(msg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CToolbox::OnToolMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd == nullptr || m_list == nullptr) return;
    // lParam carries the row index, so a message for a row that no longer exists is ignored.
    CControlUI* item = ItemAt(static_cast<int>(lParam));
    if (item == nullptr) return;
    CControlUI* button = m_pm.FindSubControlByName(item, L"button");
    auto* progress = dynamic_cast<CProgressUI*>(m_pm.FindSubControlByName(item, L"progress"));
    // Progress only moves the bar; the other messages end the row's install display.
    if (msg == WM_TOOL_PROGRESS) {
        if (progress != nullptr) progress->SetValue(static_cast<int>(wParam));
        return;
    }
    if (progress != nullptr) progress->SetVisible(false);
    if (button == nullptr) return;
    button->SetVisible(true);
    // Downloaded means the installer is running, so the button shows the installing caption and is
    // disabled; failure restores Get and success shows Open.
    if (msg == WM_TOOL_DOWNLOADED) {
        button->SetText(m_installingCaption);
        button->SetEnabled(false);
    } else {
        button->SetText(msg == WM_TOOL_FAILED ? m_getCaption : m_openCaption);
        button->SetEnabled(true);
    }
}

void CToolbox::StartUpdate(const std::wstring& productKey, HWND window, UINT message)
{
    // A joinable thread, even a finished one, blocks new refreshes until StopUpdate joins it.
    if (m_updateThread.joinable()) return;
    const int today = m_actions.today();
    if (!IsToolboxRefreshDue(today)) return;
    m_updateStop.store(false);
    // The job holds a pointer to m_updateStop, so the thread must be joined before the object
    // goes.
    ToolboxRefreshJob job{productKey, window, message, m_actions.serviceUrl(), today, &m_updateStop};
    m_updateThread = std::thread([job] { RunToolboxRefresh(job); });
}

void CToolbox::StopUpdate()
{
    if (!m_updateThread.joinable()) return;
    m_updateStop.store(true);
    m_updateThread.join();
}
