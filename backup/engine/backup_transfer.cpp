/*
 * Serves the file requests a device sends during a mobilebackup2 backup, keeping every path inside
 * root/udid. Handle routes each message by name to one handler. Handlers answer through
 * SendStatus, and downloads and uploads also exchange length-prefixed raw frames on the same
 * connection. Device paths pass through JoinBackupPath or DevicePath before use, and socket waits
 * go through m_stop so a stop can end them. The counters m_received and m_moved, and the recorded
 * disk-full error, live in the object across messages.
 */
#include "backup/engine/backup_transfer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "backup/engine/backup_connection.h"
#include "backup/engine/backup_paths.h"
#include "backup/engine/backup_upload_stream.h"
#include "foundation/diagnostics/log.h"
#include "platform/files/file_result.h"
#include "platform/idevice/service_socket.h"

namespace {

// Subtracted from st_mtime because plist dates count from a different epoch than Unix time.
constexpr int64_t kSecondsFrom1970To2001 = 978307200;
// Status code sent with the per-file error dictionary after a download in which some file failed.
constexpr int64_t kMultiStatus = -13;
constexpr size_t kWriteBatchBytes = 1 << 20;  // bytes of a received file per write
constexpr int kStreamWaitMs = 1000;            // one wait for the raw stream, cut short by a stop

// Lets a unique_ptr call closedir, so the listing loop cannot leak the handle on any exit.
struct DirClose {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Frees a plist root when its owner goes out of scope; used for dictionaries passed to SendStatus.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistOwner = std::unique_ptr<void, PlistFree>;

// Owns one descriptor and closes it on Reset, Close and destruction; -1 means none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    void Close()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Returns null for a null message, a non-array, or an array too short for index, so callers need
// only one check.
plist_t Item(plist_t message, uint32_t index)
{
    if (!message || plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) <= index)
        return nullptr;
    return plist_array_get_item(message, index);
}

// Uses the stored length, so embedded NULs are kept. A non-string node gives an empty name.
std::string StringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return std::string(text ? text : "", text ? length : 0);
}

// 0, or the errno of the write that failed; short writes are continued.
int WriteAll(int fd, const char* bytes, size_t length)
{
    // A partial write advances the pointer and continues; EINTR retries the same write.
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return 0;
}

// Callers use lstat, so a symbolic link is reported as DLFileTypeUnknown.
const char* FileTypeName(mode_t mode)
{
    if (S_ISDIR(mode)) return "DLFileTypeDirectory";
    if (S_ISREG(mode)) return "DLFileTypeRegular";
    return "DLFileTypeUnknown";
}

// A file being received, written in large pieces rather than frame by frame. After a
// failed write nothing more goes into it, so it never holds data past a missing piece.
class BatchedFile {
public:
    // The batch buffer is allocated once and reused for every file opened on this object.
    BatchedFile() : m_pending(new char[kWriteBatchBytes]) {}
    ~BatchedFile() { Close(); }
    BatchedFile(const BatchedFile&) = delete;
    BatchedFile& operator=(const BatchedFile&) = delete;

    void Open(const std::string& path)
    {
        // O_NOFOLLOW makes open fail on a link in the last path component. A failed open leaves
        // IsOpen false, and ReceivePayload then skips the bytes.
        m_fd.Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
        // Each file starts with a clean error. Pending bytes were already cleared by the Close
        // that must come before the next Open.
        m_error = 0;
        if (m_fd.Get() < 0)
            WriteLogLineA("[Tessaly]: Error opening '%s' for writing: %s\n", path.c_str(), std::strerror(errno));
    }
    bool IsOpen() const { return m_fd.Get() >= 0; }
    // 0, or the errno of the first write that failed.
    int WriteError() const { return m_error; }

    // Space for up to count more bytes: where they go and how many fit; Commit adds them.
    char* Space(uint32_t& count)
    {
        // Example: with 1048000 bytes pending and count 1000, count shrinks to 576, the room left
        // in the 1 MiB batch.
        count = static_cast<uint32_t>(std::min<size_t>(count, kWriteBatchBytes - m_used));
        return m_pending.get() + m_used;
    }
    void Commit(uint32_t count)
    {
        m_used += count;
        // Flushing as soon as the batch fills means Space never returns zero room.
        if (m_used == kWriteBatchBytes) Flush();
    }

