// The look of the native entry over an edit, as GTK CSS: the skin font and text colour of
// the control, and no frame, padding or background of its own, so that the text stays
// where the control draws it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/duilib/core/text_measurer.h"

namespace DuiLib {

std::string NativeEditCss(const TFontInfo& font, std::uint32_t textColor, int scalePercent);

}  // namespace DuiLib
