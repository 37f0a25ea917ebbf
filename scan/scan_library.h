// The call contract of the scan library "ScanManager.so": its two C entry points, resolved
// by name, and the progress interface through which it reports to the program.
#pragma once

#include <cstdint>

class IFileParser;

// Implemented by the program (CScanManager); called on the library's thread. The object
// begins with its table of the two operations (single inheritance, no destructor slot).
class IScanProgress {
public:
    // One chain of result records of one data type; type 0 (any record) ends the scan.
    virtual int OnScanData(int type, void* firstRecord) = 0;
    // Progress of the scan of one data type: current of total, two values for the progress
    // text, the WeChat account the report is about (-1 for none). Phase kScanPhaseSkipped
    // says instead that the type's database was skipped: current and total 0, value5 the
    // ScanSkipReason; phase kScanPhaseMissing how many of the type's files are missing;
    // phase kScanPhaseTablesMissing that its database lacks tables read with its records.
    virtual int OnScanProgress(int type, int phase, int current, int total, int value5, int value6,
                               int accountIndex) = 0;

protected:
    ~IScanProgress() = default;
};

// Runs the whole scan before it returns; every callback comes before the return. The texts
// live until it returns; the folders end with "/". The result is not used.
using StartScanFunction = bool (*)(std::uint32_t typeMask, const char* backupRoot, const char* backupFolder,
                                   int iosMajorVersion, IScanProgress* progress, IFileParser* fileParser,
                                   const char* graphicExtensions, const char* videoExtensions,
                                   const char* audioExtensions, const char* otherExtensions, int filterRepeat);
// Asks the running scan to end soon (mode 0 the user stopped or left the results, 1 the
// main window closes); does not wait.
using StopScanFunction = void (*)(int mode);

inline constexpr const char* kScanLibraryName = "ScanManager.so";

// The one phase with a meaning of its own beside the progress phases (1 to 3): a data type
// whose database in the backup could not be read, reported once per type and scan.
inline constexpr int kScanPhaseSkipped = 4;

// Files of a data type that the manifest lists but the backup folder lacks (a copy of the
// backup that is incomplete), reported once per type after all types were scanned: value5
// their count, current and total 0.
inline constexpr int kScanPhaseMissing = 5;

// A data type whose database lacks tables that its records are read together with (a
// damaged or partly copied database): its records were read without them. Reported once
// per type after all types were scanned; current, total and value5 0.
inline constexpr int kScanPhaseTablesMissing = 6;

// Why a data type was skipped (value5 of a kScanPhaseSkipped report).
enum ScanSkipReason : int {
    kScanSkipDamaged = 1,     // not a database, or damaged (a view in a table's place included)
    kScanSkipUnreadable = 2,  // permission denied or an input/output error
    kScanSkipRefused = 3,     // a link, a FIFO or another special file, or too large
};