    // Writes what is left and closes the file.
    void Close()
    {
        Flush();
        m_fd.Close();
    }

private:
    void Flush()
    {
        // Once an error is recorded, later batches are dropped unwritten, so the file never has
        // data past a gap.
        if (m_fd.Get() >= 0 && m_error == 0 && m_used > 0) m_error = WriteAll(m_fd.Get(), m_pending.get(), m_used);
        m_used = 0;
    }

    FileDescriptor m_fd;
    std::unique_ptr<char[]> m_pending;
    size_t m_used = 0;
    int m_error = 0;
};

// The name's length, or 0 at the end of the list or on an error.
uint32_t ReceiveFileName(CUploadStream& stream, std::string& name)
{
    // A zero length is the device's end-of-list mark, so it is treated the same as an error: 0.
    uint32_t length = 0;
    if (!stream.ReadLength(length) || length == 0) return 0;
    // The bound is checked before the buffer is sized from the device's number.
    if (length > kMaxRawFileName) {
        WriteLogLineA("[Tessaly]: ERROR: too large filename length (%u)!\n", length);
        return 0;
    }
    name.assign(length, '\0');
    if (!stream.Read(name.data(), length)) {
        WriteLogLineA("[Tessaly]: ERROR: could not read filename\n");
        return 0;
    }
    return length;
}

// A frame head is a 4-byte length, then a code byte counted in that length. With length 0 no code
// is read and code keeps its old value.
bool ReceiveFrameHead(CUploadStream& stream, uint32_t& length, uint8_t& code)
{
    if (!stream.ReadLength(length)) {
        WriteLogLineA("[Tessaly]: ERROR: could not receive code length!\n");
        return false;
    }
    if (length == 0) return true;
    if (!stream.Read(&code, 1)) {
        WriteLogLineA("[Tessaly]: ERROR: could not receive code!\n");
        return false;
    }
    return true;
}

// Reads count payload bytes into the file, or drops them when it is not open.
bool ReceivePayload(CUploadStream& stream, uint32_t count, BatchedFile& file)
{
    // Bytes for a file that could not be opened are still consumed, keeping the stream aligned
    // with the next frame.
    if (!file.IsOpen()) return stream.Skip(count);
    while (count > 0) {
        // Each pass reads no more than fits in the current batch; Commit may flush it before the
        // next pass.
        uint32_t piece = count;
        char* space = file.Space(piece);
        if (!stream.Read(space, piece)) return false;
        file.Commit(piece);
        count -= piece;
    }
    return true;
}

}  // namespace

// Only ENOENT and EEXIST get their own codes; every other errno is sent negated, e.g. EACCES 13
// becomes -13.
int64_t DeviceErrorCode(int error)
{
    if (error == ENOENT) return -6;
    if (error == EEXIST) return -7;
    return -static_cast<int64_t>(error);
}

CBackupTransfer::CBackupTransfer(mobilebackup2_client_t client, int socket, std::string root, std::string udid,
                                 CCallStop& stop, std::function<void(const std::string& path)> removing)
    : m_client(client), m_socket(socket), m_root(std::move(root)), m_udid(std::move(udid)), m_stop(stop),
      m_removing(std::move(removing))
{
}

// False tells the caller the name is not a file request. Two names each map to the move and remove
// handlers.
bool CBackupTransfer::Handle(const std::string& name, plist_t message)
{
    if (name == "DLMessageDownloadFiles")
        HandleDownloadFiles(message);
    else if (name == "DLMessageUploadFiles")
        HandleUploadFiles(message);
    else if (name == "DLContentsOfDirectory")
        HandleContentsOfDirectory(message);
    else if (name == "DLMessageCreateDirectory")
        HandleCreateDirectory(message);
    else if (name == "DLMessageMoveFiles" || name == "DLMessageMoveItems")
        HandleMoveItems(message);
    else if (name == "DLMessageRemoveFiles" || name == "DLMessageRemoveItems")
        HandleRemoveItems(message);
    else if (name == "DLMessageGetFreeDiskSpace")
        HandleFreeDiskSpace(message);
    else
        return false;
    return true;
}

