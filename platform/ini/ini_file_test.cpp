/*
 * Tests IniFile and LayeredIniFile against real files in a temporary folder: defaults for missing
 * data, single-value writes that keep the rest of the text, file modes, refusal of
 * structure-changing input and of oversized files, UTF-16 rewriting, layering, and concurrent
 * writers in threads and forked processes. Results are compared byte for byte through
 * ScopedTempFolder::Read.
 */
#include "platform/ini/ini_file.h"

#include "platform/ini/atomic_file.h"
#include "platform/testing/scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(IniFileRead, DefaultsForMissingFileSectionKeyAndEmptyValue)
{
    ScopedTempFolder dir;
    const IniFile missing(dir.File("none.ini"));
    EXPECT_EQ(missing.GetString("S", "k", "def"), "def");
    EXPECT_EQ(missing.GetInt("S", "k", 7), 7);
    EXPECT_TRUE(missing.ReadSection("S").empty());

    const IniFile file(dir.Write("a.ini", "[Setting]\nSendAction=0\nEmpty=\nText=abc\n"));
    const struct {
        const char* section;
        const char* key;
        int expected;
    } ints[] = {
        {"setting", "SENDACTION", 0},  // present: the file's value, not the default
        {"Setting", "Empty", 9},       // empty value: the default
        {"Setting", "Text", 0},        // not a number: 0
        {"Setting", "Missing", 9},
        {"Other", "SendAction", 9},
    };
    // The default 9 differs from every value in the file, so each row shows whether the default or
    // the file's value was used.
    for (const auto& c : ints) EXPECT_EQ(file.GetInt(c.section, c.key, 9), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(file.GetString("Setting", "Empty", "def"), "");
    // An empty path names no file, so the read gives the default.
    EXPECT_EQ(IniFile("").GetString("S", "k", "d"), "d");
}

TEST(IniFileWrite, OneValueChangesAndTheRestStays)
{
    ScopedTempFolder dir;
    const std::string path = dir.Write("Config.ini", "; kept\n[Setting]\nExportCsv=0\nHeic2Jpg=1\n\n[main]\nx=y\n");
    IniFile file(path);
    // The names differ in case from the file, so the existing ExportCsv line is replaced in place
    // and keeps its spelling.
    ASSERT_TRUE(file.WriteInt("SETTING", "exportcsv", -12));
    // A section that does not exist is appended at the end of the file after a blank line.
    ASSERT_TRUE(file.WriteString("New", "k", "v w"));
    EXPECT_EQ(ScopedTempFolder::Read(path),
              "; kept\n[Setting]\nExportCsv=-12\nHeic2Jpg=1\n\n[main]\nx=y\n\n[New]\nk=v w\n");
    EXPECT_TRUE(file.DeleteKey("main", "X"));
    // DeleteKey reports success when the key is already absent.
    EXPECT_TRUE(file.DeleteKey("main", "x"));  // already gone
    EXPECT_EQ(file.GetString("main", "x", "gone"), "gone");
    EXPECT_EQ(file.GetInt("Setting", "Heic2Jpg", 0), 1);
}

TEST(IniFileWrite, CreatesTheFilePrivateAndKeepsAnExistingMode)
{
    ScopedTempFolder dir;
    IniFile created(dir.File("new.ini"));
    ASSERT_TRUE(created.WriteString("S", "k", "v"));
    struct stat st {};
    ASSERT_EQ(::stat(created.Path().c_str(), &st), 0);
    // A file created by a write gets mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string path = dir.Write("shared.ini", "[S]\n");
    ::chmod(path.c_str(), 0644);
    // Replacing an existing file keeps its mode 0644 rather than the 0600 of a new file.
    ASSERT_TRUE(IniFile(path).WriteString("S", "k", "v"));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(IniFileWrite, RefusesWhatWouldBreakTheFile)
{
    ScopedTempFolder dir;
    const std::string path = dir.Write("a.ini", "[S]\nk=1\n");
    IniFile file(path);
    // The newline would otherwise add an [Evil] section; after all these refusals the file must
    // still hold its original text.
    EXPECT_FALSE(file.WriteString("S", "k", "1\n[Evil]\nx=1"));
    EXPECT_FALSE(file.WriteString("S", "k=x", "1"));
    EXPECT_FALSE(file.WriteString("S]x", "k", "1"));
    EXPECT_FALSE(IniFile("").WriteString("S", "k", "1"));
    // A path in a folder that does not exist cannot be written.
    EXPECT_FALSE(IniFile(dir.File("no/such/folder.ini")).WriteString("S", "k", "1"));
    EXPECT_EQ(ScopedTempFolder::Read(path), "[S]\nk=1\n");

    // A file too large to read is never replaced by a one-value file.
    const std::string big = dir.Write("big.ini", "[S]\n" + std::string(kMaxSettingsFileBytes, ';'));
    // The oversized file reads as if missing, so the default comes back.
    EXPECT_EQ(IniFile(big).GetString("S", "k", "d"), "d");
    EXPECT_FALSE(IniFile(big).WriteString("S", "k", "1"));
    // The size of kMaxSettingsFileBytes plus the 4 bytes of "[S]\n" shows the file was left as it
    // was.
    EXPECT_EQ(ScopedTempFolder::Read(big).size(), kMaxSettingsFileBytes + 4);
}

TEST(IniFileWrite, Utf16FileIsReadThenRewrittenAsUtf8)
{
    ScopedTempFolder dir;
    // The explicit length of 24 is needed because the bytes contain NULs.
    const std::string path = dir.Write("oem.ini", std::string("\xFF\xFE[\0U\0I\0]\0\r\0\n\0T\0=\0\xE9\0\r\0\n\0", 24));
    IniFile file(path);
    EXPECT_EQ(file.GetString("UI", "T", ""), "\xC3\xA9");
    ASSERT_TRUE(file.WriteString("UI", "N", "1"));
    // The rewrite is UTF-8 without a byte-order mark, keeps the file's CRLF endings and appends
    // the new entry at the end of [UI].
    EXPECT_EQ(ScopedTempFolder::Read(path), "[UI]\r\nT=\xC3\xA9\r\nN=1\r\n");
}

TEST(LayeredIni, OverlayFirstThenBaseAndWritesOnlyTheOverlay)
{
    ScopedTempFolder dir;
    const std::string base = dir.Write("program/oem.ini", "[Other]\nOpenTutorial=1\nShowVersion=0\n[LANG]\nLCID=1031\n");
    const std::string overlay = dir.Write("user/oem.ini", "[LANG]\nLCID=\n");
    LayeredIniFile file{IniFile(overlay), IniFile(base)};

    EXPECT_EQ(file.GetInt("Other", "ShowVersion", 1), 0);  // only in the base
    // The overlay holds LCID with an empty value, which hides the base's 1031.
    EXPECT_EQ(file.GetString("LANG", "LCID", "x"), "");     // the overlay's empty value wins
    EXPECT_EQ(file.GetInt("LANG", "LCID", 0), 0);

    ASSERT_TRUE(file.WriteString("Other", "OpenTutorial", "0"));
    EXPECT_EQ(file.GetInt("Other", "OpenTutorial", 1), 0);
    // The write went to the overlay, so the base stays byte for byte.
    EXPECT_EQ(ScopedTempFolder::Read(base), "[Other]\nOpenTutorial=1\nShowVersion=0\n[LANG]\nLCID=1031\n");
    // Reading the overlay alone with other-cased names shows the value landed there.
    EXPECT_EQ(IniFile(overlay).GetInt("other", "opentutorial", 1), 0);
}

// "w<writer>k<index>"; built by appending (GCC 12 warns falsely on "literal" + std::string&&).
std::string KeyName(int writer, int index)
{
    // For example KeyName(3, 12) gives "w3k12", so keys of different writers never collide.
    std::string key("w");
    key += std::to_string(writer);
    key += 'k';
    key += std::to_string(index);
    return key;
}

// Every writer re-reads the file under the lock, so no value is lost however the writes
// interleave, and a reader never sees a partial file.
void WriteKeys(const std::string& path, int writer, int count)
{
    // Each writer has its own IniFile, so writers share nothing but the file itself.
    IniFile file(path);
    for (int i = 0; i < count; ++i) file.WriteInt("S", KeyName(writer, i), i);
}

void ExpectAllKeys(const std::string& path, int writers, int count)
{
    const IniFile file(path);
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < count; ++i) {
            // The default -1 is never a written value (they run 0 to count-1), so a lost key fails
            // even at index 0.
            EXPECT_EQ(file.GetInt("S", KeyName(w, i), -1), i);
        }
    }
}

