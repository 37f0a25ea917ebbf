// Result records of the scan library: the binary contract between the program and the
// library that fills them, compiled into both from this header.
//
// [SECTION] Encodings and small enumerations
// [SECTION] Phone data: messages, calls, contacts, bookmarks, reminders, notes, calendar
// [SECTION] Chat apps: WeChat contacts, chats and messages; WhatsApp chats and messages
// [SECTION] MediaRecord
// [SECTION] Layout checks
//
// Fields keep the documented order, "not read" gaps included, so that the 32-bit build has
// the documented offsets; on 64-bit the natural layout of the same order applies (program
// and library are built together). Texts are zero-terminated UTF-8 owned by the library; a
// null text reads as empty. Times are signed seconds since 1970-01-01 UTC, <= 0 for none.
// The library fills a record completely before it hands over its chain; afterwards the
// program writes only checked, hidden, selected, listed and bits 0x02/0x04 of WeChat flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backup/files/backup_records.h"


// [SECTION] Encodings and small enumerations

// Kind of a media record and of an attachment.
enum MediaKind : std::uint32_t {
    MediaKindPicture = 0,
    MediaKindVideo = 1,
    MediaKindVoice = 2,  // voice or audio
    MediaKindOther = 3,
};

// Kind of a WeChat contact.
enum WxContactKind : std::int32_t {
    WxContactFriend = 0,
    WxContactOfficialAccount = 1,
    WxContactGroup = 2,
};

// Kind of a WhatsApp message; other values are shown without content and not exported.
enum WaMessageKind : std::int32_t {
    WaMessageText = 0,
    WaMessagePicture = 1,
    WaMessageVideo = 2,
    WaMessageAudio = 3,
    WaMessageContactCard = 4,
    WaMessageLocation = 5,
    WaMessageFile = 8,
    WaMessageSystemNotice = 10,
    WaMessageSticker = 15,
    WaMessageCall = 10000,
};

// Bits of WxChatRecord::flags and WxMessageRecord::flags.
inline constexpr std::uint8_t WxFlagDeleted = 0x01;
inline constexpr std::uint8_t WxFlagChecked = 0x02;  // chats only
inline constexpr std::uint8_t WxFlagHidden = 0x04;

// [SECTION] Phone data

struct SmsMessageRecord;

// One conversation (DataTypeSms) with its messages.
struct SmsConversationRecord {
    std::uint8_t deleted;
    std::uint8_t checked;            // written by the program
    std::uint8_t hidden;             // written by the program
    std::uint8_t unused03;
    const char* address;             // the other party's number or address
    const char* contactName;         // the other party's name
    SmsMessageRecord* firstMessage;  // messages in display order
    std::uint32_t unused10;
    std::int32_t messageCount;
    std::uint8_t unused18[8];
    SmsConversationRecord* next;
};

// One message of a conversation; a message has no checked byte.
struct SmsMessageRecord {
    std::uint8_t deleted;
    std::uint8_t hidden;             // written by the program
    std::uint8_t outgoing;           // sent by the device owner
    std::uint8_t unused03;
    const char* body;
    std::int64_t time;
    std::uint32_t unused10;
    SmsMessageRecord* next;
};

// One call (DataTypeCallHistory).
struct CallHistoryRecord {
    std::uint8_t deleted;
    std::uint8_t checked;
    std::uint8_t hidden;
    std::uint8_t outgoing;
    const char* number;
    const char* name;
    std::uint32_t unused0C;
    std::int64_t time;               // start of the call
    std::int64_t duration;           // seconds
    std::uint32_t unused20;
    CallHistoryRecord* next;
};

// One contact (DataTypeAddressBook).
struct AddressBookRecord {
    std::uint8_t deleted;
    std::uint8_t checked;
    std::uint8_t hidden;
    std::uint8_t unused03;
    const char* phone;               // every number of the contact, as one text
    const char* name;
    const char* email;
    const char* headUrl;             // reference to the contact's picture, exported unchanged
    std::uint32_t unused14;
    AddressBookRecord* next;
};

// One bookmark (DataTypeBookMark).
struct BookMarkRecord {
    std::uint8_t deleted;
    std::uint8_t checked;
    std::uint8_t hidden;
    std::uint8_t unused03;
    const char* title;
    const char* url;
    std::uint32_t unused0C;
    BookMarkRecord* next;
};

// One reminder (DataTypeReminder).
struct ReminderRecord {
    std::uint8_t deleted;
    std::uint8_t checked;
    std::uint8_t hidden;
    std::uint8_t unused03;
    const char* title;
    const char* notes;
    const char* listName;            // the reminder list it belongs to
    const char* location;
    std::int32_t priority;           // 1 high, 5 medium, 9 low; 0 none (the scanners leave it 0)
    std::uint8_t completed;
    std::uint8_t unused19[7];
    std::int64_t dueTime;
    std::uint8_t unused28[12];
    ReminderRecord* next;
};

