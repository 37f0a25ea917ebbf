// [SECTION] languages: the language entries of the main menu, the switch to another UI
// language with the re-texting of the window, and the device header with the title.
#include "ui/mainframe/main_frame.h"

#include <cwctype>

#include "foundation/language/language_text.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"
#include "foundation/startup/product_name.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/skin_manager.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/road/device_texts.h"
#include "ui/mainframe/rules/result_pages.h"
#include "update/server_urls.h"
#include "update/update.h"

using namespace DuiLib;

namespace {

struct LanguageEntry {
    const wchar_t* entry;
    int languageId;
};

// The menu's languages in the order a chosen entry is looked up.
constexpr LanguageEntry kLanguageEntries[] = {
    {L"menuEn", 0},    {L"menuJP", 932},  {L"menuTR", 950}, {L"menuDE", 1141}, {L"menuES", 1145}, {L"menuKO", 1361},
    {L"menuFR", 863},  {L"menuAR", 864},  {L"menuRU", 866}, {L"menuPT", 860},  {L"menuID", 1057},
};

// The layouts whose texts a language change re-applies. The photo and video pages are
// among them, so that no page keeps the previous language.
constexpr const wchar_t* kRetextedLayouts[] = {
    L"skin.xml",           L"DeviceConnectCtrl.xml",   L"ScanResultCtrl.xml",    L"MobileInformationCtrl.xml",
    L"ListSMSCtrl.xml",    L"ListCallHistoryCtrl.xml", L"ListAddressBookCtrl.xml", L"ListBookMarkCtrl.xml",
    L"ListReminderCtrl.xml", L"ListMemoCtrl.xml",      L"ListCalendarCtrl.xml",  L"ListPhotoCtrl.xml",
    L"ListVideoCtrl.xml",  L"ListSMSAttachCtrl.xml",   L"ListMemoAttachCtrl.xml", L"ListVoiceCtrl.xml",
    L"ListWXAddressBookCtrl.xml", L"ListWXChatCtrl.xml", L"ListWXAttachCtrl.xml", L"ListWAChatCtrl.xml",
    L"ListWAAttachCtrl.xml", L"dlg_prompt.xml",
};

// Compares the lengths first, then each character through towlower, so "MENUEN" matches L"menuEn".
// b must not be null, because a wstring_view is built from it.
bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    const std::wstring_view other = b;
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(other[i]))) return false;
    return true;
}

}  // namespace

// Looks the entry up case-insensitively and reloads the texts only when its id differs from
// LanguageId. An unknown entry leaves LanguageId as it is. Once past the window check, the setting
// is stored and the language URLs are set up again in every case, so choosing the current language
// still writes it.
void CMainFrame::SwitchLanguage(const std::wstring& entry)
{
    // Without the menu owner's window, nothing is looked up, reloaded or stored.
    if (m_menuOwner.window == nullptr) return;
    for (const LanguageEntry& language : kLanguageEntries) {
        if (!EqualsIgnoringCase(entry, language.entry)) continue;
        // With the same id, ReloadSkinTexts is skipped, so a text set on a control since the last
        // switch stays.
        if (language.languageId != LanguageId) {
            LanguageId = language.languageId;
            ReloadSkinTexts();
        }
        break;
    }
    theSettings.SetLanguage(LanguageId);
    InitLanguageUrls();
}

// Unchecks each of the eleven entries, then checks the one whose id equals LanguageId. An id that
// matches no entry, such as 936, leaves menuEn checked.
void CMainFrame::CheckLanguageMenu()
{
    if (m_menuOwner.window == nullptr) return;
    for (const wchar_t* entry : {L"menuTR", L"menuJP", L"menuES", L"menuDE", L"menuKO", L"menuFR", L"menuEn", L"menuAR",
                                 L"menuRU", L"menuPT", L"menuID"})
        CMenuWnd::SetMenuItemInfoW(entry, false);
    const wchar_t* current = L"menuEn";
    // Id 0 is excluded here because menuEn is already the default in current.
    for (const LanguageEntry& language : kLanguageEntries)
        if (language.languageId == LanguageId && language.languageId != 0) current = language.entry;
    CMenuWnd::SetMenuItemInfoW(current, true);
}

