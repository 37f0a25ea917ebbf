// bench_export's "photos" case: one photo of 64 KiB per message, each its own file in a
// backup folder the case makes, copied by the media store's recovery.
#include <atomic>
#include <cstdio>
#include <deque>
#include <string>

#include "bench/export_bench.h"
#include "foundation/settings/device_connect_info.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/media_result_store.h"

// The temporary backup folder lives until the function returns; theBackupFolder points into it
// with a trailing slash and is emptied before the folder goes.
int RunPhotoExportBench(const std::vector<BenchMessage>& messages, ExportBenchContext& context) {
  const ScopedTempFolder backup;
  theBackupFolder = Utf8ToWide(backup.Path()) + L"/";
  CMediaResultStore media(&context.owner);
  std::deque<MediaRecord> records;
  const std::string bytes(64 * 1024, 'p');
  for (std::size_t i = 0; i < messages.size(); ++i) {
    char id[41];
    // Forty hex digits of i + 1, zero padded, so i = 0 gives 39 zeros then 1, and the source path
    // is its first two digits, a slash and the whole id.
    std::snprintf(id, sizeof id, "%040zx", i + 1);
    const std::string source = std::string(id, 2) + "/" + id;
    backup.Write(source, bytes);
    MediaRecord& record = records.emplace_back();
    record.kind = MediaKindPicture;
    record.fileName.Assign("IMG_" + std::to_string(i) + ".JPG");
    record.sourcePath.Assign(source);
    record.selected = 1;
    // The deque keeps each record where it is, so each one links the next and the chain is handed
    // over from its front; with no messages nothing is added.
    if (i > 0) records[i - 1].next = &record;
  }
  if (!records.empty()) media.AddRecords(DataTypePhoto, &records.front());
  const std::atomic<std::int32_t> go{0};
  const int result = context.Measure(
      [&] { return media.RecoverFiles(context.progressWindow, DataTypePhoto, 0, context.folder, &go); });
  media.Clear();
  theBackupFolder.clear();
  return result;
}
