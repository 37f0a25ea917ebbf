// The message kind of the result records for a ZMESSAGETYPE of ChatStorage.sqlite: 0 text
// and 7 text with a link preview are text; 6 group events and 10 notices are system
// notices; 1 picture, 2 video, 3 audio, 4 contact card, 5 location, 8 file and 15 sticker
// keep their numbers. Any other type keeps its number too (listed, not exported): an
// unknown type is never guessed into a known kind.
#pragma once

#include <cstdint>

#include "scan/result_records.h"

inline std::int32_t WaKindOfMessageType(std::int64_t type)
{
    constexpr std::int64_t kTextWithLinkPreview = 7;
    constexpr std::int64_t kGroupEvent = 6;
    if (type == WaMessageText || type == kTextWithLinkPreview) return WaMessageText;
    if (type == kGroupEvent || type == WaMessageSystemNotice) return WaMessageSystemNotice;
    if (type < INT32_MIN || type > INT32_MAX) return -1;
    return static_cast<std::int32_t>(type);
}
