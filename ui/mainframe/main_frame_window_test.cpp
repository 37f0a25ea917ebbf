// The main window's set-up and menus: the branding, the title, the caption buttons and the
// default keys, the menu with its language marks and its log export, the data-type tree
// leading to the pages, and each control name used once.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/oem_branding.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/format_arguments.h"
#include "platform/duilib/controls/list.h"
#include "platform/testing/stand_in_program.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/log_copy.h"
#include "ui/mainframe/tests/main_frame_fixture.h"
#include "update/update.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

class MainFrameWindow : public MainFrameTest {
protected:
    // The branding's [UI] lines, and [Other] lines besides the tutorial's.
    void Rebrand(const std::string& ui, const std::string& other = {})
    {
        m_sandbox->WriteUserFile("oem.ini", "[Other]\nOpenTutorial=0\n" + other + "[UI]\n" + ui);
        RunFoundationStartup({Utf8ToWide(TESSALY_PROGRAM_DIR), {}, nullptr});
    }
};

TEST_F(MainFrameWindow, TheBrandingSetsThePromotionAreasAndTheTitle)
{
    struct Case {
        std::string ui, other;
        bool first, second;
        std::wstring firstImage, secondText, title;
    };
    const std::wstring product = LoadLangString(L"ProductName", L"UI");
    const std::wstring version = theUpdate.GetVersion();
    const Case cases[] = {
        {"", "", true, true, L"", LoadLangString(L"PromoAndroid", L"UI"), product + L"  " + version},
        {"ShowPellavix=0\nIconPellavix=icons/p.png\nShowVossenlit=1\nIconVossenlit=icons/v.png\nGuideAndroid=Get it\n"
         "TitleText=Brand\n",
         "ShowVersion=0\n", false, true, L"", L"Get it", L"Brand  "},
        {"IconPellavix=icons/p.png\nShowVossenlit=0\n", "", true, false, L"file='icons/p.png' dest='6, 4, 26, 24'",
         LoadLangString(L"PromoAndroid", L"UI"), product + L"  " + version},
    };
    for (const Case& c : cases) {
        Rebrand(c.ui, c.other);
        Open();
        EXPECT_EQ(Shown(L"LayPellavix"), c.first) << c.ui;
        EXPECT_EQ(Shown(L"LayVossenbay"), c.second) << c.ui;
        EXPECT_EQ(Find(L"btnPellavix")->GetBkImage(), c.firstImage) << c.ui;
        EXPECT_EQ(Find(L"btnVossenbay")->GetText(), c.secondText) << c.ui;
        EXPECT_EQ(Find(L"TitleText")->GetText(), c.title) << c.ui;
        DestroyWindow(m_hwnd);
        CUiMessageLoop::Get().TakeQuit();
    }
}

