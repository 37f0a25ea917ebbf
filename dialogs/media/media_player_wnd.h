// CMediaPlayerWnd: the modal window that plays one media file of a backup ("MediaPlayerWnd.xml"
// with its "Caption.xml" and "PlayPanel.xml"). A preparation thread turns voice notes into
// playable copies in a private work folder; SILK voice notes then go to the PCM voice player,
// everything else to the file player, whose video shows in "wndMedia".
//
// The pages of "tabCaption": 0 audio, 1 video, 2 other kind or playback failed, 3 preparing,
// 4 decoder pack downloading, 5 installing, 6 playback failed after the pack was installed,
// 7 extension not playable.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dialogs/media/media_preparation.h"
#include "dialogs/media/mem_player.h"
#include "dialogs/media/pcm_wave_player.h"
#include "foundation/ui/my_base_window.h"

namespace DuiLib {
class CSliderUI;
class CLabelUI;
}

// Set once the decoder pack has been installed in this process; chooses the failure page.
extern std::atomic<bool> DecoderPackInstalled;

constexpr UINT WM_PLAYER_REFRESH = WM_USER + 1;
constexpr UINT WM_MEDIA_PREPARED = WM_USER + 2;
constexpr UINT WM_HIDE_VIDEO_AREA = WM_USER + 3;
// Posted by workers (the preparation thread, the decoder installer): wParam the page.
constexpr UINT WM_SELECT_CAPTION_PAGE = WM_USER + 4;

constexpr UINT kPlayerTimerId = 150;

class CMediaPlayerWnd;

// The decoder pack installer bound to a player window. It reports through posted
// WM_SELECT_CAPTION_PAGE, RequestReplay and closing the window.
class IDecoderInstaller {
public:
    virtual ~IDecoderInstaller() = default;
    virtual void Start(int mode) = 0;
};
using DecoderInstallerFactory = std::function<std::unique_ptr<IDecoderInstaller>(CMediaPlayerWnd&)>;

// What the window plays with; tests hand in doubles.
struct MediaPlayerParts {
    std::function<std::unique_ptr<CMemPlayer>()> filePlayer;
    std::function<std::unique_ptr<CPcmWavePlayer>()> voicePlayer;
    DecoderInstallerFactory installer;
};

class CMediaPlayerWnd : public MyBaseWindow {
public:
    explicit CMediaPlayerWnd(MediaPlayerParts parts = {});
    // Under a wait cursor: stops the player, waits for the preparation, tells a voice player
    // to stop, removes the work folder.
    ~CMediaPlayerWnd() override;

    // Before Create: kind 0 audio, 1 video, 2 other; the extension without the dot.
    void SetMedia(int playerKind, const std::wstring& path, const std::wstring& extension);

    DuiLib::CDuiString GetSkinFile() override { return L"MediaPlayerWnd.xml"; }
    void Init() override;
    void InitWindow(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(const wchar_t* pstrClass) override;

    void SelectCaptionPage(int page);
    void EnablePlayControls(bool enabled);
    // The decoder installer asks for the file to be shown again in a new window.
    void RequestReplay() { m_replayRequested.store(true); }
    bool ReplayRequested() const { return m_replayRequested.load(); }

    void StartPlayback();
    void UpdateProgress();

    CMemPlayer* Player() const { return m_player.get(); }
    CPcmWavePlayer* VoicePlayer() const { return m_wavePlayer.get(); }

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    void PrepareMedia(HWND window);
    void OnMediaPrepared(bool pcm);
    bool OnVolumeSliderNotify(void* param);
    bool OnPlaySliderNotify(void* param);

    MediaPlayerParts m_parts;
    std::atomic<bool> m_replayRequested{false};
    int m_playerKind = 2;
    std::wstring m_extension;
    std::unique_ptr<CMemPlayer> m_player;
    // Written by the preparation thread before it posts WM_MEDIA_PREPARED.
    std::wstring m_filePath;
    std::uint64_t m_fileSize = 0;
    std::wstring m_workFolder;
    DuiLib::CSliderUI* m_playSlider = nullptr;
    DuiLib::CLabelUI* m_timeLabel = nullptr;
    std::unique_ptr<IDecoderInstaller> m_installer;
    std::unique_ptr<CPcmWavePlayer> m_wavePlayer;
    // Last member: it reads the ones above until it ends.
    std::thread m_prepareThread;
};

// "%H:%M:%S" of whole seconds, as the time label shows them.
std::wstring FormatPlayTime(std::int64_t seconds);

// Opens the player window for the file modally over the parent and returns whether the
// decoder installer asked for the file to be shown again (the caller then opens a second
// window the same way). Without an installer, "btnGetDecode" installs nothing.
bool RunMediaPlayer(HWND parent, int playerKind, const std::wstring& path, const std::wstring& extension,
                    DecoderInstallerFactory installer = {});
