#include "foundation/ui/owner_turn.h"

#include <utility>

#include "foundation/settings/window_messages.h"

void SayInOwnersTurn(HWND owner, std::function<void()> say)
{
    // An owner that keeps turns moves say out and answers 1; any other leaves it whole.
    if (owner != nullptr && ::SendMessage(owner, WM_SAY_IN_TURN, 0, reinterpret_cast<LPARAM>(&say)) != 0) return;
    say();
}
