// The WeChat contacts of every account: a friends table, an official-accounts table and,
// in the account's group folder, one table of members per ticked group.
#include "scan/stores/result_store.h"

#include <array>
#include <map>
#include <vector>

#include "export/files/export_name.h"
#include "export/tables/export_folders.h"
#include "export/tables/simple_table_export.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/text/files.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/record_flags.h"

namespace {

// Prefix of this export's log lines, e.g. "[WxAddressbook]:no folder for account 7".
constexpr const wchar_t* kTag = L"[WxAddressbook]";

// Column order of every table. The seven cells built in WriteTable must follow the same order and
// count.
constexpr std::array<const wchar_t*, 7> kTitleKeys = {L"LISTHEADER_DELETE",  L"LISTHEADER_WXID",
                                                      L"LISTHEADER_WXNAME",  L"LISTHEADER_WXADDRESS",
                                                      L"LISTHEADER_WXPHONE", L"LISTHEADER_WXSIGN",
                                                      L"LISTHEADER_WXHEAD"};

// The view points into the record's own text, so it stays valid only while the record lives. It is
// empty when no text is non-empty.
std::string_view FirstNonEmpty(std::initializer_list<const char*> texts) {
  for (const char* text : texts) {
    if (!RecordText(text).empty()) return text;
  }
  return {};
}

// The name of a group's table: its display name made safe, and "(userName)" when it has a
// user name at all (also an empty one).
std::wstring GroupStem(const WxContactRecord& group) {
  // For example, remark and alias unset with nickname "Fam/ily" and user name "g1@chatroom" give
  // "Fam_ily(g1@chatroom)". A null user name gives just "Solo", and an empty one gives "Empty()".
  std::string_view name = FirstNonEmpty({group.remark, group.nickname, group.alias});
  if (name.empty()) name = RecordText(group.userName);
  std::wstring stem = Utf8ToWide(name);
  SanitizeFileName(stem);
  // The suffix is added after sanitizing, so only the display name is made safe.
  if (group.userName != nullptr) stem += L"(" + Utf8ToWide(group.userName) + L")";
  return stem;
}

using ContactList = std::vector<const WxContactRecord*>;

// Built once per export. MakeGroupFolders must run before WriteGroupTable; without it
// groupFolders_ is empty and every group is skipped and counted as missing.
class WxContactsExport {
 public:
  // root_ is declared before typeFolder_, whose path is built from root_.Path(). The folder
  // referred to by root_ must outlive this object.
  WxContactsExport(CResultStore& store, ExportRun& run, const ExportFolder& folder, const WxAccountList* accounts)
      : run_(run),
        output_(store.GetExportOutput()),
        format_(ChosenTableFormat()),
        titles_(ColumnTitles(kTitleKeys)),
        root_(folder),
        typeFolder_(JoinExportPath(root_.Path(), SafeExportName(LangTextUtf8(L"DataTypeWxAddressBook")))) {
    // Account folders are only made when the type folder exists. Otherwise accountFolders_ stays
    // empty and every table is skipped. names_ is shared, so account folder names and later table
    // names are claimed in one set.
    if (MakeExportFolder(root_, typeFolder_).Ok())
      accountFolders_ = MakeWxAccountFolders(root_, typeFolder_, accounts, names_);
  }

  // The tables of one kind, account by account; a full disk in one account does not stop
  // the others. The result of the last table, or result when none was written.
  int WriteAccountTables(const std::map<int, ContactList>& tables, const wchar_t* nameKey, int result) {
    const std::wstring name = LoadLangString(nameKey, L"UI");
    // std::map keeps account indexes in order, so tables are written in ascending account order.
    for (const auto& [account, contacts] : tables) {
      // Cancelling leaves the remaining accounts unwritten and keeps the result so far.
      if (run_.Cancelled()) break;
      const std::string accountFolder = AccountFolder(account, contacts.size());
      // Without a folder, the account's contacts have already been counted as failed by
      // AccountFolder, and result is left as it was.
      if (accountFolder.empty()) continue;
      // Each table overwrites result, so a disk-full result from an earlier account is replaced by
      // a later table's result.
      result = WriteTable(accountFolder, TableFileName(name, format_), contacts, static_cast<int>(contacts.size()));
    }
    return result;
  }

