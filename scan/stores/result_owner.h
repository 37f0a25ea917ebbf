// The main window as the two result stores see it. The stores read it and never write it;
// the window implements it beside IScanOwner (the two share GetSelectedTypes and
// GetFileParser). Called on the UI thread, and by the export thread while the modal export
// dialog keeps the window from changing anything.
#pragma once

#include <cstdint>

#include "backup/files/file_parser.h"
#include "platform/winmsg/window_message.h"

// Page keys of the WeChat pages whose account choice the stores read.
inline constexpr int kWxContactsPageKey = 0x10;
inline constexpr int kWxChatsPageKey = 0x11;

class IResultOwner {
public:
    // The window that receives the stores' messages and parents their folders; null while
    // there is none (the stores then act as if there were no main window).
    virtual HWND GetMainWindow() = 0;
    // The data types of the current or last scan (CDataTypeNames::selectedTypes).
    virtual std::uint32_t GetSelectedTypes() = 0;
    // The deleted-only filter: while set, the pages show only records from deleted data.
    virtual bool IsDeletedOnly() = 0;
    // The index of the WeChat account chosen on the page (kWxContactsPageKey or
    // kWxChatsPageKey).
    virtual int GetPageAccount(int pageKey) = 0;
    // Shows "layoutSearch" and hides "layoutResult" for 1, the reverse for 0.
    virtual void ShowSearchLayout(int show) = 0;
    // The manifest reader with the parsed manifest of the backup.
    virtual IFileParser* GetFileParser() = 0;

protected:
    ~IResultOwner() = default;
};
