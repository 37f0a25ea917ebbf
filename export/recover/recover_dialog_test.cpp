// The export dialog headless, with fake writers and real result stores, so that it also
// runs under ThreadSanitizer: the steps of a walk, how each writer's end ends the export,
// the box at the end (finished, stopped, cut short by the disk or a moved folder) and the
// folder it offers, failures that must not read as success, and the dialog's keys, progress
// bar and close button while a writer runs.
#include "export/recover/recover_process_dlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "export/files/export_copy.h"
#include "export/files/export_output.h"
#include "export/recover/tests/recover_dialog_fixture.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_test_fixture.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/controls/progress.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/testing/stand_in_program.h"
#include "platform/text/utf.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/result_store.h"

using namespace DuiLib;
using namespace recover_test;

namespace {

namespace fs = std::filesystem;

using Events = std::vector<std::string>;

// The texts the dialog looks up, in a language file of the test's own: the ThreadSanitizer
// build makes no language files.
const std::vector<LanguageSectionContent> kTexts = {
    {"UI",
     {{L"InRecovering", L"Step %d of %d"}, {L"StopRecover", L"Stopping"}, {L"SuccessTitle", L"Done"},
      {L"RecoverSuccess", L"Open the folder?"}, {L"RecoveredItems", L"Recovered: %s"},
      {L"RecoveredTypeCount", L"%s: %d"}, {L"DataTypeSms", L"Messages"}, {L"DataTypeCalendar", L"Calendar"},
      {L"DataTypeWaAttach", L"WhatsApp Attachments"},
      {L"DataTypePhoto", L"Photos"}, {L"DataTypeVideo", L"Videos"}, {L"RecoverStoppedTitle", L"Stopped"},
      {L"RecoverDiskFullTitle", L"Disk full"}, {L"RecoverIncompleteTitle", L"Incomplete"},
      {L"RecoveredNothing", L"Nothing recovered."}, {L"NotRecoveredItems", L"Not recovered: %s"}}},
    {"Message",
     {{L"Title", L"Notice"}, {L"RecoverFailedItems", L"%d items are missing (log: %s). Open the folder?"},
      {L"RecoverLinksLeft", L"Links left alone:"}, {L"RecoverLinksMore", L"and %d more, all in the log:"},
      {L"RecoverFoldersMoved", L"Moved, and what was written is elsewhere:"},
      {L"RecoverFoldersMovedEmpty", L"Moved before any file was written there:"},
      {L"RecoverTypeStopped", L"%s stopped at:"}, {L"RecoverFilesNowIn", L"Its files are now in:"},
      {L"RecoverFolderHeldNoFiles", L"No file had been written there."},
      {L"RecoverFolderRemoved", L"Removed with its files."}, {L"RecoverStoppedByUser", L"You stopped it."},
      {L"RecoverStoppedDiskFull", L"The disk is full."}, {L"RecoverCutByMovedFolder", L"A folder moved."},
      {L"RecoverLogNamesMissing", L"The log: %s"}, {L"RecoverOpenFolder", L"Open it?"},
      {L"RecoverKeptElsewhere", L"Kept in:"}, {L"RecoverNoneKept", L"None kept."},
      {L"OpenFolderGone", L"The folder is gone."}}},
};

// The temporary files of writes left below the folder (moved folders too).
std::vector<std::string> StagedFilesBelow(const std::string& folder)
{
    std::vector<std::string> staged;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".partial-")) staged.push_back(entry.path().string());
    return staged;
}

// The log's full path is named: the test points the log into its own folder.
std::wstring FailedQuestion(const std::wstring& recovered, int items)
{
    return L"Notice: Recovered: " + recovered + L"\n" + std::to_wstring(items) + L" items are missing (log: " +
           GetLogFilePath() + L"). Open the folder?";
}

