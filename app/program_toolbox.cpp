/*
 * Wraps one CToolbox behind IToolboxPanel; updates and showing go to the owned toolbox, while
 * readiness comes from the free IsToolboxReady, not from the instance.
 */
#include "app/program_toolbox.h"

#include "dialogs/toolbox/toolbox.h"
#include "dialogs/toolbox/toolbox_package.h"

namespace {

class ToolboxPart final : public IToolboxPanel {
public:
    bool IsReady() const override { return IsToolboxReady(); }
    void StartUpdate(const std::wstring& productKey, HWND window, UINT message) override
    {
        m_toolbox.StartUpdate(productKey, window, message);
    }
    void ShowAt(DuiLib::CControlUI* anchor, int x, int y) override { m_toolbox.ShowAt(anchor, x, y); }

private:
    CToolbox m_toolbox;
};

}  // namespace

std::unique_ptr<IToolboxPanel> MakeProgramToolbox() { return std::make_unique<ToolboxPart>(); }
