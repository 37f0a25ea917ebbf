// The signals that end the program from outside: SIGTERM (the desktop session ends), SIGINT
// (Ctrl+C in the terminal) and SIGHUP (the terminal goes). Their default action would end
// the process on the spot, before the window's end. While a CEndSignals lives, each of them
// instead arms the bound on the end at once, from the signal handler on whatever thread it
// lands (a busy window thread, or one stuck, cannot keep the end from its bound), and ends
// the main loop and every modal loop open on it, from the loop itself; the run function then
// takes the main window down the way closing it does, so its workers stop and every destructor
// runs. Whatever decrypted copy that end does not reach goes with the copy remover
// (copy_remover.h).
#pragma once

#include <signal.h>

#include <array>

#include "app/end_deadline.h"
#include "platform/files/unique_fd.h"

class CEndSignals {
public:
    // Without a deadline a signal only ends the loop. One CEndSignals at a time.
    explicit CEndSignals(const CEndDeadline* deadline);
    // The signals' actions from before are back afterwards.
    ~CEndSignals();
    CEndSignals(const CEndSignals&) = delete;
    CEndSignals& operator=(const CEndSignals&) = delete;

private:
    UniqueFd m_woken;   // read end, watched by the main loop
    UniqueFd m_waking;  // write end, written by the handler
    unsigned m_source = 0;
    std::array<struct sigaction, 3> m_before{};
};
