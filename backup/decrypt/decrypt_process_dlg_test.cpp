// The backup-password dialog on screen, over a synthetic encrypted backup in a temp folder
// with its work folder on a "drive" in the same folder: the paths of a submitted password,
// Escape and "btnClose", a run without a main window, and one picture of the password page
// per UI language.
#include "backup/decrypt/decrypt_process_dlg.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "backup/decrypt/tests/decrypt_dialog_fixture.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"
#include "foundation/language/language_text.h"
#include "foundation/diagnostics/log.h"
#include "foundation/ui/message_dlg.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/skin_setup.h"
#include "foundation/ui/tests/skinned_display_test.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/test_support.h"
#include "platform/text/utf.h"

using namespace DuiLib;

namespace {

namespace fs = std::filesystem;

const std::wstring kPassword = kDialogPassword;

// Answers every message box a dialog opens (with its one button) and keeps the box texts.
// A GLib timer does it: the box's modal loop holds the UI thread.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(HWND dialog) : dialog_(dialog), source_(g_timeout_add(10, &Tick, this)) {}
    ~MessageBoxAnswerer() { g_source_remove(source_); }
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    std::vector<std::wstring> texts;

private:
    static gboolean Tick(gpointer self)
    {
        static_cast<MessageBoxAnswerer*>(self)->AnswerOpenBox();
        return G_SOURCE_CONTINUE;
    }

    void AnswerOpenBox()
    {
        CMessageDlg* box = FindMessageBox(dialog_, answered_);
        if (box == nullptr) return;
        GtkWidget* area = GetWindowDrawingArea(box->GetHWND());
        if (area == nullptr || !gtk_widget_get_realized(area)) return;
        test::RunUntilIdle();  // the box fills its controls on its first paint
        answered_.insert(box->GetHWND());
        texts.push_back(box->m_pm.FindControl(L"context")->GetText());
        test::SynthClick(area, test::CentreOf(box->m_pm.FindControl(L"btnYes")));
    }

    HWND dialog_;
    std::set<HWND> answered_;
    guint source_;
};

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DecryptDialogTest : public SkinnedDisplayTest {
protected:
    void SetUp() override
    {
        SkinnedDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder_ = std::make_unique<EncryptedBackupFolder>(true, true);
        savedLog_ = GetLogFilePath();
        SetLogFilePath(Utf8ToWide(folder_->Base() + "/run.dat"));
        mainWnd_.Open();
    }

    void TearDown() override
    {
        if (IsSkipped()) return;
        mainWnd_.DestroyWindow();
        SetLogFilePath(savedLog_);
        folder_.reset();
    }

    std::unique_ptr<CDecryptProcessDlg> OpenDialog(std::shared_ptr<const DecryptDrives> drives, bool withMainWnd = true)
    {
        HWND main = withMainWnd ? mainWnd_.GetHWND() : nullptr;
        auto dlg = std::make_unique<CDecryptProcessDlg>(main, folder_->BackupFolder(), Utf8ToWide(kDialogDeviceId),
                                                        L"14.3", std::move(drives));
        dlg->Create(main, L"", kDialogStyle, 0, 0, 0, 0, 0);
        dlg->CenterWindow();
        test::RunUntilIdle();
        return dlg;
    }

    std::shared_ptr<TempDrive> Drive(bool gated = false) const { return folder_->Drive(gated); }
    std::string WorkFolder() const { return folder_->WorkFolder(); }

    std::unique_ptr<EncryptedBackupFolder> folder_;
    std::wstring savedLog_;
    test::XmlWindow mainWnd_{L"<Window size=\"320,200\"><Control/></Window>"};
};

int Page(CDecryptProcessDlg& dlg) { return dynamic_cast<CTabLayoutUI*>(dlg.m_pm.FindControl(L"tabMain"))->GetCurSel(); }

bool IsShown(CDecryptProcessDlg& dlg, const wchar_t* name) { return dlg.m_pm.FindControl(name)->IsVisible(); }

