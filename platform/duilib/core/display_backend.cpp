#include "platform/duilib/core/display_backend.h"

namespace DuiLib {

namespace {
// Set once by the backend at start-up, before any window exists.
IDisplayBackend* g_backend = nullptr;
IControlPainter* g_painter = nullptr;
}  // namespace

void SetDisplayBackend(IDisplayBackend* backend) { g_backend = backend; }
IDisplayBackend* GetDisplayBackend() { return g_backend; }
void SetControlPainter(IControlPainter* painter) { g_painter = painter; }
IControlPainter* GetControlPainter() { return g_painter; }

}  // namespace DuiLib
