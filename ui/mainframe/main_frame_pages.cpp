// [SECTION] pages: the page map of "tabMain", "tabBackup" and "tabScanResult", the start
// page, the data-type tree and the remaining backup time.
#include "ui/mainframe/main_frame.h"

#include <ctime>
#include <cwchar>

#include "foundation/language/language_text.h"
#include "foundation/settings/app_settings.h"
#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/layouts.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/road/device_texts.h"
#include "ui/mainframe/road/remaining_time.h"

using namespace DuiLib;

namespace {

// Pages 4 to 20 of "tabScanResult" each show one data type, whose flag is 1 << (page - 4). For
// example, page 5 gives flag 2 and page 11 gives flag 0x80.
constexpr int kFirstTypePage = 4;
constexpr int kLastTypePage = 20;
constexpr int kPageNotScanned = 1;
constexpr int kPageNoRecords = 2;
constexpr int kPageCallHistoryNeedsEncryption = 3;
constexpr int kPagePhotos = 11;

// The layout of a page that lists records, chats or contacts; null for the other pages.
const wchar_t* RecordLayoutOfPage(int page)
{
    // Pages missing from this switch, such as the photo page 11, get no search box and no filter.
    switch (page) {
    case 4: return L"LayoutSMS";
    case 5: return L"LayoutCallHistory";
    case 6: return L"LayoutAddressBook";
    case 7: return L"LayoutBookMark";
    case 8: return L"LayoutReminder";
    case 9: return L"LayoutMemo";
    case 10: return L"LayoutCalendar";
    case 16: return L"LayoutWxAddressBook";
    case 17: return L"LayoutWxChat";
    case 19: return L"LayoutWaChat";
    default: return nullptr;
    }
}

constexpr const wchar_t* kSearchBoxes[] = {L"editSearch_Common", L"editSearch_WxAddressBook", L"editSearch_WxChat",
                                           L"editSearch_WaChat"};

// wcstol reads only the leading digits, so "13.0" gives 13 and "12.4" gives 12. A version that
// does not start with a digit gives 0 and so counts as below 13.
int MajorVersion(const std::wstring& version) { return static_cast<int>(std::wcstol(version.c_str(), nullptr, 10)); }

}  // namespace

std::size_t CMainFrame::CountResults(std::uint32_t type) const
{
    // Record types are counted in the result store, which may be absent; the count is then 0.
    // Every other type is counted in the media store.
    if ((type & RecordDataTypes) != 0) return m_resultStore ? m_resultStore->Count(type) : 0;
    return m_mediaStore.Count(type);
}

// Returns false when no tab layout has that name. Only "tabScanResult" gets the substitutions and
// control updates below; any other tab just selects the given page.
bool CMainFrame::SelectTabPage(int page, const wchar_t* tabName)
{
    auto* tab = dynamic_cast<CTabLayoutUI*>(Find(tabName));
    if (tab == nullptr) return false;
    if (std::wstring_view(tabName) == L"tabScanResult") {
        // The page as asked is kept, before it may be replaced by one of the empty pages 1 to 3.
        m_resultPage = page;
        if (page == 0) {
            const std::wstring model = ModelNameOf(theCurrentDevice.ProductType);
            SetText(L"MobileName", theCurrentDevice.DeviceName);
            SetText(L"MobileModel", model);
            SetText(L"MobileVerison", theCurrentDevice.ProductVersion);
            SetText(L"MobileSerialno", theCurrentDevice.SerialNumber);
            SetText(L"checkDeviceName", theCurrentDevice.DeviceName);
        }
        if (page >= kFirstTypePage && page <= kLastTypePage) {
            const std::uint32_t type = 1u << (page - kFirstTypePage);
            const wchar_t* layout = RecordLayoutOfPage(page);
            // Worked out from the type as asked, so the labels below still describe the requested
            // type after the page has been replaced.
            const bool filesMissing = m_missingFiles.count(type) != 0;
            // A type that was scanned and found nothing never reaches the results mask.
            if ((m_dataTypeNames.selectedTypes & type) == 0) {
                // An unticked type shows page 1 whatever the stores hold, and so skips the check
                // below.
                page = kPageNotScanned;
            } else if ((m_resultsMask & type) == 0 || CountResults(type) == 0) {
                // Call history moved into encrypted backups with iOS 13, unless its file is
                // listed and only missing from the folder.
                page = type == DataTypeCallHistory && !filesMissing && theCurrentDevice.encrypted == 0 &&
                               MajorVersion(theCurrentDevice.ProductVersion) >= 13
                           ? kPageCallHistoryNeedsEncryption
                           : kPageNoRecords;
            }
            // The empty page of a type whose files the folder lacks, or whose database is
            // damaged, says so.
            const bool damaged = !filesMissing && (m_damagedTypes & type) != 0;
            // Since damaged already excludes filesMissing, exactly one of these three labels is
            // shown.
            SetVisible(L"labNoRecord", !filesMissing && !damaged);
            SetVisible(L"labFilesMissing", filesMissing);
            SetVisible(L"labStoreDamaged", damaged);
            // These three controls are set only when the page is 3; on any other page they keep
            // their previous state.
            if (page == kPageCallHistoryNeedsEncryption) {
                // The program's own backups are made without encryption (switched off for the
                // backup where the device encrypts): advice to encrypt and back up again would
                // be undone by its next backup.
                const bool ownBackup = m_mode == kModeDevice || m_scanningEarlierBackup;
                SetVisible(L"labCallHistoryOwnBackup", ownBackup);
                SetVisible(L"labCallHistoryEncrypt", !ownBackup);
                SetVisible(L"btnEncryptTutorial", !ownBackup);
            }
            // The layout comes from the requested page, so a record layout is made visible, with
            // its empty text hidden, even when page 1, 2 or 3 is selected instead.
            if (layout != nullptr) {
                SetVisible(layout, true);
                SetVisible((std::wstring(layout) + L"_EmptyText").c_str(), false);
            }
        }
        // Uses the final page, so an empty page 1 to 3 hides the search box and filter. For the
        // same reason, an empty photo page does not offer the HEIC option.
        const bool searchable = RecordLayoutOfPage(page) != nullptr;
        SetVisible(L"editSearch_Common", searchable);
        SetVisible(L"comboFilter", searchable);
        SetVisible(L"optHeic2Jpg", !searchable && page == kPagePhotos);
        // The checkbox is synced to the setting only while it is shown.
        if (!searchable && page == kPagePhotos) SetChecked(L"optHeic2Jpg", theSettings.heic2Jpg != 0);
        // The lists show unfiltered again.
        for (const wchar_t* name : kSearchBoxes) {
            if (CControlUI* box = Find(name)) {
                box->SetText(L"");
                // The notification lets each list's text-changed handler filter again with the now
                // empty text.
                m_pm.SendNotify(box, L"textchanged");
            }
        }
    }
    // The selected page may be the substituted one, not the page that was asked for.
    return tab->SelectItem(page);
}

