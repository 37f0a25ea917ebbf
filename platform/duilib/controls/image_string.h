// Image strings of the skins: either a bare file name or a list of key='value' pairs, as
//   file='../default/bg/sms_bg_green.png' corner='3,20,8,3' source='0,0,10,10' dest='...'
// Unknown keys are ignored; a malformed pair ends the list (what was read so far stands).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

struct TImageString {
    std::wstring file;            // skin-relative file name; empty: no image
    RECT source;                  // part of the bitmap; hasSource false: the whole bitmap
    bool hasSource = false;
    RECT dest;                    // target inside the control, 96-dpi; hasDest false: whole rect
    bool hasDest = false;
    RECT corner;                  // nine-patch borders that keep their size
    int fade = 255;               // opacity 0..255
    std::uint32_t mask = 0;       // colour drawn transparent; 0: none
    bool hole = false;            // nine-patch without its centre
    bool xtiled = false;
    bool ytiled = false;
};

// Longest image string accepted; longer text is treated as having no image.
constexpr std::size_t kMaxImageStringLength = 4096;

TImageString ParseImageString(std::wstring_view text);

}  // namespace DuiLib