// A non-string node fails before joining, so StringOf's empty result is never joined as a path.
bool CBackupTransfer::DevicePath(plist_t node, std::string& path) const
{
    if (!node || plist_get_node_type(node) != PLIST_STRING) return false;
    return JoinBackupPath(m_root, m_udid, StringOf(node), path);
}

// The callback sees each path before it is removed.
void CBackupTransfer::Remove(const std::string& path)
{
    if (m_removing) m_removing(path);
    RemoveBackupItem(path);
}

bool CBackupTransfer::SendAll(const void* bytes, uint32_t length)
{
    const CDeviceWait waiting(m_stop.Silence());
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        uint32_t sent = 0;
        // Zero bytes sent counts as failure, so the loop cannot spin without progress.
        if (mobilebackup2_send_raw(m_client, next, length, &sent) != MOBILEBACKUP2_E_SUCCESS || sent == 0) {
            WriteLogLineA("[Tessaly]: Error: sent only %u of %u bytes\n", sent, length);
            return false;
        }
        m_stop.Heard();
        next += sent;
        length -= sent;
    }
    return true;
}

bool CBackupTransfer::ReceiveWaiting(char* bytes, uint32_t length, uint32_t& got)
{
    got = 0;
    const CDeviceWait waiting(m_stop.Silence());
    // Waits at most kStreamWaitMs. A closed socket fails. A timeout or other state returns true
    // with got 0, so the reader can check for a stop and try again.
    const SocketState state = WaitForDevice(m_socket, m_stop, kStreamWaitMs);
    if (state == SocketState::kClosed) return false;
    if (state != SocketState::kReadable) return true;
    // The library's receive of more than waits goes on until it all came, half a minute
    // and more.
    length = static_cast<uint32_t>(std::min<size_t>(length, BytesWaiting(m_socket)));
    // Nothing queued despite readability: report success with no bytes rather than block.
    if (length == 0) return true;
    if (mobilebackup2_receive_raw(m_client, bytes, length, &got) != MOBILEBACKUP2_E_SUCCESS) return false;
    // A zero-byte receive is accepted only while ConnectionStands reports the socket still up.
    return got > 0 || ConnectionStands(m_socket);
}

void CBackupTransfer::SendStatus(int64_t code, const char* text, plist_t dict)
{
    const CDeviceWait waiting(m_stop.Silence());
    const int result = mobilebackup2_send_status_response(m_client, static_cast<int>(code), text, dict);
    if (result != MOBILEBACKUP2_E_SUCCESS)
        WriteLogLineA("[Tessaly]: Could not send status response, error code %d\n", result);
}

