// WeChat account discovery of the manifest reader: accounts of the WeChat container with
// their names and the backup file names of their databases.
#include <memory>
#include <string>
#include <vector>

#include "backup/files/backup_file_category.h"
#include "backup/manifest/mbdb_file_parser.h"
#include "backup/manifest/wechat_account_files.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/hashes/md5.h"
#include "platform/files/beneath_folder.h"
#include "platform/text/utf.h"

namespace {

// Main database path below an account folder; the folder is what is left after cutting it off, so
// ".../abcd/DB/MM.sqlite" gives ".../abcd".
constexpr std::string_view kMainDbEnding = "/DB/MM.sqlite";
// Settings files are named by this prefix followed by an account id, as in
// "MMappedKV/mmsetting.archive.someid"; the id is the rest of the path after the prefix.
constexpr std::string_view kKeyValueSettings = "MMappedKV/mmsetting.archive.";
// Room for the 32 hex digits of an MD5 digest and the terminating zero.
constexpr std::size_t kMd5HexBufferSize = 33;

// True when the first occurrence of the ending is at the very end of the text.
bool EndsWithFirstOccurrence(std::string_view text, std::string_view ending)
{
    // Only the first match counts, so "x/DB/MM.sqlite/DB/MM.sqlite" is rejected even though it
    // ends with the ending.
    const std::size_t at = text.find(ending);
    return at != std::string_view::npos && at + ending.size() == text.size();
}

// Copies only the four name fields; the target's index, folder, digest and file names stay as they
// are.
void CopyNames(const WxAccountRecord& from, WxAccountRecord& to)
{
    to.alias.Assign(from.alias.View());
    to.userName.Assign(from.userName.View());
    to.nickname.Assign(from.nickname.View());
    to.headImageUrl.Assign(from.headImageUrl.View());
}

}  // namespace

WxAccountList* CMbdbFileParser::FindWeChatAccounts()
{
    const std::string backupRoot = WideToUtf8(theBackupFolder);
    // Key-value accounts are gathered before the loop because they are the fallback source of
    // names for folders that have no archive record.
    WxAccountList keyValueAccounts;
    ScanKeyValueAccounts(backupRoot, keyValueAccounts);

    int32_t nextIndex = 0;
    // Category lists are indexed from zero while categories count from one.
    for (const BackupFileRecord* record : fileLists_[kWeChatCategory - 1]) {
        const std::string_view path = record->devicePath.View();
        if (!EndsWithFirstOccurrence(path, kMainDbEnding)) continue;
        const std::string folder(path.substr(0, path.size() - kMainDbEnding.size()));
        // A unique_ptr holds the record, so a folder dropped by continue frees it; ownership
        // passes to the list only at Append.
        auto account = std::make_unique<WxAccountRecord>();
        account->index = nextIndex;
        account->accountFolder.Assign(folder);

        // An account without names is dropped and its index goes to the next one.
        if (const BackupFileRecord* archive = FindRecord(kWeChatCategory, folder + "/mmsetting.archive")) {
            WeChatArchiveNames names;
            // A failed read drops the account outright; the key-value fallback is not tried for a
            // folder that has an archive record.
            if (!ReadWeChatAccountArchive(backupRoot, BackupFileNameOf(*archive), names)) continue;
            account->userName.Assign(names.userName);
            account->alias.Assign(names.alias);
            account->nickname.Assign(names.nickname);
            account->headImageUrl.Assign(names.headImageUrl);
        } else {
            // The first key-value account whose id digest appears anywhere in the folder path
            // supplies the names.
            const WxAccountRecord* match = keyValueAccounts.first;
            while (match && folder.find(match->userNameMd5.View()) == std::string::npos) match = match->next;
            if (!match) continue;
            CopyNames(*match, *account);
        }
        account->mainDbName.Assign(BackupFileNameOf(*record));
        wxAccounts_.Append(account.release());
        ++nextIndex;
    }

    // Files are collected only after every account is appended, and each account's pass walks the
    // whole WeChat list again.
    for (WxAccountRecord* account = wxAccounts_.first; account; account = account->next) {
        CollectAccountFiles(*account);
    }
    // The setting is taken once per call, and the same value goes to every account found.
    const uint8_t scanCompatible = theSettings.TakeWxScanCompatible() ? 1 : 0;
    for (WxAccountRecord* account = wxAccounts_.first; account; account = account->next) {
        account->scanCompatible = scanCompatible;
    }
    return &wxAccounts_;
}

