/*
 * Supplies the program's concrete parts to the run function and the main window. Thin adapters
 * forward the report-client, update and media-viewer interfaces to the global theReportClient and
 * theUpdate and to the viewer functions. ProgramRecordStore wraps a CResultStore that exists only
 * after SetOwner. ProgramParts hands over ProgramMainFrameParts as a factory rather than finished
 * parts, so the main window's parts are built when the window is, and they read the report
 * identity at that moment.
 */
#include "app/program_parts.h"

#include "app/end_deadline.h"
#include "app/program_dialogs.h"
#include "app/program_toolbox.h"
#include "dialogs/small/welcome_dlg.h"
#include "backup/runner/backup_runner.h"
#include "dialogs/install/install_guide_dlg.h"
#include "dialogs/install/online_installer.h"
#include "dialogs/media/media_player_wnd.h"
#include "dialogs/media/preview_window.h"
#include "foundation/net/report_client.h"
#include "foundation/settings/data_folders.h"
#include "scan/stores/result_store.h"
#include "ui/mainframe/road/backup_runner_part.h"
#include "ui/mainframe/road/driver_job_part.h"
#include "ui/mainframe/road/prompt_dialog_part.h"
#include "update/update.h"

namespace {

// Forwards every call to the global theReportClient and holds no state of its own, so any number
// of these share one client.
class ReportClientPart final : public IReportClient {
public:
    bool SendAction(int typeId, bool onWorkerThread) override { return theReportClient.SendAction(typeId, onWorkerThread); }
    bool UploadErrorFile(const std::wstring& path, bool onWorkerThread) override
    {
        return theReportClient.UploadErrorFile(path, onWorkerThread);
    }
    bool SendEvents(bool onWorkerThread) override { return theReportClient.SendEvents(onWorkerThread); }
};

class UpdatePart final : public IUpdateChecks {
public:
    bool IsSettingsLoaded() override { return theUpdate.IsSettingsLoaded(); }
    bool HasDownloadedInstaller() override { return theUpdate.HasDownloadedInstaller(); }
    bool RunDownloadedInstaller(HWND owner) override { return theUpdate.OfferDownloadedInstaller(owner); }
    bool IsCheckRunning() override { return theUpdate.IsCheckRunning(); }
    void StartDailyCheck(HWND owner) override { theUpdate.StartDailyCheck(owner); }
};

class MediaViewersPart final : public IMediaViewers {
public:
    void PreviewPicture(HWND owner, const std::wstring& path, const std::wstring& displayName) override
    {
        ShowPicturePreview(owner, path, displayName);
    }
    bool RunMediaPlayer(HWND owner, int kind, const std::wstring& path, const std::wstring& extension) override
    {
        // The qualified name reaches the free RunMediaPlayer rather than this member, and
        // MakeDecoderInstaller is passed along to it.
        return ::RunMediaPlayer(owner, kind, path, extension, MakeDecoderInstaller);
    }
};

}  // namespace

ProgramRecordStore::ProgramRecordStore() = default;
ProgramRecordStore::~ProgramRecordStore() = default;

void ProgramRecordStore::Reset()
{
    // Each forwarding method checks m_store first: before SetOwner the store is null, so Reset,
    // AddRecord and QueueHeadImage do nothing and Count gives 0.
    if (m_store) m_store->Reset();
}

std::size_t ProgramRecordStore::Count(std::uint32_t type) const
{
    return m_store ? m_store->Count(static_cast<int>(type)) : 0;
}

void ProgramRecordStore::SetOwner(IResultOwner* owner)
{
    // Only the first call creates the store; a later call with another owner is ignored, so the
    // store keeps reporting to the first owner.
    if (!m_store) m_store = std::make_unique<CResultStore>(owner);
}

void ProgramRecordStore::AddRecord(std::uint32_t type, int index, void* record)
{
    if (m_store) m_store->AddRecord(static_cast<int>(type), index, record);
}

void ProgramRecordStore::QueueHeadImage(const HeadImageRequest& request)
{
    if (!m_store) return;
    // The request's booleans become 1 or 0 for CResultStore's int parameters in its own order;
    // e.g. a request with only urgent set passes 0, 1, then the size and names, then 0, 0.
    m_store->QueueHeadImage(request.rowPicture ? 1 : 0, request.urgent ? 1 : 0, request.url, request.width,
                            request.height, request.listName, request.controlName, request.index, request.record,
                            request.listSelectionPicture ? 1 : 0, request.comboSelectionPicture ? 1 : 0);
}

MainFrameParts ProgramMainFrameParts()
{
    MainFrameParts parts;
    BackupRunnerServices services;
    // Read here rather than at start-up, so the foundation's start-up must have filled the machine
    // code before the window's parts are made.
    services.statisticsUid = theReportClient.identity.machineCode;
    services.encryptionRecordPath = GetDataFilePath(kEncryptionOffFileName);
    parts.backupRunner = MakeBackupRunnerPart(std::move(services));
    parts.resultStore = std::make_unique<ProgramRecordStore>();
    parts.makePromptDialog = MakePromptDialogPart;
    parts.makeDriverJob = [] { return MakeDriverJobPart(); };
    parts.mediaViewers = std::make_unique<MediaViewersPart>();
    parts.dialogs = ProgramDialogs();
    parts.toolbox = MakeProgramToolbox();
    parts.decryptedCopyOutlivesWindow = true;
    return parts;
}

AppParts ProgramParts(const CEndDeadline& endDeadline)
{
    AppParts parts;
    parts.reportClient = std::make_unique<ReportClientPart>();
    parts.updates = std::make_unique<UpdatePart>();
    parts.makeMainFrameParts = ProgramMainFrameParts;
    // Captures endDeadline by reference: the deadline must outlive every call of endBegins, and
    // the endDeadline pointer below refers to the same object.
    parts.endBegins = [&endDeadline] { endDeadline.Arm(); };
    parts.endDeadline = &endDeadline;
    parts.showWelcome = ShowWelcomeSplash;
    parts.showInstallGuide = ShowInstallGuide;
    return parts;
}
