// The WhatsApp chat export: one table per ticked chat in the chat folder, then the
// pictures, videos, voice notes, files and stickers the rows name, copied out of the backup
// into the chat folder's "Picture" and "Media" folders (each made when the first file goes
// into it), each with the modification time the manifest records for its source.
//
// Every name comes from the records and the backup: table and file names are safe base
// names, unique within their folder for the export; a sticker's or voice note's extension
// is kept only when it is letters and digits. Attachments are looked up once, while the
// rows are made, and copied from the file found then.
#include "scan/stores/result_store.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "backup/files/file_parser.h"
#include "export/chats/chat_export_support.h"
#include "export/files/export_name.h"
#include "export/tables/disk_full_notice.h"
#include "export/tables/export_folders.h"
#include "export/tables/table_writer.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "foundation/text/time_version.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "foundation/text/format_arguments.h"
#include "scan/stores/deleted_filter.h"
#include "scan/stores/record_flags.h"

namespace {

// Category of the WhatsApp container's files in the manifest reader.
constexpr std::uint32_t kWhatsAppCategory = 10;

// Kinds of attachment lookups.
enum WaAttachmentKind { kWaPicture = 0, kWaVideo = 1, kWaAudio = 2, kWaOther = 3 };

std::string_view View(const char* text) { return text != nullptr ? text : ""; }

// The texts of section "UI" a WhatsApp export writes, as UTF-8.
struct WaChatTexts {
  std::string yes, no, picture, media, me;
  std::string text, pictureWord, video, audio, card, location, file, system, sticker, call;
  std::wstring locationFormat;
  std::string videoCall, audioCall;

  static WaChatTexts Load() {
    auto ui = [](const wchar_t* key) { return WideToUtf8(LoadLangString(key, L"UI")); };
    WaChatTexts texts;
    texts.yes = ui(L"Yes");
    texts.no = ui(L"No");
    texts.picture = ui(L"Picture");
    texts.media = ui(L"Media");
    texts.me = ui(L"Me");
    texts.text = ui(L"WxText");
    texts.pictureWord = ui(L"WxTypePic");
    texts.video = ui(L"WxTypeVideo");
    texts.audio = ui(L"WxTypeAudio");
    texts.card = ui(L"WxTypeBcard");
    texts.location = ui(L"WxTypePos");
    texts.file = ui(L"WxTypeFile");
    texts.system = ui(L"WxTypeSystem");
    texts.sticker = ui(L"WxTypeExp");
    texts.call = ui(L"WxTypeCall");
    texts.locationFormat = LoadLangString(L"PosFormat", L"UI");
    texts.videoCall = ui(L"CallVideo");
    texts.audioCall = ui(L"CallAudio");
    return texts;
  }
};

// The device path with the extension of its last part replaced by ".thumb".
std::string ThumbnailPath(std::string path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) path.erase(dot);
  return path + ".thumb";
}

// The backup file name of an attachment that exists in the backup, below the folder of the
// first chat database; empty when there is none.
std::string FindWaAttachment(IFileParser& parser, const std::string& backupFolder, int kind, const char* mediaPath) {
  const WhatsAppDbList* databases = parser.GetWhatsAppDbs();
  if (databases == nullptr || databases->first == nullptr || mediaPath == nullptr) return {};
  const std::string devicePath = std::string(databases->first->folder.View()) + "Message/" + mediaPath;
  std::string name = FindBackupFileName(parser, kWhatsAppCategory, devicePath);
  if (!name.empty() && BackupFileExists(backupFolder, name)) return name;
  if (kind != kWaPicture) return {};
  name = FindBackupFileName(parser, kWhatsAppCategory, ThumbnailPath(devicePath));
  return !name.empty() && BackupFileExists(backupFolder, name) ? name : std::string();
}

// One attachment to copy once every table is written.
struct WaMediaJob {
  std::int32_t kind = 0;   // the message's kind: a picture goes to the picture folder
  std::string targetName;  // the file's name in its folder
  std::string source;      // the backup file name found while the row was made
};

