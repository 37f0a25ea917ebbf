// The panels of the result views: empty containers that, while they are constructed, build
// their content from the skin layout of their base name (".xml" appended) and adopt it. A
// layout that is missing or malformed leaves its panel empty. The layouts' texts are language
// markers, resolved by the builder in the current UI language.
#pragma once

#include "platform/duilib/controls/container.h"

#define TESSALY_RESULT_PANEL(Class)                                                              \
    class Class : public DuiLib::CContainerUI {                                                   \
    public:                                                                                       \
        explicit Class(DuiLib::CPaintManagerUI* manager, DuiLib::CControlUI* parent = nullptr); \
        ~Class() override;                                                                        \
    };

TESSALY_RESULT_PANEL(CDeviceConnectUI)
TESSALY_RESULT_PANEL(CScanResultUI)
TESSALY_RESULT_PANEL(CMobileInformationUI)
TESSALY_RESULT_PANEL(CListSMSUI)
TESSALY_RESULT_PANEL(CListCallHistoryUI)
TESSALY_RESULT_PANEL(CListAddressBookUI)
TESSALY_RESULT_PANEL(CListBookMarkUI)
TESSALY_RESULT_PANEL(CListReminderUI)
TESSALY_RESULT_PANEL(CListMemoUI)
TESSALY_RESULT_PANEL(CListCalendarUI)
TESSALY_RESULT_PANEL(CListPhotoUI)
TESSALY_RESULT_PANEL(CListVideoUI)
TESSALY_RESULT_PANEL(CListSMSAttachUI)
TESSALY_RESULT_PANEL(CListMemoAttachUI)
TESSALY_RESULT_PANEL(CListVoiceUI)
TESSALY_RESULT_PANEL(CListWXAddressBookUI)
TESSALY_RESULT_PANEL(CListWXChatUI)
TESSALY_RESULT_PANEL(CListWXAttachUI)
TESSALY_RESULT_PANEL(CListWAChatUI)
TESSALY_RESULT_PANEL(CListWAAttachUI)

#undef TESSALY_RESULT_PANEL
