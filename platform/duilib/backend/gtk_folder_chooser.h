// The desktop's folder chooser, modal over the owner window.
#pragma once

#include <optional>
#include <string>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

// The chosen folder's local path (UTF-8), or nothing when cancelled, when the choice has
// no local path, or without a display. An empty title leaves the chooser's own. The chooser
// opens in startFolder when that is a folder: a typed path is then read against it, where
// the desktop's default place ("Recent") takes none.
std::optional<std::string> ChooseFolder(HWND owner, const std::string& title = {}, const std::string& startFolder = {});

}  // namespace DuiLib