// Sends the name's big-endian length and the name, then data frames each carrying bytes+1 as
// length and a code byte. It ends with a success frame, or with an error frame plus an entry in
// errors. -1 tells HandleDownloadFiles to send no more files.
int CBackupTransfer::SendBackupFile(const std::string& name, plist_t& errors)
{
    const uint32_t nameLength = htonl(static_cast<uint32_t>(name.size()));
    if (!SendAll(&nameLength, sizeof nameLength) || !SendAll(name.data(), static_cast<uint32_t>(name.size())))
        return -1;

    int error = 0;
    std::string path;
    FileDescriptor file;
    struct stat status {};
    // A name that does not join inside root/udid is refused as EACCES before any file is touched.
    if (!JoinBackupPath(m_root, m_udid, name, path)) {
        error = EACCES;
    } else if (lstat(path.c_str(), &status) != 0) {
        error = errno;
        if (error != ENOENT) WriteLogLineA("[Tessaly]: stat failed on '%s': %d\n", path.c_str(), error);
    } else if (!S_ISREG(status.st_mode)) {
        error = EISDIR;  // only regular files are sent, never a folder or a link
    } else if (status.st_size > 0) {
        file.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (file.Get() < 0) {
            error = errno;
            WriteLogLineA("[Tessaly]: Error opening local file '%s': %d\n", path.c_str(), error);
        }
    }
    if (!error && file.Get() >= 0) {
        std::vector<char> buffer(kMaxTransferPiece);
        // The loop is bounded by the size from lstat, so a file growing while read is sent only up
        // to that size.
        for (int64_t remaining = status.st_size; remaining > 0;) {
            const auto piece = static_cast<uint32_t>(std::min<int64_t>(remaining, kMaxTransferPiece));
            if (m_stop.Stopping()) return -1;
            const ssize_t got = read(file.Get(), buffer.data(), piece);
            if (got <= 0) {
                WriteLogLineA("[Tessaly]: read error\n");
                // End of file before the expected size, because the file shrank, is reported as
                // EIO.
                error = got < 0 ? errno : EIO;
                break;
            }
            unsigned char head[5];
            // The +1 counts the code byte that follows the length.
            const uint32_t frameLength = htonl(static_cast<uint32_t>(got) + 1);
            std::memcpy(head, &frameLength, 4);
            head[4] = kFrameFileData;
            if (!SendAll(head, sizeof head) || !SendAll(buffer.data(), static_cast<uint32_t>(got))) return -1;
            remaining -= got;
        }
    }
    if (error) {
        const char* text = std::strerror(error);
        // The error dictionary is created at the first failure; the caller owns it.
        if (!errors) errors = plist_new_dict();
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "DLFileErrorString", plist_new_string(text));
        plist_dict_set_item(entry, "DLFileErrorCode", plist_new_uint(static_cast<uint64_t>(DeviceErrorCode(error))));
        plist_dict_set_item(errors, name.c_str(), entry);
        const uint32_t textLength = static_cast<uint32_t>(std::strlen(text));
        unsigned char head[5];
        const uint32_t frameLength = htonl(textLength + 1);
        std::memcpy(head, &frameLength, 4);
        head[4] = kFrameLocalError;
        if (!SendAll(head, sizeof head) || !SendAll(text, textLength))
            WriteLogLineA("[Tessaly]: could not send message\n");
        // Even after a clean error frame, -1 ends the download, so later names in the list are not
        // sent.
        return -1;
    }
    // The success frame is a big-endian length of 1 followed by only the code byte.
    const unsigned char done[5] = {0, 0, 0, 1, kFrameSuccess};
    return SendAll(done, sizeof done) ? 0 : -1;
}

void CBackupTransfer::HandleDownloadFiles(plist_t message)
{
    // Without a name list, no frames and no status are sent.
    plist_t names = Item(message, 1);
    if (!names) return;
    plist_t errors = nullptr;
    if (plist_get_node_type(names) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(names); ++i) {
            if (m_stop.Stopping()) break;
            if (SendBackupFile(StringOf(plist_array_get_item(names, i)), errors) < 0) break;
        }
    }
    // The zero-length end mark is sent even when the loop broke early.
    const uint32_t endOfList = 0;
    SendAll(&endOfList, sizeof endOfList);
    // The errors dictionary, or an empty one, is owned here and freed after the status is sent.
    PlistOwner owned(errors ? errors : plist_new_dict());
    SendStatus(errors ? kMultiStatus : 0, errors ? "Multi status" : nullptr, owned.get());
}

