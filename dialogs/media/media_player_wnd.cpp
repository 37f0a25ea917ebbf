/*
 * Runs the media player window. A worker thread prepares the file and posts messages back. The UI
 * thread handles those messages: it picks a caption page and starts either the file player or the
 * PCM voice player, and a one-second timer refreshes the time label and position slider.
 * MediaPlayerParts can replace both players and supply the decoder installer, which Init builds
 * with the window itself. The preparation thread writes the path and size before it posts, and the
 * destructor joins it before those members go away.
 */
#include "dialogs/media/media_player_wnd.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <utility>

#include "foundation/language/file_size_text.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/web_pages.h"
#include "platform/duilib/backend/wnd_ui.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/controls/progress.h"
#include "platform/duilib/core/delegate.h"
#include "platform/duilib/core/dialog_builder.h"
#include "platform/duilib/core/wait_cursor.h"
#include "platform/text/utf.h"

using namespace DuiLib;

// Only read when playback fails, to pick page 6 with "errCode2" over page 2 with "errCode"; tests
// store it before opening a window and reset it afterwards, since it outlives every window.
std::atomic<bool> DecoderPackInstalled{false};

namespace {

// Switched together: off while preparing, on once the file goes to the file player, and left off
// for voice notes; tests use the enabled state of "sliderPlay" to tell whether the file reached
// the player.
constexpr const wchar_t* kPlayControls[] = {L"btnPlay",      L"btnPause",  L"btnFastBackward",
                                            L"sliderPlay",   L"btnFastForward", L"labelPlayTime",
                                            L"btnVolume",    L"btnVolumeZero",  L"sliderVol"};

std::wstring UiText(const wchar_t* key) { return LoadLangString(key, L"UI"); }

std::wstring SizeText(std::uint64_t size)
{
    wchar_t buffer[260] = {};
    // The helper writes the size text into the zeroed buffer, which becomes the returned string up
    // to its first null.
    FormatFileSize(size, buffer, sizeof(buffer));
    return buffer;
}

}  // namespace

std::wstring FormatPlayTime(std::int64_t seconds)
{
    // The seconds are read as a time since the epoch and broken down in UTC, so only the time of
    // day shows: 65 gives 00:01:05, and 90000 (one day plus an hour) gives 01:00:00. If the
    // breakdown fails, the text is zero.
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr) return L"00:00:00";
    char text[64] = {};
    std::strftime(text, sizeof(text), "%H:%M:%S", &parts);
    return Utf8ToWide(text);
}

CMediaPlayerWnd::CMediaPlayerWnd(MediaPlayerParts parts) : m_parts(std::move(parts))
{
    // Without a factory the real file player is used; the factory runs here, in the constructor,
    // so it sees the caller's state at construction time.
    m_player = m_parts.filePlayer ? m_parts.filePlayer() : std::make_unique<CMemPlayer>();
}

CMediaPlayerWnd::~CMediaPlayerWnd()
{
    // Stopping the player first lets the preparation thread and any playback wind down before the
    // join; the thread must end before the members it reads (path, extension, work folder) are
    // destroyed.
    CWaitCursor wait;
    if (m_player != nullptr) m_player->Stop();
    if (m_prepareThread.joinable()) m_prepareThread.join();
    if (m_wavePlayer != nullptr) m_wavePlayer->SetStop();
    m_installer.reset();
    // The player's video widget lives in the window: the player goes first.
    m_player.reset();
    // Removal errors are ignored, so a folder that cannot be removed never throws from the
    // destructor.
    if (!m_workFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(m_workFolder), ignored);
    }
}

void CMediaPlayerWnd::SetMedia(int playerKind, const std::wstring& path, const std::wstring& extension)
{
    m_playerKind = playerKind;
    m_filePath = path;
    m_extension = extension;
}

void CMediaPlayerWnd::Init()
{
    MyBaseWindow::Init();
    ResizeClient(560, 350, SWP_NOZORDER);
    auto* volume = dynamic_cast<CSliderUI*>(m_pm.FindControl(L"sliderVol"));
    m_playSlider = dynamic_cast<CSliderUI*>(m_pm.FindControl(L"sliderPlay"));
    m_timeLabel = dynamic_cast<CLabelUI*>(m_pm.FindControl(L"labelPlayTime"));
    if (volume != nullptr) volume->OnNotify += MakeDelegate(this, &CMediaPlayerWnd::OnVolumeSliderNotify);
    if (m_playSlider != nullptr) m_playSlider->OnNotify += MakeDelegate(this, &CMediaPlayerWnd::OnPlaySliderNotify);
    if (auto* video = dynamic_cast<CWndUI*>(m_pm.FindControl(L"wndMedia"))) m_player->SetVideoWindow(video);
    // The factory gets the window itself, so the installer can post pages and call RequestReplay
    // on it; without a factory "btnGetDecode" only shows page 2.
    if (m_parts.installer) m_installer = m_parts.installer(*this);
}