// One note (DataTypeMemo).
struct MemoRecord {
    std::uint8_t deleted;
    std::uint8_t checked;
    std::uint8_t hidden;
    std::uint8_t unused03;
    const char* body;                // the whole note
    std::int64_t time;
    const char* folder;              // the folder it was in; null when not known
    MemoRecord* next;
};

// One calendar event (DataTypeCalendar).
struct CalendarRecord {
    std::uint8_t deleted;
    std::uint8_t checked;
    std::uint8_t hidden;
    std::uint8_t unused03;
    const char* title;
    const char* notes;
    const char* location;
    std::int64_t startTime;
    std::int64_t endTime;
    std::uint32_t unused20;
    CalendarRecord* next;
};

// [SECTION] Chat apps

struct WxMemberNode;

// One WeChat contact (DataTypeWxAddressBook; also the partner and sender of chats).
// Display id: alias when not empty, else userName. Display name: remark, else nickname.
struct WxContactRecord {
    std::uint8_t deleted;
    std::uint8_t checked;
    std::uint8_t hidden;
    std::uint8_t unused03;
    const char* userName;
    const char* alias;
    const char* nickname;
    const char* remark;
    const char* region;
    const char* signature;
    const char* headUrl;
    const char* phone;
    std::int32_t accountIndex;       // the index of the contact's WxAccountRecord
    std::int32_t kind;               // WxContactKind
    WxMemberNode* members;           // read only for groups
    std::uint8_t unused30[12];
    WxContactRecord* next;
};

// One member of a group.
struct WxMemberNode {
    WxContactRecord* contact;        // may be null
    std::uint32_t unused04;
    WxMemberNode* next;
};

struct WxMessageRecord;

// One WeChat chat (DataTypeWxChat); listed only with a partner and messages.
struct WxChatRecord {
    std::uint8_t flags;              // WxFlag* bits
    std::uint8_t unused01[3];
    WxContactRecord* partner;
    WxMessageRecord* firstMessage;
    WxMessageRecord* lastMessage;
    std::int32_t messageCount;
    std::uint32_t unused14;
    WxChatRecord* next;
};

// One message of a WeChat chat.
struct WxMessageRecord {
    std::uint8_t flags;              // WxFlagDeleted, WxFlagHidden
    std::uint8_t outgoing;
    std::uint8_t unused02[6];
    WxContactRecord* sender;         // may be null
    std::int32_t type;               // the WeChat message type
    std::int64_t time;
    const char* content;             // text, or the reference of an attachment
    std::uint32_t unused1C;
    WxMessageRecord* next;
};

struct WaMessageRecord;

// One WhatsApp chat (DataTypeWaChat).
struct WaChatRecord {
    std::uint8_t deleted;
    std::uint8_t checked;
    std::uint8_t hidden;
    std::uint8_t unused03;
    std::uint8_t unused04[8];
    const char* chatId;
    const char* name;
    WaMessageRecord* firstMessage;
    WaMessageRecord* lastMessage;
    std::int32_t messageCount;
    std::uint32_t unused20;
    WaChatRecord* next;
};

// One message of a WhatsApp chat.
struct WaMessageRecord {
    std::uint8_t deleted;
    std::uint8_t hidden;
    std::uint8_t outgoing;
    std::uint8_t videoCall;          // for calls: a video call, else a voice call
    std::int32_t kind;               // WaMessageKind
    std::int64_t time;
    const char* senderId;
    const char* senderName;
    const char* text;
    const char* mediaPath;           // below the WhatsApp "Message/" folder of the backup
    const char* fileName;
    const char* location;
    const char* card;
    std::uint8_t unused2C[8];
    WaMessageRecord* next;
};

// [SECTION] MediaRecord

// One photo, video, voice note or attachment (the seven media types).
struct MediaRecord {
    std::uint8_t selected;           // written by the program
    std::uint8_t listed;             // written by the program; delivered as 0
    std::uint8_t unused02[2];
    std::uint32_t kind;              // MediaKind
    RecordString groupTitle;         // consecutive items with the same title form a group
    RecordString sourcePath;         // the backup file name, relative to the backup folder
    RecordString fileName;           // export name; its extension decides conversions
    std::uint32_t groupItemCount;
    std::uint32_t unused54;
    MediaRecord* next;
};

// [SECTION] Layout checks

#define RESULT_RECORD_OFFSET(type, field, offset32, offset64) \
    static_assert(offsetof(type, field) == (sizeof(void*) == 4 ? (offset32) : (offset64)))

