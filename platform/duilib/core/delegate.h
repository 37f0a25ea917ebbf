// Per-control event hooks: `ctl->OnNotify += MakeDelegate(this, &CWnd::OnSlider)` with
// handlers of the form `bool Fn(void* param)`; the param is the TNotifyUI or TEventUI.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace DuiLib {

class CDelegate {
public:
    explicit CDelegate(std::function<bool(void*)> fn) : m_fn(std::move(fn)) {}
    bool operator()(void* param) const { return m_fn(param); }

private:
    std::function<bool(void*)> m_fn;
};

template <class Object, class Handler>
CDelegate MakeDelegate(Object* object, bool (Handler::*method)(void*))
{
    return CDelegate([object, method](void* param) { return (object->*method)(param); });
}

class CEventSource {
public:
    void operator+=(CDelegate d) { m_delegates.push_back(std::move(d)); }
    bool IsEmpty() const { return m_delegates.empty(); }
    // Calls every handler in order; false as soon as one of them returns false.
    bool operator()(void* param) const
    {
        for (const CDelegate& d : m_delegates)
            if (!d(param)) return false;
        return true;
    }

private:
    std::vector<CDelegate> m_delegates;
};

}  // namespace DuiLib
