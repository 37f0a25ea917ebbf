// The program's windows on a desktop whose window manager stacks windows without compositing
// them (openbox, on an X server of the test's own). The folder chooser of a recovery: after a
// device's backup and after a backup on the computer, a message and a photo are ticked and
// recovered, with the export format box, the recovery's progress and its last question in
// between. Each time the chooser opens, no window of the program lies over it: none of its
// windows is on screen above the chooser's frame, and the screen over the chooser shows the
// chooser's own pixels. The chooser is the program's own dialog over the main window, not one
// kept above every program. Pictures of the screen go to build/screens/chooser_<road>_<n>.png.
// The install page that the backup error box's device support button leads to, on screen
// while the installer runs. And the main window's drop shadow: right below the window, and
// off the screen while the window is minimised. The keyboard back on the quit question once a
// notice over it is answered; a notice that comes while the question is open waiting for it;
// the log's box saying that no file manager opened its folder. A real click on the main window
// under a notice, the quit question or the password page leaves the keyboard with the box.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backup/prompt/prompt_dlg.h"
#include "backup/runner/backup_questions.h"
#include "backup/runner/tests/runner_test_support.h"
#include "device/apple_library.h"
#include "device/tests/fakedevice/fake_backup_service.h"
#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_usbmuxd.h"
#include "dialogs/small/backup_error_dlg.h"
#include "dialogs/small/dialog_support.h"
#include "dialogs/small/export_conf_dlg.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/count_text.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/format_arguments.h"
#include "foundation/ui/message_box.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/backend/x11_frame_follower.h"
#include "platform/testing/stand_in_program.h"
#include "scan/data_type.h"
#include "scan/scanmanager/records/sms_db_test_support.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/road/backup_runner_part.h"
#include "ui/mainframe/road/driver_job_part.h"
#include "ui/mainframe/tests/local_backup_scan.h"
#include "ui/mainframe/tests/fake_mux_frame.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "ui/mainframe/tests/real_record_store.h"

#include "platform/testing/managed_display.h"
#include "platform/duilib/backend/x11_test_input.h"
#include <X11/extensions/Xcomposite.h>
#include <gdk/gdkx.h>

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

// The main window with the desktop's folder chooser, as the program has it.
class ChooserFrame final : public TestMainFrame {
public:
    using TestMainFrame::TestMainFrame;
    std::wstring AskForFolder(const std::wstring& title, const std::wstring& startFolder) override
    {
        return CMainFrame::AskForFolder(title, startFolder);
    }
};

// One conversation of one message and one photo, as iOS keeps them.
std::vector<LocalBackupFile> MessageAndPhoto()
{
    ScopedTempFolder made;
    const std::string database = made.File("sms.db");
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    const std::string statements =
        kSmsDbTables +
        "INSERT INTO handle VALUES (1, '+4915112345678', 'SMS');"
        "INSERT INTO chat VALUES (1, 'SMS;-;+4915112345678', '+4915112345678', NULL);"
        "INSERT INTO chat_handle_join VALUES (1, 1);"
        "INSERT INTO message VALUES (1, 'a', 'See you at the lake', NULL, 1, 699357600000000000, 0, 0);"
        "INSERT INTO chat_message_join VALUES (1, 1, 0);";
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return {{"HomeDomain", "Library/SMS/sms.db", ScopedTempFolder::Read(database)},
            {"CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.HEIC",
             ScopedTempFolder::Read(std::string(TESSALY_TESTDATA_DIR) + "/heic/zPug_3.heic")}};
}

bool OnScreen(Display* x11, unsigned long window)
{
    XWindowAttributes attributes{};
    return window != 0 && XGetWindowAttributes(x11, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The screen's stacking: the root window's children, bottom to top.
std::vector<Window> ScreenStacking(Display* x11)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x11, DefaultRootWindow(x11), &root, &parent, &children, &count) == 0) return {};
    std::vector<Window> stacking(children, children + count);
    if (children != nullptr) XFree(children);
    return stacking;
}

std::string Describe(GtkWindow* window)
{
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    const char* title = gtk_window_get_title(window);
    return std::string(gtk_window_get_window_type(window) == GTK_WINDOW_POPUP ? "popup" : "window") + " \"" +
           (title != nullptr ? title : "") + "\" " + std::to_string(gdk_window_get_width(gdk)) + "x" +
           std::to_string(gdk_window_get_height(gdk));
}

// The program's top-levels on screen above the chooser's frame.
std::vector<std::string> ProgramWindowsAbove(GtkWidget* chooser)
{
    GdkWindow* gdk = gtk_widget_get_window(chooser);
    Display* x11 = GDK_WINDOW_XDISPLAY(gdk);
    const Window frame = DuiLib::TopLevelAncestor(gdk);
    std::vector<std::pair<Window, std::string>> ours;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it != nullptr; it = it->next) {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(it->data));
        if (window != nullptr && it->data != chooser)
            ours.emplace_back(DuiLib::TopLevelAncestor(window), Describe(GTK_WINDOW(it->data)));
    }
    g_list_free(toplevels);
    const std::vector<Window> stacking = ScreenStacking(x11);
    std::vector<std::string> above;
    for (auto it = std::find(stacking.begin(), stacking.end(), frame); it != stacking.end(); ++it)
        for (const auto& [window, name] : ours)
            if (window == *it && window != frame && OnScreen(x11, window)) above.push_back(name);
    return above;
}