class recover_dialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        LanguageId = 0;
        ASSERT_TRUE(OpenSkinPackage());
        languages_ = std::make_unique<TempLanguageFolder>();
        languages_->Write("en.dat", kTexts);
        char pattern[] = "/tmp/recover_dialog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        target_ = base_ + "/Recovered Data";
        fs::create_directories(target_);
        savedLog_ = GetLogFilePath();
        SetLogFilePath(Utf8ToWide(base_ + "/run.dat"));
        main_.Create(nullptr, L"", WS_POPUP, 0);
        owner_ = std::make_unique<OwnerDouble>(main_.GetHWND());
        records_ = std::make_unique<CResultStore>(owner_.get());
        media_ = std::make_unique<CMediaResultStore>(owner_.get());
    }

    void TearDown() override
    {
        dialog_.reset();
        answerer_.reset();
        media_.reset();
        records_.reset();
        main_.DestroyWindow();
        SetLogFilePath(savedLog_);
        fs::remove_all(base_);
        languages_.reset();
    }

    // Ticks three conversations and one calendar event.
    void TickRecords()
    {
        for (int i = 0; i < 3; ++i) {
            sms_[i].checked = 1;
            records_->AddRecord(DataTypeSms, i, &sms_[i]);
        }
        calendar_.checked = 1;
        records_->AddRecord(DataTypeCalendar, 0, &calendar_);
    }

    // Selects one picture and one video of the WhatsApp attachments.
    void SelectAttachments()
    {
        attachments_[0].selected = 1;
        attachments_[0].kind = MediaKindPicture;
        attachments_[0].next = &attachments_[1];
        attachments_[1].selected = 1;
        attachments_[1].kind = MediaKindVideo;
        media_->AddRecords(DataTypeWaAttach, &attachments_[0]);
    }

    // A record writer that notes its type, counts rows as written (takeWrittenRecordCount of
    // Sources) and returns the result.
    RecordExporter Writer(std::uint32_t type, int result, int rows = 0)
    {
        return [this, type, result, rows](CResultStore&, HWND, const ExportFolder& folder,
                                          const std::atomic<std::int32_t>*) {
            EXPECT_EQ(folder.Path(), target_);
            journal_.Add("write " + Hex(type));
            writtenRows_ += rows;
            return result;
        };
    }

    // Media copies that note type and kind.
    MediaRecoverer MediaWriter()
    {
        return [this](HWND, std::uint32_t type, int kind, const ExportFolder& folder,
                      const std::atomic<std::int32_t>*) {
            EXPECT_EQ(folder.Path(), target_);
            journal_.Add("media " + Hex(type) + "/" + std::to_string(kind));
            return 1;
        };
    }

    // The rows the writers of Writer() counted are told as written, unless the test counts.
    RecoverSources Sources(ExportWriters writers)
    {
        if (!writers.takeWrittenRecordCount)
            writers.takeWrittenRecordCount = [this](CResultStore&) { return writtenRows_.exchange(0); };
        return RecoverSources{main_.GetHWND(), records_.get(), media_.get(), std::move(writers)};
    }

    // Creates the dialog with the answerer of its final question in place, runs it modally
    // and returns what ShowModal returned. The folders that "Yes" opened go to opened_, or
    // to the desktop's opener (on PATH) when asked for.
    // seen: told each box before it is answered.
    UINT Run(RecoverSources sources, bool answerYes = false, bool desktopOpener = false,
             std::function<void(CMessageDlg&)> seen = nullptr)
    {
        dialog_ = std::make_unique<JournalDialog>(
            journal_, std::move(sources), ExportFolder::Open(target_),
            desktopOpener ? nullptr
                          : std::function<void(const std::wstring&)>(
                                [this](const std::wstring& folder) { opened_.push_back(folder); }));
        dialog_->Create(main_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
        dialogWindow_ = dialog_->GetHWND();
        answerer_ = std::make_unique<QuestionAnswerer>(dialogWindow_, answerYes, std::move(seen));
        const UINT result = dialog_->ShowModal();
        answerer_->Stop();
        test::PumpPending();  // what the writers posted to the main window
        return result;
    }

    // Export thread: runs fn on the UI thread and waits for it.
    static void OnUiThread(const std::function<void()>& fn)
    {
        RunOnUiThread([&fn] {
            fn();
            return LRESULT{0};
        });
    }

    std::vector<std::wstring> Questions() const { return answerer_->Questions(); }
    std::vector<bool> Asked() const { return answerer_->Asked(); }

    // For the next run of a table's case.
    void Reset()
    {
        dialog_.reset();
        answerer_.reset();
        journal_.Clear();
        opened_.clear();
        main_.diskFullMessages = 0;
    }

    std::unique_ptr<TempLanguageFolder> languages_;
    std::string base_;
    std::string target_;
    std::wstring savedLog_;
    MainWindowDouble main_;
    std::unique_ptr<OwnerDouble> owner_;
    std::unique_ptr<CResultStore> records_;
    std::unique_ptr<CMediaResultStore> media_;
    SmsConversationRecord sms_[3]{};
    CalendarRecord calendar_{};
    MediaRecord attachments_[2]{};
    Journal journal_;
    std::atomic<int> writtenRows_{0};
    std::vector<std::wstring> opened_;
    std::unique_ptr<JournalDialog> dialog_;
    HWND dialogWindow_ = nullptr;
    std::unique_ptr<QuestionAnswerer> answerer_;
};

