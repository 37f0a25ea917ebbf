// The window messages with which workers report, with their fixed numbers. Unless a line
// says "sent", a message is posted, and a heap payload in wParam becomes the receiver's,
// which deletes it (see PostPayload / TakePayload in window_message.h).
#pragma once

#include "platform/winmsg/window_message.h"

// To the main window.
constexpr UINT WM_BACKUP_PROGRESS = WM_USER + 6;           // wParam phase, lParam percent
constexpr UINT WM_BACKUP_DONE = WM_USER + 7;               // wParam megabytes (status 4), lParam status
constexpr UINT WM_MANIFEST_PROGRESS = WM_USER + 8;         // lParam percent
constexpr UINT WM_MANIFEST_PARSED = WM_USER + 9;           // wParam encrypted, lParam succeeded
constexpr UINT WM_SCAN_PROGRESS = WM_USER + 10;            // wParam ScanProgressInfo (heap)
constexpr UINT WM_SCAN_DATA = WM_USER + 11;                // wParam data type (0 ends), lParam first record
constexpr UINT WM_HEAD_IMAGE_READY = WM_USER + 13;         // sent; wParam HeadImageJob, the sender's
constexpr UINT WM_THUMB_READY = WM_USER + 14;              // sent; wParam HeicPreviewJob, the sender's
constexpr UINT WM_REFILTER = WM_USER + 16;                 // sent by the main window to itself
constexpr UINT WM_SEARCH_DONE = WM_USER + 17;              // wParam the data type searched
constexpr UINT WM_UPDATE_FOUND = WM_USER + 18;
constexpr UINT WM_DRIVER_INSTALL = WM_USER + 21;
constexpr UINT WM_DRIVER_INSTALL_SUPPORT = WM_USER + 22;
constexpr UINT WM_DRIVER_DOWNLOAD_PROGRESS = WM_USER + 23; // wParam DriverProgressInfo (heap)
constexpr UINT WM_DRIVER_INSTALL_PROGRESS = WM_USER + 24;  // wParam DriverProgressInfo (heap)
constexpr UINT WM_DRIVER_DONE = WM_USER + 25;              // wParam succeeded
constexpr UINT WM_DEVICE_RESUBSCRIBE = WM_USER + 28;
constexpr UINT WM_TOOLBOX_READY = WM_USER + 30;
constexpr UINT WM_BACKUP_STALLED = WM_USER + 31;
constexpr UINT WM_LOG_ERROR = WM_USER + 32;                // wParam error number
constexpr UINT WM_DISK_FULL = WM_USER + 33;
constexpr UINT WM_DEVICE_INFO = WM_USER + 35;              // wParam DeviceConnectInfo (heap)
constexpr UINT WM_DEVICE_REMOVED = WM_USER + 36;
constexpr UINT WM_DEVICE_NOT_READY = WM_USER + 37;         // lParam 6
constexpr UINT WM_DEVICE_SOFTWARE = WM_USER + 38;          // a dialog's device software button
constexpr UINT WM_OPEN_FAILED = WM_USER + 39;              // wParam the folder not opened (std::wstring, heap)
constexpr UINT WM_ENCRYPTION_STATE = WM_USER + 44;         // a device's backup encryption, or what its run waits for, changed
constexpr UINT WM_SAY_IN_TURN = WM_USER + 45;              // sent on the UI thread; lParam std::function<void()>*, moved out
                                                           // when the window answers 1 (SayInOwnersTurn)
constexpr UINT WM_DEVICE_READING = WM_USER + 46;           // wParam the device whose facts are being read
constexpr UINT WM_MENU_COMMAND = WM_USER + 121;            // sent by the UI library's menu

// To the export dialog.
constexpr UINT WM_RECOVER_STEP = WM_USER + 1;              // sent; wParam RecoverStepInfo, freed by the receiver
constexpr UINT WM_EXPORT_PROGRESS = WM_USER + 15;
// To the backup prompt dialog.
constexpr UINT WM_PROMPT_HIDE = WM_USER + 26;
constexpr UINT WM_PROMPT_CLOSE = WM_USER + 27;
// To the photo preview window.
constexpr UINT WM_PREVIEW_READY = WM_USER + 999;

// WM_BACKUP_DONE status (lParam); any other value is an error code of the backup.
constexpr LPARAM kBackupDone = 1;
constexpr LPARAM kBackupMoreThanOneDevice = 2;
constexpr LPARAM kBackupLockdownRefused = 3;
constexpr LPARAM kBackupNoDiskSpace = 4;         // wParam: the megabytes needed
constexpr LPARAM kBackupNoPassword = 5;
constexpr LPARAM kBackupOldSystemOpenFailed = 6; // posted by the main window only
// The device encrypts its backups, and switching that off could not be recorded first: its
// encryption was left on and nothing was backed up (the runner said why).
constexpr LPARAM kBackupEncryptionNotRecorded = 7;

// What failed, in the person's words, as wParam of WM_BACKUP_DONE with an error code; the
// code itself goes only to the log.
constexpr WPARAM kBackupFailureUnknown = 0;
constexpr WPARAM kBackupFailureConnectionLost = 1;  // the device went away, or its connection broke
constexpr WPARAM kBackupFailureDeviceRefused = 2;   // the device said no
constexpr WPARAM kBackupFailureUnfinished = 3;      // the device ended without a whole backup
constexpr WPARAM kBackupFailureNoAnswer = 4;       // the device stayed connected and answered nothing