void CMediaPlayerWnd::InitWindow(TNotifyUI&)
{
    EnablePlayControls(false);
    SelectCaptionPage(3);
    // Each window gets its own work folder for prepared copies, and the destructor removes it; the
    // backup file itself is never written.
    m_workFolder = MakePlayerWorkFolder(TempWorkFolder);
    // The HWND is passed by value so the thread reports only through posted messages, handled in
    // HandleCustomMessage on the UI thread.
    m_prepareThread = std::thread(&CMediaPlayerWnd::PrepareMedia, this, GetHWND());
}

void CMediaPlayerWnd::PrepareMedia(HWND window)
{
    PreparedMedia prepared = PrepareMediaFile(m_filePath, m_extension, m_workFolder);
    if (prepared.voiceNote) ::PostMessage(window, WM_HIDE_VIDEO_AREA, 0, 0);
    m_fileSize = prepared.size;
    // The path becomes the prepared copy, for example "name.aud.amr" inside the work folder, or
    // stays the source when no copy is needed.
    m_filePath = std::move(prepared.path);
    ::PostMessage(window, WM_SELECT_CAPTION_PAGE, static_cast<WPARAM>(m_playerKind), 0);
    if (m_playerKind == 1) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::PostMessage(window, WM_MEDIA_PREPARED, prepared.pcm ? 1 : 0, 0);
}

void CMediaPlayerWnd::Notify(TNotifyUI& msg)
{
    if (msg.sType == L"windowinit") InitWindow(msg);
    else if (msg.sType == L"click") OnClick(msg);
}

// Names are matched case-insensitively. "Caption" and "PlayPanel" are built from their XML files
// into this window's paint manager, so their controls are found through m_pm like the main skin's;
// any other class name gets nullptr here.
CControlUI* CMediaPlayerWnd::CreateControl(const wchar_t* pstrClass)
{
    const std::wstring name = pstrClass != nullptr ? pstrClass : L"";
    auto is = [&](const wchar_t* known) { return ::wcscasecmp(name.c_str(), known) == 0; };
    if (is(L"Caption") || is(L"PlayPanel")) {
        CDialogBuilder builder;
        return builder.Create(is(L"Caption") ? L"Caption.xml" : L"PlayPanel.xml", nullptr, nullptr, &m_pm);
    }
    if (is(L"WndMediaDisplay")) return new CWndUI();
    return nullptr;
}

void CMediaPlayerWnd::SelectCaptionPage(int page)
{
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabCaption"))) tab->SelectItem(page);
}

void CMediaPlayerWnd::EnablePlayControls(bool enabled)
{
    for (const wchar_t* name : kPlayControls) EnableWindow(name, enabled);
}

// Every message not listed sets bHandled to false so the base window still processes it; lParam is
// never read.
LRESULT CMediaPlayerWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled)
{
    bHandled = true;
    switch (uMsg) {
    case WM_PLAYER_REFRESH:
        UpdateProgress();
        return 0;
    case WM_MEDIA_PREPARED:
        OnMediaPrepared(wParam == 1);
        return 0;
    case WM_HIDE_VIDEO_AREA:
        ShowWindow(L"ctnPlayWnd", false);
        return 0;
    case WM_SELECT_CAPTION_PAGE:
        SelectCaptionPage(static_cast<int>(wParam));
        return 0;
    default:
        bHandled = false;
        return 0;
    }
}

void CMediaPlayerWnd::OnMediaPrepared(bool pcm)
{
    if (m_pm.FindControl(L"PlayerTitle") != nullptr) {
        SetDlgItemTextW(L"PlayerTitle", FormatWithArguments(UiText(L"PreviewTitle"), {SizeText(m_fileSize)}));
    }
    // Non-PCM files go to the file player; PCM voice notes go to a voice player made now, so a
    // test's factory reads the test's state at this moment.
    if (!pcm) {
        StartPlayback();
        return;
    }
    m_wavePlayer = m_parts.voicePlayer ? m_parts.voicePlayer() : std::make_unique<CPcmWavePlayer>();
    m_wavePlayer->Play(m_filePath);
}

void CMediaPlayerWnd::StartPlayback()
{
    // Extensions the player cannot play show page 7 and never reach the player, so the play
    // controls stay off.
    if (!IsPlayableMediaExt(m_extension)) {
        SelectCaptionPage(7);
        return;
    }
    EnablePlayControls(true);
    if (m_pm.FindControl(L"wndMedia") == nullptr) return;
    ::SetTimer(GetHWND(), kPlayerTimerId, 1000);
    // An exception from the player counts as -1, so it shows the same failure page as a negative
    // result.
    std::int32_t result = -1;
    try {
        result = m_player->OpenFile(m_filePath, m_playerKind);
    } catch (...) {
        result = -1;
    }
    // A zero size is treated as nothing to report, for example a missing file: the page chosen by
    // kind stays and no code is written. Otherwise a result like kMediaNoDecoder shows as "Failed
    // -2147220891".
    if (result >= 0 || m_fileSize == 0) return;
    const std::wstring text = FormatWithArguments(UiText(L"PlayFailed"), {static_cast<int>(result)});
    const bool installed = DecoderPackInstalled.load();
    SelectCaptionPage(installed ? 6 : 2);
    SetDlgItemTextW(installed ? L"errCode2" : L"errCode", text);
}

