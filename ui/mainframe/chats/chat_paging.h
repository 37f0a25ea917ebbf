// Paging of a conversation (WeChat and WhatsApp chat pages): 50 visible messages a page,
// the page count, the messages of a page and where a paging button or the page box leads;
// and the count of a chat's messages its row in the chat list shows.
#pragma once

#include <string>
#include <string_view>

constexpr int kChatPageSize = 50;

// Pages of a chat: one unless the stored count is above a page and more than a page of its
// messages is visible. visible(message) tells a visible message.
template <class Message, class Visible>
int CountChatPages(const Message* first, int storedCount, Visible visible)
{
    if (storedCount <= kChatPageSize) return 1;
    int shown = 0;
    for (const Message* m = first; m != nullptr; m = m->next) shown += visible(*m) ? 1 : 0;
    if (shown <= kChatPageSize) return 1;
    return shown / kChatPageSize + (shown % kChatPageSize != 0 ? 1 : 0);
}

// Hands lay(message, visible, firstRow) the messages of a page in chain order: after the
// visible messages of the pages before it (and the hidden ones among them), up to 50
// visible ones with the hidden ones between them.
template <class Message, class Visible, class Lay>
void ForEachMessageOfPage(const Message* first, int storedCount, int page, Visible visible, Lay lay)
{
    const long long skip = static_cast<long long>(page - 1) * kChatPageSize;
    if (page < 1 || first == nullptr || skip >= storedCount) return;
    const Message* m = first;
    for (long long skipped = 0; m != nullptr && skipped < skip; m = m->next) skipped += visible(*m) ? 1 : 0;
    bool firstRow = true;
    for (int laid = 0; m != nullptr && laid < kChatPageSize; m = m->next) {
        const bool shown = visible(*m);
        lay(*m, shown, firstRow);
        firstRow = false;
        laid += shown ? 1 : 0;
    }
}

// The names of a chat page's four paging buttons.
struct ChatPagingButtons {
    std::wstring_view first, previous, next, last;
};

// What a paging command (a button's name or the page box's text) asks for.
struct ChatPageMove {
    int target = 0;        // the page to build; 0: none
    bool wrongBox = false;  // the box holds a wrong number: empty it and show the balloon
    bool hideTip = false;   // hide the balloon
    bool reset = false;     // build with the reset flag (a button, not the box)
};

// Page is the current page, count the page count (both 0 before a chat is open, when
// nothing moves). The box's text is read as a signed decimal integer; it is wrong when it
// is above the count, or 0 while the box is not empty.
ChatPageMove DecideChatPage(std::wstring_view command, const ChatPagingButtons& buttons, int page, int count);

// The chat list's count of a chat's messages: "TotalText" in the count's form, or
// "MaxTotalText" from 1000 on.
std::wstring ChatMessageCountText(int count);
