// The main window as the stores' tests play it: the values the stores read, and the calls
// they make, recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/stores/result_owner.h"

class FakeResultOwner final : public IResultOwner {
public:
    HWND GetMainWindow() override { return window; }
    std::uint32_t GetSelectedTypes() override { return selectedTypes; }
    bool IsDeletedOnly() override { return deletedOnly; }
    int GetPageAccount(int pageKey) override { return pageKey == kWxContactsPageKey ? contactsAccount : chatsAccount; }
    void ShowSearchLayout(int show) override { searchLayout.push_back(show); }
    IFileParser* GetFileParser() override { return fileParser; }

    HWND window = nullptr;
    std::uint32_t selectedTypes = 0x1ffff;
    bool deletedOnly = false;
    int contactsAccount = 0;
    int chatsAccount = 0;
    std::vector<int> searchLayout;
    IFileParser* fileParser = nullptr;
};
