// The WeChat chat export: one folder per account, one table per ticked chat in its
// account's folder, then the pictures, videos and files the rows name, copied out of the
// backup into the account's "Picture" and "Media" folders (made for their first file).
// Pictures, voice notes and videos share one running number over the whole export. Voice
// notes are written with their rows, as MP3 when the encoder loads and the note converts,
// so that a row names only what was written. A copy, and the MP3 made of one, keeps the
// modification time the manifest records for its source.
//
// Names come from the records: table and file names are safe base names, unique within
// their folder for the export. Attachments are looked up once, while the rows are made, and
// copied from the very file found then (a picture kept only as its thumbnail included).
#include "scan/stores/result_store.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "backup/files/file_parser.h"
#include "export/chats/chat_export_support.h"
#include "export/chats/wx_message_text.h"
#include "export/files/backup_file.h"
#include "export/files/export_copy.h"
#include "export/files/export_name.h"
#include "export/tables/disk_full_notice.h"
#include "export/tables/export_folders.h"
#include "export/tables/table_writer.h"
#include "export/voice/voice_converter.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/text/time_version.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/deleted_filter.h"
#include "scan/stores/record_flags.h"

namespace {

// Category of the WeChat container's files in the manifest reader.
constexpr std::uint32_t kWeChatCategory = 9;

// Kinds of attachment lookups and the endings of their device paths, tried in order.
enum WxAttachmentKind { kWxPicture = 0, kWxVideo = 1, kWxVoice = 2, kWxFile = 3 };
constexpr const char* kPictureEndings[] = {".pic", ".pic_thum"};
constexpr const char* kVideoEndings[] = {".mp4"};
constexpr const char* kVoiceEndings[] = {".aud"};
constexpr const char* kFileEndings[] = {""};

std::span<const char* const> Endings(int kind) {
  switch (kind) {
    case kWxPicture: return kPictureEndings;
    case kWxVideo: return kVideoEndings;
    case kWxVoice: return kVoiceEndings;
    case kWxFile: return kFileEndings;
    default: return {};
  }
}

std::string_view View(const char* text) { return text != nullptr ? text : ""; }

const WxAccountRecord* FindAccount(IFileParser& parser, std::int32_t index) {
  const WxAccountList* accounts = parser.GetWeChatAccounts();
  for (const WxAccountRecord* account = accounts != nullptr ? accounts->first : nullptr; account != nullptr;
       account = account->next) {
    if (account->index == index) return account;
  }
  return nullptr;
}

// The backup file name of an attachment of the account that exists in the backup; empty
// when there is none.
std::string FindWxAttachment(IFileParser& parser, const std::string& backupFolder, int kind, const char* key,
                             std::int32_t accountIndex) {
  const WxAccountRecord* account = FindAccount(parser, accountIndex);
  if (account == nullptr || key == nullptr) return {};
  const std::string base = std::string(account->accountFolder.View()) + "/" + key;
  for (const char* ending : Endings(kind)) {
    std::string name = FindBackupFileName(parser, kWeChatCategory, base + ending);
    if (!name.empty() && BackupFileExists(backupFolder, name)) return name;
  }
  return {};
}

bool PassesChat(const WxChatRecord& chat, bool deletedOnly) {
  return BitsSet(chat.flags, WxFlagChecked) && !BitsSet(chat.flags, WxFlagHidden) &&
         (!deletedOnly || PassesDeletedOnly(chat));
}

bool PassesMessage(const WxMessageRecord& message, bool deletedOnly) {
  return !BitsSet(message.flags, WxFlagHidden) && (!deletedOnly || BitsSet(message.flags, WxFlagDeleted));
}

// The display name a chat's table is named by: remark, nickname, alias, else the user name.
std::wstring ChatDisplayName(const WxContactRecord& partner) {
  for (const char* name : {partner.remark, partner.nickname, partner.alias}) {
    if (!View(name).empty()) return Utf8ToWide(name);
  }
  return Utf8ToWide(View(partner.userName));
}

// One attachment to copy once every table is written.
struct WxMediaJob {
  std::int32_t type = 0;          // the message type: picture, video or file
  std::int32_t accountIndex = 0;  // of the chat's partner
  std::string targetName;         // the file's name in its folder
  std::string source;             // the backup file name found while the row was made
};

class WxChatExporter {
 public:
  WxChatExporter(CResultStore& store, IResultOwner& owner, HWND progressWindow, const ExportFolder& folder,
                 const std::atomic<std::int32_t>* cancel)
      : store_(store),
        owner_(owner),
        progressWindow_(progressWindow),
        cancel_(cancel),
        output_(store.GetExportOutput()),
        notice_(owner.GetMainWindow()),
        parser_(owner.GetFileParser()),
        backupFolder_(WideToUtf8(theBackupFolder)),
        root_(folder),
        typeFolder_(JoinExportPath(root_.Path(), WideToUtf8(LoadLangString(DataTypeLangKey(DataTypeWxChat), L"UI")))),
        format_(ChosenTableFormat()) {}

