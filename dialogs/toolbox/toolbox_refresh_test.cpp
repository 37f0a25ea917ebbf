// The package refresh against a loopback HTTPS toolbox service, the package signed with the
// test's own key: which versions bring a download, when the window hears of it, that a
// failing download (a package over its size limit, a version page that drips, among them)
// keeps the old package and the registry as they were, and on which days the check runs.
#include "dialogs/toolbox/toolbox_package.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "dialogs/toolbox/tests/toolbox_package_fixture.h"
#include "dialogs/toolbox/toolbox.h"
#include "foundation/settings/ad_id.h"
#include "foundation/tests/loopback_server.h"
#include "foundation/tests/net_test_environment.h"
#include "platform/duilib/core/test_support.h"

using namespace DuiLib;
using namespace toolbox_test;

namespace {

constexpr UINT kReadyMessage = WM_USER + 30;
constexpr int kToday = 20240205;
constexpr char kVersionPage[] = "/toolbox/tessalia/version.html";
constexpr char kPackagePath[] = "/toolbox/tessalia/toolbox.zip";

bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// A window that counts the refresh's message.
class ReadyWindow : public test::XmlWindow {
public:
    ReadyWindow() : XmlWindow(L"<Window size=\"100,100\"><Control/></Window>") {}
    int ready = 0;

protected:
    LRESULT HandleCustomMessage(UINT msg, WPARAM, LPARAM, bool& handled) override
    {
        handled = msg == kReadyMessage;
        if (handled) ++ready;
        return 0;
    }
};

class dialogs_toolbox_refresh : public ::testing::Test {
public:
    void SetUp() override
    {
        SetRegistryFiles({home_.File("user.reg"), home_.File("machine.reg"), home_.File("overlay.reg")});
        home_.Dir().Write("cd.dat", "[Config]\nToolbox=1\n");
        window_.Open(nullptr, 100, 100);
    }
    void TearDown() override
    {
        window_.DestroyWindow();
        test::PumpPending();
        SetRegistryFiles({});
    }

    void Publish(const std::string& version, const std::string& package, const std::string& signedBytes)
    {
        server_.Script(kVersionPage, ScriptedReply::Text("version=" + version + "\n"));
        server_.Script(kPackagePath, ScriptedReply::Text(package));
        server_.Script(std::string(kPackagePath) + ".sig", ScriptedReply::Text(home_.Key().SignatureFile(signedBytes)));
    }
    // Runs the refresh here and hands its message over; the number of messages.
    int Refresh()
    {
        const int before = window_.ready;
        RunToolboxRefresh({L"tessalia", window_.GetHWND(), kReadyMessage, Utf8ToWide(server_.Url("/toolbox")), kToday});
        test::PumpPending();
        return window_.ready - before;
    }
    std::optional<std::string> StoredVersion() const
    {
        return RegistryGetString(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxVersion");
    }
    std::optional<std::uint32_t> StoredDay() const
    {
        return RegistryGetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxDay");
    }
    std::string Package() const { return ScopedTempFolder::Read(home_.File("toolbox.dat")); }

    PackageHome home_;
    NetTestEnvironment net_;
    LoopbackServer server_{LoopbackServer::Kind::Https};
    ReadyWindow window_;
    const std::string package_ = MakePackage(PanelLayout({{"Tool", "url=https://tools.example"}}));
};

TEST_F(dialogs_toolbox_refresh, OnlyANewerVersionIsDownloaded)
{
    struct Case {
        const char* stored;  // null: none yet
        const char* offered;
        bool downloaded;
    };
    // A page with CR LF line ends: its version is stored without the carriage return and
    // counts as the same version afterwards.
    for (const Case& c : {Case{nullptr, "1.0", true}, Case{"2.0", "2.0", false}, Case{"2.0", "1.9", false},
                          Case{"2.0", "2.0.1", true}, Case{"2.0", "10.0", true}, Case{nullptr, "3.0\r", true},
                          Case{"3.0", "3.0\r", false}}) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "none") + " -> " + c.offered);
        RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxDay");
        RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxVersion");
        if (c.stored != nullptr) RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxVersion", c.stored);
        ::remove(home_.File("toolbox.dat").c_str());
        Publish(c.offered, package_, package_);
        const std::size_t fetched = server_.RequestCount(kPackagePath);
        // Without a package the toolbox was not ready before: a new one is announced.
        EXPECT_EQ(Refresh(), c.downloaded ? 1 : 0);
        EXPECT_EQ(server_.RequestCount(kPackagePath) - fetched, c.downloaded ? 1u : 0u);
        std::string offered = c.offered;
        std::erase(offered, '\r');
        EXPECT_EQ(StoredVersion(), c.downloaded ? std::optional<std::string>(offered)
                                                : (c.stored ? std::optional<std::string>(c.stored) : std::nullopt));
        EXPECT_EQ(StoredDay(), c.downloaded ? std::optional<std::uint32_t>(kToday) : std::nullopt);
        EXPECT_EQ(Exists(home_.File("toolbox.dat")), c.downloaded);
        EXPECT_EQ(IsToolboxReady(), c.downloaded);
        if (c.downloaded) {
            EXPECT_EQ(ReadToolboxPackage(), std::vector<unsigned char>(package_.begin(), package_.end()));
        }
        EXPECT_FALSE(Exists(home_.File("toolbox.dat.tmp")));
    }
}

