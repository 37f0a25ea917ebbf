/*
 * Keeps one window's control tree and turns that window's messages into control events. A shared
 * set of resource settings holds the skin package, paths and DPI scale for every window. Each
 * manager registers itself in those settings when it is built, so SetAllDPI and ReloadSkin can
 * reach every live window. Init binds the manager to its window and package, and AttachDialog
 * installs a tree and registers its names. MessageHandler then runs the filters first and turns
 * paint, size, timer, mouse and key messages into events for the focused, hovered or pressed
 * control. Every dispatch runs inside a DispatchScope, so controls deleted by handlers are freed
 * only after the outermost dispatch has returned.
 */
#include "platform/duilib/core/paint_manager.h"

#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

#include "platform/text/utf.h"
#include "platform/duilib/controls/control.h"
#include "platform/duilib/core/display_backend.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/window.h"

namespace DuiLib {

namespace {

// Process-wide resource settings; touched on the UI thread only.
struct ResourceSettings {
    CDuiString instancePath;
    CDuiString resourcePath;
    CDuiString zipName;
    CDuiString skinPath;
    // A cached package; null means GetResourcePackage builds one from the resource folder on its
    // next call.
    std::shared_ptr<CSkinPackage> package;
    // The scale percent given to managers constructed from now on, as set by SetAllDPI.
    int dpiScale = 100;
    // Every live manager: the constructor adds it and the destructor removes it, so SetAllDPI and
    // ReloadSkin only walk windows that still exist.
    std::set<CPaintManagerUI*> managers;
};

ResourceSettings& Resources()
{
    // A function-local static, built on the first call, so the settings exist before any manager
    // uses them.
    static ResourceSettings settings;
    return settings;
}

CDuiString ExecutableFolder()
{
    char buf[4096];
    // readlink writes no terminator, so the string below is built from only the n bytes it
    // reports.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // On failure the current directory is used instead.
    if (n <= 0) return L"./";
    std::string path(buf, static_cast<std::size_t>(n));
    // Keeps everything up to and including the last slash: /usr/bin/app gives /usr/bin/.
    return Utf8ToWide(path.substr(0, path.rfind('/') + 1));
}

CDuiString WithTrailingSlash(CDuiString path)
{
    // An empty path stays empty, res becomes res/, and res/ is left alone.
    if (!path.empty() && path.back() != L'/') path += L'/';
    return path;
}

}  // namespace

// Counts nested event and notification handling; deletions wait until the outermost ends.
class CPaintManagerUI::DispatchScope {
public:
    explicit DispatchScope(CPaintManagerUI& pm) : m_pm(pm) { ++m_pm.m_dispatchDepth; }
    ~DispatchScope()
    {
        // Only the outermost scope frees. Deletes queued while a batch is being destroyed land in
        // the emptied list, and the next pass frees them.
        if (--m_pm.m_dispatchDepth == 0) {
            // Deleting may run handlers that queue more: take the list first.
            while (!m_pm.m_delayedDeletes.empty()) {
                // doomed owns the batch and frees it at the end of each pass; clear puts the
                // moved-from vector into a known empty state.
                auto doomed = std::move(m_pm.m_delayedDeletes);
                m_pm.m_delayedDeletes.clear();
            }
        }
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    CPaintManagerUI& m_pm;
};

CPaintManagerUI::CPaintManagerUI()
{
    // A new window starts at the process-wide scale last set by SetAllDPI.
    m_dpi.SetScale(Resources().dpiScale);
    Resources().managers.insert(this);
}

CPaintManagerUI::~CPaintManagerUI()
{
    // Unregisters first so SetAllDPI and ReloadSkin stop reaching this manager. It then detaches
    // from the backend and stops every window timer before the tree is freed.
    Resources().managers.erase(this);
    if (IDisplayBackend* backend = GetDisplayBackend(); backend != nullptr && m_hwnd != nullptr)
        backend->OnPaintManager(m_hwnd, nullptr);
    for (const ControlTimer& t : m_timers) DuiLib::KillTimer(m_hwnd, t.windowTimerId);
    m_timers.clear();
    m_root.reset();
    m_delayedDeletes.clear();
}

// [SECTION] process-wide resources

void CPaintManagerUI::SetInstance(void*) { CUiMessageLoop::Get().BindUiThread(); }

CDuiString CPaintManagerUI::GetInstancePath()
{
    ResourceSettings& r = Resources();
    // Computed from the executable's folder on first use and cached until SetInstancePath replaces
    // it.
    if (r.instancePath.empty()) r.instancePath = ExecutableFolder();
    return r.instancePath;
}

void CPaintManagerUI::SetInstancePath(const CDuiString& path) { Resources().instancePath = WithTrailingSlash(path); }

CDuiString CPaintManagerUI::GetResourcePath()
{
    ResourceSettings& r = Resources();
    // Falls back to the instance folder when no resource path is set.
    return r.resourcePath.empty() ? GetInstancePath() : r.resourcePath;
}

void CPaintManagerUI::SetResourcePath(const CDuiString& path)
{
    ResourceSettings& r = Resources();
    r.resourcePath = WithTrailingSlash(path);
    // When no zip is set, the cached package is dropped so the next GetResourcePackage reads the
    // new folder. A loaded zip stays in use.
    if (r.zipName.empty()) r.package.reset();
}

bool CPaintManagerUI::SetResourceZip(const CDuiString& zipFile)
{
    ResourceSettings& r = Resources();
    if (zipFile.empty()) {
        r.zipName.clear();
        r.package.reset();
        return true;
    }
    // A relative name is joined to the resource path: skin.zip under /opt/app/res/ opens
    // /opt/app/res/skin.zip.
    CDuiString path = zipFile.front() == L'/' ? zipFile : GetResourcePath() + zipFile;
    std::shared_ptr<CSkinPackage> package = CSkinPackage::FromZipFile(WideToUtf8(path));
    // On failure the previous zip name and package stay as they were.
    if (!package) return false;
    r.zipName = zipFile;
    r.package = std::move(package);
    return true;
}

bool CPaintManagerUI::SetResourceZip(const void* data, std::size_t size)
{
    if (data == nullptr) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::shared_ptr<CSkinPackage> package = CSkinPackage::FromZipMemory({bytes, bytes + size});
    if (!package) return false;
    ResourceSettings& r = Resources();
    // The name marks a zip as set, so GetResourceZip reports one and SetResourcePath keeps this
    // package.
    r.zipName = L"membuffer";
    r.package = std::move(package);
    return true;
}

CDuiString CPaintManagerUI::GetResourceZip() { return Resources().zipName; }

void CPaintManagerUI::SetSkinPath(const CDuiString& folder)
{
    // An empty folder clears the skin path rather than becoming a lone slash.
    Resources().skinPath = folder.empty() ? folder : WithTrailingSlash(folder);
}

CDuiString CPaintManagerUI::GetSkinPath() { return Resources().skinPath; }

std::shared_ptr<CSkinPackage> CPaintManagerUI::GetResourcePackage()
{
    ResourceSettings& r = Resources();
    // Without a zip, the folder package is built on the first request and then shared by later
    // windows.
    if (!r.package) r.package = CSkinPackage::FromFolder(WideToUtf8(GetResourcePath()));
    return r.package;
}

void CPaintManagerUI::SetAllDPI(int scalePercent)
{
    ResourceSettings& r = Resources();
    // The scale goes through a throwaway CDPI, so the value stored and handed to every manager is
    // what GetScale reports back, not the raw argument.
    CDPI dpi;
    dpi.SetScale(scalePercent);
    r.dpiScale = dpi.GetScale();
    for (CPaintManagerUI* pm : r.managers) {
        pm->m_dpi.SetScale(r.dpiScale);
        // Each window lays itself out again and repaints at its next paint.
        pm->NeedUpdate();
    }
}

int CPaintManagerUI::MessageLoop()
{
    CUiMessageLoop& loop = CUiMessageLoop::Get();
    // The predicate never asks to stop, so the loop ends only through its own quit handling; its
    // quit code is then returned.
    loop.RunUntil([] { return false; });
    return loop.TakeQuit();
}

void CPaintManagerUI::ReloadSkin()
{
    ResourceSettings& r = Resources();
    for (CPaintManagerUI* pm : r.managers) {
        // Windows that hold a package of their own keep it.
        if (pm->m_ownPackage) continue;
        // If SetResourceZip cleared the package, the first window's call rebuilds it from the
        // resource folder, and the windows after it share that one.
        pm->m_package = GetResourcePackage();
        pm->Invalidate();
    }
}

// [SECTION] window, tree and lookup

void CPaintManagerUI::SetOwnPackage(std::shared_ptr<CSkinPackage> package)
{
    m_package = std::move(package);
    // Passing null gives up the own package, so the next ReloadSkin replaces it again.
    m_ownPackage = m_package != nullptr;
}

void CPaintManagerUI::Init(HWND hwnd)
{
    m_hwnd = hwnd;
    // A package set earlier through SetPackage or SetOwnPackage is kept; otherwise the window
    // takes the process-wide one.
    if (!m_package) m_package = GetResourcePackage();
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnPaintManager(hwnd, this);
}

bool CPaintManagerUI::AttachDialog(CControlUI* root)
{
    if (root == nullptr) return false;
    if (m_root) {
        // The old tree's names, timers, groups and pointers are forgotten before it is freed,
        // which happens later if a dispatch is running.
        m_root->ForEachControl([this](CControlUI* c) { ReapObjects(c); });
        DeleteControl(m_root.release());
    }
    m_root.reset(root);
    // With no parent given, the root keeps whatever parent it already reports.
    InitControls(root, nullptr);
    // Layout waits for the next paint instead of running here.
    NeedUpdate();
    return true;
}

CControlUI* CPaintManagerUI::FindControl(const CDuiString& name) const
{
    // Only names registered by InitControls are found; with duplicate names, the first control
    // registered wins.
    auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : it->second;
}

// No root means no control is found at any point.
CControlUI* CPaintManagerUI::FindControl(POINT pt) const { return m_root ? m_root->FindControlAt(pt) : nullptr; }

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const CDuiString& name) const
{
    if (parent == nullptr) return nullptr;
    parent->FetchContent();
    return parent->FindNamed(name);
}

void CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent)
{
    if (control == nullptr) return;
    control->SetManager(this, parent != nullptr ? parent : control->GetParent(), false);
    control->ForEachControl([this](CControlUI* c) {
        const CDuiString& name = c->GetName();
        if (name.empty()) return;
        // A name already taken is not overwritten, and the later control gets no m_registeredNames
        // entry, so reaping it never removes the earlier control's name.
        if (m_names.emplace(name, c).second) m_registeredNames[c] = name;
    });
}

