#include "export/recover/export_writers.h"

ExportWriters ProgramExportWriters()
{
    // One line per record exporter, by its data type: writers.records[DataTypeSms] = ExportSms;
    // the media types go to the media store's RecoverFiles.
    return ExportWriters{};
}