TEST_F(dialogs_toolbox_refresh, PagesWithoutTheExactPrefixChangeNothing)
{
    for (const ScriptedReply& page : {ScriptedReply::Text("Version=9.0\n"), ScriptedReply::Text("<html>9.0</html>"),
                                      ScriptedReply::Text("", 404), ScriptedReply::Text("version=9.0", 500)}) {
        server_.Script(kVersionPage, page);
        EXPECT_EQ(Refresh(), 0);
        EXPECT_EQ(server_.RequestCount(kPackagePath), 0u);
        EXPECT_EQ(StoredVersion(), std::nullopt);
        EXPECT_FALSE(Exists(home_.File("toolbox.dat")));
    }
}

TEST_F(dialogs_toolbox_refresh, TheWindowHearsOnlyWhenTheToolboxBecameReady)
{
    // A ready package replaced: nothing to announce.
    home_.Place("old package");
    RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxVersion", "1.0");
    Publish("1.1", package_, package_);
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(Package(), package_);
    // The service switched the toolbox off: the package is still refreshed and announced,
    // and the toolbox stays unavailable.
    home_.Dir().Write("cd.dat", "[Config]\nToolbox=0\n");
    Publish("1.2", package_, package_);
    EXPECT_EQ(Refresh(), 1);
    EXPECT_EQ(StoredVersion(), "1.2");
    EXPECT_FALSE(IsToolboxReady());
    // A window that is gone hears nothing, and nothing breaks.
    home_.Dir().Write("cd.dat", "[Config]\nToolbox=1\n");
    ::remove(home_.File("toolbox.dat").c_str());
    Publish("1.3", package_, package_);
    window_.DestroyWindow();
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(StoredVersion(), "1.3");
}

