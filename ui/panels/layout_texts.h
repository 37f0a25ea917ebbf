// Texts of a panel's layout in the current UI language: the language file has one section
// per layout file (its base name), whose keys are the names of the layout's controls.
#pragma once

#include <string>

namespace DuiLib {
class CControlUI;
}  // namespace DuiLib

// Gives every named control under root that the section has a text for that text; controls
// the section does not name keep the text of the layout.
void ApplyLayoutTexts(DuiLib::CControlUI& root, const std::wstring& section);
