/*
 * Reads the branding of "oem.ini" into the global theOemBranding, and reads or writes its single
 * values; every call opens the layered file afresh through OemFile. LoadOemBranding resets the
 * whole record before reading, skin choice included, so SelectSkinPackage has to run after it for
 * its choice to last. Texts keep their defaults when the file gives nothing, and flags take any
 * non-zero integer as true.
 */
#include "foundation/settings/oem_branding.h"

#include "foundation/settings/data_folders.h"
#include "foundation/settings/language_code.h"
#include "foundation/settings/language_id.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/settings_files.h"
#include "platform/text/utf.h"

#include <sys/stat.h>

COemBranding theOemBranding;

namespace {

constexpr std::size_t kPartnerIdUnits = 15;

// A text member is replaced only by a non-empty value.
void ReadText(const IniSource& file, const char* section, const char* key, std::wstring& member,
              std::size_t maxUnits = kProfileTextUnits)
{
    // A missing or empty value leaves the member as it was, so the file cannot set a text to
    // empty.
    std::wstring value = ReadProfileText(file, section, key, {}, maxUnits);
    if (!value.empty()) member = std::move(value);
}

bool ReadFlag(const IniSource& file, const char* section, const char* key, bool def)
{
    // The default goes in as 1 or 0; any non-zero value read back, such as 2, counts as true.
    return file.GetInt(section, key, def ? 1 : 0) != 0;
}

bool IsRegularFile(const std::wstring& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a file counts; a folder, or a path stat cannot
    // reach, gives false.
    return ::stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool COemBranding::SelectSkinPackage()
{
    const std::wstring folder = GetProgramFilePath(L"skin") + L"/";
    // Simplified Chinese has no skin package of its own: it takes the English one.
    const std::wstring_view code = LanguageId == 936 ? std::wstring_view(L"en") : LanguageCode(LanguageId);
    const std::wstring file = L"skin_" + std::wstring(code) + L".skin";
    if (!IsRegularFile(folder + file)) return false;
    skinFolder = folder;
    skinPackageFile = file;
    return true;
}

void COemBranding::ClearOpenTutorialFlag()
{
    // The member is cleared before the write is made, so this run no longer opens the tutorial.
    openTutorial = false;
    OemFile().WriteString("Other", "OpenTutorial", "0");
}

unsigned LoadOemLanguage()
{
    const auto lcid = static_cast<unsigned>(OemFile().GetInt("LANG", "LCID", 0));
    // An LCID of 0 leaves LanguageId alone; an unknown non-zero one sets it to 0 (English), and
    // the raw value is still returned.
    if (lcid != 0) LanguageId = LcidToLanguageId(lcid);
    return lcid;
}

std::wstring COemBranding::GetInstallerUrl() const
{
    return updateUrl.compare(0, 4, L"http") == 0 ? updateUrl : defaultInstallerUrl;
}

void SaveOemLanguage(int lcid) { OemFile().WriteInt("LANG", "LCID", lcid); }

int LoadOemBranding(const std::wstring& hdPellavixDefault, const std::wstring& vossendarDefault,
                    const std::wstring& installerDefault)
{
    // Opened once here and used for every key read below.
    const LayeredIniFile file = OemFile();
    COemBranding& b = theOemBranding;
    // Resets every member, skinFolder and skinPackageFile included, before the given defaults go
    // in.
    b = COemBranding{};
    b.hdPellavixUrl = hdPellavixDefault;
    b.vossendarUrl = vossendarDefault;
    b.defaultInstallerUrl = installerDefault;

    ReadText(file, "Partner", "Id", b.partnerId, kPartnerIdUnits);
    ReadText(file, "Partner", "NewVersion", b.newVersionUrl);
    ReadText(file, "Partner", "Update", b.updateUrl);
    ReadText(file, "URL", "HDPellavix", b.hdPellavixUrl);
    ReadText(file, "URL", "Vossendar", b.vossendarUrl);
    b.guideMobileRecover = ReadFlag(file, "Other", "GuideMobileRecover", true);
    ReadText(file, "UI", "TitleLogo", b.titleLogo);
    ReadText(file, "UI", "TitleText", b.titleText);
    ReadText(file, "UI", "AboutLogo", b.aboutLogo);
    ReadText(file, "UI", "ProductName", b.productName);
    ReadText(file, "UI", "CompanyName", b.companyName);
    ReadText(file, "UI", "OfficialSite", b.officialSite);
    ReadText(file, "UI", "DlgBgImage", b.dlgBgImage);
    b.showPellavix = ReadFlag(file, "UI", "ShowPellavix", true);
    b.showVossenlit = ReadFlag(file, "UI", "ShowVossenlit", true);
    ReadText(file, "UI", "IconPellavix", b.iconPellavix);
    ReadText(file, "UI", "IconVossenlit", b.iconVossenlit);
    ReadText(file, "UI", "GuideiPhone", b.guideiPhone);
    ReadText(file, "UI", "GuideQo", b.guideQo);
    ReadText(file, "UI", "GuideAndroid", b.guideAndroid);
    ReadText(file, "UI", "Toolbox", b.toolbox);
    b.showOfficial = ReadFlag(file, "UI", "ShowOfficial", true);
    // Unlike the other flags, this one is off when the key is absent.
    b.openWkeURL = ReadFlag(file, "Other", "OpenWkeURL", false);
    b.openTutorial = ReadFlag(file, "Other", "OpenTutorial", true);
    return 1;
}

// Each of these opens the layered file anew, so it sees writes made since start-up.
bool GetNewDriveFlag() { return OemFile().GetInt("Backup", "NewDrive", 0) != 0; }

void SetNewDriveFlag() { OemFile().WriteString("Backup", "NewDrive", "1"); }

bool GetShowVersionFlag() { return OemFile().GetInt("Other", "ShowVersion", 1) != 0; }
