/*
 * Shows a picture in a modal preview window. InitWindow selects the second tab page, writes the
 * file size into the caption and starts a loader thread. The loader reads the whole file within a
 * size ceiling and decodes it, through the HEIC-to-JPEG converter when the display name ends in
 * .heic. It stores the bitmap under m_pictureLock and posts WM_PREVIEW_READY. The message handler
 * then repaints the preview area, or goes back to the first tab page when nothing was decoded.
 * CPreViewCtrl paints a loading text for HEIC while loading, and otherwise the picture fitted into
 * its area.
 */
#include "dialogs/media/preview_window.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "export/heic2jpeg.h"
#include "foundation/language/file_size_text.h"
#include "foundation/language/language_text.h"
#include "foundation/system/image_loader.h"
#include "foundation/text/files.h"
#include "foundation/text/format_arguments.h"
#include "foundation/text/lower_case.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/controls/render_engine.h"
#include "platform/duilib/core/wait_cursor.h"
#include "platform/files/regular_file.h"
#include "platform/heif/heif_limits.h"
#include "platform/text/utf.h"

using namespace DuiLib;

namespace {

// Pictures other than HEIC are read whole too: a ceiling against a hostile size.
constexpr std::size_t kMaxPictureFileBytes = 512u << 20;
constexpr DWORD kLoadingTextColor = 0xFF090909;
constexpr int kLoadingTextFont = 5;

// The HEIC is converted to an in-memory JPEG and then loaded as a bitmap. The JPEG buffer is freed
// either way, and a failed conversion returns an empty bitmap.
Bitmap DecodeHeic(const std::vector<std::uint8_t>& heic)
{
    unsigned char* jpeg = nullptr;
    std::uint64_t jpegSize = 0;
    // Pictures come out upright: the rotation reported is always 0.
    int rotation = 0;
    Bitmap picture;
    if (HeicBufferToJpegBuffer(heic.data(), heic.size(), &jpeg, &jpegSize, true, &rotation) == 0 && jpeg != nullptr) {
        picture = CreateHBitmapFromMemory(jpeg, static_cast<std::size_t>(jpegSize));
    }
    std::free(jpeg);
    return picture;
}

}  // namespace

// Only the text after the last dot counts, compared in lower case. "a.HEIC" matches, but
// "a.heic.jpg" and a name without a dot do not.
bool IsHeicDisplayName(const std::wstring& displayName)
{
    const std::size_t dot = displayName.rfind(L'.');
    return dot != std::wstring::npos && LowerCaseText(displayName.substr(dot)) == L".heic";
}

// A picture that fits in the box is centred at its own size. A larger one is scaled down keeping
// its aspect ratio, filling the height when the box is relatively wider and the width otherwise.
// For example, 200×100 in a 100×100 box becomes 100×50, placed 25 px down.
bool PreviewPictureRect(int width, int height, const RECT& box, RECT* target)
{
    if (width <= 0 || height <= 0) return false;
    const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
    int drawnWidth = width, drawnHeight = height, x = 0, y = 0;
    if (width <= boxWidth && height <= boxHeight) {
        x = box.left + (boxWidth - width) / 2;
        y = box.top + (boxHeight - height) / 2;
    } else {
        const float boxRatio = static_cast<float>(boxWidth) / static_cast<float>(boxHeight);
        const float pictureRatio = static_cast<float>(width) / static_cast<float>(height);
        // A box of zero width has a ratio of 0 and takes the full-width branch.
        if (boxRatio > pictureRatio && boxRatio > 0) {
            drawnHeight = boxHeight;
            drawnWidth = static_cast<int>(static_cast<float>(boxHeight) * pictureRatio);
            x = box.left + (boxWidth - drawnWidth) / 2;
            y = box.top;
        } else {
            drawnWidth = boxWidth;
            drawnHeight = static_cast<int>(static_cast<float>(boxWidth) / pictureRatio);
            x = box.left;
            y = box.top + (boxHeight - drawnHeight) / 2;
        }
    }
    *target = RECT{x, y, x + drawnWidth, y + drawnHeight};
    return true;
}

bool CPreViewCtrl::DrawPicture(HDC hDC, const RECT& box)
{
    return m_owner.WithPicture([&](const Bitmap& picture) {
        RECT target{};
        if (picture.Empty() || !PreviewPictureRect(picture.Width(), picture.Height(), box, &target)) return false;
        CRenderEngine::DrawImage(hDC, picture, target, target, RECT{0, 0, picture.Width(), picture.Height()});
        return true;
    });
}