void CPaintManagerUI::ReapObjects(CControlUI* control)
{
    // By the name the control was registered under (it may have been renamed since).
    if (auto it = m_registeredNames.find(control); it != m_registeredNames.end()) {
        m_names.erase(it->second);
        m_registeredNames.erase(it);
    }
    // Timers, group membership and the three pointers are cleared for this control alone;
    // AttachDialog calls this for each control of a tree.
    KillTimers(control);
    for (auto& [group, members] : m_optionGroups) std::erase(members, control);
    if (m_focus == control) m_focus = nullptr;
    if (m_hover == control) m_hover = nullptr;
    if (m_pressed == control) m_pressed = nullptr;
}

void CPaintManagerUI::SetFocus(CControlUI* control)
{
    if (control == m_focus) return;
    // Handlers may delete controls; the scope holds those deletions back until both focus events
    // have been sent.
    DispatchScope scope(*this);
    if (m_focus != nullptr) {
        TEventUI event;
        event.Type = UIEVENT_KILLFOCUS;
        SendEvent(m_focus, event);
        // Focus is cleared before the new control is checked, so an invisible, disabled or foreign
        // control leaves no control focused.
        m_focus = nullptr;
    }
    if (control == nullptr || control->GetManager() != this || !control->IsVisible() || !control->IsEnabled()) return;
    m_focus = control;
    TEventUI event;
    event.Type = UIEVENT_SETFOCUS;
    SendEvent(control, event);
}