TEST_F(MainFrameWindow, TheCaptionButtonsMinimiseMaximiseAndRestoreWhileEscStaysUnused)
{
    TestMainFrame& frame = Open();
    const RECT normal = frame.GetWindowRect();
    Click(L"btnMax");
    EXPECT_TRUE(frame.IsZoomed());
    EXPECT_FALSE(Shown(L"btnMax"));
    EXPECT_TRUE(Shown(L"btnRestore"));
    Click(L"btnRestore");
    EXPECT_FALSE(frame.IsZoomed());
    EXPECT_EQ(frame.GetWindowRect(), normal);
    EXPECT_TRUE(Shown(L"btnMax"));
    EXPECT_FALSE(Shown(L"btnRestore"));
    Click(L"btnMin");
    EXPECT_TRUE(frame.IsIconic());
    ::SendMessage(m_hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(frame.IsIconic());

    EXPECT_EQ(frame.ResponseDefaultKeyEvent(VK_ESCAPE), 1);
    EXPECT_EQ(frame.ResponseDefaultKeyEvent(VK_RETURN), 0);
    test::PressKey(m_hwnd, VK_ESCAPE);
    test::PumpPending();
    EXPECT_TRUE(::IsWindow(m_hwnd));
}

TEST_F(MainFrameWindow, TheMenuMarksTheLanguageInUse)
{
    TestMainFrame& frame = Open();
    struct Case {
        int language;
        const wchar_t* marked;
    };
    for (const Case& c : {Case{0, L"menuEn"}, Case{936, L"menuEn"}, Case{932, L"menuJP"}, Case{950, L"menuTR"},
                          Case{864, L"menuAR"}, Case{1057, L"menuID"}}) {
        LanguageId = c.language;
        frame.ShowMainMenu();
        ASSERT_NE(frame.GetMenu(), nullptr);
        EXPECT_NE(frame.GetMenu()->m_pm.FindControl(L"menuExportLog"), nullptr);
        std::vector<std::wstring> marked;
        for (const auto& [name, checked] : frame.GetMenuCheckInfo())
            if (checked) marked.push_back(name);
        EXPECT_EQ(marked, std::vector<std::wstring>{c.marked}) << c.language;
    }
    LanguageId = 0;
}

TEST_F(MainFrameWindow, TheMenuStaysInsideTheWorkAreaOfASmallScreen)
{
    struct WorkArea {
        RECT saved = CWindowWnd::GetWorkArea();
        ~WorkArea() { CWindowWnd::SetWorkArea(saved); }
    } restore;
    // A small screen, and a small second monitor right of the first one.
    for (const RECT area : {RECT{0, 0, 800, 480}, RECT{1280, 100, 2080, 700}}) {
        CWindowWnd::SetWorkArea(area);
        for (const int language : {0, 864}) {
            SCOPED_TRACE(std::to_string(area.left) + " " + std::to_string(language));
            LanguageId = language;
            TestMainFrame& frame = Open();
            Click(L"btnMax");
            ASSERT_EQ(frame.GetWindowRect(), area);
            frame.ShowMainMenu();
            const RECT menu = frame.GetMenu()->GetWindowRect();
            EXPECT_GE(menu.left, area.left);
            EXPECT_GE(menu.top, area.top);
            EXPECT_LE(menu.right, area.right);
            EXPECT_LE(menu.bottom, area.bottom);
            // The menu button is near the right edge: the menu opens leftwards, at full width.
            const RECT button = Find(L"btnMenu")->GetPos();
            EXPECT_LE(menu.right, area.left + button.left);
            EXPECT_EQ(menu.right - menu.left, 200);
            DestroyWindow(m_hwnd);
            CUiMessageLoop::Get().TakeQuit();
        }
    }
    LanguageId = 0;
}

TEST_F(MainFrameWindow, TheLogIsExportedIntoAFolderOfTheChosenOne)
{
    EXPECT_EQ(CMainFrame::LogExportFileName(1234), L"LOG_1234.dat");
    EXPECT_EQ(CMainFrame::LogExportFileName(-5), L"LOG_-5.dat");

    // The folder is opened by the desktop's opener: a stand-in that records it.
    const fs::path bin = fs::path(m_sandbox->Home()) / "bin";
    fs::create_directories(bin);
    const fs::path opened = fs::path(m_sandbox->Home()) / "opened.txt";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    WriteLogLine(L"a line to export");

    TestMainFrame& frame = Open();
    const fs::path chosen = fs::path(m_sandbox->Home()) / "exports";
    fs::create_directories(chosen);
    frame.nextFolder = Utf8ToWide(chosen.string());
    auto exportLog = [&] {
        auto* record = new MenuCmd{};
        std::wcscpy(record->szName, L"MENUEXPORTLOG");
        ::SendMessage(m_hwnd, DuiLib::WM_MENU_COMMAND, reinterpret_cast<WPARAM>(record), 0);
    };
    BoxAnswerer boxes;
    exportLog();
    ::SendMessage(m_hwnd, DuiLib::WM_MENU_COMMAND, 0, 0);
    ::setenv("PATH", path.c_str(), 1);

    const fs::path folder = chosen / WideToUtf8(LoadLangString(L"LogFile", L"UI"));
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(folder)) copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].filename().string().starts_with("LOG_"));
    // The box says where the copy is.
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{FormatWithArguments(LoadLangString(L"LogExported", L"Message"),
                                                                           {std::wstring_view(Utf8ToWide(copies[0].string()))})});
    EXPECT_EQ(frame.pickerTitles, std::vector<std::wstring>{LoadLangString(L"ChooseLogFolder", L"UI")});
    // The chooser opened in the home folder; the next one opens in the folder chosen.
    frame.nextFolder.clear();
    exportLog();
    EXPECT_EQ(frame.pickerStarts, (std::vector<std::wstring>{Utf8ToWide(m_sandbox->Home()), Utf8ToWide(chosen.string())}));
    // A folder the copy cannot go to is said too, and nothing is opened.
    const fs::path locked = fs::path(m_sandbox->Home()) / "file-not-folder";
    std::ofstream(locked) << "x";
    frame.nextFolder = Utf8ToWide(locked.string());
    exportLog();
    ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == 2; }));
    EXPECT_EQ(boxes.Texts()[1], FormatWithArguments(LoadLangString(L"LogExportFailed", L"Message"),
                                                    {std::wstring_view(Utf8ToWide((locked / folder.filename()).string()))}));
    std::stringstream text;
    text << std::ifstream(copies[0]).rdbuf();
    EXPECT_NE(text.str().find("a line to export"), std::string::npos);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(opened); }));
    EXPECT_TRUE(PumpUntil([&] { return fs::file_size(opened) > 0; }));
    std::stringstream target;
    target << std::ifstream(opened).rdbuf();
    EXPECT_EQ(target.str(), folder.string());
}