TEST_F(recover_dialog, MessagesAndTwoKindsOfAttachmentsTakeFiveSteps)
{
    sms_[0].checked = sms_[1].checked = sms_[2].checked = 1;
    for (int i = 0; i < 3; ++i) records_->AddRecord(DataTypeSms, i, &sms_[i]);
    SelectAttachments();
    ExportWriters writers;
    writers.records[DataTypeSms] = Writer(DataTypeSms, 1, 7);
    writers.recoverMedia = MediaWriter();

    EXPECT_EQ(Run(Sources(std::move(writers)), true), 1u);
    const Events expected = {
        "step 1/5 0x1",           "write 0x1",
        "step 2/5 0x10000",       "media 0x10000/0",
        "media 0x10000/1", "step 3/5 0x10000",
        "media 0x10000/2", "step 4/5 0x10000",
        "media 0x10000/3", "step 5/5 0x10000",
    };
    EXPECT_EQ(journal_.Events(), expected);
    EXPECT_FALSE(fs::exists(target_ + "/WhatsApp Attachments")) << "no folder without a file";
    EXPECT_EQ(Questions(), std::vector<std::wstring>{L"Done: Recovered: Messages: 7\nOpen the folder?"});
    EXPECT_EQ(opened_, std::vector<std::wstring>{Utf8ToWide(target_)}) << "Yes opens the folder";
    EXPECT_FALSE(::IsWindow(dialogWindow_));
}

// The first type's writer ends in each of its ways; the calendar comes after it. The
// question tells what the writers wrote, per type as the pages count it.
TEST_F(recover_dialog, TheEndOfAWriterDecidesWhatFollows)
{
    struct EndCase {
        const char* what;
        int result;
        bool stops;      // clicks "btnStop" and returns once it sees the flag
        bool postsFull;  // tells the main window that the disk is full
        Events events;
        std::vector<std::wstring> questions;
    };
    const std::string stopText = WideToUtf8(LoadLangString(L"StopRecover", L"UI"));
    TickRecords();
    const EndCase cases[] = {
        {"written", 1, false, false,
         {"step 1/2 0x1", "write 0x1", "step 2/2 0x40", "write 0x40"},
         {L"Done: Recovered: Messages: 6, Calendar: 1\nOpen the folder?"}},
        {"failed without naming items", 0, false, false,
         {"step 1/2 0x1", "write 0x1", "step 2/2 0x40", "write 0x40"},
         {FailedQuestion(L"Calendar: 1", 3)}},
        {"stopped by the user", 0, true, false,
         {"step 1/2 0x1", "write 0x1", "title " + stopText + ", stop enabled 0"},
         {L"Stopped: You stopped it.\nNothing recovered.\nNot recovered: Messages, Calendar: 1"}},
        // The main window leaves a full disk met by a recovery to its end box.
        {"disk full", -1, false, true, {"step 1/2 0x1", "write 0x1"},
         {L"Disk full: The disk is full.\nNothing recovered.\nNot recovered: Messages, Calendar: 1"}},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        std::atomic<int> written{0};
        ExportWriters writers;
        writers.records[DataTypeCalendar] = [&](CResultStore&, HWND, const ExportFolder&,
                                                const std::atomic<std::int32_t>*) {
            journal_.Add("write 0x40");
            written.store(1);
            return 1;
        };
        writers.takeWrittenRecordCount = [&](CResultStore&) { return written.exchange(0); };
        writers.records[DataTypeSms] = [&](CResultStore&, HWND, const ExportFolder&,
                                           const std::atomic<std::int32_t>* cancel) {
            journal_.Add("write 0x1");
            if (c.result == 1) written.store(6);  // the messages of three conversations
            if (c.postsFull) PostMessage(main_.GetHWND(), WM_DISK_FULL, 0, 0);
            if (c.stops) {
                OnUiThread([this] { test::Click(dialogWindow_, dialog_->m_pm.FindControl(L"btnStop")); });
                while (cancel->load() == 0) std::this_thread::yield();
                OnUiThread([this] {
                    journal_.Add("title " + WideToUtf8(dialog_->GetDlgItemTextW(L"titleProgress")) + ", stop enabled " +
                                 std::to_string(dialog_->m_pm.FindControl(L"btnStop")->IsEnabled()));
                });
            }
            return c.result;
        };
        EXPECT_EQ(Run(Sources(std::move(writers))), 1u);
        EXPECT_EQ(journal_.Events(), c.events);
        EXPECT_EQ(Questions(), c.questions);
        EXPECT_EQ(main_.diskFullMessages, c.postsFull ? 1 : 0);
        EXPECT_TRUE(opened_.empty()) << "No opens nothing";
    }
}