// The window's frame and its shadow, as the screen shows them.
struct FrameAndShadow {
    bool frameShown = false;
    bool shadowShown = false;
    bool shadowRightBelow = false;
};

FrameAndShadow FrameAndShadowOf(HWND hwnd)
{
    GtkWidget* shadow = DuiLib::GetWindowShadow(hwnd);
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(DuiLib::GetWindowOverlay(hwnd)));
    if (shadow == nullptr || !gtk_widget_get_realized(shadow) || window == nullptr) return {};
    Display* x11 = GDK_WINDOW_XDISPLAY(window);
    const Window frame = DuiLib::TopLevelAncestor(window), own = GDK_WINDOW_XID(gtk_widget_get_window(shadow));
    const std::vector<Window> stacking = ScreenStacking(x11);
    const auto frameAt = std::find(stacking.begin(), stacking.end(), frame);
    return {OnScreen(x11, frame), OnScreen(x11, own), frameAt != stacking.begin() && frameAt != stacking.end() &&
                                                           *(frameAt - 1) == own};
}

// The picture of the whole screen, for people to look at.
void SaveScreen(const std::string& path)
{
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* screen =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (screen == nullptr) return;
    gdk_pixbuf_save(screen, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(screen);
}

// The chooser's own pixels, whatever lies over it: the X server keeps the window's contents
// off the screen (and puts them on it as before) from the chooser's next full paint on.
class ChooserPixels {
public:
    explicit ChooserPixels(GtkWidget* chooser)
        : m_chooser(chooser),
          m_x11(GDK_WINDOW_XDISPLAY(gtk_widget_get_window(chooser))),
          m_window(GDK_WINDOW_XID(gtk_widget_get_window(chooser)))
    {
        XCompositeRedirectWindow(m_x11, m_window, CompositeRedirectAutomatic);
        GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(chooser));
        auto painted = +[](bool* flag) { *flag = true; };
        m_paintHandler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(painted), &m_painted);
        gtk_widget_queue_draw(chooser);
    }
    ~ChooserPixels()
    {
        g_signal_handler_disconnect(gdk_window_get_frame_clock(gtk_widget_get_window(m_chooser)), m_paintHandler);
        XCompositeUnredirectWindow(m_x11, m_window, CompositeRedirectAutomatic);
    }
    ChooserPixels(const ChooserPixels&) = delete;
    ChooserPixels& operator=(const ChooserPixels&) = delete;

    bool Painted() const { return m_painted; }
    // The pixels of the screen over the chooser that are not the chooser's own.
    int OthersOnScreen() const
    {
        GdkWindow* gdk = gtk_widget_get_window(m_chooser);
        gdk_display_sync(gdk_window_get_display(gdk));
        int x = 0, y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        const int width = gdk_window_get_width(gdk), height = gdk_window_get_height(gdk);
        const Pixmap own = XCompositeNameWindowPixmap(m_x11, m_window);
        XImage* drawn = XGetImage(m_x11, own, 0, 0, width, height, AllPlanes, ZPixmap);
        XImage* shown = XGetImage(m_x11, DefaultRootWindow(m_x11), x, y, width, height, AllPlanes, ZPixmap);
        int differing = 0;
        if (drawn == nullptr || shown == nullptr) differing = width * height;
        for (int row = 0; drawn != nullptr && shown != nullptr && row < height; ++row)
            for (int column = 0; column < width; ++column)
                if ((XGetPixel(drawn, column, row) & 0xFFFFFF) != (XGetPixel(shown, column, row) & 0xFFFFFF))
                    ++differing;
        if (drawn != nullptr) XDestroyImage(drawn);
        if (shown != nullptr) XDestroyImage(shown);
        XFreePixmap(m_x11, own);
        return differing;
    }

private:
    GtkWidget* m_chooser;
    Display* m_x11;
    Window m_window;
    gulong m_paintHandler = 0;
    bool m_painted = false;
};

// What the test saw of the chooser on screen.
struct ChooserSeen {
    bool shown = false;
    std::vector<std::string> windowsAbove;
    int pixelsNotOfTheChooser = -1;
    bool keptAboveOtherPrograms = false;
    bool overTheMainWindow = false;
};

