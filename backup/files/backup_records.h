// Records and lists that the program hands to the scan library by pointer: one binary
// contract, compiled into both from this header.
//
// [SECTION] RecordString: 8-bit text, inline up to 15 bytes
// [SECTION] RecordList: circular doubly linked list with a sentinel node
// [SECTION] RecordChain: records linked through their own prev/next pointers
// [SECTION] BackupFileRecord, WhatsAppDbRecord, WxAccountRecord
//
// Only plain members: no standard containers, whose layout may differ between builds.
// The static_asserts pin this platform's natural 64-bit layout in the documented order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/text/utf.h"

// [SECTION] RecordString

// Zero-terminated 8-bit text. A capacity of 15 means the text sits in inlineText; a larger
// capacity means heapText points to an allocation of capacity + 1 bytes.
struct RecordString {
    static constexpr uint32_t kInlineCapacity = 15;
    // Longest text kept; longer texts are cut between UTF-8 characters.
    static constexpr std::size_t kMaxLength = 0x7FFFFFFF;

    union {
        char inlineText[kInlineCapacity + 1];
        char* heapText;
    };
    uint32_t length;
    uint32_t capacity;

    RecordString() : inlineText{}, length(0), capacity(kInlineCapacity) {}
    explicit RecordString(std::string_view text) : RecordString() { Assign(text); }
    RecordString(const RecordString&) = delete;
    RecordString& operator=(const RecordString&) = delete;
    ~RecordString()
    {
        if (capacity > kInlineCapacity) delete[] heapText;
    }

    const char* c_str() const { return capacity > kInlineCapacity ? heapText : inlineText; }
    std::string_view View() const { return {c_str(), length}; }

    void Assign(std::string_view text)
    {
        text = TruncateUtf8(text, kMaxLength);
        if (text.empty()) text = "";  // an empty view may hold a null pointer, which memmove rejects
        const auto size = static_cast<uint32_t>(text.size());
        // The text may be a view of this very string: move within a buffer, copy before freeing.
        if (capacity > kInlineCapacity && size <= capacity) {
            std::memmove(heapText, text.data(), size);
            heapText[size] = '\0';
        } else if (size <= kInlineCapacity) {
            std::memmove(inlineText, text.data(), size);
            inlineText[size] = '\0';
        } else {
            char* grown = new char[size + 1];
            std::memcpy(grown, text.data(), size);
            grown[size] = '\0';
            if (capacity > kInlineCapacity) delete[] heapText;
            heapText = grown;
            capacity = size;
        }
        length = size;
    }
};

// [SECTION] RecordList

template <class T>
struct RecordListNode {
    RecordListNode* next;
    RecordListNode* prev;
    T value;
};

// The list owns its nodes (and the strings embedded in them), not what pointers in them
// point to. The sentinel's next is the first node; an empty list's sentinel points to itself.
template <class T>
struct RecordList {
    using Node = RecordListNode<T>;

    Node* sentinel;
    std::size_t count;

    RecordList() : sentinel(new Node{nullptr, nullptr, T()}), count(0)
    {
        sentinel->next = sentinel->prev = sentinel;
    }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    ~RecordList()
    {
        Clear();
        delete sentinel;
    }

    // Appends a node whose value is built from the arguments.
    template <class... Args>
    T& PushBack(Args&&... args)
    {
        Node* node = new Node{sentinel, sentinel->prev, T(std::forward<Args>(args)...)};
        sentinel->prev->next = node;
        sentinel->prev = node;
        ++count;
        return node->value;
    }

    void Clear()
    {
        for (Node* node = sentinel->next; node != sentinel;) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        sentinel->next = sentinel->prev = sentinel;
        count = 0;
    }

    class Iterator {
    public:
        explicit Iterator(Node* node) : node_(node) {}
        T& operator*() const { return node_->value; }
        Iterator& operator++()
        {
            node_ = node_->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return node_ != other.node_; }

    private:
        Node* node_;
    };
    Iterator begin() const { return Iterator(sentinel->next); }
    Iterator end() const { return Iterator(sentinel); }
};

// [SECTION] RecordChain

// First record, last record and count; the chain owns its records.
template <class Record>
struct RecordChain {
    Record* first = nullptr;
    Record* last = nullptr;
    std::size_t count = 0;

    RecordChain() = default;
    RecordChain(const RecordChain&) = delete;
    RecordChain& operator=(const RecordChain&) = delete;
    ~RecordChain() { Clear(); }

    // Links the record at the tail and takes it over.
    void Append(Record* record)
    {
        record->prev = last;
        record->next = nullptr;
        if (last) {
            last->next = record;
        } else {
            first = record;
        }
        last = record;
        ++count;
    }

