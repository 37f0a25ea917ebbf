// Boxes in turn: what a worker's report, a timer or a device brings while a question or a
// notice is open over the main window waits until that is closed and then shows, in the
// order it came; after "Yes" to the quit question it is not said. One box at a time takes
// input, and nothing said is lost. A waiting notice that a device's return or going makes
// pointless is dropped. A question of the backup closes when it is stopped.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backup/prompt/prompt_dlg.h"
#include "backup/runner/backup_questions.h"
#include "device/driver_progress.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/format_arguments.h"
#include "scan/data_type.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

std::wstring MessageText(const wchar_t* key) { return LoadLangString(key, L"Message"); }

const wchar_t kDeviceId[] = L"00008030001a2b3c4d5e6f00112233445566aabb";

class MainFrameNotices : public MainFrameTest {
protected:
    // What was said, in order, and whether the quit question was still open then.
    struct Said {
        std::wstring what;
        bool overQuestion;
        bool operator==(const Said&) const = default;
        friend void PrintTo(const Said& said, std::ostream* os)
        {
            *os << "\"" << WideToUtf8(said.what) << (said.overQuestion ? "\" over the quit question" : "\"");
        }
    };

    MainFrameParts NoticeParts()
    {
        MainFrameParts parts = Parts();
        parts.scanLibraryPath = "/nonexistent/ScanManager.so";
        parts.dialogs.backupError = [this](HWND, std::int32_t code, WPARAM) {
            Say(L"backup error " + std::to_wstring(code));
        };
        parts.dialogs.updateFound = [this](HWND) { Say(L"new version"); };
        return parts;
    }
    void Say(std::wstring what) { m_said.push_back({std::move(what), ::IsWindow(m_question)}); }
    static bool IsQuitQuestion(CMessageDlg& box)
    {
        CControlUI* caption = box.m_pm.FindControl(L"caption");
        return caption != nullptr && caption->GetText() == LoadLangString(L"CloseProgramTitle", L"UI");
    }

    void Connect()
    {
        auto info = std::make_unique<DeviceConnectInfo>();
        info->device = reinterpret_cast<void*>(std::uintptr_t{0x5A});
        info->DeviceName = L"Mia's iPhone";
        info->UniqueDeviceID = kDeviceId;
        PostPayload(m_hwnd, WM_DEVICE_INFO, std::move(info));
        test::PumpPending();
    }

    // Answers every box but the quit question with OK, noting its text.
    WindowWatcher AnswerNotices()
    {
        return WindowWatcher([this](CWindowWnd* window) {
            auto* box = dynamic_cast<CMessageDlg*>(window);
            CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
            if (context == nullptr || context->GetText().empty() || IsQuitQuestion(*box)) return false;
            Say(context->GetText());
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
            return true;
        });
    }

    // Types a password into every password page and sends it, noting the page.
    WindowWatcher AnswerPasswordPages()
    {
        return WindowWatcher([this](CWindowWnd* window) {
            auto* page = dynamic_cast<CPromptDlg*>(window);
            if (page == nullptr) return false;
            Say(L"password page");
            page->m_pm.FindControl(L"Password")->SetText(L"sesame");
            page->m_pm.SendNotify(page->m_pm.FindControl(L"btnSubmit"), L"click");
            return true;
        });
    }

    // The backup asks on a thread of its own, which waits for the answer; until the ask has
    // reached the window (shown, or waiting for its turn).
    void AskBesideTheWindow(std::function<void(std::stop_token)> ask)
    {
        m_asker = std::jthread(std::move(ask));
        ASSERT_TRUE(PumpUntil([&] { return MainFrameProbe::NoticesWait(*m_frame) || !m_said.empty(); }));
    }

    // The window's close button; while the quit question is open, `meanwhile` runs and what
    // it brought is handled, then the question is answered with the button.
    void AskToQuit(const std::function<void()>& meanwhile, const wchar_t* answer)
    {
        WindowWatcher question([&](CWindowWnd* window) {
            auto* box = dynamic_cast<CMessageDlg*>(window);
            if (box == nullptr || !IsQuitQuestion(*box)) return false;
            m_question = box->GetHWND();
            PostToUiThread([&, box] {
                meanwhile();
                test::PumpPending();
                m_promptsUnderQuestion = m_log->promptPages;
                box->m_pm.SendNotify(box->m_pm.FindControl(answer), L"click");
            });
            return true;
        });
        Click(L"btnClose");
        ASSERT_NE(m_question, nullptr) << "no quit question";
    }

    std::vector<Said> m_said;
    std::jthread m_asker;
    HWND m_question = nullptr;
    std::vector<int> m_promptsUnderQuestion;
};

