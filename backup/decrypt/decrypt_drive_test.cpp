#include "backup/decrypt/decrypt_drive.h"
#include "backup/decrypt/decrypted_copy.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

class FakeDrives final : public DecryptDrives {
public:
    std::vector<std::string> roots;
    std::map<std::string, std::uint64_t> clusters;  // a root missing here cannot be asked
    std::string fallback = "/fallback/";

    std::vector<std::string> Roots() const override { return roots; }
    std::optional<std::uint64_t> FreeClusters(const std::string& root) const override
    {
        const auto found = clusters.find(root);
        return found == clusters.end() ? std::nullopt : std::optional(found->second);
    }
    std::string FallbackRoot() const override { return fallback; }
};

TEST(ChooseDecryptDrive, ComparesFreeClustersInDriveOrder)
{
    struct Case {
        const char* name;
        std::vector<std::uint64_t> clusters;  // per drive "/d0/", "/d1/"...; UINT64_MAX: cannot be asked
        const char* chosen;
    };
    constexpr auto kUnknown = UINT64_MAX;
    const Case cases[] = {
        {"most clusters wins", {100, 300, 200}, "/d1/"},
        // A drive with larger clusters may have more free bytes but loses on the count.
        {"clusters not bytes", {1000, 999}, "/d0/"},
        {"a tie keeps the earlier drive", {5, 5}, "/d0/"},
        {"a first drive with none free still qualifies", {0}, "/d0/"},
        {"a drive that cannot be asked is passed over", {kUnknown, 1}, "/d1/"},
        {"no drive answers", {kUnknown}, "/fallback/"},
        {"no drives", {}, "/fallback/"},
    };
    for (const auto& c : cases) {
        FakeDrives drives;
        for (std::size_t i = 0; i < c.clusters.size(); ++i) {
            const std::string root = "/d" + std::to_string(i) + "/";
            drives.roots.push_back(root);
            if (c.clusters[i] != kUnknown)
                drives.clusters[root] = c.clusters[i];
        }
        EXPECT_EQ(ChooseDecryptDrive(drives), Utf8ToWide(c.chosen)) << c.name;
    }
}

// Earlier copies go on every drive and at the fallback root before the choice; a planted
// link loses only the link.
TEST(ChooseDecryptDrive, DeletesEarlierWorkFoldersOnEveryDrive)
{
    const ScopedTempFolder temp;
    const fs::path base = temp.Path();
    FakeDrives drives;
    drives.fallback = (base / "home").string() + "/";
    for (const char* name : {"a", "b", "home"}) {
        fs::create_directories(base / name / kDecryptWorkFolderName / "device");
        std::ofstream(base / name / kDecryptWorkFolderName / "device" / "Manifest.db") << "old";
        if (std::string(name) != "home") drives.roots.push_back((base / name).string() + "/");
    }
    fs::create_directories(base / "c");
    fs::create_directories(base / "elsewhere");
    std::ofstream(base / "elsewhere" / "keep") << "keep";
    fs::create_directory_symlink(base / "elsewhere", base / "c" / kDecryptWorkFolderName);
    drives.roots.push_back((base / "c").string() + "/");
    drives.clusters[drives.roots[1]] = 7;

    EXPECT_EQ(ChooseDecryptDrive(drives), Utf8ToWide(drives.roots[1]));
    for (const char* name : {"a", "b", "c", "home"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(base / name / kDecryptWorkFolderName))) << name;
    EXPECT_TRUE(fs::exists(base / "elsewhere" / "keep"));
}