// Looks at the chooser from inside its modal loop once it is on screen, then accepts it
// where it opened, or cancels it. It looks between the chooser's paints, which come first.
class ChooserWatch {
public:
    ChooserWatch(HWND owner, bool accept, std::string picturePath)
        : m_owner(GTK_WINDOW(gtk_widget_get_toplevel(DuiLib::GetWindowOverlay(owner)))),
          m_accept(accept),
          m_picturePath(std::move(picturePath)),
          m_source(g_timeout_add_full(G_PRIORITY_LOW, 20, OnTick, this, nullptr))
    {
    }
    ~ChooserWatch()
    {
        if (m_source != 0) g_source_remove(m_source);
    }
    ChooserWatch(const ChooserWatch&) = delete;
    ChooserWatch& operator=(const ChooserWatch&) = delete;
    const ChooserSeen& Seen() const { return m_seen; }

private:
    static gboolean OnTick(gpointer self) { return static_cast<ChooserWatch*>(self)->Tick(); }
    gboolean Tick()
    {
        GtkWidget* chooser = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* it = toplevels; it != nullptr; it = it->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_mapped(GTK_WIDGET(it->data)))
                chooser = GTK_WIDGET(it->data);
        g_list_free(toplevels);
        GdkWindow* gdk = chooser != nullptr ? gtk_widget_get_window(chooser) : nullptr;
        if (gdk == nullptr || !OnScreen(GDK_WINDOW_XDISPLAY(gdk), DuiLib::TopLevelAncestor(gdk)))
            return G_SOURCE_CONTINUE;
        if (!m_pixels) {
            m_seen.shown = true;
            m_seen.windowsAbove = ProgramWindowsAbove(chooser);
            m_seen.keptAboveOtherPrograms = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE) != 0;
            m_seen.overTheMainWindow = gtk_window_get_transient_for(GTK_WINDOW(chooser)) == m_owner;
            m_pixels = std::make_unique<ChooserPixels>(chooser);
            m_deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
            return G_SOURCE_CONTINUE;
        }
        if (!m_pixels->Painted() && g_get_monotonic_time() < m_deadline) return G_SOURCE_CONTINUE;
        m_seen.pixelsNotOfTheChooser = m_pixels->Painted() ? m_pixels->OthersOnScreen() : -1;
        SaveScreen(m_picturePath);
        m_pixels.reset();
        gtk_dialog_response(GTK_DIALOG(chooser), m_accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        m_source = 0;
        return G_SOURCE_REMOVE;
    }

    GtkWindow* m_owner;
    bool m_accept;
    std::string m_picturePath;
    guint m_source;
    gint64 m_deadline = 0;
    std::unique_ptr<ChooserPixels> m_pixels;
    ChooserSeen m_seen;
};

class window_stacking : public FakeMuxMainFrameTest {
protected:
    void SetUp() override
    {
        if (const std::string& failure = ManagedDisplay::Start(); !failure.empty()) GTEST_SKIP() << failure;
        if (!InitDisplayBackend()) return test::FailOrSkipWithoutDisplay();
        FakeMuxMainFrameTest::SetUp();
    }

    // The window with the scan's record store, the backup runner over the test's drive and
    // the export format box; adjust changes further parts.
    CMainFrame& OpenWindow(const std::function<void(MainFrameParts&)>& adjust = {})
    {
        MainFrameParts parts = Parts();
        parts.resultStore = std::make_unique<RealRecordStore>();
        BackupRunnerServices services;
        services.drives = std::make_shared<runner_test::TempDrives>(
            m_folder.Path() + "/drives",
            std::vector<runner_test::TempDrives::Drive>{{"root", 1, 500ull << 30, SeekPenalty::Present, true}});
        services.questions = MakeUiThreadBackupQuestions();
        services.sendStatistics = [](const std::wstring&) {};
        parts.backupRunner = MakeBackupRunnerPart(std::move(services));
        parts.decryptDrives = SandboxDrive();
        parts.dialogs.exportConfirm = ShowExportConfirm;
        if (adjust) adjust(parts);
        auto* frame = new ChooserFrame(std::move(parts));
        m_hwnd = frame->Create(nullptr, L"Tessaly", WS_VISIBLE, 0);
        test::PumpPending();
        m_frame = frame;
        return *frame;
    }

    // Ticks the type in the data-type tree, as a click on its box.
    void TickType(std::uint32_t type)
    {
        auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"));
        for (int i = 0; tree != nullptr && i < tree->GetCount(); ++i) {
            TreeListNode* node = NodeOfRow(tree->GetItemAt(i));
            if (node == nullptr || node->data != type) continue;
            auto* box = dynamic_cast<COptionUI*>(m_frame->m_pm.FindSubControlByName(node->row, L"checkbox"));
            ASSERT_NE(box, nullptr);
            m_frame->m_pm.SendNotify(box, L"click");
            box->Selected(!box->IsSelected(), false);
            test::PumpPending();
            return;
        }
        FAIL() << "no tree row for type " << type;
    }

    // Ticks the message and the photo and recovers them, looking at the chooser each time:
    // the first recovery goes where the chooser opens, with its progress and last question,
    // and the chooser of a later one is cancelled.
    void RecoverAndLookAtTheChooser(const std::string& road, int recoveries)
    {
        ASSERT_TRUE(m_frame->IsScanFinished());
        TickType(DataTypeSms);
        TickType(DataTypePhoto);
        const fs::path screens = fs::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
        fs::create_directories(screens);
        for (int recovery = 1; recovery <= recoveries; ++recovery) {
            SCOPED_TRACE(recovery);
            const bool accept = recovery == 1;
            WindowWatcher exportBox([](CWindowWnd* window) {
                auto* box = dynamic_cast<CExportConfDlg*>(window);
                CControlUI* ok = box != nullptr ? box->m_pm.FindControl(L"btnYes") : nullptr;
                if (ok == nullptr || !window->IsWindowVisible()) return false;
                box->m_pm.SendNotify(ok, L"click");
                return true;
            });
            BoxAnswerer lastQuestion(L"btnClose");
            const std::string picture =
                (screens / ("chooser_" + road + "_" + std::to_string(recovery) + ".png")).string();
            ChooserWatch chooser(m_hwnd, accept, picture);
            Click(L"btnRecovery");
            EXPECT_EQ(exportBox.Taken(), 1);
            EXPECT_EQ(lastQuestion.Texts().size(), accept ? 1u : 0u);
            const ChooserSeen& seen = chooser.Seen();
            ASSERT_TRUE(seen.shown);
            EXPECT_EQ(seen.windowsAbove, std::vector<std::string>{}) << picture;
            EXPECT_EQ(seen.pixelsNotOfTheChooser, 0) << picture;
            EXPECT_FALSE(seen.keptAboveOtherPrograms);
            EXPECT_TRUE(seen.overTheMainWindow);
        }
        const std::string recovered = WideToUtf8(LoadLangString(L"RecoverFile", L"UI"));
        EXPECT_TRUE(fs::is_directory(fs::path(m_sandbox->Home()) / recovered));
    }

};

