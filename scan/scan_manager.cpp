/*
 * Bridges the program and the scan library: the constructor resolves StartScan and StopScan, Start
 * gives each run a ScanThread and a detached thread that calls RunScan, and the library's
 * callbacks on that thread wait on the run's pause event, file media chains in the media store and
 * post window messages. Start, Stop, Pause and Resume act on the current ScanThread, read under
 * threadMutex_, while stopRequested_ keeps a run that has not reached the library from starting
 * it. WeChat accounts are chosen before the library is called, so scanAccounts and accountNames
 * match the accountIndex of its reports.
 */
#include "scan/scan_manager.h"

#include <cwctype>
#include <thread>

#include "foundation/settings/app_settings.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "foundation/text/format_arguments.h"
#include "update/update.h"

namespace {

// [SECTION] Constants of the bridge

constexpr std::uint32_t kEarlierScanWaitMs = 15000;
// A selection with either bit makes RunScan choose WeChat accounts first.
constexpr std::uint32_t kWeChatTypes = DataTypeWxAddressBook | DataTypeWxChat;
constexpr std::uint32_t kMediaTypes = AllDataTypes & ~RecordDataTypes;
// Phase 3 lines use the "ScanProgress2" text; every other progress phase uses "ScanProgress1".
constexpr int kPhaseSecondFormat = 3;

// The run whose thread is calling: callbacks wait on their own run's pause event.
thread_local const void* callingRun = nullptr;

// Reads the digits at the start of the text, so "16.4.1" gives 16 and a text that starts with a
// non-digit gives 0; adding stops once the value passes 100000, which keeps it far below the int
// limit.
int LeadingInteger(const std::wstring& text)
{
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9' || value > 100000) break;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// Compares character by character after lowercasing; texts of different lengths are never equal.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    }
    return true;
}

// Unlinks the account from its chain and destroys it.
void DropAccount(WxAccountList& list, WxAccountRecord* account)
{
    (account->prev ? account->prev->next : list.first) = account->next;
    (account->next ? account->next->prev : list.last) = account->prev;
    // The record is deleted here, so the caller must read account->next before the call.
    --list.count;
    delete account;
}

}  // namespace

// [SECTION] Library and control (UI thread)

CScanManager::CScanManager(IScanOwner* mainWindow, const std::string& libraryPath) : mainWindow_(mainWindow)
{
    // Without a path the library is taken from the program folder, e.g. "<folder>/ScanManager.so".
    const std::string path = libraryPath.empty() ? WideToUtf8(ProgramFolder) + "/" + kScanLibraryName : libraryPath;
    // On failure both entry points stay null, so IsLibraryLoaded is false and Start does nothing.
    if (!library_.Open(path)) return;
    startScan_ = reinterpret_cast<StartScanFunction>(library_.Symbol("StartScan"));
    stopScan_ = reinterpret_cast<StopScanFunction>(library_.Symbol("StopScan"));
    // Both entry points are needed; with one missing, both are cleared and the library closed, so
    // no run can call a null StopScan.
    if (!startScan_ || !stopScan_) {
        startScan_ = nullptr;
        stopScan_ = nullptr;
        library_.Close();
    }
}

CScanManager::~CScanManager() = default;

void CScanManager::Start()
{
    if (!mainWindow_ || !startScan_) return;
    std::shared_ptr<ScanThread> earlier = CurrentThread();
    // A run still going is asked to stop and given at most 15 seconds; after that the new run
    // replaces it anyway.
    if (earlier) {
        stopRequested_ = true;
        earlier->ended.Wait(kEarlierScanWaitMs);
    }
    auto thread = std::make_shared<ScanThread>();
    {
        const std::lock_guard<std::mutex> lock(threadMutex_);
        // Stored before the thread starts, so the new thread's callbacks find their own ScanThread
        // as the current one.
        scanThread_ = thread;
    }
    // Cleared only after the wait, so the stop meant for the earlier run does not cancel this one.
    stopRequested_ = false;
    // The thread captures this, so the owner must call Stop and WaitScanEnd before destroying the
    // manager.
    std::thread([this, thread] { ScanThreadProc(thread); }).detach();
}

void CScanManager::Stop(int mode)
{
    // The flag alone stops only a run that has not yet called StartScan.
    stopRequested_ = true;
    // the library first: a paused scan, released, stops at once instead of delivering more
    if (stopScan_) stopScan_(mode);
    if (const auto thread = CurrentThread()) thread->pauseEvent.Set();
}

void CScanManager::WaitScanEnd()
{
    stopRequested_ = true;
    if (const auto thread = CurrentThread()) thread->ended.Wait();
    stopRequested_ = false;
    // Cleared only after the run has ended, because callbacks read accountNames while it runs.
    scanAccounts.clear();
    accountNames.clear();
}

