// The media scanners: photos and videos of the camera roll, voice memos, message and note
// attachments. Each finds its files through the manifest reader, dates and names them from
// the app's own database where the backup has it, and hands them over group by group.
#pragma once

#include <cstdint>

#include "scan/scanmanager/core/scan_backup.h"
#include "scan/scanmanager/core/scan_context.h"
#include "scan/scanmanager/core/scan_status.h"
#include "scan/scanmanager/media/media_kinds.h"

struct MediaScan {
    ScanBackup& backup;
    ScanContext& context;
    const ExtensionLists& extensions;
    bool filterRepeat = false;
    std::uint32_t mask = 0;  // the data types asked for
};

// Photos (0x80) and videos (0x100): originals under Media/DCIM/ and Media/PhotoData/CPLAssets/,
// dated and named by Photos.sqlite when the backup has it, else by the manifest; grouped by day.
ScanStatus ScanCameraRoll(MediaScan& scan);
// Voice memos (0x800): Media/Recordings/ with CloudRecordings.db or Recordings.db, and the
// newer Voice Memos container; grouped by day.
ScanStatus ScanVoiceMemos(MediaScan& scan);
// Message attachments (0x200) of sms.db, grouped by conversation.
ScanStatus ScanMessageAttachments(MediaScan& scan);
// Note attachments (0x400) of NoteStore.sqlite, grouped by note.
ScanStatus ScanNoteAttachments(MediaScan& scan);
