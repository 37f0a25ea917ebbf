// CSkinPackage: where skin files come from: a folder (while developing), a zip file (the
// "skin_xx.skin" packages) or a zip held in memory. Names are skin-relative, '/' or '\'
// separated, may climb with ".." inside the package but never out of it; zip names are
// matched without regard to case.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DuiLib {

// Largest skin file read (XML or image); bigger entries count as missing.
constexpr std::size_t kMaxSkinFileSize = 32u * 1024u * 1024u;

class CSkinPackage {
public:
    static std::shared_ptr<CSkinPackage> FromFolder(const std::string& folder);
    // Null when the file is not a readable zip.
    static std::shared_ptr<CSkinPackage> FromZipFile(const std::string& path);
    static std::shared_ptr<CSkinPackage> FromZipMemory(std::vector<unsigned char> bytes);
    ~CSkinPackage();
    CSkinPackage(const CSkinPackage&) = delete;
    CSkinPackage& operator=(const CSkinPackage&) = delete;

    // The bytes of the file, or nothing when it is missing, too big or unreadable.
    std::optional<std::string> ReadFile(std::wstring_view name) const;
    const std::vector<unsigned char>& MemoryBytes() const { return m_memory; }

private:
    struct ZipHandle;
    CSkinPackage() = default;
    std::optional<std::string> ReadFromZip(const std::string& name) const;

    std::string m_folder;
    std::vector<unsigned char> m_memory;
    std::unique_ptr<ZipHandle> m_zip;
    mutable std::mutex m_zipLock;
};

// "a/../b\\c.xml" -> "b/c.xml"; nothing for names that climb out of the root or are empty.
std::optional<std::string> NormalizeSkinPath(std::wstring_view name);

}  // namespace DuiLib