void CPaintManagerUI::Invalidate()
{
    if (m_hwnd == nullptr || m_paintPending) return;
    // One paint is queued at a time. The flag follows Post's result, so a failed post lets the
    // next call try again, and OnPaint clears it.
    m_paintPending = CUiMessageLoop::Get().Post(m_hwnd, WM_PAINT, 0, 0);
}

void CPaintManagerUI::Invalidate(const RECT&) { Invalidate(); }

void CPaintManagerUI::NeedUpdate()
{
    m_updateNeeded = true;
    Invalidate();
}

void CPaintManagerUI::UpdateLayout()
{
    // Cleared even when there is no root or window, so laying out again then takes another
    // NeedUpdate.
    m_updateNeeded = false;
    CWindowWnd* window = WindowFromHandle(m_hwnd);
    if (!m_root || window == nullptr) return;
    m_root->SetPos(window->GetClientRect(), false);
}

void CPaintManagerUI::OnPaint()
{
    // Cleared first so handlers below can queue a fresh paint.
    m_paintPending = false;
    CWindowWnd* window = WindowFromHandle(m_hwnd);
    // A hidden window skips layout; m_updateNeeded stays set for the next visible paint.
    if (window == nullptr || !window->IsWindowVisible()) return;
    if (m_updateNeeded) UpdateLayout();
    // windowinit is sent once, after the first layout of a visible window that has a root.
    if (!m_firstLayoutDone && m_root) {
        m_firstLayoutDone = true;
        SendNotify(m_root.get(), L"windowinit");
    }
    if (IDisplayBackend* backend = GetDisplayBackend()) backend->OnRepaint(m_hwnd);
}

bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lRes)
{
    DispatchScope scope(*this);
    lRes = 0;
    // A copy, so a filter may add or remove filters while the list is walked. The first filter
    // that marks a message handled ends dispatch with its result.
    std::vector<IMessageFilterUI*> filters = m_filters;
    for (IMessageFilterUI* filter : filters) {
        bool handled = false;
        LRESULT r = filter->MessageHandler(msg, wParam, lParam, handled);
        if (handled) {
            lRes = r;
            return true;
        }
    }
    switch (msg) {
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_SIZE:
        NeedUpdate();
        // Returning false lets the window's own size handling run as well.
        return false;
    case WM_TIMER: {
        // The window timer id is mapped back to the control and to the id it passed to SetTimer.
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
                               [wParam](const ControlTimer& t) { return t.windowTimerId == wParam; });
        if (it == m_timers.end()) return false;
        TEventUI event;
        event.Type = UIEVENT_TIMER;
        event.wParam = it->id;
        SendEvent(it->control, event);
        return true;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_MOUSEWHEEL:
        OnMouseMessage(msg, wParam, lParam);
        return true;
    case WM_CANCELMODE:
        DropMouse();
        return true;
    case WM_MOUSELEAVE:
        LeaveHover();
        return true;
    case WM_KEYDOWN:
    case WM_CHAR: {
        // Without a focused control, key messages stay unhandled.
        if (m_focus == nullptr) return false;
        TEventUI event;
        event.Type = msg == WM_KEYDOWN ? UIEVENT_KEYDOWN : UIEVENT_CHAR;
        event.chKey = static_cast<wchar_t>(wParam);
        event.wParam = wParam;
        event.lParam = lParam;
        SendEvent(m_focus, event);
        return true;
    }
    default:
        return false;
    }
}

