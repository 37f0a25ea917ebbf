// A display test whose display cannot be opened fails with the reason where the run promised
// a display (TESSALY_DISPLAY_PROMISED, which scripts/test sets under its X server), so that the
// run's second try applies; elsewhere it is skipped. The display test runs in a child of this
// program, on a display that no server serves or with none named.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/duilib/backend/gtk_test_support.h"

namespace {

// What the child runs.
class PromisedDisplay : public DuiLib::test::DisplayTest {};

TEST_F(PromisedDisplay, Opens) {}

struct ChildRun {
    int exitCode = -1;
    std::string output;
};

// This program again, for PromisedDisplay.Opens only, with the variables unset and then set.
ChildRun RunOpens(const std::vector<std::string>& unset, const std::vector<std::string>& set)
{
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
    std::string command = "env -u WAYLAND_DISPLAY";
    for (const std::string& name : unset) command += " -u " + name;
    command += " GDK_BACKEND=x11";
    for (const std::string& assignment : set) command += " " + assignment;
    command += " '" + std::string(self) + "' --gtest_filter=PromisedDisplay.Opens 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    ChildRun run;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(DisplayPromise, ADisplayThatCannotBeOpenedFailsWhereOneWasPromisedAndIsSkippedElsewhere)
{
    const std::string promised = std::string(DuiLib::test::kDisplayPromisedVariable) + "=1";
    const struct {
        const char* name;
        std::vector<std::string> unset;
        std::vector<std::string> set;
        bool fails;
        std::string said;
    } cases[] = {
        {"no server, promised", {}, {"DISPLAY=:4242", promised}, true,
         "no X server takes connections at /tmp/.X11-unix/X4242"},
        {"none named, promised", {"DISPLAY"}, {promised}, true, "DISPLAY is not set"},
        {"no server, not promised", {DuiLib::test::kDisplayPromisedVariable}, {"DISPLAY=:4242"}, false, "[  SKIPPED ]"},
        {"none named, not promised", {"DISPLAY", DuiLib::test::kDisplayPromisedVariable}, {}, false, "[  SKIPPED ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = RunOpens(c.unset, c.set);
        EXPECT_EQ(run.exitCode != 0, c.fails) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
}

}  // namespace
