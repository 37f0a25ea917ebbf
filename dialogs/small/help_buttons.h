// The three buttons that the backup error box and the connection help share: "btnClose"
// closes, "btnDownload" opens the download page of Apple's device software, "btnOnline"
// the online chat page. True when the name was one of them.
#pragma once

#include "platform/duilib/core/window_impl_base.h"

bool AnswerHelpButton(const DuiLib::CDuiString& name, DuiLib::WindowImplBase& window);