    // Destroys every record and leaves an empty chain.
    void Clear()
    {
        for (Record* record = first; record;) {
            Record* next = record->next;
            delete record;
            record = next;
        }
        first = last = nullptr;
        count = 0;
    }
};

// [SECTION] BackupFileRecord, WhatsAppDbRecord, WxAccountRecord

struct BackupFileRecord;
using FileList = RecordList<BackupFileRecord*>;
using StringList = RecordList<RecordString>;

// One file of a backup.
struct BackupFileRecord {
    RecordString domain;        // backup domain, such as "HomeDomain"
    RecordString relativePath;  // path of the file inside its domain
    RecordString devicePath;    // the file's path on the device
    RecordString fileId;        // the 40 hexadecimal digits the backup stores the file under
    uint64_t size = 0;          // bytes
    uint32_t lastModified = 0;  // times as the manifest gives them
    uint32_t lastStatusChange = 0;
    uint32_t birth = 0;
};

// One WhatsApp chat database ("ChatStorage.sqlite").
struct WhatsAppDbRecord {
    int32_t reserved = 0;
    RecordString folder;    // device path of the folder holding the database, ending "/"
    RecordString fileName;  // backup file name of the database
    WhatsAppDbRecord* prev = nullptr;
    WhatsAppDbRecord* next = nullptr;
};
using WhatsAppDbList = RecordChain<WhatsAppDbRecord>;

// One WeChat account of a backup.
struct WxAccountRecord {
    int32_t index = 0;           // running number from 0 in the order found
    RecordString nickname;       // display name
    RecordString userName;       // account id
    RecordString alias;          // alias, or the account id
    RecordString headImageUrl;   // head image address ending "/132", or empty
    RecordString userNameMd5;    // MD5 of the account id (key-value route only)
    RecordString accountFolder;  // device path of the account folder
    RecordString contactDbName;  // backup file names of the account's databases...
    RecordString mainDbName;
    RecordString ftsDbName;
    RecordString brandDbName;
    StringList sessionDataFiles;  // backup file names under "/session/data/"
    StringList sessionLsmFiles;   // backup file names under "/session/lsm_data/"
    StringList messageDbNames;    // backup file names of "/DB/message_<n>.sqlite"
    uint8_t scanCompatible = 0;   // the "WxScanCompatible" setting taken during discovery
    WxAccountRecord* prev = nullptr;
    WxAccountRecord* next = nullptr;
};
using WxAccountList = RecordChain<WxAccountRecord>;

static_assert(std::is_standard_layout_v<RecordString> && sizeof(RecordString) == 24);
static_assert(offsetof(RecordString, length) == 16 && offsetof(RecordString, capacity) == 20);
static_assert(sizeof(FileList) == 16 && sizeof(RecordListNode<BackupFileRecord*>) == 24);
static_assert(sizeof(RecordListNode<RecordString>) == 40);
static_assert(sizeof(WxAccountList) == 24);

static_assert(std::is_standard_layout_v<BackupFileRecord>);
static_assert(offsetof(BackupFileRecord, relativePath) == 0x18);
static_assert(offsetof(BackupFileRecord, devicePath) == 0x30);
static_assert(offsetof(BackupFileRecord, fileId) == 0x48);
static_assert(offsetof(BackupFileRecord, size) == 0x60);
static_assert(offsetof(BackupFileRecord, lastModified) == 0x68);
static_assert(offsetof(BackupFileRecord, lastStatusChange) == 0x6C);
static_assert(offsetof(BackupFileRecord, birth) == 0x70);
static_assert(sizeof(BackupFileRecord) == 0x78);

static_assert(std::is_standard_layout_v<WhatsAppDbRecord>);
static_assert(offsetof(WhatsAppDbRecord, folder) == 0x08);
static_assert(offsetof(WhatsAppDbRecord, fileName) == 0x20);
static_assert(offsetof(WhatsAppDbRecord, prev) == 0x38);
static_assert(offsetof(WhatsAppDbRecord, next) == 0x40);
static_assert(sizeof(WhatsAppDbRecord) == 0x48);

static_assert(std::is_standard_layout_v<WxAccountRecord>);
static_assert(offsetof(WxAccountRecord, nickname) == 0x08);
static_assert(offsetof(WxAccountRecord, brandDbName) == 0xE0);
static_assert(offsetof(WxAccountRecord, sessionDataFiles) == 0xF8);
static_assert(offsetof(WxAccountRecord, sessionLsmFiles) == 0x108);
static_assert(offsetof(WxAccountRecord, messageDbNames) == 0x118);
static_assert(offsetof(WxAccountRecord, scanCompatible) == 0x128);
static_assert(offsetof(WxAccountRecord, prev) == 0x130);
static_assert(offsetof(WxAccountRecord, next) == 0x138);
static_assert(sizeof(WxAccountRecord) == 0x140);