// Reloads the skin package and fonts, renames the type tree, reloads the language texts of each
// layout, then reloads the skin manager's texts and resets its text map. After that it refills the
// texts the frame sets in code and invalidates the whole client area.
void CMainFrame::ReloadSkinTexts()
{
    if (m_menuOwner.window == nullptr) return;
    // Without a package for the language the one in use stays and is reloaded.
    if (!OpenSkinPackage()) CPaintManagerUI::ReloadSkin();
    ReloadFonts();
    LoadProductName();
    // The data-type tree: the new names in place of the old ones, the counts kept.
    RetextTypeTree();
    // The list includes dlg_prompt.xml, so the prompt dialog's layout is retexted along with the
    // main window's.
    for (const wchar_t* layout : kRetextedLayouts) CSkinManager::LoadLanguage(layout);
    CSkinManager::ReloadText();
    CSkinManager::ResetTextMap();
    RelocalizeLists();
    ShowDeviceHeader();
    // The texts that name a device, in the new language.
    ShowConnectTexts();
    ShowEncryptionStateNotes();
    m_pm.Invalidate(GetClientRect());
    m_pm.NeedUpdate();
}

// The main window's fonts are always reloaded. The prompt dialog's fonts are reloaded only when it
// exists, its window is found and enabled, and it has a paint manager.
void CMainFrame::ReloadFonts()
{
    CSkinManager::ReloadFont(L"Default.xml", &m_pm);
    if (!m_promptDlg) return;
    CWindowWnd* prompt = WindowFromHandle(m_promptDlg->GetHWND());
    if (prompt != nullptr && prompt->IsWindowEnabled() && m_promptDlg->GetPaintManager() != nullptr)
        CSkinManager::ReloadFont(L"Default.xml", m_promptDlg->GetPaintManager());
}

// Sets the named control in the main window, then a control of the same name in the prompt dialog
// if that dialog is open and enabled. A name that is not found in either window falls to
// ApplyControlText's null check.
void CMainFrame::ReloadControlText(const CDuiString& name, const CDuiString& text, int kind)
{
    ApplyControlText(m_pm.FindControl(name), text, kind);
    if (!m_promptDlg || m_promptDlg->GetPaintManager() == nullptr) return;
    CWindowWnd* prompt = WindowFromHandle(m_promptDlg->GetHWND());
    if (prompt != nullptr && prompt->IsWindowEnabled())
        ApplyControlText(m_promptDlg->GetPaintManager()->FindControl(name), text, kind);
}

// kind picks the part that is set: 0 text, 1 tooltip, 2 edit hint, 3 pos attribute, 4 and 5 fixed
// width and height, 6 to 9 the normal, hot, pushed and disabled button images. Other kinds do
// nothing, and so does a kind whose Button or Edit interface the control lacks.
void CMainFrame::ApplyControlText(CControlUI* control, const CDuiString& text, int kind)
{
    if (control == nullptr || m_menuOwner.window == nullptr) return;
    auto* button = static_cast<CButtonUI*>(control->GetInterface(L"Button"));
    switch (kind) {
    case 0: control->SetText(text); break;
    case 1: control->SetToolTip(text); break;
    case 2:
        if (auto* edit = static_cast<CEditUI*>(control->GetInterface(L"Edit"))) edit->SetTipValue(text);
        break;
    case 3:
        // For example "10,20,30,40"; NeedParentUpdate makes the parent lay the control out again.
        control->SetAttribute(L"pos", text);
        control->NeedParentUpdate();
        break;
    // wcstol parses the leading decimal digits, so "123" gives 123 and text without leading digits
    // gives 0.
    case 4: control->SetFixedWidth(static_cast<int>(std::wcstol(text.c_str(), nullptr, 10))); break;
    case 5: control->SetFixedHeight(static_cast<int>(std::wcstol(text.c_str(), nullptr, 10))); break;
    case 6:
        if (button != nullptr) button->SetNormalImage(text);
        break;
    case 7:
        if (button != nullptr) button->SetHotImage(text);
        // A list header item also takes the hot image even though it is not a button.
        if (auto* header = static_cast<CListHeaderItemUI*>(control->GetInterface(L"ListHeaderItem"))) header->SetHotImage(text);
        break;
    case 8:
        if (button != nullptr) button->SetPushedImage(text);
        break;
    case 9:
        if (button != nullptr) button->SetDisabledImage(text);
        break;
    default: break;
    }
}