TEST_F(window_stacking, TheRecoveryChooserLiesOverTheProgramAfterADeviceBackupAndABackupOnTheComputer)
{
    {
        SCOPED_TRACE("device");
        // The device sends its backup as iOS lays it out: the files under their ids, the manifest.
        const fs::path laidOut =
            WriteLocalBackup(fs::path(m_folder.Path()) / "device", kFakeUdid, MessageAndPhoto());
        ASSERT_FALSE(laidOut.empty());
        FakeBackupScript script;
        script.udid = kFakeUdid;
        for (const auto& entry : fs::recursive_directory_iterator(laidOut)) {
            const std::string name = fs::relative(entry.path(), laidOut).string();
            if (entry.is_regular_file() && name != "Info.plist" && name != "Status.plist")
                script.files.emplace_back(name, ScopedTempFolder::Read(entry.path().string()));
        }
        CMainFrame& frame = OpenWindow();
        PlugBackupDevice(*m_mux, std::move(script));
        ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));
        Click(L"btnBackup");
        ASSERT_TRUE(PumpUntil([&] { return frame.IsScanFinished(); }, 60));
        EXPECT_TRUE(frame.IsBackupDone());
        RecoverAndLookAtTheChooser("device", 2);
    }
    DestroyWindow(m_hwnd);
    test::PumpPending();
    CUiMessageLoop::Get().TakeQuit();
    {
        SCOPED_TRACE("computer");
        ASSERT_FALSE(WriteLocalBackup(m_sandbox->ConfigHome(), kFakeUdid, MessageAndPhoto()).empty());
        CMainFrame& frame = OpenWindow();
        ASSERT_TRUE(ScanFirstLocalBackup(frame));
        RecoverAndLookAtTheChooser("computer", 1);
    }
}

// The device support installed from the backup error box of a backup the device refused:
// once the box goes, the install page with its progress is on screen while the installer
// runs, and a box says its end. Pictures of the screen: build/screens/install_from_error_<n>.png
// (the box, the install page, the end).
TEST_F(window_stacking, TheBackupErrorBoxLeadsToTheInstallPageAndItsEnd)
{
    const std::string record = m_folder.File("installed");
    const std::string release = m_folder.File("release");
    const std::string installer = m_folder.Write(
        "installer", "#!/bin/sh\necho \"$*\" >> '" + record + "'\ni=0\nwhile [ ! -e '" + release +
                         "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
    fs::permissions(installer, fs::perms::owner_all);
    OpenWindow([&](MainFrameParts& parts) {
        parts.makeDriverJob = [installer, sys = m_folder.File("sys")] {
            DriverInstallSetup setup = SystemDriverInstallSetup();
            setup.isInstalled = [](const std::string& package) { return package != "usbmuxd"; };
            setup.installCommand = [installer] { return std::vector<std::string>{installer, "--yes"}; };
            setup.sysfsRoot = sys;
            return MakeDriverJobPart(std::move(setup));
        };
        parts.dialogs.backupError = [](HWND owner, std::int32_t code, WPARAM failure) {
            CBackupErrorDlg dialog(code, failure);
            RunModalDialog(dialog, owner);
        };
    });
    FakeBackupScript script;
    script.udid = kFakeUdid;
    script.files = {{"Manifest.db", "manifest"}};
    script.errorCode = 208;
    script.errorDescription = "The backup was refused";
    PlugBackupDevice(*m_mux, std::move(script));
    ASSERT_TRUE(PumpUntil([&] { return Page(L"tabBackup") == 3; }, 30));

    const fs::path screens = fs::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
    fs::create_directories(screens);
    auto picture = [&](int n) { return (screens / ("install_from_error_" + std::to_string(n) + ".png")).string(); };
    // Each box is looked at a while after it is shown, so that the window manager put it on screen.
    int errorBoxTicks = 0;
    WindowWatcher errorBox([&](CWindowWnd* window) {
        auto* box = dynamic_cast<CBackupErrorDlg*>(window);
        CControlUI* button = box != nullptr ? box->m_pm.FindControl(L"btnDownload") : nullptr;
        if (button == nullptr || !window->IsWindowVisible() || ++errorBoxTicks < 40) return false;
        SaveScreen(picture(1));
        box->m_pm.SendNotify(button, L"click");
        return true;
    });
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(record); }, 60));
    test::RunUntilIdle();
    EXPECT_EQ(errorBox.Taken(), 1);
    EXPECT_EQ(Page(L"tabMain"), 0);
    EXPECT_EQ(Page(L"tabBackup"), 5) << "the install page while the installer runs";
    EXPECT_TRUE(Find(L"LayDrviceInstall")->IsVisible());
    PumpUntil([] { return false; }, 1);
    SaveScreen(picture(2));

    std::vector<std::wstring> told;
    int endBoxTicks = 0;
    WindowWatcher endBox([&](CWindowWnd* window) {
        auto* box = dynamic_cast<CMessageDlg*>(window);
        CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
        if (context == nullptr || context->GetText().empty() || ++endBoxTicks < 40) return false;
        SaveScreen(picture(3));
        told.push_back(context->GetText());
        box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
        return true;
    });
    std::ofstream{release};
    ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }, 30));
    EXPECT_EQ(told, std::vector<std::wstring>{LoadLangString(L"DeviceSupportInstalled", L"UI")});
    EXPECT_EQ(ScopedTempFolder::Read(record), "--yes usbmuxd\n");
}