  int Run(const std::map<int, WxChatRecord*>& chats) {
    deletedOnly_ = owner_.IsDeletedOnly();
    mp3_ = LoadLameLibrary();
    ThinnedProgress progress(progressWindow_, CountMessages(chats));
    if (MakeExportFolder(root_, typeFolder_).Ok()) {
      folders_ = MakeWxAccountFolders(root_, typeFolder_, parser_ != nullptr ? parser_->GetWeChatAccounts() : nullptr,
                                      names_);
    }
    texts_ = WxChatTexts::Load();
    yes_ = WideToUtf8(texts_.yes);
    no_ = WideToUtf8(texts_.no);
    int result = kTableWritten;
    if (cancel_ != nullptr && !Cancelled()) {
      result = WriteTables(chats, progress);
      if (!Cancelled() && result != kTableDiskFull && !CopyMedia()) result = notice_.Report(kTableDiskFull);
    }
    FreeLameLibrary();
    if (rows_ > 0) WriteLogLine(L"[WxChat]:T=%d,D=%d", rows_, deletedRows_);
    return cutShort_ && result != kTableDiskFull ? kTableCut : result;
  }

 private:
  static constexpr int kNoTable = 2;

  // The export stops at the first look that finds the flag set, and is cut short from then on; a
  // flag set after the last look leaves the whole selection written.
  bool Cancelled() {
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed) != 0) cutShort_ = true;
    return cutShort_;
  }

  int CountMessages(const std::map<int, WxChatRecord*>& chats) {
    int count = 0;
    for (const auto& [index, chat] : chats) {
      if (Cancelled()) break;
      if (chat == nullptr || !PassesChat(*chat, deletedOnly_)) continue;
      for (const WxMessageRecord* message = chat->firstMessage; message != nullptr && !Cancelled();
           message = message->next) {
        if (PassesMessage(*message, deletedOnly_)) ++count;
      }
    }
    return count;
  }

  // The account folder of a record's account index; null when it has none.
  const std::string* AccountFolder(std::int32_t accountIndex) const {
    if (accountIndex < 0 || static_cast<std::size_t>(accountIndex) >= folders_.size()) return nullptr;
    const std::string& folder = folders_[static_cast<std::size_t>(accountIndex)];
    return folder.empty() ? nullptr : &folder;
  }

  int WriteTables(const std::map<int, WxChatRecord*>& chats, ThinnedProgress& progress) {
    std::vector<std::wstring> titles;
    for (const wchar_t* key : {L"LISTHEADER_DELETE", L"LISTHEADER_WXID", L"LISTHEADER_WXNAME", L"LISTHEADER_TYPE",
                               L"LISTHEADER_DATETIME", L"LISTHEADER_BODY"}) {
      titles.push_back(LoadLangString(key, L"UI"));
    }
    int result = kTableWritten;
    int met = 0;
    for (const auto& [index, chat] : chats) {
      if (result == kTableDiskFull || Cancelled()) break;
      if (chat == nullptr || !PassesChat(*chat, deletedOnly_)) continue;
      if (const int written = WriteChat(*chat, titles, progress, met); written != kNoTable) result = written;
    }
    return result;
  }

  // The chat's table, made when its first row comes: kTableWritten, kTableFailed,
  // kTableDiskFull, or kNoTable when it has no row, no folder, or the export was cancelled
  // meanwhile.
  int WriteChat(const WxChatRecord& chat, const std::vector<std::wstring>& titles, ThinnedProgress& progress,
                int& met) {
    const WxContactRecord* partner = chat.partner;
    const std::string* folder = partner != nullptr ? AccountFolder(partner->accountIndex) : nullptr;
    std::optional<TableWriter> table;
    std::string name;
    int passing = 0;
    int rows = 0;
    for (const WxMessageRecord* message = chat.firstMessage; message != nullptr; message = message->next) {
      if (Cancelled()) break;
      if (!PassesMessage(*message, deletedOnly_)) continue;
      progress.Step(++met);
      ++passing;
      if (folder == nullptr) continue;
      std::wstring word;
      if (!WxTypeWord(message->type, texts_, word)) continue;
      if (!table) {
        const std::wstring stem = ChatTableStem(ChatDisplayName(*partner), partner->userName);
        name = names_.Claim(*folder, TableFileName(stem, format_));
        table.emplace(root_.Reach(*folder, false), name, format_, titles, output_);
      }
      AddRow(*partner, *folder, *message, WideToUtf8(word), *table);
      ++rows;
      if (diskFull_) {
        table->Abandon();
        return notice_.Report(kTableDiskFull);
      }
    }
    if (folder == nullptr) {
      WriteLogLine(L"[WxChat]:no account folder=%ls (%d)",
                   partner != nullptr ? ChatDisplayName(*partner).c_str() : L"", partner != nullptr ? partner->accountIndex : -1);
      store_.CountFailedItems(passing);
      return kNoTable;
    }
    if (!table) return kNoTable;
    if (Cancelled()) {
      table->Abandon();
      return kNoTable;
    }
    const int result = notice_.Report(table->Finish());
    if (result == kTableWritten) store_.CountWrittenItems(rows);
    if (result == kTableFailed) {
      WriteLogLine(L"[WxChat]:table failed=%ls", Utf8ToWide(name).c_str());
      store_.CountFailedItems(rows);
    }
    return result;
  }

  void AddRow(const WxContactRecord& partner, const std::string& folder, const WxMessageRecord& message,
              const std::string& word, TableWriter& table) {
    std::string body;
    switch (message.type) {
      case WxMessageText: body = View(message.content); break;
      case WxMessagePicture: body = Attachment(partner, folder, message, kWxPicture); break;
      case WxMessageVoice: body = Attachment(partner, folder, message, kWxVoice); break;
      case WxMessageVideo: body = Attachment(partner, folder, message, kWxVideo); break;
      case WxMessageFile: body = Attachment(partner, folder, message, kWxFile); break;
      default: body = WideToUtf8(WxContentBody(message.type, message.content, texts_)); break;
    }
    std::string_view id;
    std::string_view name;
    if (const WxContactRecord* sender = message.sender; sender != nullptr) {
      id = !View(sender->alias).empty() ? View(sender->alias) : View(sender->userName);
      name = !View(sender->remark).empty() ? View(sender->remark) : View(sender->nickname);
    }
    char time[kLocalTimeBufferSize] = {};
    if (message.time > 0) FormatLocalTime(message.time, "%Y/%m/%d %H:%M:%S", time);
    const bool deleted = BitsSet(message.flags, WxFlagDeleted);
    const std::array<std::string_view, 6> cells = {deleted ? yes_ : no_, id, name, word, time, body};
    table.AddRow(cells);
    ++rows_;
    if (deleted) ++deletedRows_;
  }

  // The body naming the attachment's copy, and its job; empty when the backup lacks it.
  std::string Attachment(const WxContactRecord& partner, const std::string& folder, const WxMessageRecord& message,
                         int kind) {
    if (parser_ == nullptr || View(message.content).empty()) return {};
    std::string source = FindWxAttachment(*parser_, backupFolder_, kind, message.content, partner.accountIndex);
    if (source.empty()) return {};
    const std::string shownFolder = WideToUtf8(kind == kWxPicture ? texts_.picture : texts_.media);
    const std::string mediaFolder = JoinExportPath(folder, shownFolder);
    if (kind == kWxVoice) {
      const std::string written =
          WriteVoiceNote(source, mediaFolder, names_.Claim(mediaFolder, std::to_string(++mediaNumber_) + ".aud"));
      return written.empty() ? std::string() : shownFolder + "/" + written;
    }
    WxMediaJob& job = jobs_.emplace_back();
    job.type = message.type;
    job.accountIndex = partner.accountIndex;
    job.source = std::move(source);
    switch (kind) {
      case kWxPicture: job.targetName = names_.Claim(mediaFolder, std::to_string(++mediaNumber_) + ".jpg"); break;
      case kWxVideo: job.targetName = names_.Claim(mediaFolder, std::to_string(++mediaNumber_) + ".mp4"); break;
      default: job.targetName = names_.Claim(mediaFolder, SafeExportName(message.content)); break;
    }
    return shownFolder + "/" + job.targetName;
  }

  // The voice note as MP3, made from the backup's file itself (never read back from the
  // export), else as stored under audName; the name written, empty when nothing was. A
  // failed conversion is a failed item, even when the note as stored was written instead.
  std::string WriteVoiceNote(const std::string& source, const std::string& mediaFolder, const std::string& audName) {
    const ExportFolder* folder = mediaFolders_.Ready(mediaFolder);
    if (folder == nullptr) {
      Failed(audName, Utf8ToWide(std::strerror(ENOTDIR)));
      return {};
    }
    if (mp3_) {
      const std::string stem = audName.substr(0, audName.size() - NameExtension(audName).size());
      const std::string mp3 = names_.Claim(mediaFolder, stem + ".mp3");
      const UniqueFd file = OpenBackupFile(backupFolder_, source);
      if (file && SilkToMp3File(Utf8ToWide(OpenFilePath(file.get())), *folder, mp3, output_)) {
        KeepManifestTime(parser_, source, *folder, mp3);
        return mp3;
      }
      names_.Release(mediaFolder, mp3);
      WriteLogLine(L"[WxChat]:mp3 failed=%ls", Utf8ToWide(audName).c_str());
    }
    if (const int error = CopyBackupFile(backupFolder_, source, *folder, audName, output_, parser_); error != 0) {
      diskFull_ = IsDiskFullError(error);
      if (!diskFull_) Failed(audName, Utf8ToWide(std::strerror(error)));
      return {};
    }
    if (mp3_) store_.CountFailedItems(1);  // its conversion failed
    return audName;
  }

  // False on a full disk.
  bool CopyMedia() {
    ThinnedProgress progress(progressWindow_, static_cast<int>(jobs_.size()) + 1);
    const std::string pictures = WideToUtf8(texts_.picture);
    const std::string media = WideToUtf8(texts_.media);
    int met = 0;
    for (const WxMediaJob& job : jobs_) {
      if (Cancelled()) break;
      progress.Step(++met);
      // A job whose account is gone is skipped; the others still go.
      const std::string* folder = AccountFolder(job.accountIndex);
      if (parser_ == nullptr || FindAccount(*parser_, job.accountIndex) == nullptr || folder == nullptr) {
        Failed(job.targetName, L"no account");
        continue;
      }
      const ExportFolder* mediaFolder =
          mediaFolders_.Ready(JoinExportPath(*folder, job.type == WxMessagePicture ? pictures : media));
      const int error = mediaFolder != nullptr
                            ? CopyBackupFile(backupFolder_, job.source, *mediaFolder, job.targetName, output_, parser_)
                            : ENOTDIR;
      if (error != 0) {
        if (IsDiskFullError(error)) return false;
        Failed(job.targetName, Utf8ToWide(std::strerror(error)));
      }
    }
    return true;
  }

  void Failed(const std::string& name, const std::wstring& reason) {
    WriteLogLine(L"[WxChat]:copy failed=%ls (%ls)", Utf8ToWide(name).c_str(), reason.c_str());
    store_.CountFailedItems(1);
  }

  CResultStore& store_;
  IResultOwner& owner_;
  HWND progressWindow_;
  const std::atomic<std::int32_t>* cancel_;
  ExportOutput& output_;
  DiskFullNotice notice_;
  IFileParser* parser_;
  const std::string backupFolder_;
  const ExportFolder& root_;
  // Made for the first file that goes into them; folders that could not be made, or are no
  // folders (a link among them), are never written through.
  FoldersOnDemand mediaFolders_{root_};
  const std::string typeFolder_;
  const TableFormat format_;
  bool deletedOnly_ = false;
  bool mp3_ = false;
  bool diskFull_ = false;  // met by a voice note while the rows were made
  WxChatTexts texts_;
  std::string yes_;
  std::string no_;
  std::vector<std::string> folders_;  // by account index; empty where none could be made
  ExportNameSet names_;
  std::vector<WxMediaJob> jobs_;
  int mediaNumber_ = 0;
  int rows_ = 0;
  int deletedRows_ = 0;
  bool cutShort_ = false;  // a look at the cancel flag found it set
};

}  // namespace

bool CResultStore::ResolveWxAttachmentPath(int kind, const char* key, std::int32_t accountIndex) {
  if (mainWindow_ == nullptr || mainWindow_->GetFileParser() == nullptr) return false;
  return !FindWxAttachment(*mainWindow_->GetFileParser(), WideToUtf8(theBackupFolder), kind, key, accountIndex).empty();
}

int CResultStore::ExportWxChat(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel) {
  if (mainWindow_ == nullptr || mainWindow_->GetMainWindow() == nullptr || wxChatMap.empty()) return 0;
  WxChatExporter exporter(*this, *mainWindow_, progressWindow, folder, cancel);
  return exporter.Run(wxChatMap);
}
