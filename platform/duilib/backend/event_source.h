// Serves the UI thread's message queue from the GLib main context: a source that is ready
// when messages are queued or a timer is due, and the pump nested loops iterate.
#pragma once

#include <glib.h>

#include "platform/duilib/core/message_loop.h"

namespace DuiLib {

class CGlibEventPump : public IEventPump {
public:
    // Attaches the queue's source to the default main context.
    CGlibEventPump();
    ~CGlibEventPump() override;
    CGlibEventPump(const CGlibEventPump&) = delete;
    CGlibEventPump& operator=(const CGlibEventPump&) = delete;

    void Wake() override;
    void Iterate() override;
    bool IterateFor(std::chrono::milliseconds maxWait) override;

private:
    GSource* m_source = nullptr;
};

}  // namespace DuiLib
