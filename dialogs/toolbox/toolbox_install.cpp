// The rows' clicks: a web page, an installed tool, or the download and run of a tool's
// installer on an install thread, with the download's reports posted to the window.
#include "dialogs/toolbox/toolbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dialogs/toolbox/toolbox_data.h"
#include "foundation/diagnostics/log.h"
#include "foundation/net/verified_download.h"
#include "foundation/settings/data_folders.h"
#include "platform/duilib/controls/progress.h"
#include "platform/folders/create_folder.h"
#include "platform/text/utf.h"
#include "update/usable_installer.h"

using namespace DuiLib;

namespace {

// An installed tool is started when it is a program for this system.
bool IsStartableTool(const std::wstring& path)
{
    const FileDescriptor file(::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info;
    return file.ok() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && !IsWindowsProgram(file.get());
}

// Where a tool's installer goes: a folder of the per-user data folder that only the user
// can enter, apart from the program's own files there. Empty for a name that is no plain
// file name or when the folder cannot be had.
std::wstring ToolInstallerPath(const std::wstring& name)
{
    const std::wstring folder = GetDataFilePath(L"tools");
    if (folder.empty() || !IsPlainFileName(name)) return {};
    const std::string path = WideToUtf8(folder);
    CreateFolderPath(path, 0700);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
    ::chmod(path.c_str(), 0700);
    return JoinPath(folder, name);
}

}  // namespace

void CToolbox::OnButtonClick(CControlUI* button)
{
    CControlUI* item = button->GetParent();
    if (item == nullptr) return;
    const std::wstring userData = item->GetUserData();
    const std::wstring url = GetUserDataValue(userData, L"url");
    if (!url.empty()) {
        // Only web pages: any other address could name a local program.
        if (IsWebAddress(url)) m_actions.openAddress(url);
        else WriteLogLine(L"[toolbox] An entry's address is no web page; not opened.");
        return;
    }
    const std::wstring folder = GetInstalledPath(userData);
    if (IsInstalled(folder)) {
        const std::wstring exe = GetUserDataValue(userData, L"exe");
        const std::wstring program = JoinPath(folder, exe);
        if (IsPlainFileName(exe) && IsStartableTool(program)) m_actions.startProgram({WideToUtf8(program)});
        else WriteLogLine(L"[toolbox] An installed tool's program is not started: no plain name or no program for this system.");
        return;
    }
    button->SetVisible(false);
    if (auto* progress = dynamic_cast<CProgressUI*>(m_pm.FindSubControlByName(item, L"progress"))) {
        progress->SetValue(0);
        progress->SetVisible(true);
    }
    StartInstall(GetUserDataValue(userData, L"installer"), GetUserDataValue(userData, L"setupcommond"), item);
}

bool CToolbox::IsInstalling(int index) const
{
    const auto job = m_installJobs.find(index);
    return job != m_installJobs.end() && !job->second.done->load();
}

void CToolbox::StartInstall(const std::wstring& installer, const std::wstring& parameters, CControlUI* item)
{
    const int index = IndexOf(item);
    if (index < 0) return;
    if (const auto job = m_installJobs.find(index); job != m_installJobs.end()) {
        if (!job->second.done->load()) return;
        job->second.thread.join();
        m_installJobs.erase(job);
    }
    InstallRecord record{installer, m_actions.serviceUrl() + L"/download/" + installer, parameters, index, m_hWnd};
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, record, done] {
        const UINT result = InstallThread(record);
        // Marked as ended before the row hears of it: a click on the row after its result
        // always starts anew, and one refused before it is answered by that result.
        done->store(true);
        ::PostMessage(record.window, result, 0, record.index);
    });
    m_installJobs.emplace(index, InstallJob{std::move(thread), std::move(done)});
}

UINT CToolbox::InstallThread(const InstallRecord& record)
{
    const std::wstring target = ToolInstallerPath(record.installer);
    if (target.empty()) {
        WriteLogLine(L"[toolbox] An installer's name is no plain file name, or its folder is unusable; not downloaded.");
        return WM_TOOL_FAILED;
    }
    const CUrlDownloader downloader{record.index, this};
    if (DownloadVerifiedFile(downloader, record.address, target, kMaxInstallerBytes, &m_stop) != S_OK) {
        DeleteDownloadedFile(target);
        return WM_TOOL_FAILED;
    }
    const FileDescriptor file = OpenUsableInstaller(target);
    const std::optional<std::vector<std::string>> arguments = SplitInstallerArguments(record.parameters);
    if (!file.ok() || !arguments) {
        WriteLogLine(L"[toolbox] A downloaded installer is no program for this system or has unusable parameters; "
                     L"deleted.");
        DeleteDownloadedFile(target);
        return WM_TOOL_FAILED;
    }
    ::fchmod(file.get(), 0700);
    std::vector<std::string> argv{WideToUtf8(target)};
    argv.insert(argv.end(), arguments->begin(), arguments->end());
    if (!m_actions.runInstaller(argv, m_stop)) return WM_TOOL_FAILED;
    return m_stop.load() ? WM_TOOL_FAILED : WM_TOOL_INSTALLED;
}

void CToolbox::StopInstalls()
{
    if (m_installJobs.empty()) return;
    m_stop.store(true);
    for (auto& [index, job] : m_installJobs) job.thread.join();
    m_installJobs.clear();
}

int CToolbox::OnHttpStatus(int status, int context)
{
    if (status != 200) ::PostMessage(m_window.load(), WM_TOOL_FAILED, 0, context);
    return 0;
}

int CToolbox::OnDownLoadProgress(int failed, int, int done, int total, int context)
{
    if (m_stop.load() || failed != 0) return 1;
    const float share = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 0.0f;
    ::PostMessage(m_window.load(), WM_TOOL_PROGRESS, static_cast<WPARAM>(static_cast<int>(share * 100.0f)), context);
    return 0;
}

int CToolbox::OnDownLoadFinish(int context)
{
    ::PostMessage(m_window.load(), WM_TOOL_DOWNLOADED, 0, context);
    return 0;
}
