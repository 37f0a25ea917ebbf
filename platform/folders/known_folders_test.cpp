/*
 * Checks each special folder against set, unset, empty, relative and trailing-slash values of its
 * environment variables. EnvOverride changes one variable for a scope and puts the old value back
 * on destruction, so the cases of a loop do not leak into each other or into later tests.
 * CheckFolder pairs a HOME value with the folder's own variable for a single call.
 */
#include "platform/folders/known_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or unsets one environment variable for the life of the object.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied at once, since the pointer getenv returns may not survive the
        // setenv below.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restores the saved value, or unsets the variable when it had none.
    ~EnvOverride()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    // Held as a pointer, so the name must outlive the object; every use here passes a string
    // literal.
    const char* m_name;
    std::optional<std::string> m_old;
};

struct FolderCase {
    const char* home;
    const char* variable;  // the folder's own variable, null = unset
    const char* expected;
};

void CheckFolder(std::string (*folder)(), const char* variableName, const FolderCase& c)
{
    EnvOverride home("HOME", c.home);
    // Declared after home, so it is restored first when both go out of scope.
    EnvOverride own(variableName, c.variable);
    EXPECT_EQ(folder(), c.expected) << variableName << "=" << (c.variable ? c.variable : "(unset)");
}

TEST(SpecialFoldersTest, RoamingAppDataFollowsXdgConfigHome)
{
    // The second row shows the trailing slash being dropped, and the last three fall back to the
    // home's .config because unset, empty and relative values are all ignored.
    const FolderCase cases[] = {
        {"/home/ann", "/srv/conf", "/srv/conf"},
        {"/home/ann", "/srv/conf/", "/srv/conf"},
        {"/home/ann", nullptr, "/home/ann/.config"},
        {"/home/ann", "", "/home/ann/.config"},
        {"/home/ann", "relative/conf", "/home/ann/.config"},  // not absolute: ignored
    };
    for (const FolderCase& c : cases)
        CheckFolder(RoamingAppDataFolder, "XDG_CONFIG_HOME", c);
}

TEST(SpecialFoldersTest, UserProfileIsHome)
{
    {
        // The trailing slash is removed and the non-ASCII bytes pass through unchanged.
        EnvOverride home("HOME", "/home/b\xC3\xA9la/");
        EXPECT_EQ(UserProfileFolder(), "/home/b\xC3\xA9la");
    }
    // Without a usable $HOME the password database answers; it always names an absolute path.
    EnvOverride home("HOME", nullptr);
    EXPECT_EQ(UserProfileFolder().front(), '/');
}

TEST(SpecialFoldersTest, TempFolderFollowsTmpdir)
{
    const struct {
        const char* tmpdir;
        const char* expected;
    } cases[] = {{"/var/tmp/x/", "/var/tmp/x"}, {nullptr, "/tmp"}, {"", "/tmp"}, {"tmp", "/tmp"}};
    for (const auto& c : cases) {
        EnvOverride tmp("TMPDIR", c.tmpdir);
        EXPECT_EQ(TempFolder(), c.expected);
    }
}

TEST(SpecialFoldersTest, RuntimeFolderFallsBackToCache)
{
    // When both variables are empty, unset or relative, each is ignored and the home's .cache is
    // used.
    const struct {
        const char* runtime;
        const char* cache;
        const char* expected;
    } cases[] = {
        {"/run/user/1000", "/srv/cache", "/run/user/1000"},
        {nullptr, "/srv/cache", "/srv/cache"},
        {"", nullptr, "/home/ann/.cache"},
        {"run", "cache", "/home/ann/.cache"},
    };
    // HOME is set once for all cases, so every fallback expects /home/ann.
    EnvOverride home("HOME", "/home/ann");
    for (const auto& c : cases) {
        EnvOverride runtime("XDG_RUNTIME_DIR", c.runtime);
        EnvOverride cache("XDG_CACHE_HOME", c.cache);
        EXPECT_EQ(UserRuntimeFolder(), c.expected);
    }
}

TEST(SpecialFoldersTest, CommonProgramFilesIsAnAbsolutePrefix)
{
    const std::string prefix = CommonProgramFilesFolder();
    ASSERT_FALSE(prefix.empty());
    EXPECT_EQ(prefix.front(), '/');
    // Allows the prefix "/" alone, the one case where a trailing slash remains.
    EXPECT_TRUE(prefix.size() == 1 || prefix.back() != '/');
}

}  // namespace
