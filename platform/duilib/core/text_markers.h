// Language texts in layouts: an attribute value may hold markers "%[Key]", each standing for
// the text of Key in the program's current language. The program installs the look-up (the
// library knows no language files); the builder resolves markers whenever it builds a
// control and the skin manager whenever it collects texts for a language change, so one
// set of layouts serves every language.
#pragma once

#include <functional>

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

using TextLookup = std::function<CDuiString(const CDuiString& key)>;

// Installs the look-up (an empty function removes it). UI thread, before windows are built.
void SetTextLookup(TextLookup lookup);

// True when the value holds at least one marker.
bool HasTextMarker(const CDuiString& value);

// The value with every marker replaced by the look-up's text of its key (empty for a key
// the look-up does not know). Without a look-up the value is returned as it is. A key is
// 1 to 64 letters, digits, '_', '-' or '.'; anything else after "%[" is plain text.
CDuiString ResolveTextMarkers(const CDuiString& value);

}  // namespace DuiLib
