// WeChat, per account of the manifest reader's account list (which the program has already
// narrowed to the account chosen for the scan): contacts (0x1000), chats (0x2000) and
// attachments (0x4000), every record carrying the account's index. Partners and senders
// are made whenever chats are read; the contact chain goes out only when it was asked for.
#pragma once

#include "backup/files/backup_records.h"
#include "scan/scanmanager/core/scan_status.h"
#include "scan/scanmanager/media/media_scan.h"

ScanStatus ScanWeChatAccount(const WxAccountRecord& account, MediaScan& scan);
