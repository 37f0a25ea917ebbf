// A test's check run as an ordinary user, where file modes bind: CI runs the tests as root,
// whom they do not stop. Header only, with no dependency: the tests of every folder share it.
#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// The user a test run as root drops to ("nobody").
inline constexpr uid_t kOrdinaryUser = 65534;

namespace ordinary_user_detail {

// Makes folder unreachable to the ordinary user, as a checkout in a folder that other users
// cannot enter (root's home, a mktemp folder) is: an empty folder of mode 0700 over it.
inline void Hide(const std::string& folder)
{
    ::mount("hidden", folder.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0700,size=4k");
}

// In a mount namespace of the calling process's own, so nothing changes for anyone else.
// Where none can be had (a container without the right) the checkout stays as it lies.
inline void HideTheCheckout()
{
    if (::unshare(CLONE_NEWNS) != 0) return;
    // Private first: a mount below a shared one would otherwise reach the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    const std::string program = TESSALY_PROGRAM_DIR;
    Hide(program.substr(0, program.rfind('/')));  // the build folder, when it lies apart
    Hide(TESSALY_SOURCE_DIR);
}

}  // namespace ordinary_user_detail

// Runs body in a forked child and returns its exit code, or -1 when the child could not
// start or did not end normally. Run as root, the child gives up root for kOrdinaryUser
// (exit 100 when it cannot) and does not see the checkout: whatever body needs from there
// (language texts, the skin, fixtures) is loaded before, or read from a copy in the test's
// own folder. So a test passes from a checkout anywhere, a private folder included.
inline int ExitCodeAsOrdinaryUser(const std::function<int()>& body)
{
    std::fflush(stdout);  // the child must not write the parent's pending lines again
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::geteuid() == 0) {
            ordinary_user_detail::HideTheCheckout();
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) != 0 ||
                ::setresuid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) != 0)
                ::_exit(100);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
