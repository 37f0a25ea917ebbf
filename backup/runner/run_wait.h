// What a device's run of the backup runner waits for, as the window tells it.
#pragma once

enum class RunWait {
    kNone,      // nothing: it works with the device, or no run of it is there
    kTurn,      // an earlier run of the same device
    kOwner,     // the device waits on its owner: the passcode asked on the device
    kOwnerLong, // so for longer than the no-answer bound: it may ask for its passcode, or have
                // stopped answering
    kNoAnswer,  // the device stays connected and answered nothing; it is tried again at its return
};
