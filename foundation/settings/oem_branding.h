// The branding of this installation ("oem.ini", read through the per-user overlay): texts,
// images and switches that override the skin's, the partner id, the branding language and
// the chosen skin package.
#pragma once

#include <string>

class COemBranding {
public:
    // Chooses "skin/skin_<code>.skin" of the program folder for LanguageId (English for an
    // id without a package of its own, 936 included); when that file exists, sets skinFolder
    // (with a trailing slash) and skinPackageFile and returns true, else changes nothing.
    bool SelectSkinPackage();
    // Clears openTutorial and writes [Other] "OpenTutorial" = "0".
    void ClearOpenTutorialFlag();
    // The address of the program's installer: [Partner] "Update" when it begins with
    // "http", else the download service's installer address.
    std::wstring GetInstallerUrl() const;

    std::wstring partnerId;       // [Partner] "Id", at most 15 characters
    std::wstring newVersionUrl;   // [Partner] "NewVersion": replaces the new-version page address
    std::wstring updateUrl;       // [Partner] "Update": replaces the installer address
    std::wstring defaultInstallerUrl;  // the download service's installer address
    std::wstring hdPellavixUrl;   // [URL] "HDPellavix": the desktop sibling's installer
    std::wstring vossendarUrl;    // [URL] "Vossendar": the Android sibling's installer
    bool guideMobileRecover = true;  // [Other]: the install guide on "/install-guide"
    // [UI] skin-relative images and texts that override the skin's.
    std::wstring titleLogo, titleText, aboutLogo, productName, companyName, officialSite, dlgBgImage;
    std::wstring guideiPhone, guideQo, guideAndroid;
    bool showOfficial = true;     // [UI]: the about dialog shows the official site
    bool openWkeURL = false;      // [Other]: privacy and terms pages in the program's web window
    bool showPellavix = true;     // [UI]: promotion buttons of the two siblings
    bool showVossenlit = true;
    std::wstring iconPellavix, iconVossenlit, toolbox;  // [UI] button icons
    std::wstring skinPackageFile;  // set by SelectSkinPackage
    std::wstring skinFolder;       // set by SelectSkinPackage, trailing slash
    bool openTutorial = true;      // [Other]: the tutorial page opens once
};

extern COemBranding theOemBranding;

// [LANG] "LCID" as stored (0 when absent); when non-zero it sets LanguageId.
unsigned LoadOemLanguage();
// Writes [LANG] "LCID" as "%d".
void SaveOemLanguage(int lcid);

// Fills theOemBranding from the file. The sibling installer addresses start at the given
// defaults and the program's installer address falls back to its default (the endpoint
// table's). Returns 1.
int LoadOemBranding(const std::wstring& hdPellavixDefault, const std::wstring& vossendarDefault,
                    const std::wstring& installerDefault = {});

// [Backup] "NewDrive" (default 0) / writes "1".
bool GetNewDriveFlag();
void SetNewDriveFlag();
// [Other] "ShowVersion" (default 1).
bool GetShowVersionFlag();