void CMbdbFileParser::ScanKeyValueAccounts(const std::string& backupRoot,
                                           WxAccountList& accounts) const
{
    for (const BackupFileRecord* record : fileLists_[kWeChatCategory - 1]) {
        const std::string_view path = record->devicePath.View();
        const std::size_t at = path.find(kKeyValueSettings);
        if (at == std::string_view::npos) continue;
        const std::string id(path.substr(at + kKeyValueSettings.size()));
        // Ids with a dot, as "someid.crc" would give, empty ids and ids holding "(null)" yield no
        // account.
        if (id.empty() || id.find('.') != std::string::npos || id.find("(null)") != std::string::npos) {
            continue;
        }

        // An unreadable file still gives an account named by its id.
        KeyValueAccountTexts texts;
        std::vector<uint8_t> bytes;
        const std::string name = BackupFileNameOf(*record);
        if (!name.empty() &&
            ReadFileBeneath(backupRoot, name, kMaxWeChatSettingsBytes, bytes).ok()) {
            texts = ScanKeyValueSettings(bytes.data(), bytes.size(), id);
        }
        auto account = std::make_unique<WxAccountRecord>();
        account->userName.Assign(id);
        // With no alias found, the id itself stands as the alias, while nickname and image URL may
        // stay empty.
        account->alias.Assign(texts.alias.empty() ? id : texts.alias);
        account->nickname.Assign(texts.nickname);
        account->headImageUrl.Assign(texts.headImageUrl);
        char md5[kMd5HexBufferSize];
        // FindWeChatAccounts looks for this digest of the id inside account folder paths.
        Md5Hex(id.c_str(), md5, sizeof md5);
        account->userNameMd5.Assign(md5);
        accounts.Append(account.release());
    }
}

void CMbdbFileParser::CollectAccountFiles(WxAccountRecord& account) const
{
    const std::string folder(account.accountFolder.View());
    const std::string sessionData = folder + "/session/data/";
    const std::string sessionLsm = folder + "/session/lsm_data/";
    const std::string contactDb = folder + "/DB/WCDB_Contact.sqlite";
    const std::string ftsDb = folder + "/fts/fts_message.db";
    const std::string messageDb = folder + "/DB/message_";
    const std::string brandDb = folder + "/Brand/BrandMsg";

    // Files of a session folder whose rest of path holds no "." (no -wal, no extensions).
    const auto isSessionFile = [](std::string_view path, const std::string& prefix) {
        // The rest is taken from the prefix's length, so "F/session/data/12/ab" is kept and
        // "F/session/data/12/ab.db" is not.
        return path.find(prefix) != std::string_view::npos &&
               path.substr(prefix.size()).find('.') == std::string_view::npos;
    };
    for (const BackupFileRecord* record : fileLists_[kWeChatCategory - 1]) {
        const std::string_view path = record->devicePath.View();
        // The branches are exclusive and tried in order, so a path that matches a session prefix
        // is never also taken as a database.
        if (isSessionFile(path, sessionData)) {
            account.sessionDataFiles.PushBack(std::string_view(BackupFileNameOf(*record)));
        } else if (isSessionFile(path, sessionLsm)) {
            account.sessionLsmFiles.PushBack(std::string_view(BackupFileNameOf(*record)));
        } else if (path == contactDb) {
            account.contactDbName.Assign(BackupFileNameOf(*record));
        } else if (path == ftsDb) {
            account.ftsDbName.Assign(BackupFileNameOf(*record));
        } else if (path.starts_with(messageDb) && path.ends_with(".sqlite")) {
            account.messageDbNames.PushBack(std::string_view(BackupFileNameOf(*record)));
        } else if (path.starts_with(brandDb) && path.ends_with(".db")) {
            account.brandDbName.Assign(BackupFileNameOf(*record));
        }
    }
}