TEST_F(dialogs_toolbox_refresh, AFailedDownloadKeepsTheOldPackageAndTheRegistry)
{
    struct Case {
        const char* name;
        std::function<void(dialogs_toolbox_refresh&)> serve;
    };
    const Case cases[] = {
        {"tampered", [](dialogs_toolbox_refresh& t) { t.Publish("2.0", t.package_ + "x", t.package_); }},
        {"signed by another key",
         [](dialogs_toolbox_refresh& t) {
             t.Publish("2.0", t.package_, t.package_);
             t.server_.Script(std::string(kPackagePath) + ".sig", ScriptedReply::Text(TestSigningKey().SignatureFile(t.package_)));
         }},
        {"no signature",
         [](dialogs_toolbox_refresh& t) {
             t.Publish("2.0", t.package_, t.package_);
             t.server_.Script(std::string(kPackagePath) + ".sig", ScriptedReply::Text("", 404));
         }},
        {"package missing",
         [](dialogs_toolbox_refresh& t) {
             t.Publish("2.0", t.package_, t.package_);
             t.server_.Script(kPackagePath, ScriptedReply::Text("", 404));
         }},
        {"cut off",
         [](dialogs_toolbox_refresh& t) {
             t.Publish("2.0", t.package_, t.package_);
             ScriptedReply cut = ScriptedReply::Text(t.package_);
             cut.cutAfter = t.package_.size() / 2;
             t.server_.Script(kPackagePath, cut);
         }},
        // A package is never read past 32 MiB: a larger one is not even fetched, signed or not.
        {"over the size limit",
         [](dialogs_toolbox_refresh& t) {
             const std::string large(kMaxToolboxPackageBytes + 1, 'x');
             t.Publish("2.0", t.package_, large);
             t.server_.Script(kPackagePath, ScriptedReply::Filled(large.size()));
         }},
        // A version page that drips, never pausing as long as the idle limit, is given up at
        // the text limit.
        {"dripping version page",
         [](dialogs_toolbox_refresh& t) {
             t.Publish("2.0", t.package_, t.package_);
             ScriptedReply drip = ScriptedReply::Text("version=2.0\n" + std::string(40, ' '));
             drip.trickleBytes = 1;
             drip.trickleInterval = std::chrono::milliseconds(300);
             t.server_.Script(kVersionPage, drip);
         }},
    };
    const NetTestEnvironment shortText(std::chrono::milliseconds(5000), std::chrono::milliseconds(1500),
                                       std::chrono::milliseconds(2000));
    const std::string old = MakePackage(PanelLayout({{"Old tool", "url=https://old.example"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home_.Place(old);
        RegistrySetString(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxVersion", "1.0");
        RegistrySetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxDay", 20240101);
        c.serve(*this);
        EXPECT_EQ(Refresh(), 0);
        EXPECT_EQ(Package(), old);
        EXPECT_EQ(ReadToolboxPackage(), std::vector<unsigned char>(old.begin(), old.end()));
        EXPECT_EQ(StoredVersion(), "1.0");
        EXPECT_EQ(StoredDay(), 20240101u);
        EXPECT_FALSE(Exists(home_.File("toolbox.dat.tmp")));
        EXPECT_FALSE(Exists(home_.File("toolbox.dat.tmp.sig")));
        EXPECT_FALSE(Exists(home_.File("toolbox.dat.tmp.upd")));
    }
}

TEST_F(dialogs_toolbox_refresh, OnceADayByTheWholeDate)
{
    struct Case {
        std::optional<std::uint32_t> stored;
        bool checked;
    };
    // The same day number in another month, or a day of the month alone, is another day.
    for (const Case& c : {Case{std::nullopt, true}, Case{kToday, false}, Case{20240105, true}, Case{20230205, true},
                          Case{5, true}}) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
        RegistryDeleteValue(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxDay");
        if (c.stored) RegistrySetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxDay", *c.stored);
        server_.Script(kVersionPage, ScriptedReply::Text("no version yet"));
        const std::size_t asked = server_.RequestCount(kVersionPage);
        {
            ToolboxActions actions = DefaultToolboxActions();
            actions.today = [] { return kToday; };
            actions.serviceUrl = [this] { return Utf8ToWide(server_.Url("/toolbox")); };
            CToolbox toolbox(actions);
            toolbox.StartUpdate(L"tessalia", window_.GetHWND(), kReadyMessage);
            if (c.checked) {
                EXPECT_TRUE(test::PumpUntil([&] { return server_.RequestCount(kVersionPage) > asked; }, 20000));
            }
            // The toolbox ends its refresh when it goes.
        }
        EXPECT_EQ(server_.RequestCount(kVersionPage) - asked, c.checked ? 1u : 0u);
        // A check that found nothing newer leaves the day alone: the next start checks again.
        EXPECT_EQ(RegistryGetDword(RegistryRoot::CurrentUser, kProductRegistryKey, "ToolboxDay"), c.stored);
    }
}

}  // namespace
