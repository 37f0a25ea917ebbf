// The export dialog on screen while a writer runs: one picture per UI language under
// build/screens/ for people to look at (every text set, nothing clipped), the progress bar
// drawn as far as the writer got, the dialog destroyed while its thread still runs, and the
// boxes at the end.
#include "export/recover/recover_process_dlg.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "export/files/export_copy.h"
#include "export/files/export_output.h"
#include "export/recover/tests/recover_dialog_fixture.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "foundation/ui/tests/text_fit.h"
#include "platform/duilib/backend/cairo_handles.h"
#include "platform/duilib/controls/progress.h"
#include "platform/testing/scoped_temp_folder.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/result_store.h"

using namespace DuiLib;
using namespace recover_test;

namespace {

namespace fs = std::filesystem;

// The colour of a pixel of a PNG file (ARGB).
std::uint32_t PixelAt(const std::string& path, int x, int y)
{
    CairoSurfacePtr png(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return 0;
    const unsigned char* data = cairo_image_surface_get_data(png.get());
    return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(png.get()) + x * 4);
}

bool NearColor(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int da = static_cast<int>((a >> shift) & 0xFF), db = static_cast<int>((b >> shift) & 0xFF);
        if (da - db > 8 || db - da > 8) return false;
    }
    return true;
}

class recover_dialog_screens : public SkinnedDisplayTest {
protected:
    void SetUp() override
    {
        SkinnedDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The program always has its log open: the boxes that name it name a path.
        savedLog_ = GetLogFilePath();
        SetLogFilePath(kLog);
        main_.Open();
        owner_ = std::make_unique<OwnerDouble>(main_.GetHWND());
        records_ = std::make_unique<CResultStore>(owner_.get());
        media_ = std::make_unique<CMediaResultStore>(owner_.get());
        sms_.checked = 1;
        records_->AddRecord(DataTypeSms, 0, &sms_);
        calendar_.checked = 1;
        records_->AddRecord(DataTypeCalendar, 0, &calendar_);
    }

    void TearDown() override
    {
        if (IsSkipped()) return;
        media_.reset();
        records_.reset();
        main_.DestroyWindow();
        SetLogFilePath(savedLog_);
    }