// Every kind of notice the window hears of while it waits for nothing, arriving while the
// quit question is open: it shows once "No" closed the question, and never after "Yes".
TEST_F(MainFrameNotices, ANoticeWaitsForTheQuitQuestionAndItsAnswerDecidesIt)
{
    const std::wstring folder = Utf8ToWide(m_sandbox->Home() + "/Recovered Data");
    std::filesystem::create_directories(WideToUtf8(folder));  // named by the notice while it is there
    const auto post = [this](UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { ::PostMessage(m_hwnd, msg, wParam, lParam); };
    const auto startBackup = [this] {
        Connect();
        Click(L"btnBackup");
    };
    const std::wstring deviceName = L"Mia's iPad";
    const EncryptionOffSince since = std::time_t{1700000000};
    // The backup's own boxes and pages, as its thread brings them.
    const std::shared_ptr<IBackupQuestions> questions = MakeUiThreadBackupQuestions();
    const std::wstring notRecorded =
        EncryptionNotRecordedText(Utf8ToWide(m_sandbox->Home() + "/settings"), {.error = ENOSPC});
    std::wstring typed;
    struct Case {
        const char* name;
        std::function<void()> before;  // before the question
        std::function<void()> bring;   // while it is open
        std::wstring said;             // a box's text or a dialog's name; empty: a prompt page
        int prompt = -1;
    };
    const Case cases[] = {
        {"a scan's end", [] {},
         [&] {
             auto info = std::make_unique<ScanProgressInfo>();
             info->skippedType = DataTypeSms;
             PostPayload(m_hwnd, WM_SCAN_PROGRESS, std::move(info));
             post(WM_SCAN_DATA);
         },
         FormatWithArguments(MessageText(L"ScanTypesSkipped"), {std::wstring_view(LoadLangString(L"DataTypeSms", L"UI"))})},
        {"a device's unplug", [&] { Connect(); }, [&] { post(WM_DEVICE_REMOVED); }, MessageText(L"ConnectError")},
        {"an opener's failure", [] {},
         [&] { PostPayload(m_hwnd, WM_OPEN_FAILED, std::make_unique<std::wstring>(folder)); },
         MessageText(L"OpenFolderFailed") + L"\n" + folder},
        {"a full disk", [] {}, [&] { post(WM_DISK_FULL); }, MessageText(L"DiskNoSpace")},
        {"a backup's end", startBackup, [&] { post(WM_BACKUP_DONE, 0, kBackupMoreThanOneDevice); },
         MessageText(L"TooMuchDevices")},
        {"a backup's error", startBackup, [&] { post(WM_BACKUP_DONE, kBackupFailureDeviceRefused, -256); },
         L"backup error -256"},
        {"a backup's prompt", [] {}, [&] { post(WM_BACKUP_STALLED); }, L"", 5},
        {"a failed analysis", [] {}, [&] { post(WM_MANIFEST_PARSED, 0, 0); }, MessageText(L"AnalyseError")},
        {"a failed driver install", [] {}, [&] { post(WM_DRIVER_DONE, 0); }, MessageText(L"DriverInstallFailed")},
        {"the device support found installed", [&] { m_log->supportInstalled = true; },
         [&] { post(WM_DEVICE_SOFTWARE); }, LoadLangString(L"DeviceSupportInstalled", L"UI")},
        {"a new version", [] {}, [&] { post(WM_UPDATE_FOUND); }, L"new version"},
        {"a device whose encryption stayed off",
         [&] { m_log->encryptionOffWithoutPassword = {{L"00008101000a1b2c3d4e5f60718293a4b5c6d7e8", {since, deviceName}}}; },
         [&] { MainFrameProbe::EndEncryptionLeftOffWait(*m_frame); },
         EncryptionOffSinceText(L"\u2068" + deviceName + L"\u2069", since) + L" " +
             FormatWithArguments(MessageText(L"EncryptionOffConnect"), {std::wstring_view(L"\u2068" + deviceName + L"\u2069")})},
        {"a record of devices whose encryption may be off that cannot be read",
         [&] { m_log->unreadableRecord = L"/home/mia/.config/Tessaly/EncryptionOff.ini"; },
         [&] { MainFrameProbe::EndEncryptionLeftOffWait(*m_frame); },
         FormatWithArguments(MessageText(L"EncryptionRecordUnreadableAtStart"),
                             {std::wstring_view(L"\u2066/home/mia/.config/Tessaly/EncryptionOff.ini\u2069")})},
        {"the backup's encryption switched back on", [] {},
         [&] { questions->ShowEncryptionNotice(m_hwnd, EncryptionNotice::kRestored, L"\u2068" + deviceName + L"\u2069"); },
         FormatWithArguments(MessageText(L"EncryptionRestored"), {std::wstring_view(L"\u2068" + deviceName + L"\u2069")})},
        {"the backup's encryption not switched back on", [] {},
         [&] { questions->ShowEncryptionNotice(m_hwnd, EncryptionNotice::kNotRestored, L"\u2068" + deviceName + L"\u2069"); },
         FormatWithArguments(MessageText(L"EncryptionNotRestored"), {std::wstring_view(L"\u2068" + deviceName + L"\u2069")})},
        {"the backup's switch-off not recorded", [] {},
         [&] { questions->ShowEncryptionNotRecorded(m_hwnd, notRecorded); }, notRecorded},
        {"the backup's wrong password", [] {},
         [&] { AskBesideTheWindow([&](std::stop_token stop) { questions->ShowWrongPassword(m_hwnd, stop); }); },
         MessageText(L"InvalidiTunesPassword")},
        {"the backup's password page", [] {},
         [&] {
             AskBesideTheWindow([&](std::stop_token stop) { typed = questions->AskPassword(m_hwnd, stop); });
         },
         L"password page"},
    };
    for (const Case& c : cases) {
        for (const wchar_t* answer : {L"btnClose", L"btnYes"}) {
            const bool stays = answer == std::wstring_view(L"btnClose");
            SCOPED_TRACE(std::string(c.name) + (stays ? ", then No" : ", then Yes"));
            *m_log = RoadLog{};
            m_said.clear();
            m_question = nullptr;
            typed.clear();
            Open(NoticeParts());
            c.before();
            const WindowWatcher notices = AnswerNotices();
            const WindowWatcher pages = AnswerPasswordPages();
            AskToQuit(c.bring, answer);
            EXPECT_TRUE(m_promptsUnderQuestion.empty()) << "a prompt page opened over the question";
            const std::vector<int> prompts = c.prompt < 0 ? std::vector<int>{} : std::vector<int>{c.prompt};
            if (stays) {
                const std::vector<Said> said = c.said.empty() ? std::vector<Said>{} : std::vector<Said>{{c.said, false}};
                ASSERT_TRUE(PumpUntil([&] { return m_said.size() >= said.size() && m_log->promptPages == prompts; }));
                test::PumpPending();
                EXPECT_EQ(m_said, said);
                EXPECT_EQ(m_log->promptPages, prompts);
                DestroyWindow(m_hwnd);
            } else {
                ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(m_hwnd); }));
                test::PumpPending();
                EXPECT_EQ(m_said, std::vector<Said>{});
                EXPECT_EQ(m_log->promptPages, std::vector<int>{});
            }
            m_asker = {};
            EXPECT_EQ(typed, stays && c.said == L"password page" ? L"sesame" : L"") << "the password typed";
            test::PumpPending();
            CUiMessageLoop::Get().TakeQuit();
        }
    }
}