RESULT_RECORD_OFFSET(SmsConversationRecord, address, 0x04, 0x08);
RESULT_RECORD_OFFSET(SmsConversationRecord, firstMessage, 0x0C, 0x18);
RESULT_RECORD_OFFSET(SmsConversationRecord, messageCount, 0x14, 0x24);
RESULT_RECORD_OFFSET(SmsConversationRecord, next, 0x20, 0x30);
RESULT_RECORD_OFFSET(SmsMessageRecord, body, 0x04, 0x08);
RESULT_RECORD_OFFSET(SmsMessageRecord, time, 0x08, 0x10);
RESULT_RECORD_OFFSET(SmsMessageRecord, next, 0x14, 0x20);
RESULT_RECORD_OFFSET(CallHistoryRecord, outgoing, 0x03, 0x03);
RESULT_RECORD_OFFSET(CallHistoryRecord, time, 0x10, 0x20);
RESULT_RECORD_OFFSET(CallHistoryRecord, duration, 0x18, 0x28);
RESULT_RECORD_OFFSET(CallHistoryRecord, next, 0x24, 0x38);
RESULT_RECORD_OFFSET(AddressBookRecord, headUrl, 0x10, 0x20);
RESULT_RECORD_OFFSET(AddressBookRecord, next, 0x18, 0x30);
RESULT_RECORD_OFFSET(BookMarkRecord, url, 0x08, 0x10);
RESULT_RECORD_OFFSET(BookMarkRecord, next, 0x10, 0x20);
RESULT_RECORD_OFFSET(ReminderRecord, location, 0x10, 0x20);
RESULT_RECORD_OFFSET(ReminderRecord, completed, 0x18, 0x2C);
RESULT_RECORD_OFFSET(ReminderRecord, dueTime, 0x20, 0x38);
RESULT_RECORD_OFFSET(ReminderRecord, next, 0x34, 0x50);
RESULT_RECORD_OFFSET(MemoRecord, time, 0x08, 0x10);
RESULT_RECORD_OFFSET(MemoRecord, folder, 0x10, 0x18);
RESULT_RECORD_OFFSET(MemoRecord, next, 0x14, 0x20);
RESULT_RECORD_OFFSET(CalendarRecord, startTime, 0x10, 0x20);
RESULT_RECORD_OFFSET(CalendarRecord, endTime, 0x18, 0x28);
RESULT_RECORD_OFFSET(CalendarRecord, next, 0x24, 0x38);
RESULT_RECORD_OFFSET(WxContactRecord, phone, 0x20, 0x40);
RESULT_RECORD_OFFSET(WxContactRecord, accountIndex, 0x24, 0x48);
RESULT_RECORD_OFFSET(WxContactRecord, members, 0x2C, 0x50);
RESULT_RECORD_OFFSET(WxContactRecord, next, 0x3C, 0x68);
RESULT_RECORD_OFFSET(WxMemberNode, next, 0x08, 0x10);
RESULT_RECORD_OFFSET(WxChatRecord, partner, 0x04, 0x08);
RESULT_RECORD_OFFSET(WxChatRecord, messageCount, 0x10, 0x20);
RESULT_RECORD_OFFSET(WxChatRecord, next, 0x18, 0x28);
RESULT_RECORD_OFFSET(WxMessageRecord, sender, 0x08, 0x08);
RESULT_RECORD_OFFSET(WxMessageRecord, type, 0x0C, 0x10);
RESULT_RECORD_OFFSET(WxMessageRecord, time, 0x10, 0x18);
RESULT_RECORD_OFFSET(WxMessageRecord, content, 0x18, 0x20);
RESULT_RECORD_OFFSET(WxMessageRecord, next, 0x20, 0x30);
RESULT_RECORD_OFFSET(WaChatRecord, chatId, 0x0C, 0x10);
RESULT_RECORD_OFFSET(WaChatRecord, messageCount, 0x1C, 0x30);
RESULT_RECORD_OFFSET(WaChatRecord, next, 0x24, 0x38);
RESULT_RECORD_OFFSET(WaMessageRecord, kind, 0x04, 0x04);
RESULT_RECORD_OFFSET(WaMessageRecord, time, 0x08, 0x08);
RESULT_RECORD_OFFSET(WaMessageRecord, card, 0x28, 0x40);
RESULT_RECORD_OFFSET(WaMessageRecord, next, 0x34, 0x50);
RESULT_RECORD_OFFSET(MediaRecord, kind, 0x04, 0x04);
RESULT_RECORD_OFFSET(MediaRecord, groupTitle, 0x08, 0x08);
RESULT_RECORD_OFFSET(MediaRecord, sourcePath, 0x20, 0x20);
RESULT_RECORD_OFFSET(MediaRecord, fileName, 0x38, 0x38);
RESULT_RECORD_OFFSET(MediaRecord, groupItemCount, 0x50, 0x50);
RESULT_RECORD_OFFSET(MediaRecord, next, 0x58, 0x58);

#undef RESULT_RECORD_OFFSET