  // Makes the group folder in every account folder.
  void MakeGroupFolders() {
    const std::string name = SafeExportName(LangTextUtf8(L"Qun"));
    for (const std::string& accountFolder : accountFolders_) {
      std::string groupFolder;
      // An empty entry is still pushed, so groupFolders_ keeps the same account indexes as
      // accountFolders_.
      if (!accountFolder.empty()) {
        groupFolder = JoinExportPath(accountFolder, name);
        // If the group folder cannot be made, its entry is emptied and that account's groups are
        // skipped.
        if (!MakeExportFolder(root_, groupFolder).Ok()) groupFolder.clear();
      }
      groupFolders_.push_back(groupFolder);
    }
  }

  // The group's table; result stays when the group's account has no folder.
  int WriteGroupTable(const WxContactRecord& group, const ContactList& members, int result) {
    const int account = group.accountIndex;
    // The negative check comes before the cast; a negative index cast to size_t would wrap to a
    // huge value.
    if (account < 0 || static_cast<std::size_t>(account) >= groupFolders_.size() || groupFolders_[account].empty()) {
      // A skipped group counts as one missing item, whatever its member count.
      Skip(account, 1);
      return result;
    }
    return WriteTable(groupFolders_[account], TableFileName(GroupStem(group), format_), members, 1);
  }

  std::string AccountFolder(int account, std::size_t contacts) {
    // Same bounds test as WriteGroupTable; an index of 7 with one account, or -1, is skipped.
    if (account >= 0 && static_cast<std::size_t>(account) < accountFolders_.size() &&
        !accountFolders_[account].empty()) {
      return accountFolders_[account];
    }
    // All contacts of the account count as failed, e.g. one contact each for accounts 7 and -1
    // gives 2.
    Skip(account, static_cast<int>(contacts));
    return {};
  }

 private:
  // Records of an account without a folder are left out, logged and counted as missing.
  void Skip(int account, int items) {
    WriteLogLine(L"%ls:no folder for account %d", kTag, account);
    run_.CountFailed(items);
  }

  // items: what is missing when the table cannot be written.
  int WriteTable(const std::string& folder, const std::string& safeName, const ContactList& contacts, int items) {
    // The claimed name is used for both the file and the logged path.
    const std::string name = names_.Claim(folder, safeName);
    const std::string path = JoinExportPath(folder, name);
    TableWriter table(root_.Reach(folder, false), name, format_, titles_, output_);
    for (const WxContactRecord* contact : contacts) {
      // Once the writer fails no more rows are added, and EndTable reports the failure.
      if (!table.Ok()) break;
      // Deleted shows the run's yes or no text. The ID is the alias, else the user name, and the
      // name is the remark, else the nickname; e.g. alias "fred88" and remark "Freddy" give
      // "fred88","Freddy".
      const std::array<std::string_view, 7> cells = {
          contact->deleted != 0 ? std::string_view(run_.yes) : std::string_view(run_.no),
          FirstNonEmpty({contact->alias, contact->userName}),
          FirstNonEmpty({contact->remark, contact->nickname}),
          RecordText(contact->region),
          RecordText(contact->phone),
          RecordText(contact->signature),
          RecordText(contact->headUrl)};
      table.AddRow(cells);
    }
    // items is what EndTable counts as missing when the table fails.
    return run_.EndTable(table, path, items, kTag);
  }

