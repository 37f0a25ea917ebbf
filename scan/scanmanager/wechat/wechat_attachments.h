// The attachments of one WeChat account, below its folder by the hash h of the chat they
// belong to: pictures Img/h/<id>.pic_hd, .pic or .pic_thum (the best one, named "<id>.jpg"),
// videos Video/h/<id>.mp4, voice notes Audio/h/<id>.aud (SILK) and files OpenData/h/<name>
// (their ".pic_thum" previews and the folders of forwarded records left out), grouped by
// chat under the partner's name.
#pragma once

#include <functional>
#include <string>

#include "backup/files/backup_records.h"
#include "scan/scanmanager/core/scan_status.h"
#include "scan/scanmanager/media/media_scan.h"

// titleOf: the group title of a chat hash.
ScanStatus ScanWxAttachments(const WxAccountRecord& account, MediaScan& scan,
                             const std::function<std::string(const std::string&)>& titleOf);
