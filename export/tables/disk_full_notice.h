// A full disk told to the main window once per exporter call, however many of its tables
// and files meet it.
#pragma once

#include "platform/winmsg/window_message.h"

class DiskFullNotice {
 public:
  explicit DiskFullNotice(HWND mainWindow) : mainWindow_(mainWindow) {}

  // Posts WM_DISK_FULL (0, 0) the first time result is kTableDiskFull; returns result.
  int Report(int result);
  bool Posted() const { return posted_; }

 private:
  HWND mainWindow_;
  bool posted_ = false;
};
