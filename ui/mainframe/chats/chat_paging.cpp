/*
 * Turns a paging command into a ChatPageMove and formats a chat's message count. A command equal
 * to one of the four button names moves relative to page and count, and sets reset when the page
 * changes. Any other text is read by ReadPageNumber as the page box.
 */
#include "ui/mainframe/chats/chat_paging.h"

#include "foundation/language/count_text.h"
#include "foundation/language/language_text.h"

#include <cwctype>

namespace {

// Leading white space skipped, an optional sign, digits up to the first other character;
// 0 without digits. Clamped far above any page count.
long long ReadPageNumber(std::wstring_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Digits past 1000000000 are dropped, so 99999999999999 reads as 9999999999: it cannot
        // overflow and is still above any count.
        if (value < 1000000000LL) value = value * 10 + (text[i] - L'0');
    }
    return negative ? -value : value;
}

}  // namespace

ChatPageMove DecideChatPage(std::wstring_view command, const ChatPagingButtons& buttons, int page, int count)
{
    ChatPageMove move;
    if (page < 1 || count < 1) return move;
    if (command == buttons.first) {
        move.target = page == 1 ? 0 : 1;
    } else if (command == buttons.previous) {
        move.target = page == 1 ? 0 : page - 1;
    } else if (command == buttons.next) {
        move.target = page == count ? 0 : page + 1;
    } else if (command == buttons.last) {
        move.target = count == page ? 0 : count;
    } else {
        const long long number = ReadPageNumber(command);
        // An empty box also reads 0, so only non-empty text reading 0 is wrong. -3 is not wrong
        // but gives no target.
        move.wrongBox = number > count || (number == 0 && !command.empty());
        move.hideTip = !move.wrongBox;
        move.target = !move.wrongBox && number >= 1 && number <= count && number != page ? static_cast<int>(number) : 0;
        return move;
    }
    move.reset = move.target != 0;
    return move;
}

std::wstring ChatMessageCountText(int count)
{
    if (count >= 1000) return LoadLangString(L"MaxTotalText", L"UI");
    return FormatCountText(L"TotalText", L"UI", count);
}