// Retexts the pages the frame fills itself, then the detail panes of four types, then the controls
// listed in m_languageTexts, then the rows of the backup list.
void CMainFrame::RelocalizeLists()
{
    if (m_menuOwner.window == nullptr) return;
    // The balloon of a refused page number would stay in the language before.
    HideChatPageTip();
    RetextSmsPage();
    RetextContactPages();
    RetextNotePages();
    RetextWxAddressBookPage();
    RetextWaChatPage();
    RetextWxChatPage();
    RetextMediaPages();
    // The panes of the selected rows; the chat pages laid theirs out again above, and the
    // messages' pane was retexted with its page.
    for (std::uint32_t type : {DataTypeAddressBook, DataTypeReminder, DataTypeMemo, DataTypeCalendar})
        if (const ResultPage* page = FindResultPage(type)) ShowItemDetail(type, page->list);
    // Each listed control gets its key's text from the UI section; a name that is not found is
    // skipped.
    for (const auto& [name, key] : m_languageTexts)
        if (CControlUI* control = Find(name.c_str())) control->SetText(LoadLangString(key, L"UI"));
    auto* list = dynamic_cast<CListUI*>(Find(L"listBackup"));
    // One BackupRowTexts is built here and shared by every row.
    const BackupRowTexts texts;
    // The null check on list sits in the loop condition, so a missing listBackup runs no
    // iterations.
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        CControlUI* row = list->GetItemAt(i);
        // A nonzero tag is read as a pointer to the row's LocalBackupInfo; rows tagged 0 are
        // skipped.
        if (row != nullptr && row->GetTag() != 0)
            SetBackupRowTexts(row, *reinterpret_cast<const LocalBackupInfo*>(row->GetTag()), texts);
    }
}

// The title is the OEM title if one is set, else ProductName. It is followed by two spaces and the
// version when the show-version flag is on; otherwise the two spaces trail. The icon and tip
// follow m_scanFinished: ok.png and ScanSucTip once the scan is done, warn.png and ScanningTip
// before that.
void CMainFrame::ShowDeviceHeader()
{
    if (m_menuOwner.window == nullptr) return;
    const std::wstring name = !theOemBranding.titleText.empty() ? theOemBranding.titleText : LoadLangString(L"ProductName", L"UI");
    const std::wstring version = GetShowVersionFlag() ? theUpdate.GetVersion() : std::wstring();
    SetText(L"TitleText", name + L"  " + version);
    if (CControlUI* icon = Find(L"mobileInformationBg"))
        icon->SetBkImage(m_scanFinished ? L"file='../default/icon/ok.png'" : L"file='../default/icon/warn.png'");
    SetText(L"mobileInformationTip", LoadLangString(m_scanFinished ? L"ScanSucTip" : L"ScanningTip", L"UI"));
    SetText(L"MobileName", theCurrentDevice.DeviceName);
    // Only the model is mapped, through ModelNameOf; the other device fields are shown as stored.
    SetText(L"MobileModel", ModelNameOf(theCurrentDevice.ProductType));
    SetText(L"MobileVerison", theCurrentDevice.ProductVersion);
    SetText(L"MobileSerialno", theCurrentDevice.SerialNumber);
    SetText(L"checkDeviceName", theCurrentDevice.DeviceName);
}
