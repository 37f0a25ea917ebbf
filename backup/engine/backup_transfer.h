// The computer's side of the device's requests during a backup over mobilebackup2: files
// sent to and received from the device on the raw stream, folder listings, creating,
// moving and removing items, and the free space. Every device path goes through
// JoinBackupPath: a request naming anything outside the device's folder is refused.
#pragma once

#include <libimobiledevice/mobilebackup2.h>
#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <string>

#include "backup/engine/backup_connection.h"

// Raw transfer frame codes.
enum : uint8_t {
    kFrameSuccess = 0x00,
    kFrameLocalError = 0x06,
    kFrameDeviceError = 0x0B,
    kFrameFileData = 0x0C,
};

constexpr uint32_t kMaxTransferPiece = 0x8000;   // payload bytes per data frame
constexpr uint32_t kMaxRawFileName = 4096;       // bytes of a name on the raw stream

// The device error code of a system error number.
int64_t DeviceErrorCode(int error);

class CBackupTransfer {
public:
    // socket: the client's connection; root: the backup root; udid: the name of the
    // device's folder in it. A transfer ends where the call is told to stop: between files
    // and data frames, and while it waits. Each piece the device takes or sends counts as
    // its answer (CCallStop::Heard); only the sends and receives count its silence, never the
    // work on the disk between them. removing, when set, is told of each item of the
    // device's folder about to be removed.
    CBackupTransfer(mobilebackup2_client_t client, int socket, std::string root, std::string udid, CCallStop& stop,
                    std::function<void(const std::string& path)> removing = {});

    // Answers one request; false when the message is none of the file and folder requests.
    bool Handle(const std::string& name, plist_t message);

    // Files received since the last directory listing, which resets the count.
    uint64_t ReceivedFiles() const { return m_received; }
    void ResetReceivedFiles() { m_received = 0; }
    uint64_t MovedItems() const { return m_moved; }
    // A received file could not be written whole for lack of room (ENOSPC, EDQUOT, EFBIG):
    // it was removed, the device was told, and nothing later in the stream is written.
    bool DiskFull() const { return m_diskFullError != 0; }

    void HandleDownloadFiles(plist_t message);
    // The number of files written.
    int HandleUploadFiles(plist_t message);
    void HandleContentsOfDirectory(plist_t message);
    void HandleCreateDirectory(plist_t message);
    void HandleMoveItems(plist_t message);
    void HandleRemoveItems(plist_t message);
    void HandleFreeDiskSpace(plist_t message);

private:
    // 0 on success, -1 when the stream failed or the file could not be sent.
    int SendBackupFile(const std::string& name, plist_t& errors);
    bool SendAll(const void* bytes, uint32_t length);
    // Receives up to length bytes of the raw stream that wait, waiting a moment for them (got
    // 0 when none came); false when the connection has ended.
    bool ReceiveWaiting(char* bytes, uint32_t length, uint32_t& got);
    void SendStatus(int64_t code, const char* text, plist_t dict);
    bool DevicePath(plist_t node, std::string& path) const;
    void Remove(const std::string& path);

    mobilebackup2_client_t m_client;
    const int m_socket;  // the client's, to tell a closed connection from a slow device
    const std::string m_root;
    const std::string m_udid;
    CCallStop& m_stop;
    const std::function<void(const std::string&)> m_removing;
    uint64_t m_received = 0;
    uint64_t m_moved = 0;
    int m_diskFullError = 0;
};
