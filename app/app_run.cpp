#include "app/app_run.h"

#include <filesystem>

#include "app/command_switches.h"
#include "app/end_signals.h"
#include "device/apple_library.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/language/message_keys.h"
#include "foundation/settings/data_folders.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/process_values.h"
#include "foundation/system/run_process.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/skin_setup.h"
#include "foundation/ui/web_pages.h"
#include "platform/dynlib/dynamic_library.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/process/child_process.h"
#include "platform/text/utf.h"
#include "ui/mainframe/main_frame.h"
#include "update/server_urls.h"
#include "update/update.h"

namespace {

constexpr int kUninstallFeedbackProductId = 21;
constexpr int kActionUninstall = 2;
constexpr int kActionStart = 3;
// WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX.
constexpr DuiLib::DWORD kMainWindowStyle = 0x10CB0000u;

bool IsFile(const std::wstring& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(WideToUtf8(path), error);
}

// "/uninstall": the running window is closed and the uninstaller, when there is one, started
// in the program folder.
void RunUninstaller()
{
    if (HWND running = DuiLib::FindWindowByClass(L"TessalyWndClass")) ::PostMessage(running, DuiLib::WM_CLOSE, 0, 0);
    const std::wstring uninstaller = GetProgramFilePath(L"uninst.exe");
    if (!IsFile(uninstaller)) return;
    SpawnResult started = ChildProcess::StartIn({WideToUtf8(uninstaller)}, WideToUtf8(ProgramFolder), true);
    if (!started.ok()) WriteLogLineA("The uninstaller could not be started (errno %d)", started.error);
}

// The add-on of the user's data folder, loaded for its own initialisation and kept.
void LoadAddOn()
{
    static DynamicLibrary addOn;
    const std::wstring path = GetDataFilePath(L"ext.so");
    if (!path.empty() && IsFile(path) && !addOn.Open(WideToUtf8(path)))
        WriteLogLineA("The add-on could not be loaded: %s", addOn.Error().c_str());
}

}  // namespace

int CAppRun(const std::wstring& commandLine, AppParts& parts)
{
    if (!OpenSkinPackage()) {
        const std::wstring text = LoadLangString(L"SkinLost", L"UI");
        if (parts.showPlainBox) parts.showPlainBox(text, L"Error");
        return 0;
    }
    DuiLib::CPaintManagerUI::SetInstance(nullptr);
    DuiLib::RegisterIconResource(kProgramIconResource, L"icon/app.png");

    if (HasSwitch(commandLine, kSwitchUninstall)) {
        RunUninstaller();
        return 0;
    }
    if (HasSwitch(commandLine, kSwitchUninstallFeedback)) {
        if (parts.reportClient) parts.reportClient->SendAction(kActionUninstall, false);
        if (theUpdate.GetOpenUninstallFeedback() == 1)
            OpenUrl(FormatWithArguments(ServerUrls().UninstallFeedbackUrl, {kUninstallFeedbackProductId}), nullptr);
        return 0;
    }
    if (parts.showInstallGuide && theOemBranding.guideMobileRecover && HasSwitch(commandLine, kSwitchInstallGuide))
        parts.showInstallGuide();
    if (parts.updates && parts.updates->IsSettingsLoaded() && parts.updates->HasDownloadedInstaller() &&
        parts.updates->RunDownloadedInstaller(nullptr))
        return 0;
    LoadAddOn();
    if (parts.reportClient) parts.reportClient->SendAction(kActionStart, true);
    if (parts.showWelcome && !HasSwitch(commandLine, kSwitchNoWelcome)) parts.showWelcome();

    if (LoadAppleMobileDeviceLibrary() == kAppleLibraryMissing) {
        ShowEncodedError(std::string(EncodedLowOS), nullptr);
        return 0;
    }
    // From the main window on, a signal that ends the program ends this loop and the window
    // goes as at a close; one that comes while it goes changes nothing.
    const CEndSignals endSignals(parts.endDeadline);
    MainFrameParts frameParts = parts.makeMainFrameParts ? parts.makeMainFrameParts() : MainFrameParts{};
    frameParts.endBegins = parts.endBegins;
    auto* frame = new CMainFrame(std::move(frameParts));
    HWND window = frame->Create(nullptr, ProductDisplayName.c_str(), kMainWindowStyle, 0);
    if (window == nullptr) {
        delete frame;
        return 0;
    }
    frame->CenterWindow();
    frame->SetIcon(kProgramIconResource);
    if (parts.updates && !parts.updates->IsCheckRunning()) parts.updates->StartDailyCheck(window);
    DuiLib::CPaintManagerUI::MessageLoop();
    // A window that ended the loop without closing (the program ends for want of Apple's
    // backup tool) goes now; its object deletes itself.
    if (::IsWindow(window)) DuiLib::DestroyWindow(window);
    return 0;
}
