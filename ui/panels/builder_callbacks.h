// The skin-builder callbacks of the result views: they make the program's own elements that
// the layouts name. CScanResultBuilderCallbackEx serves the scan-result panel's layout (the
// tree lists, the device-information panel and the seventeen per-type panels);
// CTreeBuilderCallbackEx serves the media and attachment panels (the tree lists only).
// Class names are compared exactly; any other name makes nothing.
#pragma once

#include "platform/duilib/core/ui_types.h"

namespace DuiLib {
class CControlUI;
class CPaintManagerUI;
}  // namespace DuiLib

class CScanResultBuilderCallbackEx : public DuiLib::IDialogBuilderCallback {
public:
    CScanResultBuilderCallbackEx(DuiLib::CPaintManagerUI* manager, DuiLib::CControlUI* parent)
        : m_manager(manager), m_parent(parent)
    {
    }
    DuiLib::CControlUI* CreateControl(const wchar_t* pstrClass) override;

private:
    DuiLib::CPaintManagerUI* m_manager;
    DuiLib::CControlUI* m_parent;
};

class CTreeBuilderCallbackEx : public DuiLib::IDialogBuilderCallback {
public:
    CTreeBuilderCallbackEx(DuiLib::CPaintManagerUI* manager, DuiLib::CControlUI* parent)
        : m_manager(manager), m_parent(parent)
    {
    }
    DuiLib::CControlUI* CreateControl(const wchar_t* pstrClass) override;

private:
    DuiLib::CPaintManagerUI* m_manager;
    DuiLib::CControlUI* m_parent;
};
