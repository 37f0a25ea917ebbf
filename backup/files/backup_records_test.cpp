/*
 * Exercises the record types handed to the scan library. It covers RecordString's switch between
 * inline and heap storage and its self-assignment cases, RecordList's sentinel circle and order,
 * and RecordChain's linking and destruction. The tests read the raw fields directly, so they pin
 * down what those fields mean.
 */
#include "backup/files/backup_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RecordString, InlineUpToFifteenBytesThenHeap)
{
    struct Case {
        std::size_t length;
        uint32_t capacity;
        bool inlineText;
    };
    // 15 is the longest text kept inline; 16 moves to the heap with capacity equal to the length,
    // not rounded up.
    for (const Case c :
         {Case{0, 15, true}, Case{15, 15, true}, Case{16, 16, false}, Case{300, 300, false}}) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        const RecordString s(text);
        EXPECT_EQ(s.View(), text);
        EXPECT_EQ(s.length, c.length);
        EXPECT_EQ(s.capacity, c.capacity);
        // c_str returns inlineText exactly when the capacity is 15.
        EXPECT_EQ(s.c_str() == s.inlineText, c.inlineText);
        EXPECT_EQ(s.c_str()[c.length], '\0');
    }
}

TEST(RecordString, ReassignGrowsShrinksAndTakesItsOwnText)
{
    RecordString s("short");
    s.Assign(std::string(40, 'a'));  // to the heap
    EXPECT_EQ(s.capacity, 40u);
    // A shorter text reuses the heap buffer, so the capacity stays 40.
    s.Assign("tiny");  // stays in the heap buffer, which is large enough
    EXPECT_EQ(s.View(), "tiny");
    EXPECT_EQ(s.capacity, 40u);
    s.Assign(std::string(60, 'b'));
    EXPECT_EQ(s.capacity, 60u);
    // A view of the string itself, both within the buffer and into a new one.
    s.Assign(s.View().substr(10));
    EXPECT_EQ(s.View(), std::string(50, 'b'));
    RecordString small("abcdef");
    // The inline form of the same overlap: "abcdef" from offset 2 becomes "cdef".
    small.Assign(small.View().substr(2));
    EXPECT_EQ(small.View(), "cdef");
    // An empty view without a buffer, inline and on the heap.
    small.Assign(std::string_view());
    EXPECT_EQ(small.View(), "");
    s.Assign(std::string_view());
    EXPECT_EQ(s.View(), "");
    EXPECT_EQ(s.c_str()[0], '\0');
}

TEST(RecordList, SentinelCircleAndOrder)
{
    StringList names;
    EXPECT_EQ(names.sentinel->next, names.sentinel);
    EXPECT_EQ(names.sentinel->prev, names.sentinel);
    names.PushBack("first");
    names.PushBack(std::string(30, 'z'));
    names.PushBack("third");
    EXPECT_EQ(names.count, 3u);
    EXPECT_EQ(names.sentinel->next->value.View(), "first");
    EXPECT_EQ(names.sentinel->prev->value.View(), "third");
    // Four prev steps through three nodes come back to the sentinel, so the circle is closed.
    EXPECT_EQ(names.sentinel->prev->prev->prev->prev, names.sentinel);
    std::vector<std::string> seen;
    for (const RecordString& s : names) seen.emplace_back(s.View());
    EXPECT_EQ(seen, (std::vector<std::string>{"first", std::string(30, 'z'), "third"}));
    names.Clear();
    EXPECT_EQ(names.count, 0u);
    EXPECT_EQ(names.sentinel->next, names.sentinel);

    // A file list holds pointers; the records stay with their owner.
    BackupFileRecord record;
    FileList files;
    // The list holds only the pointer: Clear and the destructor delete nodes, never the record,
    // which lives on the stack here.
    files.PushBack(&record);
    EXPECT_EQ(*files.begin(), &record);
}

TEST(RecordChain, AppendLinksAndClearDestroys)
{
    WxAccountList accounts;
    for (int i = 0; i < 3; ++i) {
        auto* account = new WxAccountRecord;
        account->index = i;
        // The nickname is long enough for the heap, so deleting each record must also free that
        // buffer and its nested StringList.
        account->nickname.Assign("account name long enough for the heap");
        account->messageDbNames.PushBack("ab/abcdef");
        accounts.Append(account);
    }
    EXPECT_EQ(accounts.count, 3u);
    // Append sets the ends to null and links the neighbours both ways, so account 1 sits between
    // the first and last.
    EXPECT_EQ(accounts.first->prev, nullptr);
    EXPECT_EQ(accounts.first->next->index, 1);
    EXPECT_EQ(accounts.last->prev->index, 1);
    EXPECT_EQ(accounts.last->next, nullptr);
    accounts.Clear();
    EXPECT_EQ(accounts.first, nullptr);
    EXPECT_EQ(accounts.last, nullptr);
    EXPECT_EQ(accounts.count, 0u);

    WhatsAppDbList databases;
    databases.Append(new WhatsAppDbRecord);
    // With a single record, first and last are the same.
    EXPECT_EQ(databases.first, databases.last);
    // The chain's destructor frees what is left (checked by the sanitizer build).
}

}  // namespace
