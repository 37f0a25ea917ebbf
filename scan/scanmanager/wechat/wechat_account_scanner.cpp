// One WeChat account. Its databases lie below the account folder: DB/WCDB_Contact.sqlite
// (newer) or DB/MM.sqlite's Friend (older) for contacts, DB/MM.sqlite and
// DB/message_<n>.sqlite for the "Chat_" tables, session/session.db and the files under
// session/data/ for the conversations WeChat still lists.
#include <algorithm>
#include <memory>

#include "foundation/diagnostics/log.h"
#include "scan/data_type.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/core/store_tables.h"
#include "scan/scanmanager/wechat/wechat_attachments.h"
#include "scan/scanmanager/wechat/wechat_chat_collector.h"
#include "scan/scanmanager/wechat/wechat_contact_book.h"
#include "scan/scanmanager/wechat/wechat_scan.h"
#include "scan/scanmanager/wechat/wechat_sessions.h"

namespace {

// The account folder joined with this forms the prefix of each message database path; the text
// between that prefix and ".sqlite" must be its number, so "F/DB/message_3.sqlite" is read for
// folder "F" and "F/DB/message_x.sqlite" is not.
constexpr std::string_view kMessageDatabase = "/DB/message_";
constexpr std::string_view kDatabaseEnding = ".sqlite";
// At most four digits keeps std::stoul far from overflow; "message_12345.sqlite" is passed over.
constexpr std::size_t kMaxMessageDatabaseDigits = 4;

// Only logs, never tells the program; success, a stopped scan and a database absent from the
// backup stay silent.
void LogSkipped(const char* what, const WxAccountRecord& account, const ScanStatus& status)
{
    if (status.ok() || status.code == ScanStatus::Stopped || status.code == ScanStatus::NotInBackup) return;
    WriteLogLineA("[Scan] WeChat account %d %s: %s", account.index, what, status.message.c_str());
}

// Device paths of the account's message_<n>.sqlite databases, by their number.
std::vector<std::string> MessageDatabases(ScanBackup& backup, const std::string& folder)
{
    // Pairs sort by number first, so message_2 comes before message_10, which plain text order
    // would reverse; "01" and "1" both stay, ordered by path.
    std::vector<std::pair<unsigned long, std::string>> found;
    const FileList* files = backup.Files().GetFileList(backup_category::kWeChat);
    // Without a WeChat file list no message database is read, and ReadChats reads MM.sqlite alone.
    if (!files) return {};
    const std::string prefix = folder + std::string(kMessageDatabase);
    for (const BackupFileRecord* record : *files) {
        const std::string_view path = record->devicePath.View();
        if (!path.starts_with(prefix) || !path.ends_with(kDatabaseEnding)) continue;
        const std::string_view number = path.substr(prefix.size(), path.size() - prefix.size() - kDatabaseEnding.size());
        if (number.empty() || number.size() > kMaxMessageDatabaseDigits ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        found.emplace_back(std::stoul(std::string(number)), std::string(path));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [number, path] : found) paths.push_back(std::move(path));
    return paths;
}

// The steps depend on each other: contacts and sessions are read before chats and attachment
// titles, which look names up in both.
class AccountScan {
public:
    AccountScan(const WxAccountRecord& account, MediaScan& scan)
        : account_(account),
          scan_(scan),
          folder_(account.accountFolder.View()),
          contacts_(scan.context.arena, account.index)
    {
    }

    ScanStatus Run()
    {
        // Contacts are read even when the address book type is not asked for, because chats and
        // attachment titles need them.
        ReadContacts();
        if (Stopped()) return StoppedStatus();
        if (scan_.mask & DataTypeWxAddressBook) DeliverContacts();
        if (scan_.mask & (DataTypeWxChat | DataTypeWxAttach)) ReadSessions();
        if (scan_.mask & DataTypeWxChat) ReadChats();
        if (Stopped()) return StoppedStatus();
        if (scan_.mask & DataTypeWxAttach) {
            // The title callback captures this, which lives until ScanWeChatAccount returns.
            const ScanStatus status = ScanWxAttachments(account_, scan_, [this](const std::string& hash) {
                return TitleOf(hash);
            });
            LogSkipped("attachments", account_, status);
        }
        // Failures of single databases are only logged, so the result is Success unless the scan
        // was stopped.
        return Stopped() ? StoppedStatus() : ScanStatus::Success();
    }

private:
    bool Stopped() const { return scan_.context.sink.StopRequested(); }
    static ScanStatus StoppedStatus() { return ScanStatus::Failure(ScanStatus::Stopped, "stopped"); }

    // MM.sqlite is opened at most once, on first use by either the contacts fallback or ReadChats;
    // its status is kept so each caller can count it as missing for its own type.
    ScanDatabase* MainDatabase()
    {
        if (!mainOpened_) {
            mainOpened_ = true;
            mainStatus_ = scan_.backup.Open(backup_category::kWeChat, folder_ + "/DB/MM.sqlite", main_);
            LogSkipped("MM.sqlite", account_, mainStatus_);
        }
        // After ReadChats resets main_, this returns null for good, since mainOpened_ stays true.
        return main_.get();
    }

    // A database of the types that the backup folder lacks goes into the scan's end notice.
    void CountIfMissing(const ScanStatus& status, std::uint32_t types)
    {
        // Other failures are left to LogSkipped; only a file the manifest lists but the folder
        // lacks is counted.
        if (status.code == ScanStatus::MissingFromFolder) FileMissingFor(scan_.context.sink, types, scan_.mask);
    }

    void ReadContacts()
    {
        std::unique_ptr<ScanDatabase> contactDatabase;
        ScanStatus status =
            scan_.backup.Open(backup_category::kWeChat, folder_ + "/DB/WCDB_Contact.sqlite", contactDatabase);
        // A missing WCDB_Contact.sqlite is counted even when MM.sqlite then supplies the contacts.
        CountIfMissing(status, DataTypeWxAddressBook);
        if (status.ok()) status = contacts_.ReadContactDatabase(*contactDatabase);
        LogSkipped("WCDB_Contact.sqlite", account_, status);
        // Any failure of the newer database, missing, unreadable or of another schema, falls back
        // to MM.sqlite's Friend table.
        if (!status.ok()) {
            // The older accounts keep their contacts in the main database only.
            ScanDatabase* main = MainDatabase();
            CountIfMissing(mainStatus_, DataTypeWxAddressBook);
            if (main) {
                if (scan_.mask & DataTypeWxAddressBook) {
                    // The Friend_Ext check is reported only when the address book type is asked
                    // for.
                    ReportMissingJoins(*main, scan_.context.sink, DataTypeWxAddressBook, {"Friend_Ext"});
                }
                LogSkipped("Friend", account_, contacts_.ReadMainDatabaseFriends(*main));
            }
        }
        // Group members are linked once, whichever database the contacts came from.
        contacts_.LinkGroupMembers();
    }

    void DeliverContacts()
    {
        const auto& listed = contacts_.Listed();
        ProgressMeter progress(scan_.context.sink, DataTypeWxAddressBook, static_cast<int>(listed.size()),
                               account_.index);
        {
            // The inner block ends the chain before Done is reported; a stop returns early and
            // skips Done.
            ChainBuilder<WxContactRecord> chain(scan_.context.sink, DataTypeWxAddressBook);
            for (WxContactRecord* contact : listed) {
                if (Stopped()) return;
                chain.Append(contact);
                progress.Row();
            }
        }
        if (!Stopped()) progress.Done();
    }

    void ReadSessions()
    {
        std::unique_ptr<ScanDatabase> sessionDatabase;
        ScanStatus status =
            scan_.backup.Open(backup_category::kWeChat, folder_ + "/session/session.db", sessionDatabase);
        // A missing session.db is counted for both chats and attachments, since both use the
        // sessions.
        CountIfMissing(status, DataTypeWxChat | DataTypeWxAttach);
        if (status.ok()) {
            // a damaged copy without it: deleted conversations are told by the session files alone
            if (scan_.mask & DataTypeWxChat) {
                ReportMissingJoins(*sessionDatabase, scan_.context.sink, DataTypeWxChat, {"SessionAbstract"});
            }
            status = sessions_.ReadSessionDatabase(*sessionDatabase);
        }
        LogSkipped("session.db", account_, status);
        // Session files are read even when session.db failed, so conversations can still be found;
        // names that fail IsBackupFileName and files ReadFile yields nothing for are skipped.
        for (const RecordString& name : account_.sessionDataFiles) {
            if (Stopped()) return;
            const std::string file(name.View());
            if (!IsBackupFileName(file)) continue;
            if (const auto bytes = scan_.backup.ReadFile(file, scan_limits::kMaxBlobBytes)) {
                sessions_.ReadSessionFile(*bytes);
            }
        }
    }

    void ReadChats()
    {
        WxChatCollector chats(scan_.context, contacts_, sessions_, contacts_.Owner(account_), account_.index);
        if (ScanDatabase* main = MainDatabase()) LogSkipped("MM.sqlite chats", account_, chats.ReadDatabase(*main));
        CountIfMissing(mainStatus_, DataTypeWxChat);
        // MM.sqlite is closed before the message databases are opened one at a time, so at most
        // one chat database stays open.
        main_.reset();
        // Message databases are read after MM.sqlite, in ascending number.
        for (const std::string& path : MessageDatabases(scan_.backup, folder_)) {
            if (Stopped()) return;
            std::unique_ptr<ScanDatabase> database;
            ScanStatus status = scan_.backup.Open(backup_category::kWeChat, path, database);
            CountIfMissing(status, DataTypeWxChat);
            if (status.ok()) status = chats.ReadDatabase(*database);
            LogSkipped(path.c_str(), account_, status);
        }
        // On a stop the collected chats are dropped undelivered.
        if (!Stopped()) chats.Deliver();
    }

    // The group title of a chat hash: the partner's display name, else its session's, else the hash.
    std::string TitleOf(const std::string& hash) const
    {
        // E.g. a contact with a null remark and nickname "Ann" yields "Ann"; null and empty names
        // are skipped in order.
        if (const WxContactRecord* contact = contacts_.FindByHash(hash)) {
            for (const char* name : {contact->remark, contact->nickname, contact->alias, contact->userName}) {
                if (name && *name) return name;
            }
        }
        // Reached also when the contact has no non-empty name, not only when no contact has this
        // hash.
        if (const WxSession* session = sessions_.Find(hash)) {
            for (const std::string* name : {&session->displayName, &session->nickname, &session->userName}) {
                if (!name->empty()) return *name;
            }
        }
        return hash;
    }

    const WxAccountRecord& account_;
    MediaScan& scan_;
    const std::string folder_;
    WxContactBook contacts_;
    WxSessions sessions_;
    std::unique_ptr<ScanDatabase> main_;
    bool mainOpened_ = false;
    ScanStatus mainStatus_;
};

}  // namespace

// Every database failure is logged inside, so the returned status is Success or Stopped.
ScanStatus ScanWeChatAccount(const WxAccountRecord& account, MediaScan& scan)
{
    return AccountScan(account, scan).Run();
}
