// The window's toolbox with a panel that notes its calls: the refresh started while the
// window fills itself, "LayoutToolBox" following the panel's readiness, and the panel
// opened under "btnToolbox" only while the toolbox is ready.
#include "ui/mainframe/main_frame.h"

#include <gtest/gtest.h>

#include "foundation/settings/oem_branding.h"
#include "foundation/settings/window_messages.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

// Shared by the test and the panel the frame takes over, so the test can flip readiness and read
// the noted calls after the panel has been moved into the frame's parts.
struct ToolboxCalls {
    bool ready = false;
    std::vector<std::string> calls;
};

class NotingToolbox final : public IToolboxPanel {
public:
    explicit NotingToolbox(std::shared_ptr<ToolboxCalls> state) : m_state(std::move(state)) {}
    bool IsReady() const override { return m_state->ready; }
    // Notes the product key, whether a window was given, and whether the reply message is
    // WM_TOOLBOX_READY. An empty branding key gives "update tessalia window ready".
    void StartUpdate(const std::wstring& productKey, HWND window, UINT message) override
    {
        m_state->calls.push_back("update " + WideToUtf8(productKey) + (window != nullptr ? " window" : " none") +
                                 (message == WM_TOOLBOX_READY ? " ready" : " other"));
    }
    // Notes the anchor's name and the screen point the panel was asked to open at, as "show
    // btnToolbox x,y".
    void ShowAt(DuiLib::CControlUI* anchor, int x, int y) override
    {
        m_state->calls.push_back("show " + WideToUtf8(anchor->GetName()) + " " + std::to_string(x) + "," +
                                 std::to_string(y));
    }

private:
    std::shared_ptr<ToolboxCalls> m_state;
};

class MainFrameToolboxTest : public MainFrameTest {
protected:
    // Puts back the branding key that the first test overwrites, so later tests see the key the
    // program started with.
    void TearDown() override
    {
        MainFrameTest::TearDown();
        theOemBranding.toolbox = m_savedKey;
    }
    void OpenWithToolbox()
    {
        MainFrameParts parts = Parts();
        parts.toolbox = std::make_unique<NotingToolbox>(m_state);
        Open(std::move(parts));
    }

    std::shared_ptr<ToolboxCalls> m_state = std::make_shared<ToolboxCalls>();
    // Captured when the fixture is built, before any test body changes the key.
    std::wstring m_savedKey = theOemBranding.toolbox;
};

TEST_F(MainFrameToolboxTest, TheRefreshStartsWithTheProductKey)
{
    // The empty key must fall back to "tessalia", and any other key must be passed through
    // unchanged. Each pass clears the notes so only that window's refresh is compared.
    for (const wchar_t* key : {L"", L"partner-box"}) {
        theOemBranding.toolbox = key;
        m_state->calls.clear();
        OpenWithToolbox();
        EXPECT_EQ(m_state->calls, std::vector<std::string>{"update " + std::string(*key ? "partner-box" : "tessalia") +
                                                           " window ready"});
        // Each pass opens a window of its own, so the previous one is destroyed and its pending
        // messages are pumped before the next one opens.
        DestroyWindow(m_hwnd);
        test::PumpPending();
    }
}

TEST_F(MainFrameToolboxTest, TheButtonIsShownWhileTheToolboxIsReady)
{
    // The panel starts not ready, so the area is hidden right after opening. Readiness is only
    // read again when WM_TOOLBOX_READY arrives, which is why each change is followed by a post.
    OpenWithToolbox();
    EXPECT_FALSE(Shown(L"LayoutToolBox"));
    m_state->ready = true;
    Post(WM_TOOLBOX_READY, 0, 0);
    EXPECT_TRUE(Shown(L"LayoutToolBox"));
    m_state->ready = false;
    Post(WM_TOOLBOX_READY, 0, 0);
    EXPECT_FALSE(Shown(L"LayoutToolBox"));
}

TEST_F(MainFrameToolboxTest, ThePanelOpensUnderTheButtonOnlyWhileReady)
{
    m_state->ready = true;
    OpenWithToolbox();
    // The button has a position only once it is laid out. The expected point is the window's
    // top-left plus the button's left and bottom edges.
    ASSERT_TRUE(test::PumpUntil([&] { return test::IsLaidOut(Find(L"btnToolbox")); }));
    m_state->calls.clear();
    Click(L"btnToolbox");
    const RECT window = m_frame->GetWindowRect();
    const RECT button = Find(L"btnToolbox")->GetPos();
    EXPECT_EQ(m_state->calls, std::vector<std::string>{"show btnToolbox " + std::to_string(window.left + button.left) +
                                                       "," + std::to_string(window.top + button.bottom)});
    // The package went meanwhile: nothing opens.
    m_state->ready = false;
    m_state->calls.clear();
    // ShowToolbox checks readiness on every click, so a panel that is no longer ready opens
    // nothing.
    m_frame->m_pm.SendNotify(Find(L"btnToolbox"), L"click");
    EXPECT_TRUE(m_state->calls.empty());
}

// Without a panel, the ready message leaves the area hidden, and a click on the button has no
// panel to reach. The final step passes as long as it does not fault.
TEST_F(MainFrameToolboxTest, WithoutAPanelTheToolboxStaysHidden)
{
    Open();
    Post(WM_TOOLBOX_READY, 0, 0);
    EXPECT_FALSE(Shown(L"LayoutToolBox"));
    m_frame->m_pm.SendNotify(Find(L"btnToolbox"), L"click");
}

}  // namespace
}  // namespace mainframe_test