void CPaintManagerUI::OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    POINT pt = PointFromLParam(lParam);
    TEventUI event;
    event.ptMouse = pt;
    event.wParam = wParam;
    event.lParam = lParam;
    // Hit-tested once; each case below may send the event to another control.
    CControlUI* target = FindControl(pt);
    switch (msg) {
    case WM_MOUSEMOVE:
        // Reset on every move, so a control changes the cursor only by setting it again in its own
        // move handler.
        m_cursor = IDC_ARROW;
        if (target != m_hover) {
            if (m_hover != nullptr) {
                event.Type = UIEVENT_MOUSELEAVE;
                SendEvent(m_hover, event);
            }
            m_hover = target;
            if (target != nullptr) {
                event.Type = UIEVENT_MOUSEENTER;
                SendEvent(target, event);
            }
        }
        // While a button is held, moves go to the pressed control even when the mouse is over
        // another one.
        if (m_pressed != nullptr) target = m_pressed;
        else target = m_hover;
        event.Type = UIEVENT_MOUSEMOVE;
        break;
    case WM_LBUTTONDOWN:
        m_pressed = target;
        // A disabled control takes no focus, and leaves it where it was.
        if (target != nullptr && target->IsEnabled()) SetFocus(target);
        // Focus handlers may have removed it.
        target = m_pressed;
        event.Type = UIEVENT_BUTTONDOWN;
        break;
    case WM_LBUTTONUP:
        // The release goes to the control that got the press, not the one under the mouse, and it
        // ends the press.
        target = m_pressed;
        m_pressed = nullptr;
        event.Type = UIEVENT_BUTTONUP;
        break;
    case WM_RBUTTONDOWN:
        // A right click goes to the control under the mouse and changes neither focus nor the
        // pressed control.
        event.Type = UIEVENT_RBUTTONDOWN;
        break;
    default: {
        // The delta is the signed high word: 120 gives SB_LINEUP, while 0xFF88 (-120) and zero
        // both give SB_LINEDOWN.
        auto delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
        event.Type = UIEVENT_SCROLLWHEEL;
        event.wParam = static_cast<WPARAM>(delta > 0 ? SB_LINEUP : SB_LINEDOWN);
        break;
    }
    }
    if (target != nullptr) SendEvent(target, event);
}

void CPaintManagerUI::DropMouse()
{
    TEventUI event;
    // Cleared before the event is sent, so a handler that re-enters sees no pressed control.
    if (CControlUI* pressed = std::exchange(m_pressed, nullptr)) {
        event.Type = UIEVENT_CANCELMODE;
        SendEvent(pressed, event);
    }
    LeaveHover();
}

void CPaintManagerUI::LeaveHover()
{
    // The next move over the window finds the control under the mouse afresh.
    CControlUI* hover = std::exchange(m_hover, nullptr);
    if (hover == nullptr) return;
    TEventUI event;
    event.Type = UIEVENT_MOUSELEAVE;
    SendEvent(hover, event);
}

void CPaintManagerUI::SendEvent(CControlUI* control, TEventUI& event)
{
    DispatchScope scope(*this);
    event.pSender = control;
    // DoEvent runs only when OnEvent returns true. control must not be null, which every caller
    // checks first.
    if (control->OnEvent(&event)) control->DoEvent(event);
}

// [SECTION] notifications, filters, timers

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier)
{
    // Null notifiers and ones already registered are refused.
    if (notifier == nullptr || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end())
        return false;
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) { return std::erase(m_notifiers, notifier) > 0; }

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return InsertMessageFilter(filter, false); }

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return InsertMessageFilter(filter, true); }

bool CPaintManagerUI::InsertMessageFilter(IMessageFilterUI* filter, bool first)
{
    if (filter == nullptr || std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end()) return false;
    // Pre filters go in front of every filter added so far; the others go last.
    m_filters.insert(first ? m_filters.begin() : m_filters.end(), filter);
    return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return std::erase(m_filters, filter) > 0; }

void CPaintManagerUI::SendNotify(CControlUI* control, const CDuiString& type, WPARAM wParam, LPARAM lParam)
{
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg);
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg)
{
    DispatchScope scope(*this);
    // The sender's OnNotify can stop the message before any notifier sees it.
    if (msg.pSender != nullptr && !msg.pSender->OnNotify(&msg)) return;
    // Notifiers added during dispatch wait for the next message; removed ones are skipped by the
    // check below.
    std::vector<INotifyUI*> notifiers = m_notifiers;
    for (INotifyUI* notifier : notifiers) {
        // A handler may have removed a later notifier.
        if (std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) notifier->Notify(msg);
    }
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT milliseconds)
{
    if (control == nullptr || m_hwnd == nullptr) return false;
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [control, id](const ControlTimer& t) { return t.control == control && t.id == id; });
    // A pair the control already has re-arms the same window timer with the new interval. A new
    // pair takes the next window id, which is used up even if arming fails.
    UINT_PTR windowId = it != m_timers.end() ? it->windowTimerId : m_nextTimerId++;
    if (!DuiLib::SetTimer(m_hwnd, windowId, milliseconds)) return false;
    // Recorded only after the window timer is armed.
    if (it == m_timers.end()) m_timers.push_back(ControlTimer{control, id, windowId});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id)
{
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [control, id](const ControlTimer& t) { return t.control == control && t.id == id; });
    if (it == m_timers.end()) return false;
    DuiLib::KillTimer(m_hwnd, it->windowTimerId);
    m_timers.erase(it);
    return true;
}