void CScanManager::Pause()
{
    // Resetting the manual event makes the library block in its next callback until Resume or Stop
    // sets it again.
    if (const auto thread = CurrentThread()) thread->pauseEvent.Reset();
}

void CScanManager::Resume()
{
    if (const auto thread = CurrentThread()) thread->pauseEvent.Set();
}

std::shared_ptr<CScanManager::ScanThread> CScanManager::CurrentThread()
{
    const std::lock_guard<std::mutex> lock(threadMutex_);
    return scanThread_;
}

// [SECTION] The scan thread

void CScanManager::ScanThreadProc(const std::shared_ptr<ScanThread>& thread)
{
    // Lets WaitWhilePaused tell this run's callbacks apart from those of a run that replaced it.
    callingRun = thread.get();
    RunScan();
    {
        const std::lock_guard<std::mutex> lock(threadMutex_);
        // Only the run still current clears the slot and the stop flag; a replaced run must leave
        // its successor's state alone.
        if (scanThread_ == thread) {
            scanThread_.reset();
            stopRequested_ = false;
        }
    }
    // Set last, so a waiter in Start or WaitScanEnd resumes only after the slot is already
    // cleared.
    thread->ended.Set();
}

bool CScanManager::RunScan()
{
    if (!mainWindow_ || stopRequested_) return false;
    const int iosMajorVersion = LeadingInteger(theDeviceVersion);
    const std::string backupRoot = WideToUtf8(theBackupRoot);
    const std::string backupFolder = WideToUtf8(theBackupFolder);
    const std::uint32_t mask = mainWindow_->GetSelectedTypes();
    // With no type selected the library is never called; the thread still ends and signals
    // normally.
    if (mask == 0) return false;
    IFileParser* files = mainWindow_->GetFileParser();
    // Accounts are chosen before the scan, so the library sees only the kept ones.
    if (files && (mask & kWeChatTypes)) SelectWeChatAccounts(*files);
    if (files && (mask & DataTypeWaChat)) files->FindWhatsAppDbs();  // rebuilt for the library
    const std::string graphic = WideToUtf8(GraphicExtList);
    const std::string video = WideToUtf8(VideoExtList);
    const std::string audio = WideToUtf8(AudioExtList);
    const std::string other = WideToUtf8(OtherExtList);
    // The strings live until StartScan returns, as the contract requires; the repeat filter is
    // passed as exactly 0 or 1.
    return startScan_(mask, backupRoot.c_str(), backupFolder.c_str(), iosMajorVersion, this, files, graphic.c_str(),
                      video.c_str(), audio.c_str(), other.c_str(), theUpdate.GetFilterRepeat() != 0 ? 1 : 0);
}

// Keeps the account chosen in the settings ("WxScan", used for one scan) and drops the
// others for good; with no choice every account stays with the index it has.
void CScanManager::SelectWeChatAccounts(IFileParser& files)
{
    WxAccountList* accounts = files.FindWeChatAccounts();
    if (!accounts) return;
    const std::wstring chosen = GetWxScanAccount(true);
    int index = 0;
    for (WxAccountRecord* account = accounts->first; account;) {
        WxAccountRecord* next = account->next;
        std::wstring name = Utf8ToWide(account->nickname.View());
        if (!chosen.empty()) {
            // An account is kept when its alias or nickname equals the chosen text, case ignored.
            if (!EqualsIgnoringCase(chosen, Utf8ToWide(account->alias.View())) && !EqualsIgnoringCase(chosen, name)) {
                DropAccount(*accounts, account);
                account = next;
                continue;
            }
            // Kept accounts are renumbered in chain order: if the second of three accounts is
            // chosen, it gets index 0.
            account->index = index++;
        }
        // Name and record are appended at the same position, which is the accountIndex later used
        // for lookup.
        accountNames.push_back(std::move(name));
        scanAccounts.push_back(account);
        account = next;
    }
}

// [SECTION] Callbacks (the library's thread)

void CScanManager::WaitWhilePaused()
{
    std::shared_ptr<ScanThread> thread = CurrentThread();
    // A callback of a replaced run never blocks on the current run's event; a thread without
    // callingRun still waits.
    if (thread && thread.get() != callingRun && callingRun) return;  // a run no longer waited for
    if (thread) thread->pauseEvent.Wait();
}

