/*
 * Reads skin files from a folder, a zip file or a zip in memory, behind one ReadFile. Every name
 * is first normalized, so nothing outside the package root can be reached. For a zip in memory,
 * the Mem callbacks give minizip a seekable view of m_memory. Zip reads go through one unzFile,
 * whose current entry is shared state, so a mutex serializes them. Folder and zip reads both
 * refuse files above kMaxSkinFileSize.
 */
#include "platform/duilib/core/skin_package.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/text/utf.h"

namespace DuiLib {

namespace {

// The zip reader's view of a package held in memory.
struct MemoryStream {
    // Points at the owning package's m_memory; pos is the read cursor that minizip moves through
    // Seek and Read.
    const std::vector<unsigned char>* bytes = nullptr;
    ZPOS64_T pos = 0;
};

// Returns the MemoryStream passed as opaque as the stream handle; the file name and mode are
// ignored.
voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* s = static_cast<MemoryStream*>(stream);
    // Clamping pos to the size keeps the subtraction from wrapping: with 100 bytes and pos 120,
    // left is 0 and nothing is copied.
    ZPOS64_T left = s->bytes->size() - std::min<ZPOS64_T>(s->pos, s->bytes->size());
    uLong n = static_cast<uLong>(std::min<ZPOS64_T>(size, left));
    if (n > 0) std::memcpy(buf, s->bytes->data() + s->pos, n);
    s->pos += n;
    return n;
}

// The view is read-only; every write reports 0 bytes written.
uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->pos; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<MemoryStream*>(stream);
    // SET counts from 0, CUR from pos, and any other origin from the end. With 100 bytes, END plus
    // 0 puts pos at 100, while SET plus 101 returns -1 and leaves pos unchanged.
    ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? s->pos : s->bytes->size();
    if (base + offset > s->bytes->size()) return -1;
    s->pos = base + offset;
    return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

}  // namespace

struct CSkinPackage::ZipHandle {
    unzFile file = nullptr;
    MemoryStream memory;
    // The zip handle is closed when the package that owns it is destroyed.
    ~ZipHandle()
    {
        if (file != nullptr) unzClose(file);
    }
};

// Splits on both '/' and '\'. Empty parts and "." are dropped, and ".." removes the previous part.
// For example, "a/../b\\c.xml" leaves b and c.xml, joined as "b/c.xml", while "../x" has nothing
// to remove and yields nothing. The result is UTF-8, which is the form the folder and zip paths
// use.
std::optional<std::string> NormalizeSkinPath(std::wstring_view name)
{
    std::vector<std::wstring> parts;
    std::size_t pos = 0;
    // Using <= means the text after the last separator is also visited, and an empty name is
    // visited once; pos then ends at size + 1.
    while (pos <= name.size()) {
        std::size_t end = name.find_first_of(L"/\\", pos);
        if (end == std::wstring_view::npos) end = name.size();
        std::wstring_view part = name.substr(pos, end - pos);
        if (part == L"..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.emplace_back(part);
        }
        pos = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    std::wstring joined;
    for (const std::wstring& p : parts) joined += (joined.empty() ? L"" : L"/") + p;
    return WideToUtf8(joined);
}

std::shared_ptr<CSkinPackage> CSkinPackage::FromFolder(const std::string& folder)
{
    // The constructor is private, so the factories use new with shared_ptr instead of make_shared.
    std::shared_ptr<CSkinPackage> package(new CSkinPackage());
    package->m_folder = folder;
    return package;
}

std::shared_ptr<CSkinPackage> CSkinPackage::FromZipFile(const std::string& path)
{
    std::shared_ptr<CSkinPackage> package(new CSkinPackage());
    package->m_zip = std::make_unique<ZipHandle>();
    package->m_zip->file = unzOpen64(path.c_str());
    // When the open fails, the half-built package is released as the shared_ptr goes out of scope,
    // and the caller gets null.
    if (package->m_zip->file == nullptr) return nullptr;
    return package;
}

std::shared_ptr<CSkinPackage> CSkinPackage::FromZipMemory(std::vector<unsigned char> bytes)
{
    std::shared_ptr<CSkinPackage> package(new CSkinPackage());
    package->m_memory = std::move(bytes);
    package->m_zip = std::make_unique<ZipHandle>();
    package->m_zip->memory.bytes = &package->m_memory;
    zlib_filefunc64_def io{};
    io.zopen64_file = MemOpen;
    io.zread_file = MemRead;
    io.zwrite_file = MemWrite;
    io.ztell64_file = MemTell;
    io.zseek64_file = MemSeek;
    io.zclose_file = MemClose;
    io.zerror_file = MemError;
    io.opaque = &package->m_zip->memory;
    package->m_zip->file = unzOpen2_64("memory", &io);
    if (package->m_zip->file == nullptr) return nullptr;
    return package;
}

CSkinPackage::~CSkinPackage() = default;

std::optional<std::string> CSkinPackage::ReadFile(std::wstring_view name) const
{
    std::optional<std::string> path = NormalizeSkinPath(name);
    if (!path) return std::nullopt;
    // Zip packages read through minizip; folder packages join the folder and the normalized path
    // with '/'.
    if (m_zip) return ReadFromZip(*path);
    std::ifstream in(m_folder + "/" + *path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // The size comes from seeking to the end. A failed tellg (negative) or a file over the limit
    // counts as missing before anything is allocated.
    if (size < 0 || static_cast<std::size_t>(size) > kMaxSkinFileSize) return std::nullopt;
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

std::optional<std::string> CSkinPackage::ReadFromZip(const std::string& name) const
{
    // Locate, open, read and close all work on the unzFile's current entry, so concurrent readers
    // would move one another's entry.
    std::lock_guard<std::mutex> lock(m_zipLock);
    unzFile zf = m_zip->file;
    // A case-sensitivity value of 2 makes minizip match entry names without regard to case.
    if (unzLocateFile(zf, name.c_str(), 2) != UNZ_OK) return std::nullopt;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return std::nullopt;
    // The uncompressed size is checked before the buffer is allocated, so an oversized entry costs
    // nothing.
    if (info.uncompressed_size > kMaxSkinFileSize) return std::nullopt;
    if (unzOpenCurrentFile(zf) != UNZ_OK) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(info.uncompressed_size), '\0');
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        // Each read may return fewer bytes than asked; the loop continues until the buffer is
        // full. A read of zero or less means an error or an early end.
        int n = unzReadCurrentFile(zf, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Closing checks the CRC once the whole entry was read.
    if (unzCloseCurrentFile(zf) != UNZ_OK || !ok) return std::nullopt;
    return bytes;
}

}  // namespace DuiLib
