// CControlUI: the base of every control. Sizes and distances set through attributes or the
// Set* calls are 96-dpi values; GetPos() is the laid-out rectangle in window pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/duilib/core/delegate.h"
#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

class CPaintManagerUI;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual const CDuiString& GetName() const;
    virtual void SetName(const CDuiString& name);
    virtual const wchar_t* GetClass() const;
    // The control as the named interface ("Control", "Button", ...) or null.
    virtual void* GetInterface(const CDuiString& name);

    CPaintManagerUI* GetManager() const { return m_pManager; }
    // Attaches the control (and its children) to a window; init registers their names.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    CControlUI* GetParent() const { return m_pParent; }

    virtual CDuiString GetText() const;
    virtual void SetText(const CDuiString& text);
    CDuiString GetToolTip() const { return m_toolTip; }
    void SetToolTip(const CDuiString& text) { m_toolTip = text; }
    CDuiString GetUserData() const { return m_userData; }
    void SetUserData(const CDuiString& text) { m_userData = text; }
    UINT_PTR GetTag() const { return m_tag; }
    void SetTag(UINT_PTR tag) { m_tag = tag; }

    // Visible only when the control and everything above it are.
    virtual bool IsVisible() const;
    // The control's own visibility (SetVisible), whatever its parents'.
    bool IsSelfVisible() const { return m_visible; }
    virtual void SetVisible(bool visible = true);
    // Visibility imposed by the parent (hidden tab pages, hidden ancestors).
    virtual void SetInternVisible(bool visible = true);
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool enabled = true);
    bool IsMouseEnabled() const { return m_mouseEnabled; }
    void SetMouseEnabled(bool enabled) { m_mouseEnabled = enabled; }
    bool IsFocused() const { return m_focused; }
    virtual void SetFocus();

    bool IsFloat() const { return m_float; }
    void SetFloat(bool f) { m_float = f; NeedParentUpdate(); }
    // Position for float controls (and fixed size for all): 96-dpi, relative to the parent.
    RECT GetFloatPos() const { return m_floatPos; }
    // The float position; its size becomes the fixed size.
    void SetFloatPos(const RECT& rc);
    int GetFixedWidth() const { return m_fixed.cx; }
    int GetFixedHeight() const { return m_fixed.cy; }
    void SetFixedWidth(int cx);
    void SetFixedHeight(int cy);
    int GetMinWidth() const { return m_min.cx; }
    int GetMinHeight() const { return m_min.cy; }
    int GetMaxWidth() const { return m_max.cx; }
    int GetMaxHeight() const { return m_max.cy; }
    void SetMinWidth(int cx) { m_min.cx = cx; NeedParentUpdate(); }
    void SetMinHeight(int cy) { m_min.cy = cy; NeedParentUpdate(); }
    void SetMaxWidth(int cx) { m_max.cx = cx; NeedParentUpdate(); }
    void SetMaxHeight(int cy) { m_max.cy = cy; NeedParentUpdate(); }
    RECT GetPadding() const { return m_padding; }
    void SetPadding(const RECT& rc) { m_padding = rc; NeedParentUpdate(); }

    CDuiString GetBkImage() const { return m_bkImage; }
    void SetBkImage(const CDuiString& image) { m_bkImage = image; Invalidate(); }
    std::uint32_t GetBkColor() const { return m_bkColor; }
    void SetBkColor(std::uint32_t c) { m_bkColor = c; Invalidate(); }
    std::uint32_t GetBorderColor() const { return m_borderColor; }
    void SetBorderColor(std::uint32_t c) { m_borderColor = c; Invalidate(); }
    RECT GetBorderSize() const { return m_borderSize; }
    void SetBorderSize(int size) { SetBorderSize(RECT{size, size, size, size}); }
    void SetBorderSize(const RECT& rc) { m_borderSize = rc; Invalidate(); }
    SIZE GetBorderRound() const { return m_borderRound; }
    // An extension: starts (true) or stops an animation of the control.
    virtual void SetActionState(bool active);
    bool GetActionState() const { return m_actionState; }

    const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(RECT rc, bool needInvalidate = true);
    // Size the control wants in window pixels; 0 in a dimension means "stretch".
    virtual SIZE EstimateSize(SIZE available);
    // A 96-dpi value in window pixels of the control's window.
    int Scale(int value) const;

    void Invalidate();
    bool IsUpdateNeeded() const { return m_updateNeeded; }
    virtual void NeedUpdate();
    void NeedParentUpdate();

    virtual void DoEvent(TEventUI& event);
    // Painting is the backend's; the core walks the tree so that overrides see each call.
    virtual bool DoPaint(HDC hDC, const RECT& rcPaint);

    virtual void SetAttribute(const CDuiString& name, const CDuiString& value);
    // Applies `name="value" name2="value2"` (the form of <Default> lists).
    void ApplyAttributeList(const CDuiString& list);

    // The topmost visible, mouse-enabled control at the point (this or a descendant).
    virtual CControlUI* FindControlAt(POINT pt);
    // Calls fn for this control and every descendant, parents first.
    virtual void ForEachControl(const std::function<void(CControlUI*)>& fn);
    // The first control of that name among this control and its descendants, parents first
    // (as ForEachControl visits them); null for none.
    virtual CControlUI* FindNamed(const CDuiString& name);
    // Called before the program looks for a control inside this one by name: a control whose
    // children are lent out (the rows of large lists) fetches them; others have none to fetch.
    virtual void FetchContent() {}

    CEventSource OnNotify;
    CEventSource OnEvent;

protected:
    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_name;
    CDuiString m_text;
    CDuiString m_toolTip;
    CDuiString m_userData;
    UINT_PTR m_tag = 0;
    RECT m_rcItem;
    bool m_visible = true;
    bool m_internVisible = true;
    bool m_enabled = true;
    bool m_mouseEnabled = true;
    bool m_focused = false;
    bool m_float = false;
    bool m_updateNeeded = true;
    bool m_actionState = false;
    RECT m_floatPos;
    SIZE m_fixed;
    SIZE m_min;
    SIZE m_max{9999, 9999};
    RECT m_padding;
    CDuiString m_bkImage;
    std::uint32_t m_bkColor = 0;
    std::uint32_t m_bkColor2 = 0;
    std::uint32_t m_borderColor = 0;
    RECT m_borderSize;
    SIZE m_borderRound;
};

}  // namespace DuiLib
