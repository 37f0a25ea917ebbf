// Opens the skin package of the current UI language for the windows created from now on.
#pragma once

// The folder inside every skin package that holds the layouts and their images.
constexpr const wchar_t* kSkinLayoutFolder = L"default";

// Chooses the package of LanguageId (the branding chooses it), opens it from the program's skin
// folder, points the UI library at its layout folder and installs the layout text look-up.
// False when there is none.
bool OpenSkinPackage();

// Lets the UI library resolve the language markers of layouts ("%[Key]") to the texts of
// section "UI" in the current UI language.
void InstallLayoutTextLookup();