bool CPreViewCtrl::DoPaint(HDC hDC, const RECT& rcPaint)
{
    CLabelUI::DoPaint(hDC, rcPaint);
    const RECT& area = GetPos();
    // While a HEIC is decoding, only the loading text is drawn, 20 px above the middle of the
    // control.
    if (m_owner.IsHeic() && m_owner.IsLoading()) {
        RECT text = area;
        text.top = area.top + (area.bottom - area.top) / 2 - 20;
        CRenderEngine::DrawTextW(hDC, m_pManager, text, LoadLangString(L"PreViewLoading", L"UI"), kLoadingTextColor,
                                 kLoadingTextFont, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
        return true;
    }
    // The picture is inset 4 px on each side.
    DrawPicture(hDC, RECT{area.left + 4, area.top + 4, area.right - 4, area.bottom - 4});
    return true;
}

CPreViewWindow::CPreViewWindow(std::wstring path, const std::wstring& displayName)
    : m_path(std::move(path)), m_fileSize(GetFileSizeByPath(m_path, true)), m_heic(IsHeicDisplayName(displayName))
{
}

CPreViewWindow::~CPreViewWindow()
{
    // m_closing makes the loader skip decoding and posting. The join is needed because the loader
    // uses this object.
    m_closing.store(true);
    if (m_loader.joinable()) m_loader.join();
}

// The window deletes itself here, which is why ShowPicturePreview creates it with new and never
// frees it.
void CPreViewWindow::OnFinalMessage(HWND) { delete this; }

LRESULT CPreViewWindow::OnKillFocus(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = true;
    return 0;
}

CControlUI* CPreViewWindow::CreateControl(const wchar_t* pstrClass)
{
    if (pstrClass != nullptr && std::wstring(pstrClass) == L"PreViewCtrl") return new CPreViewCtrl(*this);
    return nullptr;
}

void CPreViewWindow::InitWindow(TNotifyUI&)
{
    CWaitCursor wait;
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabView"))) tab->SelectItem(1);
    wchar_t size[260] = {};
    FormatFileSize(m_fileSize, size, sizeof(size));
    SetDlgItemTextW(L"caption", FormatWithArguments(LoadLangString(L"PrevFileSize", L"UI"), {std::wstring_view(size)}));
    // Loading is set before the thread starts, so the first paint already shows the loading text.
    m_loading.store(true);
    m_loader = std::thread(&CPreViewWindow::LoadPicture, this, GetHWND());
}

void CPreViewWindow::LoadPicture(HWND window)
{
    Bitmap picture;
    std::vector<std::uint8_t> bytes;
    // The HEIC ceiling comes from the HEIF limits. Other pictures use the 512 MiB ceiling above.
    const std::size_t limit = m_heic ? static_cast<std::size_t>(kMaxHeifFileBytes) : kMaxPictureFileBytes;
    // A failed read, or a window already closing, leaves the picture empty, and the ready handler
    // then treats it as not shown.
    if (ReadWholeFile(WideToUtf8(m_path), limit, bytes).ok() && !m_closing.load()) {
        picture = m_heic ? DecodeHeic(bytes) : CreateHBitmapFromMemory(bytes.data(), bytes.size());
    }
    {
        std::lock_guard<std::mutex> hold(m_pictureLock);
        m_picture = std::move(picture);
    }
    // The flag is cleared only after the picture is stored, so a paint that no longer sees loading
    // finds the picture in place.
    m_loading.store(false);
    // Nothing is posted while the window is closing.
    if (!m_closing.load()) ::PostMessage(window, WM_PREVIEW_READY, 0, 0);
    m_loaded.store(true);  // after the message: a window seen loaded has its answer queued
}

void CPreViewWindow::Notify(TNotifyUI& msg)
{
    MyBaseWindow::Notify(msg);
    if (msg.sType == L"click") OnClick(msg);
}

void CPreViewWindow::OnClick(TNotifyUI& msg)
{
    if (msg.pSender != nullptr && msg.pSender->GetName() == L"btnClose") Close(1);
}

LRESULT CPreViewWindow::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, bool& bHandled)
{
    if (uMsg != WM_PREVIEW_READY) {
        bHandled = false;
        return 0;
    }
    bHandled = true;
    // An empty picture sends the view back to tab page 0, and a decoded one repaints the preview
    // area.
    const bool shown = WithPicture([](const Bitmap& picture) { return !picture.Empty(); });
    if (!shown) {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabView"))) tab->SelectItem(0);
    } else if (CControlUI* area = m_pm.FindControl(L"layPreViewCtrl")) {
        area->Invalidate();
    }
    return 0;
}

void ShowPicturePreview(HWND parent, const std::wstring& path, const std::wstring& displayName)
{
    auto* window = new CPreViewWindow(path, displayName);
    // WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME
    window->Create(parent, L"", 0x96CC0000u, 0x100);
    window->CenterWindow();
    // ShowModal runs the window until it closes, and OnFinalMessage then frees it.
    window->ShowModal();
}
