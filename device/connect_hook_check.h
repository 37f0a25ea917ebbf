// The one check of all work that talks to a device (the backup engine's calls, the handling
// of a device's arrival): it goes on only where every connection it opens is known from its
// connect and can be shut (connect_scope.h). A program built so that it does not export the
// connect hook (hidden visibility, its archive linked under --exclude-libs) could end none of
// them: a cancel, an unplug or the quit would wait on the library's own bounds.
#pragma once

#include "platform/idevice/connect_scope.h"

// Whether the connections of the work can be held; when not, the log says that the work is
// refused, in words naming it. hookInPlace is the check's seam for tests.
bool DeviceConnectionsHeld(const char* refusedWork, bool (*hookInPlace)() = &ConnectHookInPlace);