void CPaintManagerUI::KillTimers(CControlUI* control)
{
    // Kills the window timer and drops the record for each of the control's timers in one pass.
    std::erase_if(m_timers, [this, control](const ControlTimer& t) {
        if (t.control != control) return false;
        DuiLib::KillTimer(m_hwnd, t.windowTimerId);
        return true;
    });
}

// [SECTION] fonts, defaults, option groups

void CPaintManagerUI::AddFont(int id, const TFontInfo& font, bool isDefault)
{
    // A repeated id replaces the earlier font.
    m_fonts[id] = font;
    if (isDefault) m_defaultFont = font;
}

HFONT CPaintManagerUI::GetFont(int index) const
{
    auto it = m_fonts.find(index);
    // Unknown indexes fall back to the default font.
    return it == m_fonts.end() ? &m_defaultFont : &it->second;
}

ITextMeasurer& CPaintManagerUI::GetTextMeasurer() const
{
    static CFixedTextMeasurer fixed;
    // The measurer given to SetTextMeasurer is not deleted here; without one, a fixed measurer
    // shared by all managers is used.
    return m_measurer != nullptr ? *m_measurer : fixed;
}

void CPaintManagerUI::AddDefaultAttributeList(const CDuiString& className, const CDuiString& list)
{
    m_defaultAttributes[className] = list;
}

CDuiString CPaintManagerUI::GetDefaultAttributeList(const CDuiString& className) const
{
    auto it = m_defaultAttributes.find(className);
    // A class without a default list gets an empty string.
    return it == m_defaultAttributes.end() ? CDuiString() : it->second;
}

void CPaintManagerUI::AddOptionGroup(const CDuiString& group, CControlUI* control)
{
    // The group is created on first use, and a control is listed only once.
    std::vector<CControlUI*>& members = m_optionGroups[group];
    if (std::find(members.begin(), members.end(), control) == members.end()) members.push_back(control);
}

void CPaintManagerUI::RemoveOptionGroup(const CDuiString& group, CControlUI* control)
{
    auto it = m_optionGroups.find(group);
    // The group stays in the map even when it becomes empty.
    if (it != m_optionGroups.end()) std::erase(it->second, control);
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(const CDuiString& group) const
{
    auto it = m_optionGroups.find(group);
    // Null means the group was never added; an emptied group still returns its empty list.
    return it == m_optionGroups.end() ? nullptr : &it->second;
}

// [SECTION] deferred deletion

void CPaintManagerUI::DeleteControl(CControlUI* control)
{
    if (control == nullptr) return;
    // Ownership passes here. During a dispatch the control is held until the outermost
    // DispatchScope ends; otherwise it is freed now.
    if (m_dispatchDepth > 0) m_delayedDeletes.emplace_back(control);
    else delete control;
}

std::wstring CPaintManagerUI::DumpTree() const
{
    std::wostringstream out;
    // An empty tree gives an empty string.
    if (!m_root) return out.str();
    m_root->ForEachControl([&out](CControlUI* c) {
        // Two spaces for each ancestor, so a control two levels below the root starts with four
        // spaces.
        for (CControlUI* p = c->GetParent(); p != nullptr; p = p->GetParent()) out << L"  ";
        const RECT& rc = c->GetPos();
        out << c->GetClass() << L" \"" << c->GetName() << L"\" (" << rc.left << L',' << rc.top << L','
            << rc.right << L',' << rc.bottom << L')' << (c->IsVisible() ? L"" : L" hidden") << L'\n';
    });
    return out.str();
}

}  // namespace DuiLib
