// CPreViewWindow: the modal photo preview ("dlg_preview.xml"). A loader thread decodes the
// picture (a HEIC photo through the converter, its stored thumbnail first) so the window
// shows and closes at once; CPreViewCtrl draws it at the largest size that fits, never
// enlarged. The window deletes itself when it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/ui/my_base_window.h"
#include "platform/bitmap/bitmap.h"
#include "platform/duilib/controls/label.h"

// Posted by the loader when it has ended.
constexpr UINT WM_PREVIEW_READY = WM_USER + 999;

// Whether a display name's extension (from its last dot) is ".heic" in any case.
bool IsHeicDisplayName(const std::wstring& displayName);

// Where a width x height picture goes in the box: its own size centred when it fits, else
// shrunk to the box's width or height with its proportions kept and centred the other way.
// False (nothing to draw) for a side that is not above 0.
bool PreviewPictureRect(int width, int height, const DuiLib::RECT& box, DuiLib::RECT* target);

class CPreViewWindow;

class CPreViewCtrl : public DuiLib::CLabelUI {
public:
    explicit CPreViewCtrl(CPreViewWindow& owner) : m_owner(owner) {}
    bool DoPaint(DuiLib::HDC hDC, const DuiLib::RECT& rcPaint) override;
    // Draws the picture into the box; false when there is none to draw.
    bool DrawPicture(DuiLib::HDC hDC, const DuiLib::RECT& box);

private:
    CPreViewWindow& m_owner;
};

class CPreViewWindow : public MyBaseWindow {
public:
    // displayName decides the HEIC flag only: chat pictures pass an empty one.
    CPreViewWindow(std::wstring path, const std::wstring& displayName);
    // Waits for a loader still running: the picture is its to write until it ends.
    ~CPreViewWindow() override;

    DuiLib::CDuiString GetSkinFile() override { return L"dlg_preview.xml"; }
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(const wchar_t* pstrClass) override;

    bool IsHeic() const { return m_heic; }
    bool IsLoading() const { return m_loading.load(); }
    // The loader is done and its answer is on the window's queue.
    bool IsLoaded() const { return m_loaded.load(); }
    std::uint64_t FileSize() const { return m_fileSize; }
    // Runs fn with the picture (empty until loaded) under the loader's lock.
    template <class Fn>
    auto WithPicture(Fn fn) const
    {
        std::lock_guard<std::mutex> hold(m_pictureLock);
        return fn(m_picture);
    }

protected:
    void OnFinalMessage(HWND hWnd) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    void LoadPicture(HWND window);

    const std::wstring m_path;
    const std::uint64_t m_fileSize;
    const bool m_heic;
    mutable std::mutex m_pictureLock;
    Bitmap m_picture;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_loading{false};
    std::atomic<bool> m_loaded{false};
    // Last member: it writes the ones above until it ends.
    std::thread m_loader;
};

// Opens the preview of a picture file modally over the parent; the window deletes itself.
void ShowPicturePreview(HWND parent, const std::wstring& path, const std::wstring& displayName);