// Types the password into the field that has the keyboard and submits it with a click on
// "btnSubmit" or with Enter in the entry; returns once the dialog is back on the password
// page or gone (its message boxes answered on the way).
void Submit(CDecryptProcessDlg& dlg, const std::wstring& password, bool byEnter)
{
    HWND hwnd = dlg.GetHWND();
    ASSERT_TRUE(test::RunUntil([hwnd] { return GetWindowNativeEntry(hwnd) != nullptr; }))
        << "the keyboard is not in the field";
    gtk_entry_set_text(GTK_ENTRY(GetWindowNativeEntry(hwnd)), WideToUtf8(password).c_str());
    if (byEnter) {
        test::SynthEntryKey(hwnd, GDK_KEY_Return);
    } else {
        test::SynthClick(hwnd, test::CentreOf(dlg.m_pm.FindControl(L"btnSubmit")));
    }
    ASSERT_TRUE(test::RunUntil([&dlg, hwnd] { return !::IsWindow(hwnd) || Page(dlg) == kDecryptPasswordPage; }));
}

std::wstring MessageText(const wchar_t* key) { return LoadLangString(key, L"Message"); }

TEST_F(DecryptDialogTest, PathsOfASubmittedPassword)
{
    struct PathCase {
        const char* what;
        std::vector<std::wstring> passwords;  // submitted in turn
        std::vector<std::wstring> messages;   // the boxes shown, in order
        bool closes;
        int result;
        int language = 0;
        bool byEnter = false;
    };
    // One file the folder lacks, one there that does not decrypt: each said as what it is,
    // in the singular of the count.
    const std::wstring leftOut =
        L"1 file that the backup's file list names is missing from the backup folder. This copy of the backup is "
        L"incomplete.\n1 file could not be decrypted. The decrypted copy is incomplete.";
    const std::wstring leftOutGerman =
        L"1 Datei, die die Dateiliste des Backups nennt, fehlt im Backup-Ordner. Diese Kopie des Backups ist "
        L"unvollständig.\n1 Datei konnte nicht entschlüsselt werden. Die entschlüsselte Kopie ist unvollständig.";
    const PathCase cases[] = {
        {"empty password", {L""}, {}, false, 0},
        {"wrong password", {L"Secret"}, {MessageText(L"DiffiTunesPass")}, false, 0},
        {"right password", {kPassword}, {leftOut}, true, 1},
        {"wrong, then right", {L"Secret", kPassword}, {MessageText(L"DiffiTunesPass"), leftOut}, true, 1},
        {"right password, in German", {kPassword}, {leftOutGerman}, true, 1, 1141},
        {"empty password by Enter", {L""}, {}, false, 0, 0, true},
        {"wrong, then right by Enter", {L"Secret", kPassword}, {MessageText(L"DiffiTunesPass"), leftOut}, true, 1, 0,
         true},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageId = c.language;
        fs::remove_all(WorkFolder());
        auto dlg = OpenDialog(Drive());
        HWND hwnd = dlg->GetHWND();
        EXPECT_EQ(Page(*dlg), kDecryptPasswordPage);
        EXPECT_EQ(dlg->GetTitle(), LoadLangString(L"DecryptTitle", L"UI")) << "the window is named by its title";
        MessageBoxAnswerer answerer(hwnd);
        for (const std::wstring& password : c.passwords) Submit(*dlg, password, c.byEnter);
        EXPECT_EQ(answerer.texts, c.messages);
        EXPECT_EQ(::IsWindow(hwnd), !c.closes);
        EXPECT_EQ(dlg->GetResult(), c.result);
        if (c.closes) {
            EXPECT_EQ(dlg->GetWorkFolder(), Utf8ToWide(folder_->CopyFolder()));
            EXPECT_EQ(ReadFileText(folder_->DecryptedFile()), "data");
        } else {
            EXPECT_EQ(Page(*dlg), kDecryptPasswordPage);
            EXPECT_TRUE(IsShown(*dlg, L"btnClose"));
            EXPECT_EQ(dlg->m_pm.FindControl(L"edtPassword")->GetText(), L"") << "the password stays in the edit";
            // Asked again: typing goes to the field, and nothing is sent until something is typed.
            test::RunUntilIdle();
            EXPECT_EQ(dlg->m_pm.GetFocus(), dlg->m_pm.FindControl(L"edtPassword"));
            EXPECT_NE(GetWindowNativeEntry(hwnd), nullptr);
            EXPECT_FALSE(dlg->m_pm.FindControl(L"btnSubmit")->IsEnabled());
            dlg->DestroyWindow();
        }
        EXPECT_EQ(ReadWhole(folder_->Base() + "/run.dat").find(WideToUtf8(kPassword)), std::string::npos) << "the log holds the password";
    }
    LanguageId = 0;
}

