// Test support: a backup folder laid out the way iOS 10 and later write it ("xx/<40 hex>"
// file names) and the manifest reader's answers about it: device paths by category, the
// category file lists, WeChat accounts, WhatsApp databases, Reminders stores and, for what
// the reader files in no category, the backup's own Manifest.db.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backup/files/file_parser.h"
#include "scan/scanmanager/core/scanner_test_support.h"

class FakeBackup final : public IFileParser {
public:
    // Stores the file under a new id and lists it at the device path in the category; the
    // backup file name.
    std::string Add(std::uint32_t category, const std::string& devicePath, const std::string& sourceFile)
    {
        const std::string name = Store(sourceFile, {});
        List(category, devicePath, name);
        return name;
    }
    // birth: the manifest's creation time (0: one a second after the previous file's).
    std::string AddBytes(std::uint32_t category, const std::string& devicePath, const std::string& bytes,
                         std::uint32_t birth = 0)
    {
        const std::string name = Store({}, bytes);
        List(category, devicePath, name, birth);
        return name;
    }
    // A database with those of its companions that exist beside it.
    void AddDatabase(std::uint32_t category, const std::string& devicePath, const std::string& sourceFile)
    {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (std::filesystem::exists(sourceFile + suffix)) Add(category, devicePath + suffix, sourceFile + suffix);
        }
    }
    // A file that only the backup's Manifest.db lists (a domain in no category).
    std::string AddToManifestOnly(const std::string& domain, const std::string& relativePath,
                                  const std::string& sourceFile)
    {
        const std::string name = Store(sourceFile, {});
        ListInManifest(domain, relativePath, name);
        return name;
    }
    // A file under the Reminders stores folder, listed by backup file name only; its name.
    std::string AddReminderStore(const std::string& relativePath, const std::string& sourceFile)
    {
        const std::string name = AddToManifestOnly("HomeDomain", "Library/Reminders/Container_v1/Stores/" + relativePath,
                                                   sourceFile);
        reminderStores_.PushBack(name);
        return name;
    }
    void MapRaw(std::uint32_t category, const std::string& devicePath, const std::string& name)
    {
        paths_[{category, devicePath}] = name;
    }
    WxAccountRecord& AddWxAccount(int index, const std::string& folder, const std::string& userName,
                                  const std::string& nickname)
    {
        auto* account = new WxAccountRecord;
        account->index = index;
        account->accountFolder.Assign(folder);
        account->userName.Assign(userName);
        account->alias.Assign(userName);
        account->nickname.Assign(nickname);
        accounts_.Append(account);
        return *account;
    }
    void AddWhatsAppDb(const std::string& folder)
    {
        auto* database = new WhatsAppDbRecord;
        database->folder.Assign(folder);
        database->fileName.Assign(paths_[{10, folder + "ChatStorage.sqlite"}]);
        whatsAppDbs_.Append(database);
    }

    std::string Folder() const { return folder_.Path() + "/"; }
    std::string PathOf(const std::string& name) const { return folder_.File(name); }

    // Every file of the folder with its size and modification time.
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> Snapshot() const
    {
        std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path())) {
            if (entry.is_regular_file()) files[entry.path()] = {entry.file_size(), entry.last_write_time()};
        }
        return files;
    }

    bool GetFilePath(std::uint32_t category, const char* devicePath, char* backupFileName) override
    {
        const auto found = paths_.find({category, devicePath});
        if (found == paths_.end()) return false;
        std::snprintf(backupFileName, kBackupFileNameBufferSize, "%s", found->second.c_str());
        return true;
    }
    FileList* GetFileList(std::uint32_t category) override
    {
        return category >= 1 && category <= 10 ? &lists_[category - 1] : nullptr;
    }
    WxAccountList* FindWeChatAccounts() override { return &accounts_; }
    WxAccountList* GetWeChatAccounts() override { return &accounts_; }
    WhatsAppDbList* FindWhatsAppDbs() override { return &whatsAppDbs_; }
    WhatsAppDbList* GetWhatsAppDbs() override { return &whatsAppDbs_; }
    StringList* GetReminderStoreFiles() override { return &reminderStores_; }

private:
    std::string Store(const std::string& sourceFile, const std::string& bytes)
    {
        char id[41];
        ++files_;
        std::snprintf(id, sizeof id, "%02x%038x", files_ % 256, files_);
        const std::string name = std::string(id, 2) + "/" + id;
        std::filesystem::create_directories(folder_.File(name.substr(0, 2)));
        if (sourceFile.empty()) {
            std::ofstream(folder_.File(name), std::ios::binary) << bytes;
        } else {
            std::filesystem::copy_file(sourceFile, folder_.File(name));
        }
        return name;
    }
    void List(std::uint32_t category, const std::string& devicePath, const std::string& name,
              std::uint32_t birth = 0)
    {
        paths_.emplace(std::pair{category, devicePath}, name);
        auto record = std::make_unique<BackupFileRecord>();
        record->devicePath.Assign(devicePath);
        record->fileId.Assign(name.substr(3));
        record->size = std::filesystem::file_size(folder_.File(name));
        record->birth = birth ? birth : 1600000000 + files_;
        record->lastModified = record->birth;
        lists_[category - 1].PushBack(record.get());
        records_.push_back(std::move(record));
    }
    void ListInManifest(const std::string& domain, const std::string& relativePath, const std::string& name)
    {
        ExecuteSql(folder_.File("Manifest.db"),
                   "CREATE TABLE IF NOT EXISTS Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT,"
                   " flags INTEGER, file BLOB);"
                   "INSERT INTO Files VALUES ('" + name.substr(3) + "', '" + domain + "', '" + relativePath +
                       "', 1, NULL);");
    }

    ScanTestFolder folder_;
    std::map<std::pair<std::uint32_t, std::string>, std::string> paths_;
    FileList lists_[10];
    std::vector<std::unique_ptr<BackupFileRecord>> records_;
    WxAccountList accounts_;
    WhatsAppDbList whatsAppDbs_;
    StringList reminderStores_;
    unsigned files_ = 0;
};