  ExportRun& run_;
  ExportOutput& output_;
  const TableFormat format_;
  const std::vector<std::wstring> titles_;
  const ExportFolder& root_;
  const std::string typeFolder_;
  ExportNameSet names_;
  std::vector<std::string> accountFolders_;  // by account index; empty: no folder
  // Indexed like accountFolders_ and filled only by MakeGroupFolders; empty means no group folder.
  std::vector<std::string> groupFolders_;
};

}  // namespace

int CResultStore::ExportWxAddressBook(HWND progressWindow, const ExportFolder& folder,
                                      const std::atomic<std::int32_t>* cancel) {
  // No window or no contacts at all means nothing is written and the export fails.
  if (mainWindow_ == nullptr || mainWindow_->GetMainWindow() == nullptr || wxContactMap.empty()) return kTableFailed;
  // Four fixed steps plus two, and one step for each group; three groups give 9.
  int steps = 6;
  for (const auto& [index, contact] : wxContactMap) {
    if (contact != nullptr && contact->kind == WxContactGroup) ++steps;
  }
  ExportRun run(*this, *mainWindow_, progressWindow, cancel);
  run.Progress(1, steps);
  IFileParser* parser = mainWindow_->GetFileParser();
  // Without a file parser the account list is null, no account folders are made and every contact
  // is skipped.
  WxContactsExport tables(*this, run, folder, parser != nullptr ? parser->GetWeChatAccounts() : nullptr);
  int result = kTableWritten;

  std::map<int, ContactList> friends;
  std::map<int, ContactList> officialAccounts;
  if (!run.Cancelled()) {
    for (const auto& [index, contact] : wxContactMap) {
      if (run.Cancelled()) break;
      if (contact == nullptr || contact->kind == WxContactGroup) continue;
      // Groups are left out here. Any kind that is not an official account goes to the friends
      // tables, so an unknown kind 5 lands in Friends.
      if (!run.Passes(FlagSet(contact->checked), FlagSet(contact->hidden), contact->deleted != 0)) continue;
      (contact->kind == WxContactOfficialAccount ? officialAccounts : friends)[contact->accountIndex].push_back(contact);
      // Only contacts that pass the filter are counted, as total and as deleted.
      run.Count(contact->deleted != 0);
    }
    run.Progress(2, steps);
  }
  // If cancelled, WriteAccountTables stops before its first account and returns result unchanged.
  result = tables.WriteAccountTables(friends, L"HaoYou", result);
  if (!run.Cancelled()) run.Progress(3, steps);
  // After a full disk, official accounts are not tried.
  if (result != kTableDiskFull) result = tables.WriteAccountTables(officialAccounts, L"GongZhongHao", result);
  if (!run.Cancelled()) run.Progress(4, steps);

  if (!run.Cancelled()) {
    // Group folders are made here even when no group passes, so an account with no tables still
    // gets its group folder.
    tables.MakeGroupFolders();
    int step = 4;
    for (const auto& [index, group] : wxContactMap) {
      if (run.Cancelled()) break;
      if (group == nullptr || group->kind != WxContactGroup) continue;
      // The step is posted before the filter, so unticked groups move the progress too.
      run.Progress(++step, steps);
      if (!run.Passes(FlagSet(group->checked), FlagSet(group->hidden), group->deleted != 0)) continue;
      run.Count(group->deleted != 0);
      ContactList members;
      for (const WxMemberNode* node = group->members; node != nullptr && !run.Cancelled(); node = node->next) {
        const WxContactRecord* member = node->contact;
        // A member's own tick is ignored, since true is passed for it; hidden and deleted still
        // decide.
        if (member != nullptr && run.Passes(true, FlagSet(member->hidden), member->deleted != 0)) {
          members.push_back(member);
        }
      }
      // A group with no passing members writes no table. After a full disk no more group tables
      // are written, though the loop still posts progress.
      if (!members.empty() && !run.Cancelled() && result != kTableDiskFull) {
        result = tables.WriteGroupTable(*group, members, result);
      }
    }
  }
  run.LogCounts(kTag);
  return run.Result(result);
}
