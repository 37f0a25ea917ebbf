// CProgressUI: a value between min and max. CSliderUI: a progress the user moves with the
// mouse or the wheel; each user change ends with "valuechanged".
#pragma once

#include "platform/duilib/controls/label.h"

namespace DuiLib {

class CProgressUI : public CLabelUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    int GetMinValue() const { return m_min; }
    void SetMinValue(int value);
    int GetMaxValue() const { return m_max; }
    void SetMaxValue(int value);
    int GetValue() const { return m_value; }
    // Clamped into [min, max].
    void SetValue(int value);
    bool IsHorizontal() const { return m_horizontal; }
    void SetHorizontal(bool horizontal) { m_horizontal = horizontal; Invalidate(); }
    CDuiString GetForeImage() const { return m_foreImage; }
    void SetForeImage(const CDuiString& image) { m_foreImage = image; Invalidate(); }

    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

protected:
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    bool m_horizontal = true;
    CDuiString m_foreImage;
};

class CSliderUI : public CProgressUI {
public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;
    int GetChangeStep() const { return m_step; }
    void SetChangeStep(int step) { m_step = step; }
    // The value under a point of the control.
    int ValueAt(POINT pt) const;
    // The thumb's image for its state, and where it is drawn: thumbsize centred on the value.
    CDuiString GetThumbImage() const;
    RECT GetThumbRect() const;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    void ChangeByUser(int value);

    int m_step = 1;
    bool m_dragging = false;
    int m_dragStartValue = 0;
    SIZE m_thumbSize;
    CDuiString m_thumbImage;
    CDuiString m_thumbHotImage;
    CDuiString m_thumbPushedImage;
};

}  // namespace DuiLib
