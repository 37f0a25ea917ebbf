// The signals that end the program from outside: SIGTERM (the desktop session ends), SIGINT
// (Ctrl+C in the terminal) and SIGHUP (the terminal goes). Their default action would end
// the process on the spot, leaving behind what only the main window's end removes (the
// decrypted copy of an encrypted backup is plaintext). While a CEndSignals lives, each of
// them instead ends the main loop and every modal loop open on it, from the program's own
// loop, never inside a signal handler; the run function then takes the main window down the
// way closing it does, so its workers stop and every destructor runs.
#pragma once

#include <array>

class CEndSignals {
public:
    CEndSignals();
    // The signals' default action is back afterwards.
    ~CEndSignals();
    CEndSignals(const CEndSignals&) = delete;
    CEndSignals& operator=(const CEndSignals&) = delete;

private:
    std::array<unsigned, 3> m_sources{};
};
