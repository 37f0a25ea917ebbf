// The deleted-only filter: a record passes when it is deleted; a conversation or chat also
// when it holds a deleted message that the search leaves shown. So the filter reaches every
// deleted message, also those of a conversation whose other messages are live; the pages,
// the select-all state and the recovery all ask here.
#pragma once

#include "scan/result_records.h"
#include "scan/stores/record_flags.h"

template <class Message>
bool IsShownDeleted(const Message& message)
{
    return message.deleted != 0 && !FlagSet(message.hidden);
}
inline bool IsShownDeleted(const WxMessageRecord& message)
{
    return BitsSet(message.flags, WxFlagDeleted) && !BitsSet(message.flags, WxFlagHidden);
}

template <class Message>
bool HoldsShownDeleted(const Message* first)
{
    for (const Message* message = first; message != nullptr; message = message->next) {
        if (IsShownDeleted(*message)) return true;
    }
    return false;
}

template <class Record>
bool PassesDeletedOnly(const Record& record)
{
    return record.deleted != 0;
}
inline bool PassesDeletedOnly(const SmsConversationRecord& conversation)
{
    return conversation.deleted != 0 || HoldsShownDeleted(conversation.firstMessage);
}
inline bool PassesDeletedOnly(const WaChatRecord& chat)
{
    return chat.deleted != 0 || HoldsShownDeleted(chat.firstMessage);
}
inline bool PassesDeletedOnly(const WxChatRecord& chat)
{
    return BitsSet(chat.flags, WxFlagDeleted) || HoldsShownDeleted(chat.firstMessage);
}
