#include "backup/decrypt/decrypt_drive.h"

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

// Earlier copies go on every drive before the choice; a planted link loses only the link.
TEST(ChooseDecryptDrive, DeletesEarlierWorkFoldersOnEveryDrive)
{
    const ScopedTempFolder temp;
    const fs::path base = temp.Path();
    FakeDrives drives;
    for (const char* name : {"a", "b"}) {
        fs::create_directories(base / name / kDecryptWorkFolderName / "device");
        std::ofstream(base / name / kDecryptWorkFolderName / "device" / "Manifest.db") << "old";
        drives.roots.push_back((base / name).string() + "/");
    }
    fs::create_directories(base / "c");
    fs::create_directories(base / "elsewhere");
    std::ofstream(base / "elsewhere" / "keep") << "keep";
    fs::create_directory_symlink(base / "elsewhere", base / "c" / kDecryptWorkFolderName);
    drives.roots.push_back((base / "c").string() + "/");
    drives.clusters[drives.roots[1]] = 7;

    EXPECT_EQ(ChooseDecryptDrive(drives), Utf8ToWide(drives.roots[1]));
    for (const char* name : {"a", "b", "c"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(base / name / kDecryptWorkFolderName))) << name;
    EXPECT_TRUE(fs::exists(base / "elsewhere" / "keep"));
}

}  // namespace