// The program's top-level that the window manager made active (it has the keyboard), or null.
GtkWindow* ActiveProgramWindow()
{
    GtkWindow* active = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it != nullptr; it = it->next)
        if (gtk_window_is_active(GTK_WINDOW(it->data))) active = GTK_WINDOW(it->data);
    g_list_free(toplevels);
    return active;
}

GtkWindow* GtkWindowOf(HWND hwnd)
{
    GtkWidget* overlay = DuiLib::GetWindowOverlay(hwnd);
    return overlay != nullptr ? GTK_WINDOW(gtk_widget_get_toplevel(overlay)) : nullptr;
}

// The window as a message box showing its text, once the window manager gave it the keyboard;
// else null.
CMessageDlg* ActiveMessageBox(CWindowWnd* window)
{
    auto* box = dynamic_cast<CMessageDlg*>(window);
    CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
    if (context == nullptr || context->GetText().empty()) return nullptr;
    return ActiveProgramWindow() == GtkWindowOf(box->GetHWND()) ? box : nullptr;
}

// From the loop, once the box has painted: a picture of the screen, then Enter on the box. A
// long text makes a box taller, and its shadow follows the window manager's news of the new
// size: the picture waits a moment for it.
void PictureThenEnter(HWND box, const std::string& picture)
{
    PostToUiThread([box, picture] {
        PumpUntil([] { return false; }, 1);
        test::RunUntilIdle();
        SaveScreen(picture);
        test::SynthKey(box, GDK_KEY_Return);
    });
}

// A box other than the quit question: its text noted, its picture taken and Enter pressed on
// it. False for the quit question.
bool AnswerNoticeWithEnter(CMessageDlg& box, std::vector<std::wstring>& notices, const std::string& picture)
{
    if (box.m_pm.FindControl(L"caption")->GetText() == LoadLangString(L"CloseProgramTitle", L"UI")) return false;
    notices.push_back(box.m_pm.FindControl(L"context")->GetText());
    PictureThenEnter(box.GetHWND(), picture);
    return true;
}

// Where a picture of the screen goes: build/screens/<name>.png.
std::string ScreenPicture(const std::string& name)
{
    const fs::path screens = fs::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
    fs::create_directories(screens);
    return (screens / (name + ".png")).string();
}

// The quit question is open when the device's notice comes over it; the notice is answered
// with Enter. The keyboard goes back to the question, not to the main window under it, and
// Enter there answers the question ("stay"): one quit question all along, and the program
// stays. Pictures: build/screens/quit_and_notice_<n>.png (the notice over the question, the
// question again).
TEST_F(window_stacking, AfterANoticeOverTheQuitQuestionTheKeyboardIsTheQuestions)
{
    OpenWindow();
    ASSERT_TRUE(test::RunUntil([&] { return ActiveProgramWindow() == GtkWindowOf(m_hwnd); }, 20000));
    auto picture = [](int n) { return ScreenPicture("quit_and_notice_" + std::to_string(n)); };
    std::vector<HWND> questions;
    std::vector<std::wstring> notices;
    std::string activeAfterNotice = "none";
    WindowWatcher boxes([&](CWindowWnd* window) {
        // Each box is taken once the window manager gave it the keyboard.
        CMessageDlg* box = ActiveMessageBox(window);
        if (box == nullptr) return false;
        if (AnswerNoticeWithEnter(*box, notices, picture(1))) return true;
        const HWND hwnd = box->GetHWND();
        questions.push_back(hwnd);
        if (questions.size() > 1) {
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnClose"), L"click");
            return true;
        }
        PostToUiThread([&, hwnd] {
            ShowLangMessage(L"EncryptionRestored", m_hwnd, kMessageInformation);
            test::RunUntil([] { return ActiveProgramWindow() != nullptr; }, 10000);
            PumpUntil([] { return false; }, 1);
            GtkWindow* active = ActiveProgramWindow();
            activeAfterNotice = active == GtkWindowOf(hwnd)     ? "the question"
                                : active == GtkWindowOf(m_hwnd) ? "the main window"
                                : active != nullptr             ? Describe(active)
                                                                : "none";
            SaveScreen(picture(2));
            // Enter where the keyboard is.
            if (active != nullptr) test::SynthKey(gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(active)))), GDK_KEY_Return);
            // A question that Enter did not answer stays, and the test fails on it.
            if (!PumpUntil([hwnd] { return !::IsWindow(hwnd); }, 5)) {
                auto* question = dynamic_cast<CMessageDlg*>(WindowFromHandle(hwnd));
                question->m_pm.SendNotify(question->m_pm.FindControl(L"btnClose"), L"click");
            }
        });
        return true;
    });
    Click(L"btnClose");
    ASSERT_FALSE(questions.empty());
    test::RunUntilIdle();
    EXPECT_EQ(notices, std::vector<std::wstring>{LoadLangString(L"EncryptionRestored", L"Message")});
    EXPECT_EQ(activeAfterNotice, "the question");
    EXPECT_EQ(questions.size(), 1u) << "a second quit question opened";
    EXPECT_TRUE(::IsWindow(m_hwnd)) << "Enter on the question stays";
}