// The copy in use goes when another takes its place and when its holder goes; one removed
// under its holder is told as removed.
TEST(DecryptedCopy, GoesWhenReplacedAndWhenItsHolderGoes)
{
    const ScopedTempFolder temp;
    const std::wstring work = Utf8ToWide(temp.File(kDecryptWorkFolderName));
    std::string first;
    std::string second;
    {
        DecryptedCopy copy = DecryptedCopy::Make(work, L"/backups/device/");
        first = WideToUtf8(copy.Folder());
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(copy.Source(), L"/backups/device/");
        fs::create_directories(first + "device");
        std::ofstream(first + "device/Manifest.db") << "plaintext";
        EXPECT_FALSE(copy.Removed(L"device"));
        EXPECT_TRUE(copy.Removed(L"other-device"));

        copy = DecryptedCopy::Make(work, L"/backups/device/");
        second = WideToUtf8(copy.Folder());
        ASSERT_FALSE(second.empty());
        EXPECT_NE(second, first);
        EXPECT_FALSE(fs::exists(first));
        fs::create_directories(second + "device");
        EXPECT_FALSE(copy.Removed(L"device"));
        fs::remove_all(second);
        EXPECT_TRUE(copy.Removed(L"device"));
        fs::create_directories(second + "device");  // another folder in its place
        EXPECT_TRUE(copy.Removed(L"device"));
    }
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(DecryptedCopy().Removed(L"device"));
}

// Another program in its own process: it makes a copy in the work folder and holds it until
// told to end, then ends without deleting it, as a crash would.
class OtherProgramsCopy {
public:
    explicit OtherProgramsCopy(const std::string& workFolder)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        std::fflush(stdout);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            DecryptedCopy copy = DecryptedCopy::Make(Utf8ToWide(workFolder), L"/backups/device/");
            const std::string folder = WideToUtf8(copy.Folder());
            (void)!::write(fromChild[1], folder.data(), folder.size());
            ::close(fromChild[1]);
            char end = 0;
            (void)!::read(toChild[0], &end, 1);  // returns once the test closes its end
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_end = toChild[1];
        char buffer[4096];
        for (ssize_t n; (n = ::read(fromChild[0], buffer, sizeof buffer)) > 0;) m_folder.append(buffer, n);
        ::close(fromChild[0]);
    }
    ~OtherProgramsCopy() { End(); }
    OtherProgramsCopy(const OtherProgramsCopy&) = delete;
    OtherProgramsCopy& operator=(const OtherProgramsCopy&) = delete;

    const std::string& Folder() const { return m_folder; }
    void End()
    {
        if (m_end >= 0) ::close(std::exchange(m_end, -1));
        if (m_pid > 0) ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    int m_end = -1;
    std::string m_folder;
};

std::string NameOf(const std::string& folder) { return fs::path(folder).parent_path().filename().string(); }

// Two programs share the work folder: the clean-up of one leaves the copy the other holds and
// deletes what no running program holds (the copy and the former device folder a crashed run
// left, a stray file), the other's copy too once that program is gone, and the work folder
// once it is empty.
TEST(DecryptedCopy, TheCleanUpDeletesOnlyCopiesNoRunningProgramHolds)
{
    const ScopedTempFolder temp;
    const std::string work = temp.File(kDecryptWorkFolderName);
    OtherProgramsCopy other(work);
    ASSERT_FALSE(other.Folder().empty());
    std::ofstream(other.Folder() + "Manifest.db") << "in use";
    DecryptedCopy mine = DecryptedCopy::Make(Utf8ToWide(work), L"/backups/device/");
    ASSERT_FALSE(mine.Folder().empty());
    fs::create_directories(work + "/00008030001a2b3c4d5e6f00112233445566aabb/aa");
    fs::create_directories(work + "/copy-crash1/device");
    std::ofstream(work + "/stray") << "x";

    DeleteUnheldCopies(Utf8ToWide(work));
    std::vector<std::string> held = {NameOf(other.Folder()), NameOf(WideToUtf8(mine.Folder()))};
    std::sort(held.begin(), held.end());
    EXPECT_EQ(ScopedTempFolder::Listing(work), held);
    EXPECT_EQ(ScopedTempFolder::Read(other.Folder() + "Manifest.db"), "in use");

    other.End();
    DeleteUnheldCopies(Utf8ToWide(work));
    EXPECT_EQ(ScopedTempFolder::Listing(work), std::vector<std::string>{NameOf(WideToUtf8(mine.Folder()))});
    mine.Delete();
    DeleteUnheldCopies(Utf8ToWide(work));
    EXPECT_FALSE(fs::exists(work));
}

}  // namespace