// A box as it was answered.
struct Box {
    std::wstring title;
    std::wstring text;
    int open;  // boxes open then
    bool operator==(const Box&) const = default;
    friend void PrintTo(const Box& box, std::ostream* os)
    {
        *os << "\"" << WideToUtf8(box.title) << "\": \"" << WideToUtf8(box.text) << "\" (" << box.open << " open)";
    }
};

// A folder that no file manager opens is named whenever the opener gives up: in the box that
// says where the log was saved while that is open (one box for the one export), else in a box
// of its own once nothing else is open; so is the recovery's folder, which the export dialog
// hands on before it closes, unless it is gone by then. The boxes have the notices' title.
TEST_F(MainFrameWindow, AFolderThatNoFileManagerOpensIsNamedWheneverTheOpenerGivesUp)
{
    const ScopedStandInProgram opener("xdg-open", "");
    const std::string gate = opener.File("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    WriteLogLine(L"a line to export");
    TestMainFrame& frame = Open();
    const fs::path chosen = fs::path(m_sandbox->Home()) / "exports";
    fs::create_directories(chosen);
    const fs::path folder = chosen / WideToUtf8(LoadLangString(L"LogFile", L"UI"));
    const std::wstring notOpened = LoadLangString(L"OpenFolderFailed", L"Message") + L"\n" + Utf8ToWide(folder.string());
    const std::wstring title = LoadLangString(L"Title", L"Message");
    ASSERT_FALSE(title.empty());
    const auto saved = [&] {
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(folder)) copies.push_back(entry.path());
        EXPECT_EQ(copies.size(), 1u);
        const std::wstring copy = copies.empty() ? L"" : Utf8ToWide(copies[0].string());
        fs::remove_all(folder);
        return FormatWithArguments(LoadLangString(L"LogExported", L"Message"), {std::wstring_view(copy)});
    };
    const struct {
        const char* name;
        std::string script;
        bool gated;  // the opener gives up only once the log box was answered
    } cases[] = {
        {"while the log box is open", "exit 3", false},
        {"after the log box was answered", "read line < '" + gate + "'\nexit 4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opener.Rewrite(c.script);
        std::vector<Box> boxes;
        // The log box is answered once it names the folder not opened (or after a while, for
        // the test to fail on its text), or at once when the opener waits for that.
        const auto start = std::chrono::steady_clock::now();
        WindowWatcher answer([&](CWindowWnd* window) {
            auto* box = dynamic_cast<CMessageDlg*>(window);
            CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
            if (context == nullptr || context->GetText().empty()) return false;
            if (!c.gated && context->GetText().find(notOpened) == std::wstring::npos &&
                std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
                return false;
            int open = 0;
            for (CWindowWnd* each : CUiMessageLoop::Get().Windows()) open += dynamic_cast<CMessageDlg*>(each) != nullptr;
            boxes.push_back({box->GetTitle(), context->GetText(), open});
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
            if (c.gated && boxes.size() == 1) std::ofstream(gate) << "go\n";
            return true;
        });
        frame.nextFolder = Utf8ToWide(chosen.string());
        auto* record = new MenuCmd{};
        std::wcscpy(record->szName, L"MENUEXPORTLOG");
        ::SendMessage(m_hwnd, DuiLib::WM_MENU_COMMAND, reinterpret_cast<WPARAM>(record), 0);
        ASSERT_TRUE(PumpUntil([&] { return boxes.size() == (c.gated ? 2u : 1u); }));
        test::PumpPending();
        const std::vector<Box> expected =
            c.gated ? std::vector<Box>{{title, saved(), 1}, {title, notOpened, 1}}
                    : std::vector<Box>{{title, saved() + L"\n" + notOpened, 1}};
        EXPECT_EQ(boxes, expected);
    }
    // The export dialog's folder, told once the dialog has gone; a folder gone by the time the
    // opener gave up is said to be gone, and not named.
    BoxAnswerer boxes;
    const std::string recovered = m_sandbox->Home() + "/Recovered Data";
    fs::create_directories(recovered);
    PostPayload(m_hwnd, WM_OPEN_FAILED, std::make_unique<std::wstring>(Utf8ToWide(recovered)));
    ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == 1; }));
    fs::rename(recovered, recovered + " moved");
    PostPayload(m_hwnd, WM_OPEN_FAILED, std::make_unique<std::wstring>(Utf8ToWide(recovered)));
    ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == 2; }));
    const std::vector<std::wstring> expected = {
        LoadLangString(L"OpenFolderFailed", L"Message") + L"\n" + Utf8ToWide(recovered),
        LoadLangString(L"OpenFolderGone", L"Message")};
    EXPECT_EQ(boxes.Texts(), expected);
}

