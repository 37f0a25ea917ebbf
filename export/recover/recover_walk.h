// The export thread's walk: every data type with ticked or selected items, in ascending
// type order, through its writer, with one step message per type (four per attachment
// type) to the export dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "export/recover/export_writers.h"
#include "platform/winmsg/window_message.h"

class CMediaResultStore;
class ExportFolder;

// The payload of WM_RECOVER_STEP, sent to the export dialog. The dialog deletes it and
// answers 1; any other answer (the dialog was gone) leaves it to the sender.
struct RecoverStepInfo {
    std::int32_t step;       // from 1
    std::int32_t stepCount;
    std::int32_t type;       // the data type being written
};

// What the export reads: the main window (owner of the final question), its two result
// stores and the writers.
struct RecoverSources {
    HWND mainWindow = nullptr;
    CResultStore* records = nullptr;
    CMediaResultStore* media = nullptr;
    ExportWriters writers;
};

enum class RecoverEnd {
    kNothing,   // no main window: nothing was written, nothing is asked
    kDone,      // the walk ended: every type was written (a moved folder may have cut one short)
    kStopped,   // the user stopped it before every type was written
    kDiskFull,  // a writer found the disk full (and told the main window)
};

// A type whose folder (or the export's folder, or one above it) was moved, replaced or
// removed while it was written: nothing more of it was written there.
struct StoppedType {
    int type = 0;
    std::string folder;  // where the export made the folder
    std::string now;     // where it is now
    bool holdsFiles = false;  // files were written into it (or a folder inside it) before it moved
    bool removed = false;     // it was deleted
    // It was deleted with files of this recovery: ones it held, or, for the export's folder,
    // any written (a remover deletes the files first, so it may no longer be seen to hold them).
    bool filesLost = false;
};

struct RecoverOutcome {
    RecoverEnd end = RecoverEnd::kNothing;
    // Ticked or selected items that are not in the folder for another reason than a stop or a
    // moved folder (whose notice says it): what the writers logged as failed, and all items of a
    // type whose writer failed without saying which.
    int missingItems = 0;
    // By data type, what the writers wrote where the user will look: messages of the chat
    // types, files of the media types, records of the others (as their pages count them). A
    // stopped type is left out, and every type when the export's folder itself moved.
    std::map<int, int> written;
    // By data type, the ticked or selected items not written anywhere that is kept (cut short by
    // a stop, a full disk or a moved folder, or failed), in the unit of `written`, for the types
    // whose ticked items can be counted in it: a file per selected item of a media type, a row
    // per ticked record of a table of one record a row. The others (a chat's messages against
    // its ticked chats, WeChat contacts with their groups' members), and a type whose own folder
    // was deleted with files (maybe only some of them), are kNotCounted, and only when a stop or
    // a full disk cut them short, they were never begun, or such a folder was deleted. Files kept
    // in a folder that moved are neither written nor left out.
    std::map<int, int> notRecovered;
    static constexpr int kNotCounted = -1;
    // The types stopped by a moved folder, in the order met.
    std::vector<StoppedType> stopped;
    // Links below the target folder, which nothing was written through.
    std::vector<std::string> links;
};

// Runs on the export thread. Steps go to dialog by SendMessage; the media writers make
// their folders (the attachment types' below "<target>/<type name>") for their first file.
// Everything is written below target, the export's open folder; once it (or the folder
// picked above it) is no longer where it was, no further type is written.
RecoverOutcome RunRecoverWalk(const RecoverSources& sources, const ExportFolder& target,
                              const std::atomic<std::int32_t>& cancel, HWND dialog);