int CBackupTransfer::HandleUploadFiles(plist_t message)
{
    // A message with fewer than four items is ignored, with no frames read and no status sent.
    if (!Item(message, 3)) return 0;
    CUploadStream stream(
        [this](char* bytes, uint32_t length, uint32_t& got) { return ReceiveWaiting(bytes, length, got); },
        m_stop.Stopping());
    BatchedFile file;
    int written = 0;
    uint32_t length = 0;
    std::string partial;
    for (;;) {
        std::string deviceName;
        std::string name;
        // Each file is announced with two names; only the second is joined into a local path.
        if (ReceiveFileName(stream, deviceName) == 0 || ReceiveFileName(stream, name) == 0) break;
        // Counts announced files, whether or not they end up written.
        ++m_received;
        uint8_t code = 0;
        if (!ReceiveFrameHead(stream, length, code)) {
            length = 0;
            break;
        }
        // A file that may not or cannot be written still has its frames read, so that
        // the stream stays in step with the device; once the disk is full, nothing more is
        // written.
        std::string path;
        if (!DiskFull() && JoinBackupPath(m_root, m_udid, name, path)) {
            // Any existing entry is unlinked so that open creates a fresh regular file.
            std::remove(path.c_str());
            file.Open(path);
        }
        // Until its end mark, a file holds no more than the frames received so far.
        partial = file.IsOpen() ? path : std::string();
        // Holds the code of the last data frame read. A device error that follows data frames is
        // then not logged.
        uint8_t previous = code;
        bool broken = false;
        while (length > 0 && code == kFrameFileData) {
            // The frame length includes the code byte, so the payload is length-1 bytes.
            if (!ReceivePayload(stream, length - 1, file)) {
                broken = true;
                break;
            }
            // A stop is checked between frames; the file is then left as partial and removed at
            // the end.
            if (m_stop.Stopping()) {
                broken = true;
                length = 0;
                break;
            }
            previous = code;
            if (!ReceiveFrameHead(stream, length, code)) {
                broken = true;
                length = 0;
                break;
            }
        }
        const bool opened = file.IsOpen();
        file.Close();
        // A file whose frames ended normally is whole and not to be removed.
        if (!broken) partial.clear();
        if (opened && file.WriteError() != 0) {
            // A file that is not whole is no part of a backup.
            const int writeError = file.WriteError();
            WriteLogLineA("[Tessaly]: Error writing '%s': %s\n", path.c_str(), std::strerror(writeError));
            std::remove(path.c_str());
            partial.clear();
            // The first no-room errno is kept, and no later file is opened. The same errno becomes
            // the final status.
            if (IsNoRoomError(writeError) && !DiskFull()) m_diskFullError = writeError;
        } else if (opened && !broken) {
            ++written;
        }
        // A zero-length head from the device ends the whole upload, not just this file.
        if (broken || length == 0) break;
        if (code == kFrameDeviceError && length > 1) {
            std::string text(length - 1, '\0');
            // The error text is read even when not logged, to stay in step with the stream.
            if (!stream.Read(text.data(), length - 1)) break;
            if (previous != kFrameFileData) WriteLogLineA("\nReceived an error message from device: %s\n", text.c_str());
        } else if (code != kFrameSuccess && code != kFrameDeviceError) {
            WriteLogLineA("[Tessaly]: Found new flag %02x\n", code);
            // Unknown codes are logged, and their payload is skipped so the next file's names line
            // up.
            if (length > 1 && !stream.Skip(length - 1)) break;
        }
        length = 0;
    }
    // Only a file cut off in mid-stream remains here; files with write errors were already
    // removed.
    if (!partial.empty()) {
        WriteLogLineA("\n[Tessaly]: Discarding current data hunk.\n");
        std::remove(partial.c_str());
    }
    PlistOwner empty(plist_new_dict());
    if (DiskFull())
        SendStatus(DeviceErrorCode(m_diskFullError), std::strerror(m_diskFullError), empty.get());
    else
        SendStatus(0, nullptr, empty.get());
    // Counts only files opened, fully received and written without error.
    return written;
}

void CBackupTransfer::HandleContentsOfDirectory(plist_t message)
{
    plist_t folderNode = Item(message, 1);
    if (!folderNode || plist_get_node_type(folderNode) != PLIST_STRING) {
        WriteLogLineA("[Tessaly]: ERROR: Malformed DLContentsOfDirectory message\n");
        return;
    }
    // A path that fails to join still gets status 0 with an empty listing.
    PlistOwner listing(plist_new_dict());
    std::string folder;
    if (DevicePath(folderNode, folder)) {
        std::unique_ptr<DIR, DirClose> dir(opendir(folder.c_str()));
        while (dir) {
            const dirent* entry = readdir(dir.get());
            if (!entry) break;
            const std::string entryName = entry->d_name;
            if (entryName == "." || entryName == "..") continue;
            struct stat status;
            // lstat describes links themselves, and entries that vanish in between are skipped.
            if (lstat((folder + "/" + entryName).c_str(), &status) != 0) continue;
            plist_t info = plist_new_dict();
            plist_dict_set_item(info, "DLFileType", plist_new_string(FileTypeName(status.st_mode)));
            plist_dict_set_item(info, "DLFileSize", plist_new_uint(static_cast<uint64_t>(status.st_size)));
            plist_dict_set_item(info, "DLFileModificationDate",
                                plist_new_date(static_cast<int32_t>(status.st_mtime - kSecondsFrom1970To2001), 0));
            plist_dict_set_item(listing.get(), entryName.c_str(), info);
        }
    }
    SendStatus(0, nullptr, listing.get());
}