// The scan's end notice (a backup with a skipped database, one lacking a table and missing
// files) comes while the quit question is open: it waits for it. Only the question is on the
// screen, and the notice, the end's facts in one box, comes once Enter answered the question
// ("stay"), with the keyboard. Pictures: build/screens/notice_after_question_<n>.png (the
// question with the notice waiting, the notice after it).
TEST_F(window_stacking, ANoticeThatComesOverTheQuitQuestionWaitsForIt)
{
    CMainFrame& frame = OpenWindow();
    ASSERT_TRUE(test::RunUntil([&] { return ActiveProgramWindow() == GtkWindowOf(m_hwnd); }, 20000));
    auto picture = [](int n) { return ScreenPicture("notice_after_question_" + std::to_string(n)); };
    const auto report = [this](std::uint32_t skipped, std::uint32_t partial, std::uint32_t missing) {
        auto info = std::make_unique<ScanProgressInfo>();
        info->skippedType = skipped;
        info->partialType = partial;
        info->missingType = missing;
        info->missingFiles = missing != 0 ? 50 : 0;
        PostPayload(m_hwnd, WM_SCAN_PROGRESS, std::move(info));
    };
    std::vector<std::wstring> notices;
    int boxesUnderQuestion = -1;
    WindowWatcher boxes([&](CWindowWnd* window) {
        CMessageDlg* box = ActiveMessageBox(window);
        if (box == nullptr) return false;
        if (AnswerNoticeWithEnter(*box, notices, picture(2))) return true;
        const HWND hwnd = box->GetHWND();
        PostToUiThread([&, hwnd] {
            report(DataTypeBookMark, 0, 0);
            report(0, DataTypeSms, 0);
            report(0, 0, DataTypePhoto);
            ::PostMessage(m_hwnd, WM_SCAN_DATA, 0, 0);
            PumpUntil([] { return false; }, 1);
            boxesUnderQuestion = 0;
            for (CWindowWnd* each : CUiMessageLoop::Get().Windows())
                boxesUnderQuestion += dynamic_cast<CMessageDlg*>(each) != nullptr;
            SaveScreen(picture(1));
            test::SynthKey(hwnd, GDK_KEY_Return);
        });
        return true;
    });
    Click(L"btnClose");
    ASSERT_TRUE(PumpUntil([&] { return !notices.empty(); }, 20));
    test::RunUntilIdle();
    EXPECT_EQ(boxesUnderQuestion, 1) << "a box opened over the question";
    const std::map<int, std::wstring>& names = frame.GetDataTypeNames().names;
    const auto text = [&](const wchar_t* key, const std::wstring& list) {
        return FormatWithArguments(LoadLangString(key, L"Message"), {std::wstring_view(list)});
    };
    const std::wstring photos = FormatWithArguments(LoadCountText(L"MissingFileCount", L"Message", 50),
                                                    {std::wstring_view(names.at(DataTypePhoto)), 50});
    EXPECT_EQ(notices, std::vector<std::wstring>{text(L"ScanTypesSkipped", names.at(DataTypeBookMark)) + L"\n\n" +
                                                 text(L"TablesMissing", names.at(DataTypeSms)) + L"\n\n" +
                                                 text(L"MissingFiles", photos)});
    EXPECT_TRUE(::IsWindow(m_hwnd)) << "Enter on the question stays";
}

// The backup's password page, asked while the quit question is open, waits for it: only the
// question is on the screen, and once Enter answered it ("stay") the page opens with the
// keyboard and takes the password. Pictures: build/screens/page_after_question_<n>.png (the
// question with the page waiting, the page after it).
TEST_F(window_stacking, TheBackupsPasswordPageWaitsForTheQuitQuestion)
{
    OpenWindow();
    ASSERT_TRUE(test::RunUntil([&] { return ActiveProgramWindow() == GtkWindowOf(m_hwnd); }, 20000));
    auto picture = [](int n) { return ScreenPicture("page_after_question_" + std::to_string(n)); };
    const std::shared_ptr<IBackupQuestions> questions = MakeUiThreadBackupQuestions();
    std::wstring typed;
    std::jthread asker;
    HWND quitQuestion = nullptr;
    bool pageOverQuestion = false;
    WindowWatcher question([&](CWindowWnd* window) {
        CMessageDlg* box = ActiveMessageBox(window);
        if (box == nullptr) return false;
        quitQuestion = box->GetHWND();
        PostToUiThread([&] {
            asker = std::jthread([&](std::stop_token stop) { typed = questions->AskPassword(m_hwnd, stop); });
            PumpUntil([] { return false; }, 1);
            SaveScreen(picture(1));
            test::SynthKey(quitQuestion, GDK_KEY_Return);
        });
        return true;
    });
    WindowWatcher page([&](CWindowWnd* window) {
        auto* prompt = dynamic_cast<CPromptDlg*>(window);
        if (prompt == nullptr || !prompt->IsWindowVisible()) return false;
        pageOverQuestion = ::IsWindow(quitQuestion);
        PostToUiThread([prompt, picture] {
            // Once the window manager gave it the keyboard, and painted.
            test::RunUntil([prompt] { return ActiveProgramWindow() == GtkWindowOf(prompt->GetHWND()); }, 10000);
            PumpUntil([] { return false; }, 1);
            test::RunUntilIdle();
            SaveScreen(picture(2));
            prompt->m_pm.FindControl(L"Password")->SetText(L"sesame");
            prompt->m_pm.SendNotify(prompt->m_pm.FindControl(L"btnSubmit"), L"click");
        });
        return true;
    });
    Click(L"btnClose");
    ASSERT_TRUE(PumpUntil([&] { return page.Taken() == 1 && !::IsWindow(quitQuestion); }, 20));
    asker.join();
    EXPECT_FALSE(pageOverQuestion) << "the page opened over the question";
    EXPECT_EQ(typed, L"sesame");
    EXPECT_TRUE(::IsWindow(m_hwnd)) << "Enter on the question stays";
}

