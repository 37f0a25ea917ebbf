// The copy of selected media out of the backup into the export folder: the recovery half of
// CMediaResultStore, which needs the converters and therefore lives in the export layer.
//
// Every file is written through the export-file layer (whole or not at all). Names and
// sources come from the backup, so a source must be a backup file name, opened by the
// checked opener, and a target name is a safe base name that no earlier file of this export
// has (export/files/export_name.h). Conversions go by the name's own extension only. What
// is written, copied or converted, keeps the modification time the manifest gives its source.
#include "scan/stores/media_result_store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "export/files/backup_file.h"
#include "export/files/export_copy.h"
#include "export/files/export_name.h"
#include "export/heic2jpeg.h"
#include "export/voice/voice_converter.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/app_settings.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/window_messages.h"
#include "platform/heif/heif_limits.h"
#include "platform/files/regular_file.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/record_flags.h"

namespace {

// [SECTION] Names of folders and log lines

// The log tag of a media type; empty for any other type.
const wchar_t* LogTag(std::uint32_t type) {
  switch (type) {
    case DataTypePhoto: return L"[Photo]";
    case DataTypeVideo: return L"[Video]";
    case DataTypeVoice: return L"[Voice]";
    case DataTypeSmsAttach: return L"[SmsAttach]";
    case DataTypeMemoAttach: return L"[MemoAttach]";
    case DataTypeWxAttach: return L"[WxAttach]";
    case DataTypeWaAttach: return L"[WaAttach]";
    default: return L"";
  }
}

// The language key of the folder of a kind of attachment.
constexpr const wchar_t* kKindFolderKeys[] = {L"Picture", L"Video", L"Voice", L"Other"};

bool IsAttachmentType(std::uint32_t type) {
  return type == DataTypeSmsAttach || type == DataTypeMemoAttach || type == DataTypeWxAttach ||
         type == DataTypeWaAttach;
}

std::wstring JoinFolder(const std::wstring& base, const std::wstring& name) {
  return base.empty() || base.back() == L'/' ? base + name : base + L'/' + name;
}

std::wstring ErrorText(int error) { return Utf8ToWide(std::strerror(error)); }

// [SECTION] One record

// kMoved: the folder is no longer where it was made; nothing more is written there.
enum class Outcome { kWritten, kFailed, kDiskFull, kMoved };

// A JPEG begins with its start-of-image marker and the next segment's marker.
bool HoldsJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

struct FreeDeleter {
  void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// Copies the records of one array into one folder below root, made when its first file is
// there to write so that no folder stays empty.
class ItemCopier {
 public:
  ItemCopier(std::uint32_t type, const ExportFolder& root, const std::wstring& folder, ExportOutput& output,
             IFileParser* manifest)
      : tag_(LogTag(type)),
        backupFolder_(WideToUtf8(theBackupFolder)),
        root_(root),
        folder_(WideToUtf8(folder)),
        output_(output),
        manifest_(manifest),
        heicToJpeg_(theSettings.heic2Jpg != 0) {}

  Outcome Copy(const MediaRecord& record) {
    const std::string name = SafeExportName(record.fileName.View());
    const std::string_view source = record.sourcePath.View();
    if (!IsBackupSourceName(source)) return Failed(name, L"not a backup file");
    source_ = source;
    const UniqueFd file = OpenBackupFile(backupFolder_, source);
    if (!file) return Failed(name, ErrorText(errno));
    if (!Folder().Ok()) return Folder().Error() == kFolderMoved ? Outcome::kMoved : Failed(name, ErrorText(Folder().Error()));
    const std::string_view extension = NameExtension(name);
    const std::string stem = name.substr(0, name.size() - extension.size());
    if (record.kind == MediaKindVoice && extension == ".aud") {
      if (ConvertVoice(file.get(), stem)) return Outcome::kWritten;
    } else if (record.kind == MediaKindPicture && extension == ".thm") {
      return CopyAs(file.get(), stem + ".jpg");
    } else if (record.kind == MediaKindPicture && extension == ".heic" && heicToJpeg_) {
      return ConvertPicture(file.get(), stem, name);
    }
    return CopyAs(file.get(), name);
  }

 private:
  // A WeChat voice note as MP3 when the encoder is loaded; the converter writes its MP3
  // whole or not at all, and nothing beside its source.
  bool ConvertVoice(int fd, const std::string& stem) {
    const std::string mp3 = names_.Claim(folder_, stem + ".mp3");
    if (SilkToMp3File(Utf8ToWide(OpenFilePath(fd)), Folder(), mp3)) {
      KeepSourceTime(mp3);
      return true;
    }
    names_.Release(folder_, mp3);
    return false;
  }

  // A HEIC photo as JPEG (upright, as the phone shows it); when it cannot be converted the
  // HEIC file itself is written. A JPEG under a HEIC name (a photo saved in the compatible
  // format) is written unchanged under the name of what it is. The JPEG is made in memory,
  // so a full disk while writing it is told like any other.
  Outcome ConvertPicture(int fd, const std::string& stem, const std::string& name) {
    std::vector<std::uint8_t> heic;
    if (!ReadOpenFile(fd, kMaxHeifFileBytes, heic, name).ok()) {
      ::lseek(fd, 0, SEEK_SET);  // the copy starts where the file does
      return CopyAs(fd, name);
    }
    if (HoldsJpeg(heic)) return WriteAs(heic, stem + ".jpg");
    unsigned char* converted = nullptr;
    std::uint64_t convertedSize = 0;
    int rotation = 0;
    const int result = HeicBufferToJpegBuffer(heic.data(), heic.size(), &converted, &convertedSize, false, &rotation);
    const std::unique_ptr<unsigned char, FreeDeleter> jpeg(converted);
    if (result != 0) return WriteAs(heic, name);
    return WriteAs({jpeg.get(), static_cast<std::size_t>(convertedSize)}, stem + ".jpg");
  }

