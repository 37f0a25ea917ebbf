/*
 * Turns an ".aud" file into something the player can open, and leaves every other file as it is.
 * PrepareMediaFile reads the file's first bytes. A SILK marker sends the file to SilkToPcmFile,
 * which writes a ".pcm" copy; anything else becomes an ".amr" copy with the AMR header written in
 * front. Both copies go into a folder made by MakePlayerWorkFolder.
 */
#include "dialogs/media/media_preparation.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "export/voice/voice_converter.h"
#include "foundation/text/files.h"
#include "platform/files/regular_file.h"
#include "platform/text/utf.h"

namespace {

constexpr char kSilkMarker[] = "\x02#!SILK_V3";
constexpr std::size_t kSilkMarkerSize = sizeof(kSilkMarker) - 1;
constexpr char kAmrHeader[] = "#!AMR\n";

// Loops because write may store only part of the buffer. It retries on EINTR and fails on an error
// or a zero-byte write.
bool WriteAll(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// The header, then the source streamed behind it; the copy is removed when it fails.
bool WriteAmrCopy(int source, const std::string& target)
{
    // Rewinds so the copy starts at the source's first byte, whatever earlier reads did to the
    // offset.
    if (::lseek(source, 0, SEEK_SET) != 0) return false;
    // O_TRUNC replaces an earlier copy of the same name, O_NOFOLLOW refuses a symlink at the
    // target, and 0600 limits the copy to its owner.
    UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return false;
    bool ok = WriteAll(out.get(), kAmrHeader, sizeof(kAmrHeader) - 1);
    std::array<char, 64 * 1024> buffer{};
    while (ok) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        // A zero read is the end of the file and leaves ok true; a negative one has just cleared
        // it.
        if (n <= 0) break;
        ok = WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    // Removes the partial copy so a half-written file is never played.
    if (!ok) ::unlink(target.c_str());
    return ok;
}

}  // namespace

// Without "aud" or a work folder, the original path and size come back unchanged.
PreparedMedia PrepareMediaFile(const std::wstring& path, const std::wstring& extension, const std::wstring& workFolder)
{
    PreparedMedia prepared;
    prepared.path = path;
    prepared.size = GetFileSizeByPath(path, true);
    if (extension != L"aud" || workFolder.empty()) return prepared;
    UniqueFd source;
    if (!OpenRegularFile(WideToUtf8(path), source).ok()) return prepared;
    std::vector<std::uint8_t> head;
    // A file shorter than the marker gives a shorter head, so it takes the AMR path.
    ReadFileHead(source.get(), kSilkMarkerSize, head, WideToUtf8(path));
    // For example, ".../x.aud" in workFolder W becomes "W/x.aud", with ".pcm" or ".amr" added
    // below.
    const std::wstring copy = workFolder + L"/" + std::filesystem::path(path).filename().wstring();
    if (head.size() == kSilkMarkerSize && std::memcmp(head.data(), kSilkMarker, kSilkMarkerSize) == 0) {
        prepared.voiceNote = true;
        prepared.pcm = true;
        prepared.path = copy + L".pcm";
        // A failed conversion leaves no file: the voice player then plays nothing.
        SilkToPcmFile(path, prepared.path, nullptr);
        return prepared;
    }
    // When the copy fails, the original path is kept.
    if (WriteAmrCopy(source.get(), WideToUtf8(copy + L".amr"))) prepared.path = copy + L".amr";
    return prepared;
}

// mkdtemp replaces the XXXXXX and creates the folder. If temp_directory_path fails, base is empty
// and the folder is made relative to the current directory.
std::wstring MakePlayerWorkFolder(const std::wstring& parent)
{
    std::error_code error;
    const std::filesystem::path base =
        parent.empty() ? std::filesystem::temp_directory_path(error) : std::filesystem::path(parent);
    std::string pattern = (base / "player-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::wstring();
    return Utf8ToWide(pattern);
}
