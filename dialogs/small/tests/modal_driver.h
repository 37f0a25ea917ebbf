// Test side of modal dialogs: a script of steps that a task on the UI thread tries again and
// again while the dialog's modal loop holds the thread. Each step waits for the newest
// laid-out window of its type that no step has handled yet and acts on it.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/ui/message_dlg.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"
#include "platform/duilib/core/window.h"

namespace dialogs_test {

template <class T>
T* NewestWindow(const std::set<HWND>& handled)
{
    T* found = nullptr;
    for (DuiLib::CWindowWnd* window : DuiLib::CUiMessageLoop::Get().Windows()) {
        auto* typed = dynamic_cast<T*>(window);
        if (typed != nullptr && !handled.contains(typed->GetHWND()) && DuiLib::test::IsLaidOut(typed->m_pm.GetRoot()))
            found = typed;
    }
    return found;
}

class ModalDriver {
public:
    // True when the step is done (and the next may start).
    using Step = std::function<bool(std::set<HWND>& handled)>;

    explicit ModalDriver(std::vector<Step> steps) : state_(std::make_shared<State>())
    {
        state_->steps = std::move(steps);
        Schedule(state_);
    }
    ~ModalDriver() { state_->stopped = true; }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Every step done (UI thread).
    bool Done() const { return state_->next == state_->steps.size(); }

private:
    struct State {
        std::vector<Step> steps;
        std::size_t next = 0;
        std::set<HWND> handled;
        bool stopped = false;
    };

    static void Schedule(std::shared_ptr<State> state)
    {
        DuiLib::PostToUiThread([state] {
            if (state->stopped || state->next == state->steps.size()) return;
            if (state->steps[state->next](state->handled)) ++state->next;
            Schedule(state);
        });
    }

    std::shared_ptr<State> state_;
};

// Acts on the next window of type T: act(window), then a click on the control (none for an
// empty name). Both run in a task of their own, so that a box the click opens (with its own
// modal loop) leaves the next steps free to run.
template <class T>
ModalDriver::Step ClickIn(std::wstring control, std::function<void(T&)> act = nullptr)
{
    return [control, act](std::set<HWND>& handled) {
        T* window = NewestWindow<T>(handled);
        if (window == nullptr) return false;
        const HWND hwnd = window->GetHWND();
        handled.insert(hwnd);
        DuiLib::PostToUiThread([hwnd, control, act] {
            auto* target = dynamic_cast<T*>(DuiLib::WindowFromHandle(hwnd));
            if (target == nullptr) return;
            if (act) act(*target);
            DuiLib::CControlUI* button = control.empty() ? nullptr : target->m_pm.FindControl(control);
            if (button != nullptr) DuiLib::test::Click(hwnd, button);
        });
        return true;
    };
}

// Notes the text of the next message box and answers it with its first button, once the
// box has filled its texts (on "windowinit").
inline ModalDriver::Step AnswerBox(std::vector<std::wstring>& texts)
{
    return [&texts](std::set<HWND>& handled) {
        CMessageDlg* box = NewestWindow<CMessageDlg>(handled);
        if (box == nullptr || box->m_pm.FindControl(L"context")->GetText().empty()) return false;
        handled.insert(box->GetHWND());
        texts.push_back(box->m_pm.FindControl(L"context")->GetText());
        box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
        return true;
    };
}

}  // namespace dialogs_test
