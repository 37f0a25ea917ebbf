// The search worker: for the search text, sets or clears the hidden flag of every record of
// one type (and of their messages), then tells the main window to list the page again.
#include "scan/stores/result_store.h"

#include <initializer_list>

#include "foundation/settings/window_messages.h"
#include "scan/data_type.h"
#include "scan/stores/record_flags.h"

namespace {

// WeChat message types whose content is text worth searching: text, card, location, link.
bool IsSearchedWxMessage(std::int32_t type) { return type == 1 || type == 42 || type == 48 || type == 49; }

bool AnyFieldHolds(const SearchPattern& pattern, std::initializer_list<const char*> fields)
{
    for (const char* field : fields) {
        if (pattern.FoundIn(field)) return true;
    }
    return false;
}

// A record of a simple type: shown for an empty text or when one of its fields matches.
template <class Record>
void SearchRecord(Record& record, const SearchPattern& pattern, std::initializer_list<const char*> fields)
{
    SetFlag(record.hidden, !pattern.Empty() && !AnyFieldHolds(pattern, fields));
}

// A conversation that matches itself shows all its messages; otherwise each message shows
// when its body matches, and one such message shows the conversation.
void SearchConversation(SmsConversationRecord& conversation, const SearchPattern& pattern)
{
    if (pattern.Empty() || AnyFieldHolds(pattern, {conversation.contactName, conversation.address})) {
        SetFlag(conversation.hidden, false);
        for (SmsMessageRecord* message = conversation.firstMessage; message; message = message->next) {
            SetFlag(message->hidden, false);
        }
        return;
    }
    bool anyMessage = false;
    for (SmsMessageRecord* message = conversation.firstMessage; message; message = message->next) {
        const bool matched = pattern.FoundIn(message->body);
        SetFlag(message->hidden, !matched);
        anyMessage = anyMessage || matched;
    }
    SetFlag(conversation.hidden, !anyMessage);
}

bool WxContactFieldsHold(const WxContactRecord& contact, const SearchPattern& pattern, bool namesOnly)
{
    if (AnyFieldHolds(pattern, {contact.remark, contact.nickname, contact.alias, contact.userName})) return true;
    return !namesOnly && AnyFieldHolds(pattern, {contact.phone, contact.signature, contact.region});
}

// Name search: the chat shows when its partner (or a member of a group partner) has a
// matching name; a partner without any name hides the chat even for an empty text.
void SearchWxChatByName(CResultStore& store, WxChatRecord& chat)
{
    const bool matched = store.MatchWxContact(chat.partner, true);
    SetBits(chat.flags, WxFlagHidden, !matched);
    for (WxMessageRecord* message = chat.firstMessage; message; message = message->next) {
        SetBits(message->flags, WxFlagHidden, false);
    }
}

void SearchWxChatContent(WxChatRecord& chat, const SearchPattern& pattern)
{
    const bool hide = !pattern.Empty();
    bool anyMessage = false;
    for (WxMessageRecord* message = chat.firstMessage; message; message = message->next) {
        const bool matched = hide && IsSearchedWxMessage(message->type) && pattern.FoundIn(message->content);
        SetBits(message->flags, WxFlagHidden, hide && !matched);
        anyMessage = anyMessage || matched;
    }
    SetBits(chat.flags, WxFlagHidden, hide && !anyMessage);
}

// Name search: an empty or missing name never matches, not even the empty text.
void SearchWaChatByName(WaChatRecord& chat, const SearchPattern& pattern)
{
    SetFlag(chat.hidden, !pattern.FoundIn(chat.name));
    for (WaMessageRecord* message = chat.firstMessage; message; message = message->next) {
        SetFlag(message->hidden, false);
    }
}

void SearchWaChatContent(WaChatRecord& chat, const SearchPattern& pattern)
{
    const bool hide = !pattern.Empty();
    bool anyMessage = false;
    for (WaMessageRecord* message = chat.firstMessage; message; message = message->next) {
        const char* field = message->kind == WaMessageText           ? message->text
                            : message->kind == WaMessageContactCard ? message->card
                                                                     : nullptr;
        const bool matched = hide && pattern.FoundIn(field);
        SetFlag(message->hidden, hide && !matched);
        anyMessage = anyMessage || matched;
    }
    SetFlag(chat.hidden, hide && !anyMessage);
}

}  // namespace

bool CResultStore::MatchWxContact(WxContactRecord* contact, bool namesOnly)
{
    if (contact == nullptr) return false;
    bool matched = WxContactFieldsHold(*contact, searchPattern_, namesOnly);
    if (!matched && contact->kind == WxContactGroup) {
        for (const WxMemberNode* member = contact->members; member && !matched; member = member->next) {
            matched = member->contact != nullptr && WxContactFieldsHold(*member->contact, searchPattern_, namesOnly);
        }
    }
    SetFlag(contact->hidden, !searchPattern_.Empty() && !matched);
    return matched;
}

void CResultStore::RunSearch()
{
    const SearchPattern& pattern = searchPattern_;
    // Runs the step over every record of the map, checking for a stop before each one.
    const auto walk = [this](auto& map, auto&& step) {
        for (const auto& entry : map) {
            if (searchStop_) return false;
            step(*entry.second);
        }
        return true;
    };
    bool completed = false;
    switch (searchType_) {
    case DataTypeSms:
        completed = walk(smsMap, [&](SmsConversationRecord& r) { SearchConversation(r, pattern); });
        break;
    case DataTypeCallHistory:
        completed = walk(callHistoryMap, [&](CallHistoryRecord& r) { SearchRecord(r, pattern, {r.name, r.number}); });
        break;
    case DataTypeAddressBook:
        completed = walk(addressBookMap,
                         [&](AddressBookRecord& r) { SearchRecord(r, pattern, {r.name, r.phone, r.email}); });
        break;
    case DataTypeBookMark:
        completed = walk(bookMarkMap, [&](BookMarkRecord& r) { SearchRecord(r, pattern, {r.title, r.url}); });
        break;
    case DataTypeReminder:
        completed = walk(reminderMap,
                         [&](ReminderRecord& r) { SearchRecord(r, pattern, {r.title, r.notes, r.location}); });
        break;
    case DataTypeMemo:
        completed = walk(memoMap, [&](MemoRecord& r) { SearchRecord(r, pattern, {r.body}); });
        break;
    case DataTypeCalendar:
        completed = walk(calendarMap,
                         [&](CalendarRecord& r) { SearchRecord(r, pattern, {r.title, r.notes, r.location}); });
        break;
    case DataTypeWxAddressBook:
        completed = walk(wxContactMap, [&](WxContactRecord& r) { MatchWxContact(&r, searchByName_); });
        break;
    case DataTypeWxChat:
        completed = walk(wxChatMap, [&](WxChatRecord& r) {
            if (searchByName_) {
                SearchWxChatByName(*this, r);
            } else {
                SearchWxChatContent(r, pattern);
            }
        });
        break;
    case DataTypeWaChat:
        completed = walk(waChatMap, [&](WaChatRecord& r) {
            if (searchByName_) {
                SearchWaChatByName(r, pattern);
            } else {
                SearchWaChatContent(r, pattern);
            }
        });
        break;
    default:
        break;
    }
    if (completed && !searchStop_) PostMessage(searchWindow_, WM_SEARCH_DONE, static_cast<WPARAM>(searchType_), 0);
}
