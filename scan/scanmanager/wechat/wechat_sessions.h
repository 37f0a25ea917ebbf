// The conversations WeChat still lists for an account: the user names of session/session.db
// (SessionAbstract) and of the session files under session/data/. A "Chat_" table whose hash
// none of them has is a conversation the user deleted. The session files also name partners
// that no contact row names.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "scan/scanmanager/core/scan_status.h"
#include "scan/scanmanager/wechat/wechat_blobs.h"

class ScanDatabase;

struct WxSession {
    std::string userName;
    std::string nickname;
    std::string displayName;
    std::string headImageAddress;
};

class WxSessions {
public:
    ScanStatus ReadSessionDatabase(ScanDatabase& database);
    void ReadSessionFile(BlobBytes bytes);

    // True once any source of sessions was read: without one, no conversation can be told
    // deleted.
    bool Known() const { return known_; }
    // The session of the hash of a partner's user name; null when it has none.
    const WxSession* Find(std::string_view hash) const;

private:
    void Add(WxSession session);

    bool known_ = false;
    std::unordered_map<std::string, WxSession> byHash_;
};
