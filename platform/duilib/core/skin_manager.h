// CSkinManager: re-texts open windows when the language changes. LoadLanguage collects,
// from layout files of the current skin package, every localized attribute of every named
// control; ReloadText hands each one to the registered IReloadControlText with its kind:
// 0 text, 1 tooltip, 2 tipvalue (hint), 3 pos, 4 width, 5 height, 6 normalimage,
// 7 hotimage, 8 pushedimage, 9 disabledimage. Language markers ("%[Key]", text_markers.h)
// are resolved in the language current when LoadLanguage runs. ReloadFont replaces a
// window's fonts with the <Font> list of a file.
#pragma once

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {

class CPaintManagerUI;

class CSkinManager {
public:
    static void SetTextReloadInterface(IReloadControlText* target);
    // Adds the texts of one layout file (skin-relative, under the skin path); false when
    // the file is missing or malformed.
    static bool LoadLanguage(const CDuiString& layoutFile);
    static void ReloadText();
    static void ResetTextMap();
    static bool ReloadFont(const CDuiString& file, CPaintManagerUI* pm);
};

}  // namespace DuiLib
