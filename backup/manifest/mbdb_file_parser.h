// The manifest reader: reads the opened backup's "Manifest.mbdb" (before iOS 10) or
// "Manifest.db" once per parse on its own thread, files every backup file record into the
// category lists, and answers the scan library's and the exporters' look-ups.
//
// The lists are written only by the parse thread and read only after WM_MANIFEST_PARSED,
// until the next StartParse or the reader's end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backup/files/file_parser.h"
#include "backup/manifest/manifest_record.h"
#include "platform/files/file_result.h"
#include "platform/winmsg/window_message.h"

// What kept the last parse from reading the whole manifest, for the caller to say.
struct ManifestReadError {
    enum class Kind {
        kNone,          // read to its end (or stopped, or the backup is encrypted)
        kMissing,       // no manifest file
        kUnreadable,    // permission denied, or an input/output error
        kRefused,       // a link, FIFO or other special file, or larger than the limit
        kDamaged,       // not a manifest, or damaged part-way: the records before the damage stay
    };
    Kind kind = Kind::kNone;
    std::string reason;  // the file and what was wrong, with SQLite's or the reader's words
};

class CMbdbFileParser final : public IFileParser {
public:
    CMbdbFileParser() = default;
    // Stops a running parse, waits for it and frees every list, chain and record.
    ~CMbdbFileParser();
    CMbdbFileParser(const CMbdbFileParser&) = delete;
    CMbdbFileParser& operator=(const CMbdbFileParser&) = delete;

    // Parses the backup of theBackupFolder for the iOS version of theDeviceVersion and reports
    // to the window: WM_MANIFEST_PROGRESS while reading, WM_MANIFEST_PARSED at the end
    // (wParam 1 for an encrypted backup; lParam 1 when the manifest was parsed). A running
    // parse is stopped and waited for first. Always true.
    bool StartParse(HWND window);

    bool GetFilePath(uint32_t category, const char* devicePath, char* buffer) override;
    FileList* GetFileList(uint32_t category) override;
    WxAccountList* FindWeChatAccounts() override;
    WxAccountList* GetWeChatAccounts() override { return &wxAccounts_; }
    WhatsAppDbList* FindWhatsAppDbs() override;
    WhatsAppDbList* GetWhatsAppDbs() override { return &whatsAppDbs_; }
    StringList* GetReminderStoreFiles() override { return &reminderStoreFiles_; }

    // The backup file name of the first file of the category (1 to 10) with exactly that
    // device path; empty when there is none.
    std::string FindBackupFileName(uint32_t category, const char* devicePath) const;
    WhatsAppDbRecord* GetWhatsAppDbList() const { return whatsAppDbs_.first; }
    // The first account with that index, or null.
    WxAccountRecord* FindWeChatAccount(int32_t index) const;
    // The QQ container's files, which the scan library cannot reach.
    const FileList& GetQqFileList() const { return fileLists_[kQqListIndex]; }
    // The list of all records kept, which owns them.
    const FileList& GetAllRecords() const { return allRecords_; }

    // Empties every list and chain and frees their records.
    void Clear();

    // Why the last parse read less than the whole manifest; read after WM_MANIFEST_PARSED,
    // like the lists.
    const ManifestReadError& LastReadError() const { return readError_; }
    // The manifest's file name ("Manifest.db" or "Manifest.mbdb") of the last parse.
    std::string ManifestName() const;

private:
    // Categories 1 to 9, the QQ list, category 10.
    static constexpr std::size_t kFileListCount = 11;
    static constexpr std::size_t kQqListIndex = 9;

    void ManifestParseThread();
    // Opens the manifest, logs its size and runs the parser its first bytes call for.
    bool ReadManifest();
    bool ParseManifestDb();
    bool ParseManifestMbdb(const uint8_t* data, std::size_t size);
    // Sizes the device-path look-ups for the records about to be added.
    void ReserveLookups(const std::vector<ManifestRecord>& records);
    // Appends the record to the list of all records and files it into the lists of its
    // category.
    void AddRecord(ManifestRecord made);
    void ClassifyFile(BackupFileRecord* record, const BackupFileCategory& category, std::size_t pathHash);
    void AppendToCategory(uint32_t category, BackupFileRecord* record, std::size_t pathHash);
    // Posts WM_MANIFEST_PROGRESS when the whole percentage of done / total rose since the
    // last post; nothing while the total is unknown (0).
    void ReportProgress(uint64_t done, uint64_t total);
    // Notes why the manifest could not be read (whole), and logs it.
    void NoteReadError(ManifestReadError::Kind kind, const std::string& reason);
    void NoteFileError(const FileResult& result);

    const BackupFileRecord* FindRecord(uint32_t category, std::string_view devicePath) const;
    std::string BackupFileNameOf(const BackupFileRecord& record) const;
    // The accounts of the key-value settings files, for matching by the MD5 of their id.
    void ScanKeyValueAccounts(const std::string& backupRoot, WxAccountList& accounts) const;
    // The databases and session files of one account, from the WeChat category's list.
    void CollectAccountFiles(WxAccountRecord& account) const;

    FileList fileLists_[kFileListCount];
    StringList reminderStoreFiles_;
    WxAccountList wxAccounts_;
    WhatsAppDbList whatsAppDbs_;
    FileList allRecords_;
    std::thread parseThread_;
    std::string manifestPath_;
    HWND window_ = nullptr;
    std::atomic<bool> stop_{false};
    int iosVersion_ = 0;
    int lastPercent_ = 0;
    ManifestReadError readError_;
    // A device path with its hash (DevicePathHash), worked out where the record was made.
    struct DevicePathKey {
        std::string_view path;
        std::size_t hash;
        bool operator==(const DevicePathKey& other) const { return path == other.path; }
    };
    struct DevicePathKeyHash {
        std::size_t operator()(const DevicePathKey& key) const { return key.hash; }
    };
    // Device path to the first record with it, per category 1 to 10, so look-ups stay
    // constant-time however often the scan asks.
    using PathIndex = std::unordered_map<DevicePathKey, const BackupFileRecord*, DevicePathKeyHash>;
    PathIndex pathIndex_[kFileListCount - 1];
};
