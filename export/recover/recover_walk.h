// The export thread's walk: every data type with ticked or selected items, in ascending
// type order, through its writer, with one step message per type (four per attachment
// type) to the export dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "export/recover/export_writers.h"
#include "platform/winmsg/window_message.h"

class CMediaResultStore;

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
    // The items the main window counted to recover (records its pages show ticked, files
    // selected), told in the final question; 0: none told.
    int items = 0;
};

enum class RecoverEnd {
    kNothing,   // no main window: nothing was written, nothing is asked
    kDone,      // the walk ended, or the user stopped it
    kDiskFull,  // a writer found the disk full and told the main window
};

struct RecoverOutcome {
    RecoverEnd end = RecoverEnd::kNothing;
    // Ticked or selected items that are not in the folder for another reason than a stop:
    // what the writers logged as failed, and all items of a type whose writer failed
    // without saying which.
    int missingItems = 0;
};

// Runs on the export thread. Steps go to dialog by SendMessage; the attachment types'
// folders ("<target>/<type name>") are made here.
RecoverOutcome RunRecoverWalk(const RecoverSources& sources, const std::wstring& targetFolder,
                              const std::atomic<std::int32_t>& cancel, HWND dialog);