// How a recovery ended, in its end box: finished; stopped by the user after some photos, before
// anything was written, and just as the messages' writer had written them all; the disk full at
// the third photo; the recovery's folder moved away with files kept, or removed with them; the
// photos' folder moved away. Three conversations (6 messages) and an event come first, then five
// photos and two videos, which the media store copies from a backup. The box says what was
// recovered and, unless it finished, what was not, and offers to open the folder only when it
// holds something of this recovery. A moved folder has its notice before, and the log, which
// names only the folder, is not said to name items (but is for a photo missing from the backup).
// No temporary file is left.
TEST_F(recover_dialog, TheEndBoxSaysHowTheRecoveryEnded)
{
    enum class Act { kNone, kStopAtThirdPhoto, kStopBeforeAny, kStopAsMessagesEnd, kDiskFullAtThirdPhoto,
                     kMoveAtThirdPhoto, kRemoveAtThirdPhoto, kMovePhotosAtThirdPhoto, kMissingPhotoThenMovePhotos };
    const std::string moved = base_ + "/elsewhere";
    const std::wstring log = GetLogFilePath();
    const auto at = [](const std::string& path) { return L"\n" + Utf8ToWide(path); };
    struct EndCase {
        const char* what;
        Act act;
        std::function<std::vector<std::wstring>()> boxes;  // once it ended
        bool offers;
    };
    const EndCase cases[] = {
        {"finished", Act::kNone,
         [&] { return std::vector<std::wstring>{L"Done: Recovered: Messages: 6, Calendar: 1, Photos: 5, Videos: 2\nOpen the folder?"}; },
         true},
        {"stopped after some files", Act::kStopAtThirdPhoto,
         [&] {
             return std::vector<std::wstring>{L"Stopped: You stopped it.\nRecovered: Messages: 6, Calendar: 1, Photos: 3\n"
                                              L"Not recovered: Photos: 2, Videos: 2\nOpen it?"};
         },
         true},
        {"stopped before any file", Act::kStopBeforeAny,
         [&] {
             return std::vector<std::wstring>{
                 L"Stopped: You stopped it.\nNothing recovered.\nNot recovered: Messages, Calendar: 1, Photos: 5, Videos: 2"};
         },
         false},
        // The messages' writer got through its whole selection: they are not said to be missing.
        {"stopped as the messages were all written", Act::kStopAsMessagesEnd,
         [&] {
             return std::vector<std::wstring>{L"Stopped: You stopped it.\nRecovered: Messages: 6\n"
                                              L"Not recovered: Calendar: 1, Photos: 5, Videos: 2\nOpen it?"};
         },
         true},
        {"a full disk", Act::kDiskFullAtThirdPhoto,
         [&] {
             return std::vector<std::wstring>{L"Disk full: The disk is full.\nRecovered: Messages: 6, Calendar: 1, Photos: 2\n"
                                              L"Not recovered: Photos: 3, Videos: 2\nOpen it?"};
         },
         true},
        {"the recovery's folder moved, files kept", Act::kMoveAtThirdPhoto,
         [&] {
             const std::string now = fs::canonical(moved).string();
             return std::vector<std::wstring>{
                 L"Notice: Moved, and what was written is elsewhere:\nPhotos stopped at:" + at(target_) +
                     L"\nIts files are now in:" + at(now),
                 L"Incomplete: A folder moved.\nNot recovered: Photos: 3, Videos: 2\nKept in:" + at(now)};
         },
         false},
        {"the recovery's folder removed, none kept", Act::kRemoveAtThirdPhoto,
         [&] {
             return std::vector<std::wstring>{
                 L"Notice: Moved, and what was written is elsewhere:\nPhotos stopped at:" + at(target_) +
                     L"\nRemoved with its files.",
                 L"Incomplete: A folder moved.\nNot recovered: Messages, Calendar: 1, Photos: 5, Videos: 2\n"
                 L"None kept."};
         },
         false},
        {"the photos' folder moved, the rest in the recovery's", Act::kMovePhotosAtThirdPhoto,
         [&] {
             return std::vector<std::wstring>{
                 L"Notice: Moved, and what was written is elsewhere:\nPhotos stopped at:" + at(target_ + "/Photos") +
                     L"\nIts files are now in:" + at(fs::canonical(moved).string()),
                 L"Incomplete: A folder moved.\nRecovered: Messages: 6, Calendar: 1, Videos: 2\n"
                 L"Not recovered: Photos: 3\nOpen it?"};
         },
         true},
        // The first photo is not in the backup: the log names it, and the box sends there.
        {"a photo missing from the backup, then the photos' folder moved", Act::kMissingPhotoThenMovePhotos,
         [&] {
             return std::vector<std::wstring>{
                 L"Notice: Moved, and what was written is elsewhere:\nPhotos stopped at:" + at(target_ + "/Photos") +
                     L"\nIts files are now in:" + at(fs::canonical(moved).string()),
                 L"Incomplete: A folder moved.\nRecovered: Messages: 6, Calendar: 1, Videos: 2\n"
                 L"Not recovered: Photos: 3\nThe log: " + log + L"\nOpen it?"};
         },
         true},
    };
    TickRecords();
    const BackupPhotosAndVideos media(*media_);
    // The tables go into a folder of their own: a remover that deletes the files first leaves
    // the recovery's folder seen to hold none.
    const auto write = [](const ExportFolder& folder, const char* name) {
        const std::uint8_t bytes[] = {'x'};
        EXPECT_EQ(WriteExportFile(bytes, folder.Child("Tables", true), name, ExportOutput::Files()), 0);
    };
    const auto stop = [this] {
        OnUiThread([this] { test::Click(dialogWindow_, dialog_->m_pm.FindControl(L"btnStop")); });
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        fs::remove_all(target_);
        fs::remove_all(moved);
        fs::create_directories(target_);
        const std::map<Act, std::function<void()>> actions = {
            {Act::kStopAtThirdPhoto, stop},
            {Act::kMoveAtThirdPhoto, [&] { fs::rename(target_, moved); }},
            {Act::kRemoveAtThirdPhoto, [&] { fs::remove_all(target_); }},
            {Act::kMovePhotosAtThirdPhoto, [&] { fs::rename(target_ + "/Photos", moved); }},
            {Act::kMissingPhotoThenMovePhotos, [&] { fs::rename(target_ + "/Photos", moved); }},
        };
        const std::string firstPhoto = media.backup.File(media.photos[0].sourcePath.View());
        if (c.act == Act::kMissingPhotoThenMovePhotos) fs::rename(firstPhoto, firstPhoto + ".aside");
        const auto action = actions.find(c.act);
        HookedOutput output(2, action != actions.end() ? action->second : nullptr, c.act == Act::kDiskFullAtThirdPhoto);
        ExportWriters writers;
        writers.records[DataTypeSms] = [&](CResultStore&, HWND, const ExportFolder& folder,
                                           const std::atomic<std::int32_t>* cancel) {
            if (c.act == Act::kStopBeforeAny) {
                stop();
                EXPECT_NE(cancel->load(), 0);
                return 0;  // as the exporters end when a stop cuts them short: nothing written
            }
            write(folder, "Messages.csv");
            writtenRows_ += 6;
            if (c.act == Act::kStopAsMessagesEnd) {
                stop();
                EXPECT_NE(cancel->load(), 0);
            }
            return 1;
        };
        writers.records[DataTypeCalendar] = [&](CResultStore&, HWND, const ExportFolder& folder,
                                                const std::atomic<std::int32_t>*) {
            write(folder, "Calendar.csv");
            writtenRows_ += 1;
            return 1;
        };
        writers.recoverMedia = [&](HWND window, std::uint32_t type, int kind, const ExportFolder& folder,
                                   const std::atomic<std::int32_t>* cancel) {
            return media_->RecoverFiles(window, type, kind, folder, cancel, &output);
        };
        EXPECT_EQ(Run(Sources(std::move(writers))), 1u);
        EXPECT_EQ(Questions(), c.boxes());
        ASSERT_FALSE(Asked().empty());
        EXPECT_EQ(Asked().back(), c.offers) << "offers to open the folder";
        EXPECT_EQ(main_.diskFullMessages, c.act == Act::kDiskFullAtThirdPhoto ? 1 : 0);
        EXPECT_EQ(StagedFilesBelow(base_), std::vector<std::string>{}) << "a cut write leaves no temporary file";
        if (c.act == Act::kMissingPhotoThenMovePhotos) fs::rename(firstPhoto + ".aside", firstPhoto);
    }
    theBackupFolder.clear();
}

