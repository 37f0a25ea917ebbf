/*
 * Builds the content of each result-view panel at construction from the skin layout named by the
 * panel's base name. The macro expands into one constructor and one defaulted destructor per
 * class, and each constructor calls BuildPanel. BuildPanel picks the builder callback from the
 * ContentCallback kind, so the program's own element names in a layout are made only when that
 * panel names a callback. A build that fails leaves the panel with no children.
 */
#include "ui/panels/result_panels.h"

#include <memory>
#include <string>

#include "platform/duilib/core/dialog_builder.h"
#include "ui/panels/builder_callbacks.h"

using namespace DuiLib;

namespace {

// Which callback makes the program's elements inside a panel's layout.
enum class ContentCallback { kNone, kScanResult, kTree };

// Runs inside the panel's constructor, so the panel has no children yet. The same manager and
// parent go to the callback and to the builder.
void BuildPanel(CContainerUI& panel, const wchar_t* baseName, ContentCallback kind, CPaintManagerUI* manager,
                CControlUI* parent)
{
    CDialogBuilder builder;
    // kNone leaves this null, so Create gets no callback. The callback is destroyed when
    // BuildPanel returns.
    std::unique_ptr<IDialogBuilderCallback> callback;
    if (kind == ContentCallback::kScanResult) callback = std::make_unique<CScanResultBuilderCallbackEx>(manager, parent);
    else if (kind == ContentCallback::kTree) callback = std::make_unique<CTreeBuilderCallbackEx>(manager, parent);
    // The base name gets ".xml" appended: for example L"ListSMSCtrl" builds "ListSMSCtrl.xml" from
    // the skin path set on the library.
    CControlUI* content = builder.Create(std::wstring(baseName) + L".xml", nullptr, callback.get(), manager, parent);
    // A missing or malformed layout gives null here, and the panel is left with no children, as
    // the tests expect.
    if (content == nullptr) {
        panel.RemoveAll(true);
        return;
    }
    // On success the built root is the panel's only child, so GetCount() is 1.
    panel.Add(content);
}

}  // namespace

// Defines the members declared by the header's macro of the same name. The kind argument is pasted
// after ContentCallback::, so it must be kNone, kScanResult or kTree.
#define TESSALY_RESULT_PANEL(Class, baseName, kind)                                               \
    Class::Class(CPaintManagerUI* manager, CControlUI* parent)                                    \
    {                                                                                             \
        BuildPanel(*this, baseName, ContentCallback::kind, manager, parent);                      \
    }                                                                                             \
    Class::~Class() = default;

// The scan result panel uses the scan callback. The media and attachment panels, and the WX
// address book panel, use the tree callback for the tree lists their layouts hold.
TESSALY_RESULT_PANEL(CDeviceConnectUI, L"DeviceConnectCtrl", kNone)
TESSALY_RESULT_PANEL(CScanResultUI, L"ScanResultCtrl", kScanResult)
TESSALY_RESULT_PANEL(CMobileInformationUI, L"MobileInformationCtrl", kNone)
TESSALY_RESULT_PANEL(CListSMSUI, L"ListSMSCtrl", kNone)
TESSALY_RESULT_PANEL(CListCallHistoryUI, L"ListCallHistoryCtrl", kNone)
TESSALY_RESULT_PANEL(CListAddressBookUI, L"ListAddressBookCtrl", kNone)
TESSALY_RESULT_PANEL(CListBookMarkUI, L"ListBookMarkCtrl", kNone)
TESSALY_RESULT_PANEL(CListReminderUI, L"ListReminderCtrl", kNone)
TESSALY_RESULT_PANEL(CListMemoUI, L"ListMemoCtrl", kNone)
TESSALY_RESULT_PANEL(CListCalendarUI, L"ListCalendarCtrl", kNone)
TESSALY_RESULT_PANEL(CListPhotoUI, L"ListPhotoCtrl", kTree)
TESSALY_RESULT_PANEL(CListVideoUI, L"ListVideoCtrl", kTree)
TESSALY_RESULT_PANEL(CListSMSAttachUI, L"ListSMSAttachCtrl", kTree)
TESSALY_RESULT_PANEL(CListMemoAttachUI, L"ListMemoAttachCtrl", kTree)
TESSALY_RESULT_PANEL(CListVoiceUI, L"ListVoiceCtrl", kTree)
TESSALY_RESULT_PANEL(CListWXAddressBookUI, L"ListWXAddressBookCtrl", kTree)
TESSALY_RESULT_PANEL(CListWXChatUI, L"ListWXChatCtrl", kNone)
TESSALY_RESULT_PANEL(CListWXAttachUI, L"ListWXAttachCtrl", kTree)
TESSALY_RESULT_PANEL(CListWAChatUI, L"ListWAChatCtrl", kNone)
TESSALY_RESULT_PANEL(CListWAAttachUI, L"ListWAAttachCtrl", kTree)