TEST_F(DecryptDialogTest, EscapeStaysAndCloseButtonEndsWithResultZero)
{
    auto dlg = OpenDialog(Drive());
    HWND hwnd = dlg->GetHWND();
    test::SynthKey(hwnd, GDK_KEY_Escape);
    test::RunUntilIdle();
    ASSERT_TRUE(::IsWindow(hwnd));
    PostToUiThread([&dlg, hwnd] { test::SynthClick(hwnd, test::CentreOf(dlg->m_pm.FindControl(L"btnClose"))); });
    EXPECT_EQ(dlg->ShowModal(), 1u);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(dlg->GetResult(), 0);
    EXPECT_FALSE(fs::exists(WorkFolder()));
}

TEST_F(DecryptDialogTest, WithoutAMainWindowNothingIsDecrypted)
{
    auto dlg = OpenDialog(Drive(), false);
    HWND hwnd = dlg->GetHWND();
    dynamic_cast<CEditUI*>(dlg->m_pm.FindControl(L"edtPassword"))->ReplaceTextByUser(kPassword);  // typed
    test::SynthClick(hwnd, test::CentreOf(dlg->m_pm.FindControl(L"btnSubmit")));
    ASSERT_TRUE(test::RunUntil([hwnd] { return !::IsWindow(hwnd); }));
    EXPECT_EQ(dlg->GetResult(), 0);
    EXPECT_EQ(dlg->GetWorkFolder(), L"");
    EXPECT_FALSE(fs::exists(WorkFolder()));
}

// One picture of the password page per UI language under build/screens/, for people to look
// at: every script shaped, nothing clipped.
TEST_F(DecryptDialogTest, ScreenOfThePasswordPageInEveryLanguage)
{
    ForEachUiLanguageScreen("decrypt_dialog", [&](const std::string& path) {
        auto dlg = OpenDialog(Drive());
        for (const wchar_t* name : {L"caption", L"lblExplain", L"btnSubmit", L"lblWaiting"})
            EXPECT_FALSE(dlg->m_pm.FindControl(name)->GetText().empty()) << WideToUtf8(name);
        EXPECT_FALSE(dynamic_cast<CEditUI*>(dlg->m_pm.FindControl(L"edtPassword"))->GetTipValue().empty());
        EXPECT_TRUE(RenderWindowToPng(dlg->GetHWND(), path));
        EXPECT_GT(fs::file_size(path), 1000u);
        dlg->DestroyWindow();
    });
}

// The decryption's password box as the screen shows it when it opens (the keyboard in the
// field, its hint, "btnSubmit" off) and with a password typed ("btnSubmit" on), in German and
// Arabic at 100 % and 150 %: build/screens/decrypt_box_{open,typed}[150]_<code>.png.
TEST_F(DecryptDialogTest, ScreenOfThePasswordBoxOpenAndTyped)
{
    ForEachGermanAndArabicScreenAtTwoScales("decrypt_box_open", [&](const std::string& open) {
        auto dlg = OpenDialog(Drive());
        HWND hwnd = dlg->GetHWND();
        ASSERT_TRUE(test::RunUntil([hwnd] { return GetWindowNativeEntry(hwnd) != nullptr; }));
        ShootPasswordBoxOpenAndTyped(hwnd, dlg->m_pm, open);
        dlg->DestroyWindow();
    });
}

}  // namespace
