/*
 * Builds the writer table the program hands its export dialog: ten record types map to their
 * CResultStore exporters, while recoverMedia stays empty so that media types go to the media
 * store's own RecoverFiles.
 */
#include "export/recover/export_writers.h"

#include "scan/data_type.h"
#include "scan/stores/result_store.h"

ExportWriters ProgramExportWriters()
{
    // The media types go to the media store's RecoverFiles.
    ExportWriters writers;
    writers.records = {
        {DataTypeSms, &CResultStore::ExportSms},
        {DataTypeCallHistory, &CResultStore::ExportCallHistory},
        {DataTypeAddressBook, &CResultStore::ExportAddressBook},
        {DataTypeBookMark, &CResultStore::ExportBookMark},
        {DataTypeReminder, &CResultStore::ExportReminder},
        {DataTypeMemo, &CResultStore::ExportMemo},
        {DataTypeCalendar, &CResultStore::ExportCalendar},
        {DataTypeWxAddressBook, &CResultStore::ExportWxAddressBook},
        {DataTypeWxChat, &CResultStore::ExportWxChat},
        {DataTypeWaChat, &CResultStore::ExportWaChat},
    };
    // Left empty, these would make the dialog count no items as failed or written.
    writers.takeFailedRecordCount = &CResultStore::TakeFailedItemCount;
    writers.takeWrittenRecordCount = &CResultStore::TakeWrittenItemCount;
    return writers;
}
