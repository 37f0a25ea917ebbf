// CGifAnimUI: a button whose image is an animated GIF. The backend decodes the frames and
// tells the count and the delay; the core steps through them on a control timer while the
// action state is on. A "return" notification sent to it rewinds to the first frame.
#pragma once

#include "platform/duilib/controls/button.h"

namespace DuiLib {

class CGifAnimUI : public CButtonUI {
public:
    CGifAnimUI();
    const wchar_t* GetClass() const override;
    void* GetInterface(const CDuiString& name) override;

    void SetFrames(int count, UINT delayMs);
    int GetFrameCount() const { return m_frameCount; }
    int GetCurrentFrame() const { return m_frame; }
    void SetActionState(bool active) override;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;

private:
    bool OnOwnNotify(void* param);
    void Restart();

    int m_frameCount = 1;
    int m_frame = 0;
    UINT m_delay = 100;
};

}  // namespace DuiLib