    // A dialog whose first writer has got 2 of 5 steps far and runs until it is stopped.
    std::unique_ptr<CRecoverProcessDlg> OpenWhileWriting()
    {
        writing_.store(false);
        ExportWriters writers;
        writers.records[DataTypeSms] = [this](CResultStore&, HWND progressWindow, const ExportFolder&,
                                              const std::atomic<std::int32_t>* cancel) {
            PostMessage(progressWindow, WM_EXPORT_PROGRESS, 2, 5);
            writing_.store(true);
            while (cancel->load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        };
        auto dlg = std::make_unique<CRecoverProcessDlg>(
            RecoverSources{main_.GetHWND(), records_.get(), media_.get(), std::move(writers)}, ExportFolder::Open(target_.Path()),
            [](const std::wstring&) { return true; });
        dlg->Create(main_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
        dlg->CenterWindow();
        auto* bar = static_cast<CProgressUI*>(dlg->m_pm.FindControl(L"recoverProgress"));
        EXPECT_TRUE(test::RunUntil([&] { return writing_.load() && bar->GetValue() == 400; }));
        test::RunUntilIdle();
        return dlg;
    }

    // The selected photos and videos recovered from a backup, slowed down by a hook on the disk
    // of the copies that clicks `button` as the third photo begins. The end box is handed to
    // seen once drawn, answered Yes, and its caption and text returned; Yes opens the folder,
    // which holds three photos.
    std::pair<std::wstring, std::wstring> StopMidway(const wchar_t* button, const std::function<void(CMessageDlg&)>& seen)
    {
        const ScopedTempFolder target;
        std::unique_ptr<CRecoverProcessDlg> dlg;
        HookedOutput output(2, [&] {
            RunOnUiThread([&] {
                test::Click(dlg->GetHWND(), dlg->m_pm.FindControl(button));
                return LRESULT{0};
            });
        }, false);
        ExportWriters writers;
        writers.recoverMedia = [&](HWND window, std::uint32_t type, int kind, const ExportFolder& into,
                                   const std::atomic<std::int32_t>* cancel) {
            return media_->RecoverFiles(window, type, kind, into, cancel, &output);
        };
        std::vector<std::wstring> opened;
        dlg = std::make_unique<CRecoverProcessDlg>(
            RecoverSources{main_.GetHWND(), records_.get(), media_.get(), std::move(writers)},
            ExportFolder::Open(target.Path()), [&](const std::wstring& shown) { opened.push_back(shown); });
        dlg->Create(main_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
        dlg->CenterWindow();
        std::wstring title;
        QuestionAnswerer answerer(dlg->GetHWND(), true, [&](CMessageDlg& box) {
            test::RunUntilIdle();
            title = box.m_pm.FindControl(L"caption")->GetText();
            seen(box);
        });
        dlg->ShowModal();
        answerer.Stop();
        EXPECT_EQ(answerer.Asked(), std::vector<bool>{true});
        EXPECT_EQ(opened, std::vector<std::wstring>{Utf8ToWide(target.Path())}) << "Yes opens the folder";
        const auto files = fs::recursive_directory_iterator(target.Path());
        EXPECT_EQ(std::count_if(fs::begin(files), fs::end(files), [](const auto& entry) { return entry.is_regular_file(); }),
                  3)
            << "three photos, then the stop";
        return {title, answerer.Questions().empty() ? std::wstring() : answerer.Questions()[0]};
    }

    static constexpr const wchar_t* kLog = L"/home/anna/.local/share/Tessaly/run.dat";
    static constexpr const wchar_t* kStoppedAtTheThirdPhoto =
        L"Recovery Stopped: You stopped the recovery.\nRecovered: Photos: 3\n"
        L"Not recovered: Photos: 2, Videos: 2\nDo you want to open the folder with the recovered data?";
    std::wstring savedLog_;
    const ScopedTempFolder target_;
    test::XmlWindow main_{L"<Window size=\"320,200\"><Control/></Window>"};
    std::unique_ptr<OwnerDouble> owner_;
    std::unique_ptr<CResultStore> records_;
    std::unique_ptr<CMediaResultStore> media_;
    SmsConversationRecord sms_{};
    CalendarRecord calendar_{};
    std::atomic<bool> writing_{false};
};

TEST_F(recover_dialog_screens, TheDialogWhileAWriterRunsInEveryLanguage)
{
    ForEachUiLanguageScreen("recovering", [&](const std::string& path) {
        auto dlg = OpenWhileWriting();
        for (const wchar_t* name : {L"caption", L"titleTotal", L"titleProgress", L"btnStop"})
            EXPECT_FALSE(dlg->m_pm.FindControl(name)->GetText().empty()) << WideToUtf8(name);
        ASSERT_TRUE(RenderWindowToPng(dlg->GetHWND(), path));
        EXPECT_GT(fs::file_size(path), 1000u);
        if (path.ends_with("_en.png")) {
            EXPECT_EQ(dlg->m_pm.FindControl(L"titleTotal")->GetText(), L"Recovering, step 1 of 2");
            EXPECT_EQ(dlg->m_pm.FindControl(L"titleProgress")->GetText(), L"Messages");
            // 400 of 1000: the accent reaches two fifths of the bar, grey after it.
            const RECT bar = dlg->m_pm.FindControl(L"recoverProgress")->GetPos();
            const int y = (bar.top + bar.bottom) / 2, width = bar.right - bar.left;
            EXPECT_TRUE(NearColor(PixelAt(path, bar.left + width / 5, y), 0xFF2F80ED));
            EXPECT_TRUE(NearColor(PixelAt(path, bar.left + width * 4 / 5, y), 0xFFE4E7EB));
        }
        // Destroyed while its thread runs: the thread is stopped and waited for.
        dlg.reset();
    });
}

// Items that could not be saved: the question names the log's full path, in the count's
// form of each language (recover_failed_items_<code>.png); the German text in full.
TEST_F(recover_dialog_screens, TheQuestionAfterUnsavedItemsNamesTheLogInEveryLanguage)
{
    const std::wstring log = kLog;
    ForEachUiLanguageScreen("recover_failed_items", [&](const std::string& path) {
        // Three messages are written, two are not; the ticked event has no writer.
        std::atomic<int> written{0};
        std::atomic<int> failed{0};
        ExportWriters writers;
        writers.records[DataTypeSms] = [&](CResultStore&, HWND, const ExportFolder&, const std::atomic<std::int32_t>*) {
            written.store(3);
            failed.store(1);
            return 1;
        };
        writers.takeWrittenRecordCount = [&](CResultStore&) { return written.exchange(0); };
        writers.takeFailedRecordCount = [&](CResultStore&) { return failed.exchange(0); };
        CRecoverProcessDlg dlg(RecoverSources{main_.GetHWND(), records_.get(), media_.get(), std::move(writers)},
                               ExportFolder::Open(target_.Path()), [](const std::wstring&) { return true; });
        dlg.Create(main_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
        QuestionAnswerer answerer(dlg.GetHWND(), false, [&](CMessageDlg& box) {
            test::RunUntilIdle();
            EXPECT_TRUE(RenderWindowToPng(box.GetHWND(), path));
        });
        dlg.ShowModal();
        answerer.Stop();
        ASSERT_EQ(answerer.Questions().size(), 1u);
        EXPECT_NE(answerer.Questions()[0].find(L"2"), std::wstring::npos);
        EXPECT_NE(answerer.Questions()[0].find(log), std::wstring::npos);
        if (path.ends_with("_de.png")) {
            EXPECT_EQ(answerer.Questions()[0],
                      L"Hinweis: Wiederhergestellt: Nachrichten: 3\nDie Wiederherstellung ist abgeschlossen, aber 2 "
                      L"Elemente konnten nicht gespeichert "
                      L"werden (siehe Protokoll: " + log + L"). Möchten Sie den Ordner mit den wiederhergestellten "
                      L"Daten öffnen?");
        }
    });
}

// The end question with what was written, five links left alone (three named, the others
// counted), a folder moved after a file was written into it and one removed before any, and an
// item missing, in every language at 100 and 150 %
// (recovery_end[150]_<code>[_links|_moved].png); "Yes" hands the folder to the opener (the
// main window tells one not opened).
TEST_F(recover_dialog_screens, TheEndBoxesInEveryLanguage)
{
    const ScopedTempFolder folder;
    const std::string target = folder.File("Recovered");
    const std::string movedTo = folder.File("Moved away");
    fs::create_directories(folder.File("outside"));
    fs::create_directories(target);
    for (const char* name : {"Photos", "Videos", "Voice Memos", "Notes", "Calendar"})
        fs::create_directory_symlink(folder.File("outside"), target + "/" + name);
    MediaRecord photo{};
    photo.fileName.Assign("IMG_1.JPG");
    media_->AddRecords(DataTypePhoto, &photo);
    for (const int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        ForEachUiLanguageScreen(scale == 100 ? "recovery_end" : "recovery_end150", [&](const std::string& path) {
            CPaintManagerUI::SetAllDPI(scale);
            photo.selected = 1;
            std::atomic<int> written{0};
            std::vector<std::wstring> opened;
            ExportWriters writers;
            writers.records[DataTypeCalendar] = [&](CResultStore&, HWND, const ExportFolder&,
                                                    const std::atomic<std::int32_t>*) {
                written.store(6);
                return 1;
            };
            // Someone else moves the messages' folder away once a file is in it, and removes a
            // second folder of theirs as soon as it is made.
            writers.records[DataTypeSms] = [&](CResultStore& store, HWND window, const ExportFolder& into,
                                               const std::atomic<std::int32_t>* cancel) {
                const std::uint8_t bytes[] = {'x'};
                EXPECT_EQ(WriteExportFile(bytes, into.Child("Messages", true), "Bob.csv", ExportOutput::Files()), 0);
                EXPECT_TRUE(into.Child("Message Pictures", true).Ok());
                fs::remove_all(movedTo);
                fs::rename(into.PathOf("Messages"), movedTo);
                fs::remove_all(into.PathOf("Message Pictures"));
                return writers.records[DataTypeCalendar](store, window, into, cancel);
            };
            writers.takeWrittenRecordCount = [&](CResultStore&) { return written.exchange(0); };
            CRecoverProcessDlg dlg(RecoverSources{main_.GetHWND(), records_.get(), media_.get(), writers},
                                   ExportFolder::Open(target),
                                   [&](const std::wstring& shown) { opened.push_back(shown); });
            dlg.Create(main_.GetHWND(), L"", kDialogStyle, 0, 0, 0, 0, 0);
            std::size_t shot = 0;
            QuestionAnswerer answerer(dlg.GetHWND(), true, [&](CMessageDlg& box) {
                static constexpr const char* kBoxes[] = {"_links", "_moved", ""};
                const std::string boxPath = path.substr(0, path.size() - 4) + kBoxes[shot++ % 3] + ".png";
                EXPECT_TRUE(RenderWindowToPng(box.GetHWND(), boxPath));
            });
            dlg.ShowModal();
            answerer.Stop();
            ASSERT_EQ(answerer.Questions().size(), 3u);
            const std::wstring& links = answerer.Questions()[0];
            EXPECT_EQ(std::count(links.begin(), links.end(), L'\n'), 5) << "three links, how many more, the log";
            EXPECT_TRUE(links.ends_with(std::wstring(L"\n") + kLog)) << "the log on a line of its own";
            EXPECT_NE(answerer.Questions()[1].find(Utf8ToWide(target + "/Messages")), std::wstring::npos);
            EXPECT_NE(answerer.Questions()[1].find(Utf8ToWide(fs::canonical(movedTo).string())), std::wstring::npos);
            EXPECT_EQ(opened, std::vector<std::wstring>{Utf8ToWide(target)});
            if (path.ends_with("_de.png")) {
                EXPECT_NE(links.find(std::wstring(L"\n... und 2 weitere Verknüpfungen. Das Protokoll nennt jede "
                                                  L"einzelne:\n") + kLog),
                          std::wstring::npos);
                EXPECT_NE(answerer.Questions()[1].find(L"\nNachrichten wurde in diesem Ordner angehalten:\n" +
                                                       Utf8ToWide(target + "/Messages") +
                                                       L"\nDie Dateien liegen jetzt in:\n" +
                                                       Utf8ToWide(fs::canonical(movedTo).string())),
                          std::wstring::npos);
                EXPECT_NE(answerer.Questions()[1].find(L"\nNachrichten wurde in diesem Ordner angehalten:\n" +
                                                       Utf8ToWide(target + "/Message Pictures") +
                                                       L"\nEs war noch keine Datei in ihn geschrieben worden."),
                          std::wstring::npos);
                // The stopped messages are not counted, the photo not in the backup is.
                EXPECT_EQ(answerer.Questions()[2],
                          L"Wiederherstellung unvollständig: Ein Ordner der Wiederherstellung wurde währenddessen "
                          L"verschoben, ersetzt oder gelöscht, daher wurden nicht alle Daten in den gewählten Ordner "
                          L"wiederhergestellt.\nWiederhergestellt: Kalender: 6\nNicht wiederhergestellt: Fotos: 1\n"
                          L"Einige Elemente konnten nicht gespeichert werden: Das Protokoll nennt sie und sagt, warum (" +
                              std::wstring(kLog) + L").\nMöchten Sie den Ordner mit den wiederhergestellten Daten öffnen?");
            }
        });
    }
    CPaintManagerUI::SetAllDPI(100);
    EXPECT_TRUE(fs::is_empty(folder.File("outside")));
}

// "Stop" in every language: the end box is titled as stopped, says that the user stopped it,
// what was recovered and what was not, offers the folder, and its texts fit
// (recovery_stopped_<code>.png).
TEST_F(recover_dialog_screens, AStoppedRecoveryIsTitledStoppedInEveryLanguage)
{
    const BackupPhotosAndVideos media(*media_);
    sms_.checked = calendar_.checked = 0;
    ForEachUiLanguageScreen("recovery_stopped", [&](const std::string& path) {
        const auto [title, text] = StopMidway(L"btnStop", [&](CMessageDlg& box) {
            ExpectTextsFit(box.m_pm, box.m_pm.GetRoot());
            EXPECT_TRUE(RenderWindowToPng(box.GetHWND(), path));
        });
        EXPECT_EQ(title, LoadLangString(L"RecoverStoppedTitle", L"UI"));
        if (path.ends_with("_en.png")) {
            EXPECT_EQ(text, kStoppedAtTheThirdPhoto);
        }
    });
    theBackupFolder.clear();
}

// The box's × during the recovery is a stop: the same end box with its counts, and the log's
// line of a stop (recovery_closed_en.png).
TEST_F(recover_dialog_screens, TheCloseButtonEndsTheRecoveryAsStopDoes)
{
    const BackupPhotosAndVideos media(*media_);
    sms_.checked = calendar_.checked = 0;
    const ScopedTempFolder logFolder;
    SetLogFilePath(Utf8ToWide(logFolder.File("run.dat")));
    const std::string path = (fs::path(TESSALY_PROGRAM_DIR).parent_path() / "screens" / "recovery_closed_en.png").string();
    fs::create_directories(fs::path(path).parent_path());
    const auto [title, text] = StopMidway(L"btnClose", [&](CMessageDlg& box) {
        EXPECT_TRUE(RenderWindowToPng(box.GetHWND(), path));
    });
    EXPECT_EQ(title, L"Recovery Stopped");
    EXPECT_EQ(text, kStoppedAtTheThirdPhoto);
    EXPECT_NE(ScopedTempFolder::Read(logFolder.File("run.dat"))
                  .find("[Recover]:stopped by the user, written=0x80:3, not recovered=0x80:2 0x100:2"),
              std::string::npos);
    theBackupFolder.clear();
}

}  // namespace