  Outcome CopyAs(int fd, const std::string& name) {
    const std::string claimed = names_.Claim(folder_, name);
    return Finish(claimed, CopyIntoExportFile(fd, Folder(), claimed, output_));
  }

  Outcome WriteAs(std::span<const std::uint8_t> bytes, const std::string& name) {
    const std::string claimed = names_.Claim(folder_, name);
    return Finish(claimed, WriteExportFile(bytes, Folder(), claimed, output_));
  }

  Outcome Finish(const std::string& claimed, int error) {
    if (error == 0) {
      KeepSourceTime(claimed);
      return Outcome::kWritten;
    }
    names_.Release(folder_, claimed);
    if (error == kFolderMoved) return Outcome::kMoved;
    return IsDiskFullError(error) ? Outcome::kDiskFull : Failed(claimed, ErrorText(error));
  }

  // The file is whole either way: a file system that keeps no such times fails nothing.
  void KeepSourceTime(const std::string& name) { KeepManifestTime(manifest_, source_, Folder(), name); }

  Outcome Failed(const std::string& name, const std::wstring& reason) {
    WriteLogLine(L"%ls:copy failed=%ls (%ls)", tag_, Utf8ToWide(name).c_str(), reason.c_str());
    return Outcome::kFailed;
  }

  // Reached (and made) once; a link in the way fails every file of the folder.
  const ExportFolder& Folder() {
    if (!reached_) {
      dir_ = root_.Reach(folder_, true);
      reached_ = true;
    }
    return dir_;
  }

  const wchar_t* tag_;
  const std::string backupFolder_;
  const ExportFolder& root_;
  const std::string folder_;
  ExportFolder dir_;
  bool reached_ = false;
  ExportOutput& output_;
  IFileParser* const manifest_;  // null without a parsed manifest
  const bool heicToJpeg_;
  ExportNameSet names_;  // the folder's names of this export
  std::string_view source_;  // the backup file name of the record being copied
};

}  // namespace

// [SECTION] The store's recovery

int CMediaResultStore::RecoverFiles(HWND progressWindow, std::uint32_t type, int kind, const ExportFolder& target,
                                    const std::atomic<std::int32_t>* cancel, ExportOutput* output) {
  if (owner_ == nullptr || owner_->GetMainWindow() == nullptr) return 0;
  const std::wstring base = Utf8ToWide(target.Path());
  std::wstring folder;
  std::vector<MediaRecord*> items;
  if (type == DataTypePhoto || type == DataTypeVideo || type == DataTypeVoice) {
    folder = JoinFolder(base, LoadLangString(DataTypeLangKey(type), L"UI"));
    items = Items(type, 0);
  } else if (IsAttachmentType(type)) {
    if (kind < 0 || kind > static_cast<int>(MediaKindOther)) return 1;
    const std::string typeName = SafeExportName(WideToUtf8(LoadLangString(DataTypeLangKey(type), L"UI")));
    const std::wstring typeFolder = JoinFolder(base, Utf8ToWide(typeName));
    folder = JoinFolder(typeFolder, LoadLangString(kKindFolderKeys[kind], L"UI"));
    items = Items(type, static_cast<std::uint32_t>(kind));
  } else {
    return 1;
  }
  // A folder that cannot be made shows as the failed copies of its files.
  const bool voiceNotes = type == DataTypeWxAttach && kind == static_cast<int>(MediaKindVoice);
  if (voiceNotes) LoadLameLibrary();
  const int result = CopyItems(type, progressWindow, items, target, folder, cancel, output);
  if (voiceNotes) FreeLameLibrary();
  return result;
}

int CMediaResultStore::CopyItems(std::uint32_t type, HWND progressWindow, const std::vector<MediaRecord*>& items,
                                 const ExportFolder& root, const std::wstring& folder,
                                 const std::atomic<std::int32_t>* cancel, ExportOutput* output) {
  ItemCopier copier(type, root, folder, output != nullptr ? *output : ExportOutput::Files(),
                    owner_ != nullptr ? owner_->GetFileParser() : nullptr);
  const auto total = static_cast<LPARAM>(items.size());
  const auto selected = [](const MediaRecord* record) { return record != nullptr && FlagSet(record->selected); };
  int handled = 0;
  for (auto next = items.begin(); next != items.end(); ++next) {
    if (cancel != nullptr && cancel->load() != 0) return 0;
    if (!selected(*next)) continue;
    ++handled;
    switch (copier.Copy(**next)) {
      case Outcome::kDiskFull:
        PostMessage(owner_ != nullptr ? owner_->GetMainWindow() : nullptr, WM_DISK_FULL, 0, 0);
        return -1;
      case Outcome::kMoved:
        // The folder (or one above it) moved: this record and the rest are not recovered, and
        // not failed copies (the log names none of them); the walk tells where it went.
        WriteLogLine(L"%ls:stopped, folder moved=%ls", LogTag(type), folder.c_str());
        return 1;
      case Outcome::kFailed:
        ++failedCopies_;
        break;
      case Outcome::kWritten:
        ++writtenCopies_;
        break;
    }
    PostMessage(progressWindow, WM_EXPORT_PROGRESS, static_cast<WPARAM>(handled), total);
  }
  if (handled > 0) WriteLogLine(L"%ls:T=%d", LogTag(type), handled);
  return 1;
}
