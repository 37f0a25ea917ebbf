/*
 * Reports a full disk to the main window once per notice, passing every table result through
 * unchanged.
 */
#include "export/tables/disk_full_notice.h"

#include "export/tables/table_writer.h"
#include "foundation/settings/window_messages.h"

int DiskFullNotice::Report(int result) {
  if (result == kTableDiskFull && !posted_) {
    posted_ = true;
    PostMessage(mainWindow_, WM_DISK_FULL, 0, 0);
  }
  return result;
}