void CMediaPlayerWnd::UpdateProgress()
{
    if (m_timeLabel == nullptr || m_playSlider == nullptr) return;
    // Whole seconds only: the test player's 65 seconds plus 4,000,000 units shows as 00:01:05.
    const std::int64_t duration = m_player->GetDuration() / kMediaUnitsPerSecond;
    const std::int64_t position = m_player->GetCurrentPosition() / kMediaUnitsPerSecond;
    m_timeLabel->SetText(FormatPlayTime(position) + L"/" + FormatPlayTime(duration));
    m_playSlider->SetValue(m_player->GetPositionPermille());
}

LRESULT CMediaPlayerWnd::OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // The base handler runs for every timer; only kPlayerTimerId refreshes the progress.
    const LRESULT result = MyBaseWindow::OnTimer(uMsg, wParam, lParam, bHandled);
    if (wParam == kPlayerTimerId) UpdateProgress();
    return result;
}

void CMediaPlayerWnd::OnClick(TNotifyUI& msg)
{
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btnClose") {
        Close(1);
    } else if (name == L"btnPlay") {
        ShowWindow(L"btnPlay", false);
        ShowWindow(L"btnPause", true);
        m_player->SetPlaying(true);
    } else if (name == L"btnPause") {
        ShowWindow(L"btnPlay", true);
        ShowWindow(L"btnPause", false);
        m_player->SetPlaying(false);
    } else if (name == L"btnStop") {
        ::KillTimer(GetHWND(), kPlayerTimerId);
        m_player->Stop();
    } else if (name == L"btnVolume") {
        m_player->SetVolumePercent(-10000);
        ShowWindow(L"btnVolumeZero", true);
        // The mute and unmute buttons take turns; the unmute path restores the volume slider's
        // value, for example 40.
        msg.pSender->SetVisible(false);
    } else if (name == L"btnVolumeZero") {
        if (auto* volume = dynamic_cast<CSliderUI*>(m_pm.FindControl(L"sliderVol"))) {
            m_player->SetVolumePercent(volume->GetValue());
            ShowWindow(L"btnVolume", true);
            msg.pSender->SetVisible(false);
        }
    } else if (name == L"btnFastBackward" || name == L"btnFastForward") {
        if (name == L"btnFastBackward") m_player->SeekBackward();
        else m_player->SeekForward();
        // The refresh goes through the message queue, and its handler asks the player again
        // instead of reading the posted permille.
        PostMessage(WM_PLAYER_REFRESH, 0, m_player->GetPositionPermille());
    } else if (name == L"btnGetDecode") {
        // Without an installer there is nothing to fetch: the failure page stays.
        SelectCaptionPage(m_installer != nullptr ? 4 : 2);
        if (m_installer != nullptr) m_installer->Start(3);
    } else if (name == L"btnQQ") {
        OpenChatPage(GetHWND());
    }
}

bool CMediaPlayerWnd::OnVolumeSliderNotify(void* param)
{
    const auto* msg = static_cast<TNotifyUI*>(param);
    if (msg != nullptr && msg->sType == L"valuechanged" && msg->pSender != nullptr) {
        m_player->SetVolumePercent(static_cast<CSliderUI*>(msg->pSender)->GetValue());
    }
    // Any notification from the volume slider, not only value changes, puts the unmute button away
    // and shows the mute button.
    ShowWindow(L"btnVolumeZero", false);
    ShowWindow(L"btnVolume", true);
    return true;
}

bool CMediaPlayerWnd::OnPlaySliderNotify(void* param)
{
    const auto* msg = static_cast<TNotifyUI*>(param);
    if (msg != nullptr && msg->sType == L"valuechanged" && msg->pSender != nullptr) {
        // The seek goes one above the slider's value: a slider at 520 seeks to 521.
        m_player->SeekPermille(static_cast<CSliderUI*>(msg->pSender)->GetValue() + 1);
    }
    return true;
}

bool RunMediaPlayer(HWND parent, int playerKind, const std::wstring& path, const std::wstring& extension,
                    DecoderInstallerFactory installer)
{
    MediaPlayerParts parts;
    parts.installer = std::move(installer);
    // The window lives on this stack frame, so ShowModal blocks until it closes, and its
    // destructor runs only after the replay flag has been read.
    CMediaPlayerWnd window(std::move(parts));
    window.SetMedia(playerKind, path, extension);
    // WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
    // WS_EX_WINDOWEDGE | WS_EX_ACCEPTFILES
    window.Create(parent, L"", 0x10CB0000u, 0x110);
    window.ShowModal();
    return window.ReplayRequested();
}
