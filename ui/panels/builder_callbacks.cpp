/*
 * Turns layout class names into new controls for the two builder callbacks. Both try the tree-list
 * names first; the scan-result callback then walks a table pairing each panel class name with a
 * factory that builds that panel from its manager and parent. Any other name yields null.
 */
#include "ui/panels/builder_callbacks.h"

#include <string_view>

#include "ui/lists/tree_list.h"
#include "ui/panels/result_panels.h"

using namespace DuiLib;

namespace {

// The two tree lists, which both callbacks make.
CControlUI* CreateTreeList(std::wstring_view name, CPaintManagerUI* manager)
{
    if (name == L"TreeList") return new CTreeList(manager);
    if (name == L"ThumbTreeList") return new CThumbTreeList(manager);
    return nullptr;
}

// One instantiation per panel type gives every table row the same plain function-pointer
// signature.
template <class Panel>
CControlUI* Make(CPaintManagerUI* manager, CControlUI* parent)
{
    return new Panel(manager, parent);
}

struct PanelClass {
    std::wstring_view name;
    CControlUI* (*make)(CPaintManagerUI*, CControlUI*);
};

// Matched exactly, case included; a new panel needs a row here under its layout class name.
constexpr PanelClass kScanResultPanels[] = {
    {L"MobileInformationCtrl", Make<CMobileInformationUI>},
    {L"ListSMSCtrl", Make<CListSMSUI>},
    {L"ListCallHistoryCtrl", Make<CListCallHistoryUI>},
    {L"ListAddressBookCtrl", Make<CListAddressBookUI>},
    {L"ListBookMarkCtrl", Make<CListBookMarkUI>},
    {L"ListReminderCtrl", Make<CListReminderUI>},
    {L"ListMemoCtrl", Make<CListMemoUI>},
    {L"ListCalendarCtrl", Make<CListCalendarUI>},
    {L"ListPhotoCtrl", Make<CListPhotoUI>},
    {L"ListVideoCtrl", Make<CListVideoUI>},
    {L"ListSMSAttachCtrl", Make<CListSMSAttachUI>},
    {L"ListMemoAttachCtrl", Make<CListMemoAttachUI>},
    {L"ListVoiceCtrl", Make<CListVoiceUI>},
    {L"ListWXAddressBookCtrl", Make<CListWXAddressBookUI>},
    {L"ListWXChatCtrl", Make<CListWXChatUI>},
    {L"ListWXAttachCtrl", Make<CListWXAttachUI>},
    {L"ListWAChatCtrl", Make<CListWAChatUI>},
    {L"ListWAAttachCtrl", Make<CListWAAttachUI>},
};

}  // namespace

CControlUI* CScanResultBuilderCallbackEx::CreateControl(const wchar_t* pstrClass)
{
    // A string_view cannot be built from null, so this check must come first.
    if (pstrClass == nullptr) return nullptr;
    std::wstring_view name = pstrClass;
    // Tree-list names are checked first, so a table row reusing one is never reached.
    if (CControlUI* list = CreateTreeList(name, m_manager)) return list;
    for (const PanelClass& panel : kScanResultPanels)
        if (panel.name == name) return panel.make(m_manager, m_parent);
    return nullptr;
}

CControlUI* CTreeBuilderCallbackEx::CreateControl(const wchar_t* pstrClass)
{
    return pstrClass != nullptr ? CreateTreeList(pstrClass, m_manager) : nullptr;
}
