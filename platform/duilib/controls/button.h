// CButtonUI sends "click"; COptionUI and CCheckBoxUI add a selected state ("click" first,
// then the toggle and "selectchanged"). Options of one group are exclusive.
#pragma once

#include "platform/duilib/controls/label.h"

namespace DuiLib {

class CButtonUI : public CLabelUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    // What a full click does: "click" (an enabled, visible button only).
    virtual bool Activate();
    bool IsHot() const { return m_hot; }
    bool IsPushed() const { return m_pushed; }

    CDuiString GetNormalImage() const { return m_normalImage; }
    void SetNormalImage(const CDuiString& image) { m_normalImage = image; Invalidate(); }
    CDuiString GetHotImage() const { return m_hotImage; }
    void SetHotImage(const CDuiString& image) { m_hotImage = image; Invalidate(); }
    CDuiString GetPushedImage() const { return m_pushedImage; }
    void SetPushedImage(const CDuiString& image) { m_pushedImage = image; Invalidate(); }
    CDuiString GetDisabledImage() const { return m_disabledImage; }
    // The background colour while the mouse is over the button (0: the normal one).
    void SetHotBkColor(std::uint32_t color) { m_hotBkColor = color; Invalidate(); }
    void SetDisabledImage(const CDuiString& image) { m_disabledImage = image; Invalidate(); }
    // The background drawn: the hot one while the mouse is over the button (when set).
    virtual std::uint32_t GetDrawnBkColor() const;
    // The hot text colour while the mouse is over the button (when set).
    std::uint32_t GetDrawnTextColor() const override;

    void SetEnabled(bool enabled = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

protected:
    bool m_hot = false;
    bool m_pushed = false;
    CDuiString m_normalImage;
    CDuiString m_hotImage;
    CDuiString m_pushedImage;
    CDuiString m_disabledImage;
    CDuiString m_focusedImage;
    std::uint32_t m_hotTextColor = 0;
    std::uint32_t m_hotBkColor = 0;
};

class COptionUI : public CButtonUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    bool IsSelected() const { return m_selected; }
    // Changes the state; with triggerEvent the options whose state changed get
    // "selectchanged" (the others of the group first).
    virtual void Selected(bool selected, bool triggerEvent = true);
    CDuiString GetGroup() const { return m_group; }
    CDuiString GetSelectedImage() const { return m_selectedImage; }
    void SetGroup(const CDuiString& group);
    // While selected: the selected colours where set (a tab's text and its underline).
    std::uint32_t GetDrawnBkColor() const override;
    std::uint32_t GetDrawnTextColor() const override;

    bool Activate() override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

protected:
    bool m_selected = false;
    CDuiString m_group;
    CDuiString m_selectedImage;
    CDuiString m_selectedHotImage;
    std::uint32_t m_selectedTextColor = 0;
    std::uint32_t m_selectedBkColor = 0;
};

class CCheckBoxUI : public COptionUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
    // A box not ticked that stands for items of which some are ticked: it draws its
    // "partialimage". Setting the selection, the user's click included, ends that state.
    void Selected(bool selected, bool triggerEvent = true) override;
    bool IsPartial() const { return m_partial; }
    void SetPartial(bool partial);
    CDuiString GetPartialImage() const { return m_partialImage; }
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    bool m_partial = false;
    CDuiString m_partialImage;
};

}  // namespace DuiLib
