// The folder picker of the program: the desktop's chooser, owned by a window.
#pragma once

#include <string>

#include "platform/winmsg/window_message.h"

// The chosen folder with a trailing "/", empty when cancelled, when the folder has no local
// path or when its path is longer than the 259 characters the program's buffers take. The
// title is the chooser's (none: the desktop's own). The chooser opens in startFolder (none:
// where the desktop chooses).
std::wstring BrowseForFolder(HWND owner, const std::wstring& title = {}, const std::wstring& startFolder = {});

// The chosen path as BrowseForFolder returns it (the rules above, without the dialog).
std::wstring FolderResult(const std::wstring& path);