// "Export log" on a desktop without a file manager: one box says where the log was saved and
// that its folder could not be opened. Picture: build/screens/log_saved_not_opened.png.
TEST_F(window_stacking, TheLogSavedAndItsFolderNotOpenedAreOneBox)
{
    const ScopedStandInProgram opener("xdg-open", "exit 3");
    WriteLogLine(L"a line to export");
    OpenWindow();
    ASSERT_TRUE(test::RunUntil([&] { return ActiveProgramWindow() == GtkWindowOf(m_hwnd); }, 20000));
    const std::wstring notOpened = LoadLangString(L"OpenFolderFailed", L"Message");
    std::vector<std::wstring> texts;
    int open = -1;
    WindowWatcher boxes([&](CWindowWnd* window) {
        CMessageDlg* box = ActiveMessageBox(window);
        const std::wstring text = box != nullptr ? box->m_pm.FindControl(L"context")->GetText() : L"";
        if (text.find(notOpened) == std::wstring::npos) return false;
        texts.push_back(text);
        open = 0;
        for (CWindowWnd* each : CUiMessageLoop::Get().Windows()) open += dynamic_cast<CMessageDlg*>(each) != nullptr;
        PictureThenEnter(box->GetHWND(), ScreenPicture("log_saved_not_opened"));
        return true;
    });
    const ChooserWatch chooser(m_hwnd, true, ScreenPicture("log_chooser"));
    auto* record = new MenuCmd{};
    std::wcscpy(record->szName, L"menuExportLog");
    ::SendMessage(m_hwnd, DuiLib::WM_MENU_COMMAND, reinterpret_cast<WPARAM>(record), 0);
    ASSERT_TRUE(PumpUntil([&] { return !texts.empty(); }, 20));
    test::RunUntilIdle();
    const fs::path folder = fs::path(m_sandbox->Home()) / WideToUtf8(LoadLangString(L"LogFile", L"UI"));
    std::vector<std::string> copies = ScopedTempFolder::Listing(folder.string());
    ASSERT_EQ(copies.size(), 1u);
    const std::wstring saved = FormatWithArguments(LoadLangString(L"LogExported", L"Message"),
                                                   {std::wstring_view(Utf8ToWide((folder / copies[0]).string()))});
    EXPECT_EQ(texts, std::vector<std::wstring>{saved + L"\n" + notOpened + L"\n" + Utf8ToWide(folder.string())});
    EXPECT_EQ(open, 1);
}

// A window minimised (the window manager takes its frame off the screen) takes its shadow
// along, and gets it back right below itself when restored.
TEST_F(window_stacking, AMinimisedWindowTakesItsShadowOffTheScreen)
{
    OpenWindow();
    // GTK too must have seen the window mapped: until then it takes a minimise for a window
    // not yet shown and only marks it.
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(DuiLib::GetWindowOverlay(m_hwnd)));
    auto shownRightBelow = [&] {
        const FrameAndShadow seen = FrameAndShadowOf(m_hwnd);
        return seen.frameShown && seen.shadowShown && seen.shadowRightBelow &&
               (gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN) == 0;
    };
    ASSERT_TRUE(test::RunUntil(shownRightBelow));
    Click(L"btnMin");
    FrameAndShadow seen;
    EXPECT_TRUE(test::RunUntil([&] {
        seen = FrameAndShadowOf(m_hwnd);
        return !seen.frameShown && !seen.shadowShown;
    }, 20000)) << "frame shown " << seen.frameShown << ", shadow shown " << seen.shadowShown;
    ::SendMessage(m_hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(test::RunUntil(shownRightBelow));
}

