// What one WhatsApp message shows on the chat page: the bubble of its kind, and the device
// paths of its attachment and of the attachment's ".thumb" picture in the backup.
#pragma once

#include <functional>
#include <string>

#include "scan/result_records.h"

// The attachment's device path: the WhatsApp folder (ending "/"), "Message/", the media path.
std::string WaAttachmentDevicePath(const std::string& folder, const char* mediaPath);
// The thumbnail of a device path: the file name's extension (from its last dot) replaced by
// ".thumb", or ".thumb" appended to a name without one.
std::string WaThumbnailDevicePath(const std::string& devicePath);

struct WaBubble {
    bool shown = false;  // false: the message's time line stays alone
    int bubbleType = 0;  // CListSMSElementUI::BubbleType
    int messageKind = 1;
    std::wstring text;
    std::wstring tooltip;
};

// The file on disk of a device path of the WhatsApp container, or empty.
using WaFileFinder = std::function<std::wstring(const std::string& devicePath)>;

// The bubble of the message by its kind; folder is the WhatsApp folder. A call is a video
// call when its videoCall byte is set, as the chat export reads it.
WaBubble WaBubbleOf(const WaMessageRecord& message, const std::string& folder, const WaFileFinder& findFile);
