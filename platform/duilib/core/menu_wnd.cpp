#include "platform/duilib/core/menu_wnd.h"

#include <algorithm>
#include <cwchar>

#include "platform/duilib/controls/attribute_values.h"

namespace DuiLib {

namespace {

constexpr int kDefaultMenuWidth = 160;
constexpr int kDefaultItemHeight = 32;

// The start of a menu's span along one axis of the work area [low, high): on the side of
// the anchor that the alignment asks for, on the other side when only that one fits, and
// inside the work area in any case. length is at most the work area's.
int PlaceSpan(int anchor, int length, bool before, int low, int high)
{
    auto fits = [&](int start) { return start >= low && start + length <= high; };
    const int asked = before ? anchor - length : anchor;
    const int other = before ? anchor : anchor - length;
    const int start = fits(asked) || !fits(other) ? asked : other;
    return std::clamp(start, low, std::max(low, high - length));
}

template <std::size_t N>
void CopyText(wchar_t (&target)[N], const CDuiString& text)
{
    std::size_t n = std::min(text.size(), N - 1);
    std::wmemcpy(target, text.data(), n);
    target[n] = L'\0';
}

}  // namespace

// Menu commands are the library's only heap records handed to the program.
void CPaintManagerUI::DeletePtr(void* record) { delete static_cast<MenuCmd*>(record); }

const wchar_t* CMenuElementUI::GetClass() const { return L"MenuElementUI"; }

void* CMenuElementUI::GetInterface(const CDuiString& name)
{
    return name == L"MenuElement" ? this : CButtonUI::GetInterface(name);
}

bool CMenuElementUI::IsChecked() const
{
    CMenuCheckInfo* info = CMenuWnd::GetGlobalContextMenuObserver().GetMenuCheckInfo();
    if (info == nullptr) return false;
    auto it = info->find(m_name);
    return it != info->end() && it->second;
}

void CMenuElementUI::SetAttribute(const CDuiString& name, const CDuiString& value)
{
    if (name == L"group" || name == L"userdata") m_group = value;
    else if (name == L"checkimage") m_checkImage = value;
    else CButtonUI::SetAttribute(name, value);
}

CMenuObserver& CMenuWnd::GetGlobalContextMenuObserver()
{
    static CMenuObserver observer;
    return observer;
}

void CMenuWnd::SetMenuItemInfoW(const CDuiString& name, bool checked)
{
    if (CMenuCheckInfo* info = GetGlobalContextMenuObserver().GetMenuCheckInfo()) (*info)[name] = checked;
}

void CMenuWnd::Init(CControlUI*, const CDuiString& xml, POINT pt, CPaintManagerUI* pm, CMenuCheckInfo* checkInfo,
                    DWORD alignment)
{
    m_xml = xml;
    m_target = pm != nullptr ? pm->GetPaintWindow() : nullptr;
    if (checkInfo != nullptr) GetGlobalContextMenuObserver().SetMenuCheckInfo(checkInfo);
    // Like a menu of the desktop, it never takes the focus from its owner.
    if (Create(m_target, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE) == nullptr) return;
    // Size: the root's own size, else the default width and the items' heights.
    CControlUI* root = m_pm.GetRoot();
    auto* items = root != nullptr ? static_cast<CContainerUI*>(root->GetInterface(L"Container")) : nullptr;
    int width = root != nullptr && root->GetFixedWidth() > 0 ? root->GetFixedWidth() : kDefaultMenuWidth;
    int height = root != nullptr ? root->GetFixedHeight() : 0;
    if (height == 0 && items != nullptr) {
        for (int i = 0; i < items->GetCount(); ++i) {
            CControlUI* item = items->GetItemAt(i);
            if (item->IsVisible()) height += item->GetFixedHeight() > 0 ? item->GetFixedHeight() : kDefaultItemHeight;
        }
    }
    const CDPI& dpi = *m_pm.GetDPIObj();
    // The whole menu stays on the monitor: it opens leftwards or upwards where the asked
    // side has no room.
    const RECT area = GetWorkArea();
    int cx = dpi.Scale(width), cy = dpi.Scale(height);
    if (area.right > area.left) cx = std::min(cx, area.right - area.left);
    if (area.bottom > area.top) cy = std::min(cy, area.bottom - area.top);
    const int x = PlaceSpan(pt.x, cx, (alignment & eMenuAlignment_Right) != 0, area.left, area.right);
    const int y = PlaceSpan(pt.y, cy, (alignment & eMenuAlignment_Bottom) != 0, area.top, area.bottom);
    SetWindowPos(x, y, cx, cy, SWP_NOZORDER);
    m_closer.Watch(*this);
    ShowWindow(true, false);
}

CControlUI* CMenuWnd::CreateControl(const wchar_t* pstrClass)
{
    std::wstring_view cls = pstrClass;
    if (cls == L"Menu") return new CVerticalLayoutUI();
    if (cls == L"MenuElement") return new CMenuElementUI();
    return nullptr;
}

void CMenuWnd::Notify(TNotifyUI& msg)
{
    if (msg.sType != L"click") return;
    auto* item = static_cast<CMenuElementUI*>(msg.pSender->GetInterface(L"MenuElement"));
    if (item == nullptr) return;
    auto record = std::make_unique<MenuCmd>();
    CopyText(record->szName, item->GetName());
    CopyText(record->szUserData, item->GetGroup());
    CopyText(record->szText, item->GetText());
    record->bChecked = item->IsChecked();
    // The display is given back before the command runs: it may open a dialog.
    m_closer.Close();
    if (!IsWindow(m_target)) return;
    // Sent, so the receiver has taken the record (and freed it) when the call returns.
    ::SendMessage(m_target, WM_MENU_COMMAND, reinterpret_cast<WPARAM>(record.release()), 0);
}

}  // namespace DuiLib