// The main menu closes as the desktop's menus do, by each way a person closes one: it opens
// on a real click on its button and closes; the closing press does not minimise the window
// when it falls on the minimise button, no other program gets it, nothing is chosen, and the
// menu does not open again; then the next click on the button opens it. Pictures of the
// screen: build/screens/main_menu_<n>_open.png and main_menu_<n>_closed.png, n the way's
// number in the table of ways.
TEST_F(window_stacking, TheMainMenuClosesAsMenusDo)
{
    CMainFrame& frame = OpenWindow();
    ASSERT_TRUE(test::RunUntil([&] { return ActiveProgramWindow() == GtkWindowOf(m_hwnd); }, 20000));
    const RECT at = frame.GetWindowRect();
    const RECT screen = CWindowWnd::GetWorkArea();
    // Away from the window and its menu, in the screen's far corner.
    ASSERT_TRUE(at.right < screen.right - 200 && at.bottom < screen.bottom - 200);
    const RECT otherAt{screen.right - 200, screen.bottom - 200, screen.right - 20, screen.bottom - 20};
    test::OtherProgramWindow other(otherAt);
    ASSERT_TRUE(other.IsShown());
    const fs::path screens = fs::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
    fs::create_directories(screens);
    auto menuShown = [&] {
        CMenuWnd* menu = frame.GetMenu();
        return menu != nullptr && ::IsWindow(menu->GetHWND()) && menu->IsWindowVisible();
    };
    int n = 0;
    for (const test::PopupClosingWay& way : test::PopupClosingWays()) {
        SCOPED_TRACE(way.name);
        const std::string picture = (screens / ("main_menu_" + std::to_string(++n))).string();
        ASSERT_TRUE(test::PutWindowBack(m_hwnd, at));
        const POINT button = test::ScreenCentreOf(m_hwnd, Find(L"btnMenu"));
        test::RealClick(button);
        ASSERT_TRUE(test::RunUntil(menuShown)) << "the menu did not open";
        const HWND menu = frame.GetMenu()->GetHWND();
        test::RunUntilIdle();
        SaveScreen(picture + "_open.png");
        const int othersPresses = other.Presses();
        test::PopupScene scene{m_hwnd, menu, button, test::ScreenCentreOf(m_hwnd, Find(L"btnMin")), other,
                               POINT{otherAt.left + 90, otherAt.top + 90}};

        way.act(scene);
        EXPECT_TRUE(test::RunUntil([&] { return !::IsWindow(menu); }, 10000)) << "still open";
        // The picture once the window manager is done with the window (maximised, moved).
        test::RunUntil([&] { return frame.IsIconic() || test::IsShownAt(m_hwnd, frame.GetWindowRect()); });
        test::RunUntilIdle();
        SaveScreen(picture + "_closed.png");
        EXPECT_EQ(FindWindowByClass(L"MenuWnd"), nullptr) << "opened again";
        EXPECT_EQ(other.Presses(), othersPresses) << "the other program got the press";
        if (std::string(way.name) != "the window minimised") {
            EXPECT_FALSE(frame.IsIconic()) << "the press acted";
        }
    }
    ASSERT_TRUE(test::PutWindowBack(m_hwnd, at));
    test::RealClick(test::ScreenCentreOf(m_hwnd, Find(L"btnMenu")));
    EXPECT_TRUE(test::RunUntil(menuShown)) << "the next click on the button did not open the menu";
}

// A box over the main window keeps the keyboard when the main window is clicked: a notice,
// the quit question (its "No", to stay, is the default) and the backup's password page, each
// once it took the keyboard. The click brings the box forward with the keyboard, and what is
// typed right after it answers the box: Enter the notice and the question, the password and
// Enter the page.
TEST_F(window_stacking, AClickOnTheMainWindowLeavesTheKeyboardWithTheBoxOverIt)
{
    OpenWindow();
    ASSERT_TRUE(test::RunUntil([&] { return ActiveProgramWindow() == GtkWindowOf(m_hwnd); }, 20000));
    int focusIns = 0;
    auto count = +[](GtkWidget*, GdkEvent*, gpointer counter) {
        ++*static_cast<int*>(counter);
        return FALSE;
    };
    g_signal_connect(GtkWindowOf(m_hwnd), "focus-in-event", G_CALLBACK(count), &focusIns);
    const std::vector<KeySym> enter{XK_Return};
    const std::vector<KeySym> password{XK_s, XK_e, XK_s, XK_a, XK_m, XK_e, XK_Return};
    std::vector<std::string> unanswered;
    HWND page = nullptr;
    // From the box's loop: the click on the main window (on a button of its own, away from
    // the box), once the window manager gave the main window the focus the keys, and a box
    // they did not answer closed and noted.
    auto clickThenType = [&](HWND box, const std::vector<KeySym>& keys, const char* what) {
        PostToUiThread([&, box, keys, what] {
            const int before = focusIns;
            test::RealClick(test::ScreenCentreOf(m_hwnd, Find(L"btnMin")));
            test::RunUntil([&] { return focusIns > before; }, 10000);
            for (const KeySym key : keys) test::RealKey(key);
            if (test::RunUntil([box] { return !::IsWindow(box); }, 10000)) return;
            unanswered.push_back(what);
            DestroyWindow(box);
        });
    };
    WindowWatcher boxes([&](CWindowWnd* window) {
        if (CMessageDlg* box = ActiveMessageBox(window)) {
            clickThenType(box->GetHWND(), enter, "a message box");
            return true;
        }
        auto* prompt = dynamic_cast<CPromptDlg*>(window);
        if (prompt == nullptr || !prompt->IsWindowVisible() || ActiveProgramWindow() != GtkWindowOf(prompt->GetHWND()))
            return false;
        page = prompt->GetHWND();
        clickThenType(page, password, "the password page");
        return true;
    });

    EXPECT_EQ(ShowLangMessage(L"EncryptionRestored", m_hwnd, kMessageInformation), kAnswerYes);
    Click(L"btnClose");
    EXPECT_TRUE(::IsWindow(m_hwnd)) << "Enter on the quit question stays";
    const std::shared_ptr<IBackupQuestions> questions = MakeUiThreadBackupQuestions();
    std::wstring typed;
    std::jthread asker([&](std::stop_token stop) { typed = questions->AskPassword(m_hwnd, stop); });
    ASSERT_TRUE(PumpUntil([&] { return page != nullptr && !::IsWindow(page); }, 60));
    asker.join();
    EXPECT_EQ(typed, L"sesame");
    EXPECT_EQ(unanswered, std::vector<std::string>{});
    EXPECT_TRUE(::IsWindow(m_hwnd));
}

}  // namespace
}  // namespace mainframe_test