// Notices that come while another notice is open wait for it, and show one after the other
// in the order they came.
TEST_F(MainFrameNotices, NoticesShowOneAfterTheOtherInTheirOrder)
{
    Open(NoticeParts());
    const std::wstring folder = Utf8ToWide(m_sandbox->Home() + "/Recovered Data");
    std::filesystem::create_directories(WideToUtf8(folder));  // named by the notice while it is there
    std::vector<std::pair<std::wstring, int>> seen;  // the text and how many boxes were open
    WindowWatcher notices([&](CWindowWnd* window) {
        auto* box = dynamic_cast<CMessageDlg*>(window);
        CControlUI* context = box != nullptr ? box->m_pm.FindControl(L"context") : nullptr;
        if (context == nullptr || context->GetText().empty()) return false;
        int open = 0;
        for (CWindowWnd* each : CUiMessageLoop::Get().Windows()) open += dynamic_cast<CMessageDlg*>(each) != nullptr;
        seen.emplace_back(context->GetText(), open);
        // The first box stays open until the later reports have come.
        if (seen.size() == 1) {
            PostToUiThread([&, box] {
                ::PostMessage(m_hwnd, WM_DRIVER_DONE, 0, 0);
                PostPayload(m_hwnd, WM_OPEN_FAILED, std::make_unique<std::wstring>(folder));
                test::PumpPending();
                box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
            });
        } else {
            box->m_pm.SendNotify(box->m_pm.FindControl(L"btnYes"), L"click");
        }
        return true;
    });
    Post(WM_DISK_FULL, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
    test::PumpPending();
    const std::vector<std::pair<std::wstring, int>> expected = {
        {MessageText(L"DiskNoSpace"), 1},
        {MessageText(L"DriverInstallFailed"), 1},
        {MessageText(L"OpenFolderFailed") + L"\n" + folder, 1},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(WindowFromHandle(m_hwnd)->IsWindowEnabled());
}

// A notice that waits is dropped once it has nothing more to say: the device's going when it
// came back meanwhile, a prompt page about the device when it went meanwhile (its going is
// said instead).
TEST_F(MainFrameNotices, AWaitingNoticeAboutTheDeviceGoesWhenTheDeviceDoes)
{
    struct Case {
        const char* name;
        std::function<void()> bring;
        std::vector<Said> said;
    };
    const Case cases[] = {
        {"unplugged and plugged in again",
         [&] {
             ::PostMessage(m_hwnd, WM_DEVICE_REMOVED, 0, 0);
             test::PumpPending();
             Connect();
         },
         {}},
        {"refused, then unplugged",
         [&] {
             ::PostMessage(m_hwnd, WM_BACKUP_DONE, 0, kBackupLockdownRefused);
             test::PumpPending();
             ::PostMessage(m_hwnd, WM_DEVICE_REMOVED, 0, 0);
         },
         {{MessageText(L"ConnectError"), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *m_log = RoadLog{};
        m_said.clear();
        m_question = nullptr;
        Open(NoticeParts());
        Connect();
        const WindowWatcher notices = AnswerNotices();
        AskToQuit(c.bring, L"btnClose");
        ASSERT_TRUE(PumpUntil([&] { return m_said.size() >= c.said.size(); }));
        test::PumpPending();
        EXPECT_EQ(m_said, c.said);
        EXPECT_EQ(m_log->promptPages, std::vector<int>{});
        EXPECT_TRUE(WindowFromHandle(m_hwnd)->IsWindowEnabled());
        DestroyWindow(m_hwnd);
        test::PumpPending();
        CUiMessageLoop::Get().TakeQuit();
    }
}

// The calling thread on one processor; with realTime, ahead of every other thread there:
// it runs the moment it wakes. False when the system refuses it the real-time priority.
bool RunOnProcessor(int processor, bool realTime)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) return false;
    sched_param first{};
    first.sched_priority = sched_get_priority_min(SCHED_FIFO);
    return !realTime || pthread_setschedparam(pthread_self(), SCHED_FIFO, &first) == 0;
}

// A question of the backup open over the window (its password page, its wrong-password box)
// closes when it is stopped, however soon the thread that asked goes on: here that thread
// runs the moment the stop wakes it, ahead of the stopping thread on their one processor.
// A real-time priority puts it there: the test needs root's rights (or RLIMIT_RTPRIO).
TEST_F(MainFrameNotices, AStoppedQuestionClosesHoweverSoonItsAskerGoesOn)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &allowed)) ++processor;
    bool realTime = false;
    std::thread([&] { realTime = RunOnProcessor(processor, true); }).join();
    if (!realTime) GTEST_SKIP() << "no real-time priority for a thread of this process";
    const std::shared_ptr<IBackupQuestions> questions = MakeUiThreadBackupQuestions();
    const std::pair<const char*, std::function<void(std::stop_token)>> asks[] = {
        {"the password page", [&](std::stop_token stop) { questions->AskPassword(m_hwnd, stop); }},
        {"the wrong-password box", [&](std::stop_token stop) { questions->ShowWrongPassword(m_hwnd, stop); }},
    };
    Open(NoticeParts());
    for (const auto& [name, ask] : asks) {
        SCOPED_TRACE(name);
        std::stop_source stop;
        bool stayed = false;
        // From the question's loop once it shows: the stop, then a look whether it went.
        const WindowWatcher question([&](CWindowWnd* window) {
            auto* box = dynamic_cast<CMessageDlg*>(window);
            const bool boxShown = box != nullptr && !box->m_pm.FindControl(L"context")->GetText().empty();
            const bool pageShown = dynamic_cast<CPromptDlg*>(window) != nullptr && window->IsWindowVisible();
            if (!boxShown && !pageShown) return false;
            PostToUiThread([&, shown = window->GetHWND()] {
                std::thread([&] {
                    RunOnProcessor(processor, false);
                    stop.request_stop();
                }).join();
                if (PumpUntil([shown] { return !::IsWindow(shown); })) return;
                stayed = true;
                DestroyWindow(shown);
            });
            return true;
        });
        std::thread asker([&, ask = ask] {
            RunOnProcessor(processor, true);
            ask(stop.get_token());
        });
        EXPECT_TRUE(PumpUntil([&] { return question.Taken() == 1 && stop.stop_requested(); }));
        asker.join();
        test::PumpPending();
        EXPECT_FALSE(stayed) << "it stayed open";
    }
}

}  // namespace
}  // namespace mainframe_test
