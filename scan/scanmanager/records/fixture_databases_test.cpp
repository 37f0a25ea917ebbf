// The scanners on real databases of iOS 15 and iOS 17 devices (public forensic images),
// read with their -wal files the way the scan library reads its private copies.
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/fixture_unzip.h"
#include "scan/scanmanager/core/scanner_test_support.h"
#include "scan/scanmanager/records/scanners.h"

namespace {

// Runs the contact scanner and the name lookup on the same extracted AddressBook database.
TEST(FixtureDatabases, AddressBookOfIos15)
{
    ScanTestFolder folder;
    ASSERT_TRUE(UnzipFlat(FixtureZip("testdata.addressBook.addressBook.josh_ios15_ffs.zip"), folder.Path()));
    auto database = OpenDatabase(folder.File("AddressBook.sqlitedb"));
    ASSERT_TRUE(database);
    ScanBench bench;
    const ScanStatus status = ScanAddressBook(*database, bench.context);
    // The scanner's message is streamed out so that a failure explains itself.
    ASSERT_TRUE(status.ok()) << status.message;
    const auto contacts = bench.sink.Records<AddressBookRecord>(DataTypeAddressBook);
    // Asserted, not expected, so the indexing below never runs past the end.
    ASSERT_EQ(contacts.size(), 9u);
    EXPECT_EQ(Str(contacts[0]->name), "This Is DFIR Two");
    EXPECT_EQ(Str(contacts[0]->phone), "(919) 888-7386");
    EXPECT_EQ(Str(contacts[0]->email), "thisisdfirtwo@gmail.com");
    EXPECT_EQ(Str(contacts[1]->name), "Apple Inc.");  // an organisation
    EXPECT_EQ(Str(contacts[1]->phone), "1-800-MY-APPLE");
    // rfind(prefix, 0) == 0 checks that the string starts with the prefix.
    EXPECT_EQ(Str(contacts[2]->headUrl).rfind("https://gateway.icloud.com/contacts/", 0), 0u);
    EXPECT_EQ(Str(contacts[6]->name), "Josh Hickman");
    // A contact with several numbers gets them joined with ", " in one field.
    EXPECT_EQ(Str(contacts[6]->phone), "(919) 579-0479, (919) 391-2507");
    EXPECT_EQ(Str(contacts[7]->name), "Thom De'Fer");

    ContactNames names;
    ASSERT_TRUE(LoadContactNames(*database, names).ok());
    // The stored number is formatted with parentheses and spaces, yet lookup by its +1 form must
    // still find the name.
    EXPECT_EQ(names.Find("+19195790479"), "Josh Hickman");
    EXPECT_EQ(names.Find("JoshuaHickman957@gmail.com"), "Josh Hickman");
    // An unknown number yields an empty string rather than failing.
    EXPECT_EQ(names.Find("+19190000000"), "");
}

TEST(FixtureDatabases, NoteStoreOfIos17)
{
    ScanTestFolder folder;
    ASSERT_TRUE(UnzipFlat(FixtureZip("testdata.notes.notes.josh_ios17_ffs.zip"), folder.Path()));
    auto database = OpenDatabase(folder.File("NoteStore.sqlite"));
    ASSERT_TRUE(database);
    ScanBench bench;
    const ScanStatus status = ScanNoteStore(*database, bench.context);
    ASSERT_TRUE(status.ok()) << status.message;
    const auto notes = bench.sink.Records<MemoRecord>(DataTypeMemo);
    // Asserted first, so the fixed indexes below stay in range.
    ASSERT_EQ(notes.size(), 14u);  // Z_PK 9, 10, 14, 33, 35..44
    int deleted = 0;
    for (const auto* note : notes) {
        // The bool deleted flag adds 0 or 1 to the count.
        deleted += note->deleted;
        EXPECT_GT(note->time, 1577836800);  // all written 2020 or later
    }
    EXPECT_EQ(deleted, 2);
    // locked notes: their title, stored in the clear, after a lock mark; the body is encrypted
    const std::pair<std::size_t, std::string> locked[] = {
        {4, "Secure iOS 15 Note"}, {5, "iOS 14 Locked Note"}, {6, "My Super Secret Note"},
        {7, "My Secret Note"},     {8, "iOS 16 Secure Note"}, {13, "iOS 17 Locked Note"}};
    // The expected body is the scanner's lock mark (U+1F512 and a space) followed by the clear
    // title. The index is streamed so a failure names the note.
    for (const auto& [index, title] : locked) EXPECT_EQ(Str(notes[index]->body), "\xF0\x9F\x94\x92 " + title) << index;
    EXPECT_EQ(Str(notes[0]->body).rfind("iOS 15 Note", 0), 0u);
    // The expected value shifts the stored seconds from Apple's reference epoch to the Unix epoch.
    EXPECT_EQ(notes[0]->time, 705373021 + 978307200);
    EXPECT_EQ(Str(notes[1]->body).rfind("My First Note", 0), 0u);
    EXPECT_EQ(Str(notes[11]->body), "New Note");  // no note data: its title
    EXPECT_EQ(notes[11]->deleted, 1);
}

}  // namespace
