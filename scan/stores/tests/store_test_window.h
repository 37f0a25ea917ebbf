// The main window of the stores' tests: a headless window of the UI library, created on the
// test's thread (which becomes the UI thread), that records every message the stores post or
// send to it and answers sends through a handler on the UI thread, as the real window does.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/duilib/core/test_support.h"
#include "platform/winmsg/window_message.h"

struct StoreMessage {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class StoreTestWindow : public DuiLib::test::XmlWindow {
public:
    StoreTestWindow() : XmlWindow(L"<Window size=\"100,50\"><VerticalLayout/></Window>")
    {
        Create(nullptr, L"", DuiLib::WS_POPUP, 0);
    }

    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        if (msg < WM_USER) return 0;
        handled = true;
        received.push_back({msg, wParam, lParam});
        return onMessage ? onMessage(msg, wParam, lParam) : 0;
    }

    // Serves messages until done() holds; false when the time runs out first.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            DuiLib::PumpMessageOnce(10);
        }
        return true;
    }

    std::vector<StoreMessage> Received(UINT msg) const
    {
        std::vector<StoreMessage> found;
        for (const StoreMessage& m : received) {
            if (m.msg == msg) found.push_back(m);
        }
        return found;
    }
    std::size_t Count(UINT msg) const { return Received(msg).size(); }

    // Runs on the UI thread for every message it receives; the answer of a send.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
    std::vector<StoreMessage> received;
};