void CBackupTransfer::HandleCreateDirectory(plist_t message)
{
    plist_t pathNode = Item(message, 1);
    if (!pathNode) return;
    std::string path;
    // A rejected path is reported as EACCES, which DeviceErrorCode turns into -13.
    const int error = DevicePath(pathNode, path) ? MakeDirectoryWithParents(path) : EACCES;
    if (error) {
        // An existing folder is not logged but is still reported to the device, as -7.
        if (error != EEXIST) WriteLogLineA("[Tessaly]: mkdir: %s (%d)\n", std::strerror(error), error);
        SendStatus(DeviceErrorCode(error), std::strerror(error), nullptr);
        return;
    }
    SendStatus(0, nullptr, nullptr);
}

void CBackupTransfer::HandleMoveItems(plist_t message)
{
    plist_t moves = Item(message, 1);
    if (!moves || plist_get_node_type(moves) != PLIST_DICT) {
        WriteLogLineA("[Tessaly]: Could not create dict iterator\n");
    } else {
        plist_dict_iter iter = nullptr;
        // The iterator and each key are released with std::free.
        plist_dict_new_iter(moves, &iter);
        const std::unique_ptr<void, decltype(&std::free)> iterOwner(iter, &std::free);
        for (;;) {
            char* key = nullptr;
            plist_t target = nullptr;
            plist_dict_next_item(moves, iter, &key, &target);
            const std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
            // A null target marks the end of the dictionary.
            if (!target) break;
            std::string from;
            std::string to;
            // The source is joined from the key text, while the target must be a string node.
            // Either path failing skips the pair silently.
            if (!key || !JoinBackupPath(m_root, m_udid, key, from) || !DevicePath(target, to)) continue;
            // Moving onto the device folder would first remove it whole.
            if (to == m_root + "/" + m_udid) continue;  // the device's folder itself stays
            // The destination is removed first so rename can take its place even when it is a
            // non-empty folder.
            Remove(to);
            // A failed rename is neither logged nor reported; the status below is 0 in any case.
            if (std::rename(from.c_str(), to.c_str()) == 0) ++m_moved;
        }
    }
    PlistOwner empty(plist_new_dict());
    SendStatus(0, nullptr, empty.get());
}

void CBackupTransfer::HandleRemoveItems(plist_t message)
{
    plist_t paths = Item(message, 1);
    if (paths && plist_get_node_type(paths) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(paths); ++i) {
            std::string path;
            // Paths that fail to join, and the device folder itself, are skipped without error.
            if (!DevicePath(plist_array_get_item(paths, i), path) || path == m_root + "/" + m_udid) continue;
            Remove(path);
        }
    }
    PlistOwner empty(plist_new_dict());
    SendStatus(0, nullptr, empty.get());
}

void CBackupTransfer::HandleFreeDiskSpace(plist_t)
{
    uint64_t freeBytes = 0;
    struct statvfs volume;
    // f_bavail times f_frsize counts blocks available to an unprivileged process.
    if (statvfs(m_root.c_str(), &volume) == 0) freeBytes = static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
    const std::string device = m_root + "/" + m_udid;
    struct stat status;
    // A manifest decides which folder goes to AddFolderSize with the free count: the whole device
    // folder when none exists, otherwise only a "Snapshot" folder if one is present.
    const bool hasManifest = stat((device + "/Manifest.db").c_str(), &status) == 0 ||
                             stat((device + "/Manifest.mbdb").c_str(), &status) == 0;
    if (!hasManifest)
        AddFolderSize(device, freeBytes);
    else if (stat((device + "/Snapshot").c_str(), &status) == 0)
        AddFolderSize(device + "/Snapshot", freeBytes);
    // The reply is a bare unsigned integer node, not a dictionary.
    PlistOwner space(plist_new_uint(freeBytes));
    SendStatus(0, nullptr, space.get());
}