int CScanManager::OnScanData(int type, void* firstRecord)
{
    WaitWhilePaused();
    const auto bit = static_cast<std::uint32_t>(type);
    // Only a single media bit is filed in the store; every chain, type 0 included, is still posted
    // to the window.
    if (mainWindow_ && (bit & kMediaTypes) && (bit & (bit - 1)) == 0) {
        mainWindow_->GetMediaStore().AddRecords(bit, static_cast<MediaRecord*>(firstRecord));
    }
    const HWND window = mainWindow_ ? mainWindow_->GetScanWindow() : nullptr;
    if (!window) return 0;
    // PostMessage's result, nonzero when posted, is what the library receives.
    return PostMessage(window, WM_SCAN_DATA, static_cast<WPARAM>(bit), reinterpret_cast<LPARAM>(firstRecord));
}

int CScanManager::OnScanProgress(int type, int phase, int current, int total, int value5, int value6,
                                 int accountIndex)
{
    WaitWhilePaused();
    const HWND window = mainWindow_ ? mainWindow_->GetScanWindow() : nullptr;
    if (!window) return 0;
    // Skip reports bypass the thinning below and keep the permille of the last progress line.
    if (phase == kScanPhaseSkipped) {
        // Said every time, outside the thinning of progress lines, which it leaves as it was.
        auto info = std::make_unique<ScanProgressInfo>();
        info->permille = static_cast<int>(lastScanPermille_);
        info->text = FormatWithArguments(LoadLangString(L"ScanTypeSkipped", L"Message"),
                                         {ProgressTypeName(type, accountIndex)});
        info->skippedType = static_cast<std::uint32_t>(type);
        info->skipReason = value5;
        return PostPayload(window, WM_SCAN_PROGRESS, std::move(info));
    }
    if (phase == kScanPhaseMissing) {
        auto info = std::make_unique<ScanProgressInfo>();
        info->permille = static_cast<int>(lastScanPermille_);
        info->missingType = static_cast<std::uint32_t>(type);
        info->missingFiles = value5;
        return PostPayload(window, WM_SCAN_PROGRESS, std::move(info));
    }
    if (phase == kScanPhaseTablesMissing) {
        auto info = std::make_unique<ScanProgressInfo>();
        info->permille = static_cast<int>(lastScanPermille_);
        info->partialType = static_cast<std::uint32_t>(type);
        return PostPayload(window, WM_SCAN_PROGRESS, std::move(info));
    }
    // A report with current 0 starts a type afresh, so its first line is always posted.
    if (current == 0) lastScanPermille_ = 0;
    // For example, current 37 of total 200 gives 185.0; a total of 0 gives 0.
    const float permille = total != 0 ? static_cast<float>(current) / static_cast<float>(total) * 1000.0f : 0.0f;
    const int wholePermille = static_cast<int>(permille);
    // After the first line, one is posted only when the whole permille exceeds the stored value:
    // with 185.0 stored, 185.9 (whole 185) is dropped and 186 is posted.
    if (lastScanPermille_ != 0 && !(static_cast<float>(wholePermille) - lastScanPermille_ > 0)) return 0;
    lastScanPermille_ = permille;

    const std::wstring format = LoadLangString(phase == kPhaseSecondFormat ? L"ScanProgress2" : L"ScanProgress1", L"UI");
    auto info = std::make_unique<ScanProgressInfo>();
    info->permille = wholePermille;
    // The permille divided by 10 gives the percent with one decimal, e.g. 185 shows as 18.5.
    info->text = FormatWithArguments(format, {ProgressTypeName(type, accountIndex), wholePermille / 10.0, value5, value6});
    return PostPayload(window, WM_SCAN_PROGRESS, std::move(info));
}

std::wstring CScanManager::ProgressTypeName(int type, int accountIndex) const
{
    switch (type) {
    case 0:
        return LoadLangString(L"Media", L"UI");
    case DataTypeWxAddressBook:
    case DataTypeWxChat: {
        // An index outside accountNames, such as -1, gives an empty account name in the text.
        const bool known = accountIndex >= 0 && static_cast<std::size_t>(accountIndex) < accountNames.size();
        const std::wstring name = known ? accountNames[static_cast<std::size_t>(accountIndex)] : std::wstring();
        return FormatWithArguments(
            LoadLangString(type == DataTypeWxChat ? L"WxAccount" : L"WxAccountAddressBook", L"UI"), {name});
    }
    case DataTypeSms:
    case DataTypeCallHistory:
    case DataTypeAddressBook:
    case DataTypeBookMark:
    case DataTypeReminder:
    case DataTypeMemo:
    case DataTypeCalendar:
    case DataTypeWaChat:
        return LoadLangString(DataTypeLangKey(static_cast<std::uint32_t>(type)), L"UI");
    // Types not listed get an empty name.
    default:
        return {};
    }
}
