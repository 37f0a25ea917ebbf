// The backup-password dialog's hand-over between its worker and the UI thread, without a
// display, so that it also runs under ThreadSanitizer: the worker's step served by a modal
// loop and by the message boxes' loops, the result and work folder read after the modal
// loop, damaged key data, a close and Enter while the worker runs, and the program's end
// while it runs.
#include "backup/decrypt/decrypt_process_dlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "backup/decrypt/tests/decrypt_dialog_fixture.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"
#include "platform/text/utf.h"

using namespace DuiLib;
using DuiLib::test::IsLaidOut;
using DuiLib::test::PumpUntil;

namespace {

// Answers the dialog's message boxes (with their one button) and keeps their texts, from a
// task the UI thread runs again and again: a box's modal loop holds the thread.
class RepostingBoxAnswerer {
public:
    explicit RepostingBoxAnswerer(HWND dialog) : state_(std::make_shared<State>(dialog)) { Schedule(state_); }
    ~RepostingBoxAnswerer() { state_->stopped = true; }
    RepostingBoxAnswerer(const RepostingBoxAnswerer&) = delete;
    RepostingBoxAnswerer& operator=(const RepostingBoxAnswerer&) = delete;

    std::size_t Answered() const { return state_->answered.size(); }

private:
    struct State {
        explicit State(HWND d) : dialog(d) {}
        HWND dialog;
        bool stopped = false;
        std::set<HWND> answered;
    };

    static void Schedule(std::shared_ptr<State> state)
    {
        PostToUiThread([state] {
            if (state->stopped) return;
            CMessageDlg* box = FindMessageBox(state->dialog, state->answered);
            CControlUI* yes = box != nullptr ? box->m_pm.FindControl(L"btnYes") : nullptr;
            if (yes != nullptr && IsLaidOut(yes)) {
                state->answered.insert(box->GetHWND());
                test::Click(box->GetHWND(), yes);
            }
            Schedule(state);
        });
    }

    std::shared_ptr<State> state_;
};

class HeadlessDecryptDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        LanguageId = 0;
        ASSERT_TRUE(OpenSkinPackage());
        mainWnd_.Create(nullptr, L"", WS_POPUP, 0);
        dlg_ = std::make_unique<CDecryptProcessDlg>(mainWnd_.GetHWND(), folder_.BackupFolder(),
                                                    Utf8ToWide(kDialogDeviceId), L"14.3", drive_);
        dlg_->Create(mainWnd_, L"", kDialogStyle, 0, 0, 0, 0, 0);
        ASSERT_TRUE(PumpUntil([this] { return IsLaidOut(dlg_->m_pm.FindControl(L"btnSubmit")); }));
    }
    void TearDown() override
    {
        dlg_.reset();
        mainWnd_.DestroyWindow();
    }

    int Page() { return dynamic_cast<CTabLayoutUI*>(dlg_->m_pm.FindControl(L"tabMain"))->GetCurSel(); }

    void Submit(const std::wstring& password)
    {
        dynamic_cast<CEditUI*>(dlg_->m_pm.FindControl(L"edtPassword"))->ReplaceTextByUser(password);  // typed
        test::Click(dlg_->GetHWND(), dlg_->m_pm.FindControl(L"btnSubmit"));
    }

    EncryptedBackupFolder folder_{false};
    std::shared_ptr<TempDrive> drive_ = folder_.Drive(true);
    test::XmlWindow mainWnd_{L"<Window size=\"320,200\"><Control/></Window>"};
    std::unique_ptr<CDecryptProcessDlg> dlg_;
};

TEST_F(HeadlessDecryptDialogTest, AWrongThenTheRightPasswordUnderTheModalLoop)
{
    RepostingBoxAnswerer answerer(dlg_->GetHWND());
    drive_->Open();
    Submit(L"Secret");
    ASSERT_TRUE(PumpUntil([&] { return answerer.Answered() == 1 && Page() == kDecryptPasswordPage; }));
    Submit(kDialogPassword);
    EXPECT_EQ(dlg_->ShowModal(), 1u);
    EXPECT_EQ(answerer.Answered(), 1u);
    EXPECT_EQ(dlg_->GetResult(), 1);
    EXPECT_EQ(dlg_->GetWorkFolder(), Utf8ToWide(folder_.CopyFolder()));
    EXPECT_EQ(ReadFileText(folder_.DecryptedFile()), "data");
}

// Key data that no password can unlock is said once, and the dialog ends instead of asking
// for the password again.
TEST_F(HeadlessDecryptDialogTest, DamagedKeyDataEndsTheDialog)
{
    std::ofstream(WideToUtf8(folder_.BackupFolder()) + "Manifest.plist", std::ios::trunc)
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>IsEncrypted</key><true/></dict></plist>";
    RepostingBoxAnswerer answerer(dlg_->GetHWND());
    drive_->Open();
    Submit(kDialogPassword);
    EXPECT_EQ(dlg_->ShowModal(), 1u);
    EXPECT_EQ(answerer.Answered(), 1u);
    EXPECT_EQ(dlg_->GetResult(), 0);
}

TEST_F(HeadlessDecryptDialogTest, ACloseWhileTheWorkerRunsWaitsForItsStep)
{
    struct OpenGate {
        const TempDrive& drive;
        ~OpenGate() { drive.Open(); }
    } openGate{*drive_};  // a failed check must not leave the worker waiting for ever

    Submit(kDialogPassword);
    EXPECT_EQ(Page(), kDecryptProgressPage);
    EXPECT_FALSE(dlg_->m_pm.FindControl(L"btnClose")->IsVisible());
    // Enter submits nothing while the worker runs.
    test::PressKey(dlg_->GetHWND(), VK_RETURN);
    test::PumpPending();
    EXPECT_EQ(Page(), kDecryptProgressPage);
    ::PostMessage(dlg_->GetHWND(), WM_CLOSE, 0, 0);
    test::PumpPending();
    ASSERT_TRUE(::IsWindow(dlg_->GetHWND())) << "closed while the worker runs";
    drive_->Open();
    EXPECT_EQ(dlg_->ShowModal(), 1u);
    EXPECT_EQ(dlg_->GetResult(), 1);
}

// The program's end ends the modal loop while the worker runs: the result and the work
// folder read after the wait are those of the worker's end, so the caller gets the copy.
TEST_F(HeadlessDecryptDialogTest, TheProgramsEndWhileTheWorkerRunsLeavesItsCopyToTheCaller)
{
    Submit(kDialogPassword);
    PostQuitMessage(0);
    EXPECT_EQ(dlg_->ShowModal(), 0u);
    drive_->Open();
    dlg_->WaitForWorker();
    CUiMessageLoop::Get().TakeQuit();
    EXPECT_EQ(dlg_->GetResult(), 1);
    EXPECT_EQ(dlg_->GetWorkFolder(), Utf8ToWide(folder_.CopyFolder()));
    EXPECT_EQ(ReadFileText(folder_.DecryptedFile()), "data");
}

}  // namespace