TEST(IniFileConcurrency, ThreadsNeverLoseValues)
{
    ScopedTempFolder dir;
    const std::string path = dir.File("threads.ini");
    constexpr int kWriters = 6;
    constexpr int kKeys = 30;
    std::vector<std::thread> writers;
    // Six writers with 30 keys each give 180 distinct keys in one section.
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back(WriteKeys, path, w, kKeys);
    }
    // Every written value is a decimal number and never empty, so an empty value here would mean
    // the reader saw a partial file; ASSERT_FALSE inside the lambda ends only the lambda.
    std::thread reader([&] {
        const IniFile file(path);
        for (int i = 0; i < 200; ++i) {
            const auto entries = file.ReadSection("S");
            for (const auto& entry : entries) ASSERT_FALSE(entry.second.empty()) << entry.first;
        }
    });
    for (auto& t : writers) t.join();
    reader.join();
    ExpectAllKeys(path, kWriters, kKeys);
}

TEST(IniFileConcurrency, ProcessesNeverLoseValues)
{
    ScopedTempFolder dir;
    const std::string path = dir.File("processes.ini");
    constexpr int kWriters = 4;
    constexpr int kKeys = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Separate processes share only the file, so this checks that the lock holds across
        // processes and not just threads.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child then leaves with _exit, so it runs no exit handlers or test teardown
            // inherited from the parent.
            WriteKeys(path, w, kKeys);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that crashed or was killed fails here, and its keys would also be missing below.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectAllKeys(path, kWriters, kKeys);
}

} // namespace