void CMainFrame::ShowStartPage()
{
    SetVisible(L"RecoverySource", true);
    SelectTabPage(0, L"tabMain");
    // Without a connected device, backup page 5 is chosen only when a backup runner exists and has
    // no tool path. With no runner, page 0 is shown.
    if (m_connectedDevice.load() != nullptr) ShowDataTypePage();
    else SelectTabPage(m_backupRunner && m_backupRunner->GetToolPath().empty() ? 5 : 0, L"tabBackup");
    SetChecked(L"iPhone-Selected", true);
    SetChecked(L"iTunes-Selected", false);
}

void CMainFrame::ShowConnectTexts()
{
    // A device that does not answer takes precedence over devices still being read.
    if (m_silentDevice.device != nullptr) {
        const std::wstring device = NoticeDeviceName(m_silentDevice.uniqueDeviceId, m_silentDevice.name);
        SetLanguageText(L"labConnectTitle", L"PromptNoAnswerTitle");
        // The device name is put into the prompt text, and the hint follows after one space.
        SetText(L"labConnectTip", FormatWithArguments(LoadLangString(L"PromptNoAnswerText", L"UI"), {std::wstring_view(device)}) +
                                      L" " + LoadLangString(L"PromptNoAnswerHint", L"UI"));
    } else if (!m_devicesBeingRead.empty()) {
        SetLanguageText(L"labConnectTitle", L"ConnectReadingTitle");
        SetLanguageText(L"labConnectTip", L"ConnectReadingTip");
    } else {
        SetLanguageText(L"labConnectTitle", L"ConnectTitle");
        SetLanguageText(L"labConnectTip", L"ConnectTip");
    }
}

void CMainFrame::BuildDataTypeTree(bool clear)
{
    auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"));
    if (tree == nullptr) return;
    // Without clearing, the rows are added again, and the maps' entries for the same keys point at
    // the newest rows.
    if (clear) {
        tree->Reset();
        m_typeTreeGroups.clear();
        m_typeTreeItems.clear();
    }
    tree->rowTemplate = L"list_item_tree.xml";
    // The groups appear in this order. A group with no selected types is skipped, so an empty
    // selection leaves the tree empty.
    for (std::uint32_t group : {1u, 0x80u, 0x1000u}) {
        std::vector<int> types;
        if (!m_dataTypeNames.ListGroupSelectedTypes(group, types)) continue;
        // Group rows carry data 0. Type rows carry their flag, which is also used as the key into
        // the names.
        TreeListNode* groupRow = tree->InsertRow(DataTypeGroupName(group), L"", true, nullptr, false, true, 0, true, false, false);
        if (groupRow == nullptr) continue;
        m_typeTreeGroups[group] = groupRow;
        for (int type : types) {
            const auto flag = static_cast<std::uint32_t>(type);
            TreeListNode* row = tree->InsertRow(m_dataTypeNames.names[type], DataTypeIconPath(flag), false, groupRow, false,
                                                true, flag, true, false, false);
            if (row != nullptr) m_typeTreeItems[flag] = row;
        }
    }
}

std::wstring CMainFrame::FormatRemainingTime(float percent, float total, std::int64_t startTime)
{
    // One estimate for the whole process, as the backups follow one another.
    static RemainingTimeEstimate estimate;
    // startTime must be in the same seconds as std::time for the elapsed figure to make sense.
    return estimate.Format(percent, total, startTime, static_cast<std::int64_t>(std::time(nullptr)));
}

TreeListNode* CMainFrame::AddThumbListEntry(const std::wstring& listName, const std::wstring& name, int count,
                                            std::uintptr_t data, bool ticked)
{
    auto* list = dynamic_cast<CThumbTreeList*>(Find(listName.c_str()));
    // Null when the list is missing or is not a thumbnail tree list.
    return list != nullptr ? list->AddEntry(name, count, data, ticked) : nullptr;
}
