#include "backup/decrypt/decrypt_drive.h"
#include "backup/decrypt/decrypted_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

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

// The copy in use goes when another takes its place and when its holder goes; holding the
// folder that a new decryption reuses keeps the new copy.
TEST(DecryptedCopy, GoesWhenReplacedAndWhenItsHolderGoes)
{
    const ScopedTempFolder temp;
    const fs::path a = fs::path(temp.Path()) / "a" / kDecryptWorkFolderName;
    const fs::path b = fs::path(temp.Path()) / "b" / kDecryptWorkFolderName;
    for (const fs::path& folder : {a, b}) {
        fs::create_directories(folder / "device");
        std::ofstream(folder / "device" / "Manifest.db") << "plaintext";
    }
    {
        DecryptedCopy copy;
        copy.Hold(Utf8ToWide(a.string() + "/"));
        copy.Hold(Utf8ToWide(a.string() + "/"));
        EXPECT_TRUE(fs::exists(a / "device" / "Manifest.db"));
        copy.Hold(Utf8ToWide(b.string() + "/"));
        EXPECT_FALSE(fs::exists(a));
        EXPECT_TRUE(fs::exists(b / "device" / "Manifest.db"));
    }
    EXPECT_FALSE(fs::exists(b));
}

}  // namespace
