// Manifest.mbdb records, built byte by byte the way iOS 5 to 9 write them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "backup/manifest/mbdb_reader.h"
#include "backup/manifest/tests/backup_builder.h"

namespace {

using backup_builder::MbdbBytes;
using backup_builder::MbdbFile;

const uint8_t* Bytes(const std::string& data)
{
    return reinterpret_cast<const uint8_t*>(data.data());
}

// Every record up to the end or the damage, and the last step.
std::vector<MbdbRecord> ReadAll(const std::string& data, MbdbStep& last, std::size_t& stoppedAt)
{
    // Next is called until it returns something other than Record. The position read afterwards is
    // the end of the data for End and the truncated record's start for Truncated.
    MbdbReader reader(Bytes(data), data.size());
    std::vector<MbdbRecord> records;
    MbdbRecord record;
    while ((last = reader.Next(record)) == MbdbStep::Record) records.push_back(record);
    stoppedAt = reader.Position();
    return records;
}

TEST(MbdbReader, HeaderOfVersionFiveOnly)
{
    // Explicit lengths keep the zero byte of the version, where a plain C string would end.
    const std::pair<std::string, bool> cases[] = {
        {std::string("mbdb\x05\x00", 6), true},
        {std::string("mbdb\x05\x00rest", 10), true},
        {std::string("mbdb\x04\x00", 6), false},
        {std::string("mbdb\x05", 5), false},
        {std::string("mbdx\x05\x00", 6), false},
        {"", false},
    };
    for (const auto& [data, valid] : cases) EXPECT_EQ(IsMbdbHeader(Bytes(data), data.size()), valid);
}

TEST(MbdbReader, FieldsInOrderPropertiesSkippedEmptyStrings)
{
    MbdbFile first;
    first.domain = "HomeDomain";
    first.relativePath = "Library/SMS/sms.db";
    first.size = 0x1'2345'6789;  // above 4 GiB: 64 bits end to end
    // The empty value has length zero. The second record parses only if every property string is
    // skipped exactly.
    first.properties = {{"com.apple.assetsd.UUID", "0123"}, {"k", ""}};
    MbdbFile second;
    second.domain = "AppDomain-com.tencent.xin";
    second.relativePath = std::nullopt;  // 0xFFFF: empty, nothing follows the length
    second.times[0] = 7;
    second.times[1] = 8;
    second.times[2] = 9;
    const std::string data = MbdbBytes({first, second});

    MbdbStep last{};
    std::size_t stoppedAt = 0;
    const auto records = ReadAll(data, last, stoppedAt);
    EXPECT_EQ(last, MbdbStep::End);
    // End leaves the position at the very end, with no byte unread.
    EXPECT_EQ(stoppedAt, data.size());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].domain, "HomeDomain");
    EXPECT_EQ(records[0].relativePath, "Library/SMS/sms.db");
    EXPECT_EQ(records[0].size, 0x1'2345'6789u);
    EXPECT_EQ(records[0].firstTime, 1400000001u);
    EXPECT_EQ(records[0].secondTime, 1400000002u);
    EXPECT_EQ(records[0].thirdTime, 1400000003u);
    EXPECT_EQ(records[1].domain, "AppDomain-com.tencent.xin");
    EXPECT_EQ(records[1].relativePath, "");
    EXPECT_EQ(records[1].firstTime, 7u);
    EXPECT_EQ(records[1].thirdTime, 9u);
}

TEST(MbdbReader, DamageStopsAtTheRecordWithoutReadingPastTheEnd)
{
    MbdbFile file;
    file.domain = "HomeDomain";
    file.relativePath = "Library/Notes/notes.sqlite";
    const std::string one = MbdbBytes({file});
    const std::string two = MbdbBytes({file, file});
    // The bytes of one are the header and one record, so their length is the offset where the
    // second record begins in two.
    const std::size_t secondStart = one.size();

    struct Case {
        const char* what;
        std::string data;
        std::size_t records;
        MbdbStep last;
    };
    // With one byte left, each of the five strings reads as empty without moving, and 1 byte is
    // less than the 40-byte fixed part. Cutting one byte from the end leaves 39 of those 40.
    const Case cases[] = {
        {"only the header", std::string("mbdb\x05\x00", 6), 0, MbdbStep::End},
        {"fixed part cut by one byte", two.substr(0, two.size() - 1), 1, MbdbStep::Truncated},
        {"one byte of the next record", two.substr(0, secondStart + 1), 1, MbdbStep::Truncated},
        // The domain's length says more bytes than there are: read as empty, then the
        // fixed part runs out.
        {"string runs past the end", two.substr(0, secondStart + 5), 1, MbdbStep::Truncated},
    };
    for (const Case& c : cases) {
        MbdbStep last{};
        std::size_t stoppedAt = 0;
        const auto records = ReadAll(c.data, last, stoppedAt);
        EXPECT_EQ(records.size(), c.records) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
        // For secondStart + 5, the domain's length 10 exceeds the 3 bytes left. Then "Ho" gives a
        // length far above the 1 byte left, so the reader rewinds to secondStart.
        if (c.last == MbdbStep::Truncated) {
            EXPECT_EQ(stoppedAt, secondStart) << c.what;
        }
    }
}

TEST(MbdbReader, PropertyStringRunningOutKeepsTheRecord)
{
    MbdbFile file;
    file.domain = "HomeDomain";
    file.relativePath = "a";
    file.properties = {{"name", "value"}};
    std::string data = MbdbBytes({file});
    data.resize(data.size() - 3);  // the property value's bytes are missing
    MbdbStep last{};
    std::size_t stoppedAt = 0;
    const auto records = ReadAll(data, last, stoppedAt);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].relativePath, "a");
    // The value reads as empty with the position after its length; the two bytes left are
    // no record.
    EXPECT_EQ(last, MbdbStep::Truncated);
    // Cutting 3 of the 5 bytes of "value" leaves 2. On the next step those 2 read as an oversized
    // length, the fixed part does not fit, and the reader rewinds to them, which is the size minus
    // 2.
    EXPECT_EQ(stoppedAt, data.size() - 2);
}

TEST(MbdbReader, RandomDamageNeverReadsOutside)
{
    std::vector<MbdbFile> files(20);
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i].domain = "HomeDomain";
        files[i].relativePath = "Library/file" + std::to_string(i);
        // Property values of 0 to 19 bytes vary the record lengths, so damage lands on different
        // fields.
        files[i].properties = {{"p", std::string(i, 'x')}};
    }
    const std::string clean = MbdbBytes(files);
    // A fixed seed makes every run damage the same bytes, so a failure repeats.
    std::mt19937 random(20240601);
    for (int round = 0; round < 300; ++round) {
        std::string data = clean;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            // Bytes are only overwritten after the header, so the header stays valid and the
            // damage hits records only.
            data[kMbdbHeaderSize + random() % (data.size() - kMbdbHeaderSize)] =
                static_cast<char>(random());
        }
        // The cut keeps anything from the header alone up to the whole file; the +1 allows no cut
        // at all.
        data.resize(kMbdbHeaderSize + random() % (data.size() - kMbdbHeaderSize + 1));
        MbdbReader reader(Bytes(data), data.size());
        MbdbRecord record;
        std::size_t steps = 0;
        while (reader.Next(record) == MbdbStep::Record) {
            ASSERT_LE(reader.Position(), data.size());
            // A Record step consumes at least the 40-byte fixed part, so there are always fewer
            // records than bytes. A reader that stopped advancing fails here instead of looping
            // forever.
            ASSERT_LT(++steps, data.size());
        }
    }
}

}  // namespace