class WaChatExporter {
 public:
  WaChatExporter(CResultStore& store, IResultOwner& owner, HWND progressWindow, const ExportFolder& folder,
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
        chatFolder_(JoinExportPath(root_.Path(), WideToUtf8(LoadLangString(DataTypeLangKey(DataTypeWaChat), L"UI")))),
        format_(ChosenTableFormat()) {}

  int Run(const std::map<int, WaChatRecord*>& chats) {
    const int steps = static_cast<int>(chats.size()) + 2;
    Progress(1, steps);
    deletedOnly_ = owner_.IsDeletedOnly();
    chatDir_ = MakeExportFolder(root_, chatFolder_);
    texts_ = WaChatTexts::Load();
    pictureFolder_ = JoinExportPath(chatFolder_, texts_.picture);
    mediaFolder_ = JoinExportPath(chatFolder_, texts_.media);
    int result = kTableWritten;
    if (!Cancelled()) {
      std::vector<std::wstring> titles;
      for (const wchar_t* key : {L"LISTHEADER_DELETE", L"LISTHEADER_WANAME", L"LISTHEADER_WAID", L"LISTHEADER_TYPE",
                                 L"LISTHEADER_DATETIME", L"LISTHEADER_BODY"}) {
        titles.push_back(LoadLangString(key, L"UI"));
      }
      Progress(2, steps);
      int step = 3;
      for (const auto& [index, chat] : chats) {
        if (result == kTableDiskFull || Cancelled()) break;
        Progress(step++, steps);
        if (chat == nullptr || !FlagSet(chat->checked) || FlagSet(chat->hidden) ||
            (deletedOnly_ && !PassesDeletedOnly(*chat))) {
          continue;
        }
        if (const int written = WriteChat(*chat, titles); written != kNoTable) result = written;
      }
    }
    if (!Cancelled() && result != kTableDiskFull && !CopyMedia()) result = notice_.Report(kTableDiskFull);
    if (rows_ > 0) WriteLogLine(L"[WaChat]:T=%d,D=%d", rows_, deletedRows_);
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
  void Progress(int step, int steps) {
    PostMessage(progressWindow_, WM_EXPORT_PROGRESS, static_cast<WPARAM>(step), steps);
  }

  // The chat's table, made when its first row comes: kTableWritten, kTableFailed (also when
  // the chat folder could not be made), kTableDiskFull, or kNoTable when it has no row or the
  // export was cancelled meanwhile.
  int WriteChat(const WaChatRecord& chat, const std::vector<std::wstring>& titles) {
    std::optional<TableWriter> table;
    std::string name;
    int rows = 0;
    for (const WaMessageRecord* message = chat.firstMessage; message != nullptr; message = message->next) {
      if (Cancelled()) break;
      if (FlagSet(message->hidden) || (deletedOnly_ && message->deleted == 0)) continue;
      std::string_view word;
      std::string body;
      if (!WordAndBody(*message, word, body)) continue;
      if (rows++ == 0) {
        const std::string stem = TableFileName(ChatTableStem(Utf8ToWide(View(chat.name)), chat.chatId), format_);
        name = names_.Claim(chatFolder_, stem);
        if (chatDir_.Ok()) table.emplace(chatDir_, name, format_, titles, output_);
      }
      ++rows_;
      if (message->deleted != 0) ++deletedRows_;
      if (!table) continue;
      char time[kLocalTimeBufferSize] = {};
      if (message->time > 0) FormatLocalTime(message->time, "%Y/%m/%d %H:%M:%S", time);
      const std::array<std::string_view, 6> cells = {
          message->deleted != 0 ? texts_.yes : texts_.no, message->outgoing != 0 ? texts_.me : View(message->senderName),
          View(message->senderId), word, time, body};
      table->AddRow(cells);
    }
    if (rows == 0) return kNoTable;
    if (Cancelled()) {
      if (table) table->Abandon();
      return kNoTable;
    }
    const int result = table ? notice_.Report(table->Finish()) : kTableFailed;
    if (result == kTableWritten) store_.CountWrittenItems(rows);
    if (result == kTableFailed) {
      WriteLogLine(L"[WaChat]:table failed=%ls", Utf8ToWide(name).c_str());
      store_.CountFailedItems(rows);
    }
    return result;
  }

  // The type word and body of a message; false for a kind that gives no row.
  bool WordAndBody(const WaMessageRecord& message, std::string_view& word, std::string& body) {
    switch (message.kind) {
      case WaMessageText: word = texts_.text; body = View(message.text); return true;
      case WaMessagePicture: word = texts_.pictureWord; body = Attachment(message, kWaPicture, ".jpg"); return true;
      case WaMessageVideo: word = texts_.video; body = Attachment(message, kWaVideo, ".mp4"); return true;
      case WaMessageAudio:
        // A voice note keeps the format it has (".opus"): nothing converts it.
        word = texts_.audio;
        body = Attachment(message, kWaAudio, MediaExtension(View(message.mediaPath)));
        return true;
      case WaMessageContactCard: word = texts_.card; body = View(message.card); return true;
      case WaMessageLocation:
        word = texts_.location;
        body = WideToUtf8(FormatWithArguments(texts_.locationFormat, {Utf8ToWide(View(message.location))}));
        return true;
      case WaMessageFile: word = texts_.file; body = Attachment(message, kWaOther, {}); return true;
      case WaMessageSystemNotice: word = texts_.system; body = "[ " + texts_.system + " ]"; return true;
      case WaMessageSticker:
        word = texts_.sticker;
        body = Attachment(message, kWaOther, MediaExtension(View(message.mediaPath)));
        return true;
      case WaMessageCall: word = texts_.call; body = message.videoCall != 0 ? texts_.videoCall : texts_.audioCall; return true;
      default: return false;
    }
  }

  // The body naming the attachment's copy, and its job; empty when the backup lacks it. A
  // file keeps its own (safe) name, with the stored file's extension when its title has
  // none; everything else is numbered, with the extension given.
  std::string Attachment(const WaMessageRecord& message, int lookupKind, const std::string& extension) {
    if (parser_ == nullptr || View(message.mediaPath).empty()) return {};
    std::string source = FindWaAttachment(*parser_, backupFolder_, lookupKind, message.mediaPath);
    if (source.empty()) return {};
    const bool picture = message.kind == WaMessagePicture;
    const std::string wanted = message.kind == WaMessageFile ? SafeExportName(View(message.fileName), MediaExtension(View(message.mediaPath)))
                                                             : std::to_string(++mediaNumber_) + extension;
    WaMediaJob& job = jobs_.emplace_back();
    job.kind = message.kind;
    job.targetName = names_.Claim(picture ? pictureFolder_ : mediaFolder_, wanted);
    job.source = std::move(source);
    return (picture ? texts_.picture : texts_.media) + "/" + job.targetName;
  }

  // False on a full disk.
  bool CopyMedia() {
    const int steps = static_cast<int>(jobs_.size()) + 1;
    Progress(1, steps);
    FoldersOnDemand folders(root_);
    int step = 2;
    for (const WaMediaJob& job : jobs_) {
      if (Cancelled()) break;
      Progress(step++, steps);
      const ExportFolder* folder = folders.Ready(job.kind == WaMessagePicture ? pictureFolder_ : mediaFolder_);
      // A folder that is not one (a link among them) is never written through.
      const int error = folder != nullptr
                            ? CopyBackupFile(backupFolder_, job.source, *folder, job.targetName, output_, parser_)
                            : ENOTDIR;
      if (error == 0) continue;
      if (IsDiskFullError(error)) return false;
      WriteLogLine(L"[WaChat]:copy failed=%ls (%ls)", Utf8ToWide(job.targetName).c_str(),
                   Utf8ToWide(std::strerror(error)).c_str());
      store_.CountFailedItems(1);
    }
    return true;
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
  const std::string chatFolder_;
  const TableFormat format_;
  bool deletedOnly_ = false;
  ExportFolder chatDir_;
  WaChatTexts texts_;
  std::string pictureFolder_;
  std::string mediaFolder_;
  ExportNameSet names_;
  std::vector<WaMediaJob> jobs_;
  int mediaNumber_ = 0;
  int rows_ = 0;
  int deletedRows_ = 0;
  bool cutShort_ = false;  // a look at the cancel flag found it set
};

}  // namespace

bool CResultStore::ResolveWaAttachmentPath(int kind, const char* mediaPath, int /*database*/) {
  if (mainWindow_ == nullptr || mainWindow_->GetFileParser() == nullptr) return false;
  return !FindWaAttachment(*mainWindow_->GetFileParser(), WideToUtf8(theBackupFolder), kind, mediaPath).empty();
}

int CResultStore::ExportWaChat(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel) {
  if (mainWindow_ == nullptr || mainWindow_->GetMainWindow() == nullptr || waChatMap.empty()) return 0;
  WaChatExporter exporter(*this, *mainWindow_, progressWindow, folder, cancel);
  return exporter.Run(waChatMap);
}