// Why the log was not saved: a link where its folder or file goes (not followed, and named),
// no room on the disk, or a folder it cannot go to.
TEST_F(MainFrameWindow, TheBoxSaysWhyTheLogWasNotSaved)
{
    const std::wstring folder = L"/media/stick/Tessaly log";
    const auto text = [](const wchar_t* key, const std::wstring& path) {
        return FormatWithArguments(LoadLangString(key, L"Message"), {std::wstring_view(path)});
    };
    const struct {
        int error;
        std::string path;
        std::wstring said;
    } cases[] = {
        {ELOOP, "/media/stick/Tessaly log/LOG_7.dat", text(L"LogExportIsLink", folder + L"/LOG_7.dat")},
        {ENOSPC, "/media/stick/Tessaly log/LOG_7.dat", text(L"LogExportDiskFull", folder)},
        {EDQUOT, "/media/stick/Tessaly log/LOG_7.dat", text(L"LogExportDiskFull", folder)},
        {EFBIG, "/media/stick/Tessaly log/LOG_7.dat", text(L"LogExportDiskFull", folder)},
        {ENOTDIR, "/media/stick/Tessaly log", text(L"LogExportFailed", folder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(CMainFrame::LogExportFailureText({c.error, c.path}, folder), c.said);
    }

    // Through the menu: someone put a link where the log's folder goes.
    WriteLogLine(L"a line to export");
    TestMainFrame& frame = Open();
    const fs::path chosen = fs::path(m_sandbox->Home()) / "exports";
    const fs::path elsewhere = fs::path(m_sandbox->Home()) / "elsewhere";
    fs::create_directories(chosen);
    fs::create_directories(elsewhere);
    const fs::path link = chosen / WideToUtf8(LoadLangString(L"LogFile", L"UI"));
    fs::create_directory_symlink(elsewhere, link);
    frame.nextFolder = Utf8ToWide(chosen.string());
    BoxAnswerer boxes;
    auto* record = new MenuCmd{};
    std::wcscpy(record->szName, L"MENUEXPORTLOG");
    ::SendMessage(m_hwnd, DuiLib::WM_MENU_COMMAND, reinterpret_cast<WPARAM>(record), 0);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
    EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{text(L"LogExportIsLink", Utf8ToWide(link.string()))});
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(MainFrameWindow, ATypeOfTheTreeShowsItsPageAndAGroupKeepsThePage)
{
    TestMainFrame& frame = Open();
    frame.GetDataTypeNames().selectedTypes = DataTypeSms | DataTypeVoice;
    frame.BuildDataTypeTree(true);
    frame.SelectTabPage(0, L"tabScanResult");
    auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"));
    ASSERT_EQ(tree->GetCount(), 4);  // two groups, a type in each
    struct Step {
        int row;
        int page;
    };
    // Messages arrived; the voice notes were ticked and none came: the no-records page.
    m_log->records[DataTypeSms] = 3;
    MainFrameProbe::SetResultsMask(frame, DataTypeSms);
    for (const Step& s : {Step{1, 4}, Step{0, 4}, Step{3, 2}, Step{2, 2}}) {
        tree->SelectItem(s.row, false);
        test::PumpPending();
        EXPECT_EQ(Page(L"tabScanResult"), s.page) << s.row;
    }
    // The pages the rows asked for: the voice notes' (15), kept by its group's row.
    EXPECT_EQ(frame.GetResultPage(), 15);
}

// A look-up by name finds the first control of the name: apart from the rows of the lists
// (each built from its template), no name is used twice in the window.
TEST_F(MainFrameWindow, NoNameIsUsedTwiceOutsideTheListRows)
{
    Open();
    std::map<std::wstring, int> uses;
    std::function<void(CControlUI*)> walk = [&](CControlUI* control) {
        if (control->GetInterface(L"ListItem") != nullptr) return;
        if (!control->GetName().empty()) ++uses[control->GetName()];
        if (auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container")))
            for (int i = 0; i < container->GetCount(); ++i) walk(container->GetItemAt(i));
    };
    walk(m_frame->m_pm.GetRoot());
    // The walk reaches the start pages, the result view and the pages of the result view.
    for (const wchar_t* name : {L"listBackup", L"typeTree", L"listSMS", L"listWXChatContent"})
        EXPECT_TRUE(uses.contains(name)) << WideToUtf8(name);
    for (const auto& [name, count] : uses) EXPECT_EQ(count, 1) << WideToUtf8(name);
}

}  // namespace
}  // namespace mainframe_test
