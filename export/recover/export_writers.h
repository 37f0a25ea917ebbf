// The writers the export thread calls, by data type. The program wires the real ones (one
// line each); tests give fakes.
//
// Every writer gets the export dialog's window (progress target: WM_EXPORT_PROGRESS), the
// open folder to write into (below which everything is reached without following a link) and
// the export's cancel flag, and returns 1 done (its whole selection, even when the flag was set
// after), 0 failed or cut short by the flag, -1 disk full (WM_DISK_FULL already posted to the
// main window; the export stops).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/winmsg/window_message.h"

class CResultStore;
class ExportFolder;

// The exporter of one record type; the same shape for all ten:
//   DataTypeSms ExportSms, DataTypeCallHistory ExportCallHistory, DataTypeAddressBook
//   ExportAddressBook, DataTypeBookMark ExportBookMark, DataTypeReminder ExportReminder,
//   DataTypeMemo ExportMemo, DataTypeCalendar ExportCalendar (the table writers);
//   DataTypeWxAddressBook ExportWxAddressBook, DataTypeWxChat ExportWxChat (WeChat);
//   DataTypeWaChat ExportWaChat (WhatsApp).
// A free function of this signature or a CResultStore member taking the last three
// arguments both fit.
using RecordExporter = std::function<int(CResultStore& store, HWND progressWindow, const ExportFolder& targetFolder,
                                         const std::atomic<std::int32_t>* cancel)>;

// The copy of one kind of media records (CMediaResultStore::RecoverFiles).
using MediaRecoverer = std::function<int(HWND progressWindow, std::uint32_t type, int kind,
                                         const ExportFolder& targetFolder, const std::atomic<std::int32_t>* cancel)>;

struct ExportWriters {
    // By record type. A ticked type without an exporter is left out, and its items count
    // as missing.
    std::map<std::uint32_t, RecordExporter> records;
    // Items the record exporters logged as not written since the last call; empty: none
    // are counted.
    std::function<int(CResultStore& store)> takeFailedRecordCount;
    // Items the record exporters wrote since the last call; empty: none are counted.
    std::function<int(CResultStore& store)> takeWrittenRecordCount;
    // Empty: the media store's own RecoverFiles.
    MediaRecoverer recoverMedia;
};

// The program's writers: what the main window hands its export dialog. A record type whose
// exporter is not in the table is left out and counted as missing.
ExportWriters ProgramExportWriters();
