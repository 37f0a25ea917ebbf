// The three buttons that the backup error box and the connection help share: "btnClose"
// closes, "btnDownload" closes and asks the owner for the device support
// (WM_DEVICE_SOFTWARE), "btnOnline" opens the online chat page. True when the name was one
// of them.
#pragma once

#include "platform/duilib/core/window_impl_base.h"

bool AnswerHelpButton(const DuiLib::CDuiString& name, DuiLib::WindowImplBase& window);
