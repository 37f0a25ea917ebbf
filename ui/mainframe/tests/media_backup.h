// Media records of a scan over a backup folder of the test's own: each record's file lies
// in the folder under a backup file name, and the records reach the main window's media
// store and then the window as the scan bridge hands them over. And the window that counts
// the thumbnails it is handed.
#pragma once

#include <deque>
#include <string>

#include "export/files/tests/test_backup_files.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/settings/process_values.h"
#include "foundation/settings/window_messages.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

class MediaBackup {
public:
    MediaBackup()
    {
        theCurrentDevice.backupFolder = Utf8ToWide(m_backup.Path()) + L"/";
        TempWorkFolder = Utf8ToWide(m_work.Path());
    }
    ~MediaBackup()
    {
        theCurrentDevice.backupFolder.clear();
        TempWorkFolder.clear();
    }
    MediaBackup(const MediaBackup&) = delete;
    MediaBackup& operator=(const MediaBackup&) = delete;

    // A record whose file lies in the backup with these bytes (none: no file), chained to
    // the records made since the last delivery.
    MediaRecord& Record(std::uint32_t kind, const std::string& title, const std::string& fileName,
                        const std::string* bytes = nullptr, std::uint32_t groupCount = 0)
    {
        MediaRecord& record = records.emplace_back();
        record.kind = kind;
        record.groupTitle.Assign(title);
        record.fileName.Assign(fileName);
        const std::string source = TestBackupFileName(static_cast<unsigned>(records.size()));
        record.sourcePath.Assign(source);
        record.groupItemCount = groupCount;
        if (bytes != nullptr) m_backup.Write(source, *bytes);
        if (records.size() > m_chainStart + 1) records[records.size() - 2].next = &record;
        return record;
    }
    // The records made since the last delivery, as one chain of the type.
    void Deliver(CMainFrame& frame, std::uint32_t type)
    {
        if (records.size() > m_chainStart) frame.GetMediaStore().AddRecords(type, &records[m_chainStart]);
        m_chainStart = records.size();
        ::PostMessage(frame.GetHWND(), WM_SCAN_DATA, type, 0);
        DuiLib::test::PumpPending();
    }
    std::string File(const std::string& source) const { return m_backup.File(source); }

    std::deque<MediaRecord> records;

private:
    ScopedTempFolder m_backup;
    ScopedTempFolder m_work;
    std::size_t m_chainStart = 0;
};

namespace mainframe_test {

// The window that counts the thumbnails the queue hands it.
class ThumbCountingFrame : public TestMainFrame {
public:
    using TestMainFrame::TestMainFrame;
    int thumbnails = 0;

protected:
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        if (msg == WM_THUMB_READY) ++thumbnails;
        return TestMainFrame::HandleCustomMessage(msg, wParam, lParam, handled);
    }
};

}  // namespace mainframe_test