// The folder that was offered is gone when the user answers: it is neither opened (a folder
// put at its name is not the recovery's) nor named.
TEST_F(recover_dialog, AFolderGoneBeforeTheAnswerIsNeitherOpenedNorNamed)
{
    calendar_.checked = 1;
    records_->AddRecord(DataTypeCalendar, 0, &calendar_);
    ExportWriters writers;
    writers.records[DataTypeCalendar] = Writer(DataTypeCalendar, 1, 1);
    bool movedAway = false;
    EXPECT_EQ(Run(Sources(std::move(writers)), true, false,
                  [&](CMessageDlg&) {
                      if (movedAway) return;
                      movedAway = true;
                      fs::rename(target_, target_ + ".moved");
                      fs::create_directory(target_);
                  }),
              1u);
    const std::vector<std::wstring> expected = {L"Done: Recovered: Calendar: 1\nOpen the folder?",
                                                L"Notice: The folder is gone."};
    EXPECT_EQ(Questions(), expected);
    EXPECT_EQ(Asked(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(opened_.empty());
    fs::remove_all(target_ + ".moved");
}

TEST_F(recover_dialog, NothingTickedTellsAtOnceAndWithoutAMainWindowNothingRuns)
{
    EXPECT_EQ(Run(Sources({})), 1u);
    EXPECT_TRUE(journal_.Events().empty());
    EXPECT_EQ(Questions(), std::vector<std::wstring>{L"Notice: Nothing recovered."});
    EXPECT_EQ(Asked(), std::vector<bool>{false}) << "no folder is offered that holds nothing of it";

    TickRecords();
    ExportWriters writers;
    writers.records[DataTypeSms] = Writer(DataTypeSms, 1);
    RecoverSources sources = Sources(std::move(writers));
    sources.mainWindow = nullptr;
    EXPECT_EQ(Run(std::move(sources)), 1u);
    EXPECT_TRUE(journal_.Events().empty());
    EXPECT_TRUE(Questions().empty());
}

// Items that are not in the folder are counted from every source: the exporters' own count,
// a type without a writer, and the media store's failed copies (pictures whose backup file
// is not there, through the store's real recovery).
TEST_F(recover_dialog, MissingItemsOfEverySourceAreSaidInTheQuestion)
{
    TickRecords();
    MediaRecord photos[2]{};
    photos[0].selected = photos[1].selected = 1;
    photos[0].next = &photos[1];
    media_->AddRecords(DataTypePhoto, &photos[0]);
    std::atomic<int> exporterFailures{0};
    ExportWriters writers;
    writers.records[DataTypeSms] = [&](CResultStore&, HWND, const ExportFolder&, const std::atomic<std::int32_t>*) {
        exporterFailures.store(4);  // four messages logged as not written; the table stands
        writtenRows_.store(5);
        return 1;
    };
    writers.takeFailedRecordCount = [&](CResultStore&) { return exporterFailures.exchange(0); };

    EXPECT_EQ(Run(Sources(std::move(writers)), true), 1u);
    // 4 from the exporter, 1 calendar event without a writer, 2 photos.
    EXPECT_EQ(Questions(), std::vector<std::wstring>{FailedQuestion(L"Messages: 5", 7)});
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_FALSE(fs::exists(target_ + "/Photos")) << "no folder without a file";
    EXPECT_EQ(media_->TakeFailedCopyCount(), 0);
}

// A link the writers met is named in the question (and nothing went through it); a folder
// that no file manager opens is told to the main window, which names it, however long the
// opener takes to give up.
TEST_F(recover_dialog, LinksLeftAloneAndAFolderThatDoesNotOpenAreTold)
{
    const std::string outside = base_ + "/outside";
    fs::create_directories(outside);
    const std::string link = target_ + "/Photos";
    fs::create_directory_symlink(outside, link);
    MediaRecord photo{};
    photo.selected = 1;
    photo.fileName.Assign("IMG_1.JPG");
    media_->AddRecords(DataTypePhoto, &photo);
    calendar_.checked = 1;
    records_->AddRecord(DataTypeCalendar, 0, &calendar_);
    ExportWriters writers;
    writers.records[DataTypeCalendar] = Writer(DataTypeCalendar, 1, 1);
    const ScopedStandInProgram opener("xdg-open", "exit 3");
    EXPECT_EQ(Run(Sources(std::move(writers)), true, true), 1u);
    ASSERT_EQ(Questions().size(), 2u);
    EXPECT_EQ(Questions()[0], L"Notice: Links left alone:\n" + Utf8ToWide(link));
    EXPECT_EQ(Questions()[1], FailedQuestion(L"Calendar: 1", 1));
    ASSERT_TRUE(PumpUntil([&] { return !main_.foldersNotOpened.empty(); }));
    EXPECT_EQ(main_.foldersNotOpened, std::vector<std::wstring>{Utf8ToWide(target_)});
    EXPECT_TRUE(fs::is_empty(outside));
}

// The links left alone beyond the first three are counted in the box, which says where the
// log is; the log names every one.
TEST_F(recover_dialog, LinksBeyondTheFirstThreeAreCountedAndLogged)
{
    for (const int count : {3, 5}) {
        SCOPED_TRACE(count);
        Reset();
        std::set<std::wstring> links;
        for (int i = 0; i < count; ++i) {
            const std::string link = target_ + "/" + std::to_string(count) + "-" + std::to_string(i);
            fs::create_directory_symlink(base_, link);
            links.insert(Utf8ToWide(link));
        }
        EXPECT_EQ(Run(Sources({})), 1u);
        ASSERT_FALSE(Questions().empty());
        std::wstringstream box(Questions()[0]);
        std::vector<std::wstring> lines;
        for (std::wstring line; std::getline(box, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), count > 3 ? 6u : 4u);
        EXPECT_EQ(lines[0], L"Notice: Links left alone:");
        EXPECT_EQ((std::set<std::wstring>{lines[1], lines[2], lines[3]}).size(), 3u);
        for (int i = 1; i <= 3; ++i) EXPECT_TRUE(links.count(lines[i])) << lines[i];
        if (count > 3) {
            EXPECT_EQ(lines[4], L"and 2 more, all in the log:");
            EXPECT_EQ(lines[5], GetLogFilePath());
        }
        const std::string log = ScopedTempFolder::Read(WideToUtf8(GetLogFilePath()));
        for (const std::wstring& link : links) EXPECT_NE(log.find(WideToUtf8(link)), std::string::npos) << "logged";
        for (const std::wstring& link : links) fs::remove(WideToUtf8(link));
    }
}

// A folder of the recovery moved (or replaced) while it runs is named as holding files only
// when files were written there, in it or in a folder inside it: moved before any file, after
// one, a folder inside the recovery's moved before its file while the recovery's folder holds
// one, and both kinds in one notice.
TEST_F(recover_dialog, AMovedFolderIsSaidToHoldFilesOnlyWhenFilesWereWrittenThere)
{
    using Action = std::function<void(const ExportFolder&)>;
    const auto write = [](const ExportFolder& folder) {
        const std::uint8_t bytes[] = {'x'};
        EXPECT_EQ(WriteExportFile(bytes, folder, "table.csv", ExportOutput::Files()), 0);
    };
    const auto moved = [](const std::string& path) { return path + ".moved"; };
    const auto move = [&](const std::string& path) { fs::rename(path, moved(path)); };
    const std::string calendar = target_ + "/Calendar";
    const auto stopped = [](const std::wstring& type, const std::string& folder) {
        return L"\n" + type + L" stopped at:\n" + Utf8ToWide(folder);
    };
    const auto nowIn = [&](const std::string& folder) {
        return L"\nIts files are now in:\n" + Utf8ToWide(fs::canonical(moved(folder)).string());
    };
    struct MovedCase {
        const char* what;
        Action messages;
        Action events;
        std::function<std::wstring()> notice;  // once the folders moved
    };
    const MovedCase cases[] = {
        {"the recovery's folder replaced before any file",
         [&](const ExportFolder&) {
             move(target_);
             fs::create_directory(target_);
         },
         {}, [&] { return L"Moved before any file was written there:" + stopped(L"Messages", target_); }},
        {"the recovery's folder moved after a file",
         [&](const ExportFolder& folder) {
             write(folder);
             move(target_);
         },
         {},
         [&] { return L"Moved, and what was written is elsewhere:" + stopped(L"Messages", target_) + nowIn(target_); }},
        {"the recovery's folder moved, its files in a folder inside it",
         [&](const ExportFolder& folder) {
             write(folder.Child("Messages", true));
             move(target_);
         },
         {},
         [&] { return L"Moved, and what was written is elsewhere:" + stopped(L"Messages", target_) + nowIn(target_); }},
        {"a folder inside moved before its file, the recovery's folder holding one", write,
         [&](const ExportFolder& folder) {
             EXPECT_TRUE(folder.Child("Calendar", true).Ok());
             move(calendar);
         },
         [&] { return L"Moved before any file was written there:" + stopped(L"Calendar", calendar); }},
        {"one folder moved after its file, another before",
         [&](const ExportFolder& folder) {
             write(folder.Child("Messages", true));
             move(target_ + "/Messages");
         },
         [&](const ExportFolder& folder) {
             EXPECT_TRUE(folder.Child("Calendar", true).Ok());
             move(calendar);
         },
         [&] {
             return L"Moved, and what was written is elsewhere:" + stopped(L"Messages", target_ + "/Messages") +
                    nowIn(target_ + "/Messages") + stopped(L"Calendar", calendar) + L"\nNo file had been written there.";
         }},
    };
    TickRecords();
    for (const MovedCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        fs::remove_all(moved(target_));
        fs::remove_all(target_);
        fs::create_directories(target_);
        ExportWriters writers;
        const auto writer = [](const Action& action) -> RecordExporter {
            return [action](CResultStore&, HWND, const ExportFolder& folder, const std::atomic<std::int32_t>*) {
                if (action) action(folder);
                return 1;
            };
        };
        writers.records[DataTypeSms] = writer(c.messages);
        writers.records[DataTypeCalendar] = writer(c.events);
        EXPECT_EQ(Run(Sources(std::move(writers))), 1u);
        ASSERT_EQ(Questions().size(), 2u) << "the notice, then the question";
        EXPECT_EQ(Questions()[0], L"Notice: " + c.notice());
    }
}

// While a writer runs: Escape leaves the dialog open, the writer's progress moves the bar
// (per mille of its steps, 0 for no steps), and a step sets it back to 0.
TEST_F(recover_dialog, EscapeAndProgressWhileAWriterRuns)
{
    TickRecords();
    auto bar = [this] { return static_cast<CProgressUI*>(dialog_->m_pm.FindControl(L"recoverProgress"))->GetValue(); };
    ExportWriters writers;
    writers.records[DataTypeSms] = [&](CResultStore&, HWND progressWindow, const ExportFolder&,
                                       const std::atomic<std::int32_t>*) {
        OnUiThread([&] { test::PressKey(dialogWindow_, VK_ESCAPE); });
        // Runs after a close that Escape would have posted.
        OnUiThread([&] {
            journal_.Add(std::string(::IsWindow(dialogWindow_) ? "open" : "closed") + " after Escape, stop enabled " +
                         std::to_string(dialog_->m_pm.FindControl(L"btnStop")->IsEnabled()));
        });
        PostMessage(progressWindow, WM_EXPORT_PROGRESS, 1, 4);
        OnUiThread([&] { journal_.Add("bar " + std::to_string(bar())); });
        PostMessage(progressWindow, WM_EXPORT_PROGRESS, 3, 0);
        OnUiThread([&] { journal_.Add("bar " + std::to_string(bar())); });
        PostMessage(progressWindow, WM_EXPORT_PROGRESS, 3, 4);
        return 1;
    };
    writers.records[DataTypeCalendar] = [&](CResultStore&, HWND, const ExportFolder&, const std::atomic<std::int32_t>*) {
        OnUiThread([&] { journal_.Add("bar " + std::to_string(bar())); });
        return 1;
    };
    EXPECT_EQ(Run(Sources(std::move(writers))), 1u);
    const Events expected = {"step 1/2 0x1", "open after Escape, stop enabled 1", "bar 250", "bar 0", "step 2/2 0x40", "bar 0"};
    EXPECT_EQ(journal_.Events(), expected);
}

// "btnClose" while a writer runs stops the export as "btnStop" does: the dialog stays until the
// thread has ended, nothing after that writer runs, and the end is told and logged as a stop's.
TEST_F(recover_dialog, CloseWhileAWriterRunsStopsAsStopDoes)
{
    TickRecords();
    ExportWriters writers;
    writers.records[DataTypeCalendar] = Writer(DataTypeCalendar, 1);
    writers.records[DataTypeSms] = [&](CResultStore&, HWND, const ExportFolder&,
                                       const std::atomic<std::int32_t>* cancel) {
        OnUiThread([this] { test::Click(dialogWindow_, dialog_->m_pm.FindControl(L"btnClose")); });
        while (cancel->load() == 0) std::this_thread::yield();
        // The close was handled (it set the flag); the window must still be there.
        OnUiThread([this] {
            journal_.Add(std::string(::IsWindow(dialogWindow_) ? "open" : "closed") + " while the writer runs");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    };
    EXPECT_EQ(Run(Sources(std::move(writers))), 1u);
    const Events expected = {"step 1/2 0x1", "open while the writer runs"};
    EXPECT_EQ(journal_.Events(), expected);
    EXPECT_EQ(Questions(), std::vector<std::wstring>{L"Stopped: You stopped it.\nNothing recovered.\n"
                                                     L"Not recovered: Messages, Calendar: 1"});
    EXPECT_NE(ScopedTempFolder::Read(WideToUtf8(GetLogFilePath()))
                  .find("[Recover]:stopped by the user, written=none, not recovered=0x1:? 0x40:1"),
              std::string::npos);
    EXPECT_FALSE(::IsWindow(dialogWindow_));
}

}  // namespace

// The program's table: every record type has its exporter; the media types have none (they
// go to the media store).
TEST(recover_dialog_writers, EveryRecordTypeHasItsExporterAndNoMediaTypeHasOne)
{
    const ExportWriters writers = ProgramExportWriters();
    for (std::uint32_t type = 1; type & AllDataTypes; type <<= 1)
        EXPECT_EQ(writers.records.contains(type), (type & RecordDataTypes) != 0) << std::hex << type;
    EXPECT_TRUE(writers.takeFailedRecordCount);
}
