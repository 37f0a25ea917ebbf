// CPaintManagerUI: one per window. Holds the control tree, finds controls by name and by
// point, turns window messages into control events, sends notifications to the window's
// notifiers, runs control timers, keeps fonts and <Default> attribute lists, and lays the
// tree out in window pixels scaled by its DPI object.
//
// [SECTION] process-wide resources (skin package, instance path, DPI of new windows)
// [SECTION] window, tree and lookup
// [SECTION] notifications, filters, timers
// [SECTION] fonts, defaults, option groups
// [SECTION] deferred deletion
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/duilib/core/dpi.h"
#include "platform/duilib/core/skin_package.h"
#include "platform/duilib/core/text_measurer.h"
#include "platform/duilib/core/wnd_shadow.h"
#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

class CControlUI;

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // [SECTION] process-wide resources
    // Binds the UI thread to the caller (the instance handle has no meaning here).
    static void SetInstance(void* instance);
    static CDuiString GetInstancePath();
    static void SetInstancePath(const CDuiString& path);
    static CDuiString GetResourcePath();
    static void SetResourcePath(const CDuiString& path);
    // A zip package by name, relative to the resource path unless absolute; an empty name
    // goes back to reading the resource folder itself. False when the zip is unreadable.
    static bool SetResourceZip(const CDuiString& zipFile);
    static bool SetResourceZip(const void* data, std::size_t size);
    static CDuiString GetResourceZip();
    // The folder inside the package that layout files named without one live in.
    static void SetSkinPath(const CDuiString& folder);
    static CDuiString GetSkinPath();
    // The package windows created from now on read from.
    static std::shared_ptr<CSkinPackage> GetResourcePackage();
    // DPI factor of every window, present and future.
    static void SetAllDPI(int scalePercent);
    // The main loop: pumps until PostQuitMessage.
    static int MessageLoop();
    // Frees a heap record the library handed to the program (a menu command).
    static void DeletePtr(void* record);
    // Points every window at the current package (after SetResourceZip), except windows
    // with a package of their own.
    static void ReloadSkin();

    // [SECTION] window, tree and lookup
    void Init(HWND hwnd);
    HWND GetPaintWindow() const { return m_hwnd; }
    // The package this window reads its skin from (fixed when the window was set up).
    std::shared_ptr<CSkinPackage> GetPackage() const { return m_package; }
    void SetPackage(std::shared_ptr<CSkinPackage> package) { m_package = std::move(package); }
    // A package of this window alone (one downloaded for it): the process-wide package and
    // ReloadSkin leave it in place, and no other window reads it.
    void SetOwnPackage(std::shared_ptr<CSkinPackage> package);
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_root.get(); }
    CDPI* GetDPIObj() { return &m_dpi; }
    const CDPI* GetDPIObj() const { return &m_dpi; }
    CControlUI* FindControl(const CDuiString& name) const;
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, const CDuiString& name) const;
    // Registers the names of the subtree (first come wins) and attaches it to this window.
    void InitControls(CControlUI* control, CControlUI* parent = nullptr);
    // Forgets every reference to the subtree (names, timers, focus, hover, groups).
    void ReapObjects(CControlUI* control);
    CControlUI* GetFocus() const { return m_focus; }
    void SetFocus(CControlUI* control);

    // Window size from <Window size>, caption height and the like, all 96-dpi.
    SIZE GetInitSize() const { return m_initSize; }
    void SetInitSize(int cx, int cy) { m_initSize = SIZE{cx, cy}; }
    RECT GetCaptionRect() const { return m_caption; }
    void SetCaptionRect(const RECT& rc) { m_caption = rc; }
    RECT GetSizeBox() const { return m_sizeBox; }
    void SetSizeBox(const RECT& rc) { m_sizeBox = rc; }
    SIZE GetRoundCorner() const { return m_roundCorner; }
    void SetRoundCorner(int cx, int cy) { m_roundCorner = SIZE{cx, cy}; }
    SIZE GetMinInfo() const { return m_minInfo; }
    void SetMinInfo(int cx, int cy) { m_minInfo = SIZE{cx, cy}; }
    SIZE GetMaxInfo() const { return m_maxInfo; }
    void SetMaxInfo(int cx, int cy) { m_maxInfo = SIZE{cx, cy}; }
    // The window's drop shadow (the skin's look, the program's switch).
    CWndShadow& GetShadow() { return m_shadow; }
    const CWndShadow& GetShadow() const { return m_shadow; }

    void Invalidate();
    void Invalidate(const RECT& rc);
    void NeedUpdate();
    bool IsUpdateNeeded() const { return m_updateNeeded; }
    // Lays the tree out in the window's client rectangle now.
    void UpdateLayout();

    // The cursor over the window: every mouse move starts from the arrow, and the control
    // under the mouse may ask for another one (IDC_HAND) while it handles the move.
    void SetCursor(int cursor) { m_cursor = cursor; }
    int GetCursor() const { return m_cursor; }

    // The window's messages: true when handled (result in lRes).
    bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // [SECTION] notifications, filters, timers
    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    bool AddMessageFilter(IMessageFilterUI* filter);
    // A filter that sees the messages before every filter added so far (the window's own
    // default keys included); RemoveMessageFilter takes it away.
    bool AddPreMessageFilter(IMessageFilterUI* filter);
    bool RemoveMessageFilter(IMessageFilterUI* filter);
    // Synchronous: the control's OnNotify handlers, then every notifier.
    void SendNotify(CControlUI* control, const CDuiString& type, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendNotify(TNotifyUI& msg);
    bool SetTimer(CControlUI* control, UINT id, UINT milliseconds);
    bool KillTimer(CControlUI* control, UINT id);
    void KillTimers(CControlUI* control);

    // [SECTION] fonts, defaults, option groups
    void AddFont(int id, const TFontInfo& font, bool isDefault);
    // The <Font id> of the index; the default font when there is none.
    HFONT GetFont(int index) const;
    HFONT GetDefaultFont() const { return &m_defaultFont; }
    void SetTextMeasurer(ITextMeasurer* measurer) { m_measurer = measurer; }
    ITextMeasurer& GetTextMeasurer() const;
    void AddDefaultAttributeList(const CDuiString& className, const CDuiString& list);
    CDuiString GetDefaultAttributeList(const CDuiString& className) const;
    void AddOptionGroup(const CDuiString& group, CControlUI* control);
    void RemoveOptionGroup(const CDuiString& group, CControlUI* control);
    const std::vector<CControlUI*>* GetOptionGroup(const CDuiString& group) const;

    // [SECTION] deferred deletion
    // Deletes a control that is no longer in the tree: at once, or after the event or
    // notification being handled when one is.
    void DeleteControl(CControlUI* control);
    bool IsDispatching() const { return m_dispatchDepth > 0; }

    // One line per control, indented by depth: class, name and rectangle.
    std::wstring DumpTree() const;

private:
    class DispatchScope;
    void SendEvent(CControlUI* control, TEventUI& event);
    bool InsertMessageFilter(IMessageFilterUI* filter, bool first);
    void OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // WM_CANCELMODE: the mouse went to another window while it was pressed or over a
    // control here; the pressed control is cancelled and the hot one left.
    void DropMouse();
    // WM_MOUSELEAVE too: the hot control is left as when the mouse moves to another one.
    void LeaveHover();
    void OnPaint();

    HWND m_hwnd = nullptr;
    std::shared_ptr<CSkinPackage> m_package;
    bool m_ownPackage = false;
    std::unique_ptr<CControlUI> m_root;
    CDPI m_dpi;
    std::unordered_map<CDuiString, CControlUI*> m_names;
    // The name each control of m_names holds its entry under.
    std::unordered_map<CControlUI*, CDuiString> m_registeredNames;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<IMessageFilterUI*> m_filters;
    struct ControlTimer {
        CControlUI* control;
        UINT id;
        UINT_PTR windowTimerId;
    };
    std::vector<ControlTimer> m_timers;
    UINT_PTR m_nextTimerId = 0x2000;
    std::map<int, TFontInfo> m_fonts;
    TFontInfo m_defaultFont;
    ITextMeasurer* m_measurer = nullptr;
    std::unordered_map<CDuiString, CDuiString> m_defaultAttributes;
    std::unordered_map<CDuiString, std::vector<CControlUI*>> m_optionGroups;
    CControlUI* m_focus = nullptr;
    CControlUI* m_hover = nullptr;
    CControlUI* m_pressed = nullptr;
    std::vector<std::unique_ptr<CControlUI>> m_delayedDeletes;
    int m_dispatchDepth = 0;
    bool m_updateNeeded = true;
    bool m_paintPending = false;
    bool m_firstLayoutDone = false;
    int m_cursor = IDC_ARROW;
    SIZE m_initSize;
    RECT m_caption;
    RECT m_sizeBox;
    SIZE m_roundCorner;
    SIZE m_minInfo;
    SIZE m_maxInfo;
    CWndShadow m_shadow;
};

}  // namespace DuiLib
