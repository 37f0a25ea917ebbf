// The photo preview and the media player as the main window opens them. The windows are
// built apart; the program hands the window this pair when it makes it. Without it
// (null) the preview and play buttons open nothing.
#pragma once

#include <string>

#include "platform/winmsg/window_message.h"

class IMediaViewers {
public:
    virtual ~IMediaViewers() = default;
    // The photo preview of the file, run modally over the owner; the preview deletes itself.
    virtual void PreviewPicture(HWND owner, const std::wstring& path, const std::wstring& displayName) = 0;
    // A media player of the kind (1 video, 0 audio, 2 other) for the file, run modally over
    // the owner. True when the player asks to be opened again (it installed decoders).
    virtual bool RunMediaPlayer(HWND owner, int kind, const std::wstring& path, const std::wstring& extension) = 0;
};
