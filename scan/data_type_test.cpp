/*
 * Tests the data type helpers and CDataTypeNames against two temporary language files whose "UI"
 * texts are each key with an "en:" or "de:" prefix, so a loaded name shows which file it came
 * from. The cases cover group listing and record detection for several selections, values that are
 * no group's first bit, icon paths, and reloading names after a language change.
 */
#include "scan/data_type.h"
#include "scan/data_type_names.h"

#include "foundation/language/language_test_fixture.h"

#include <gtest/gtest.h>

namespace {

// One entry per type key and per group key, valued prefix plus key.
std::vector<LanguageEntry> NamesWithPrefix(const std::wstring& prefix)
{
    std::vector<LanguageEntry> entries;
    for (std::uint32_t type = 1; type & AllDataTypes; type <<= 1)
        entries.emplace_back(DataTypeLangKey(type), prefix + DataTypeLangKey(type));
    for (const wchar_t* group : {L"DataTypeGroup1", L"DataTypeGroup2", L"DataTypeGroup3"})
        entries.emplace_back(group, prefix + group);
    return entries;
}

class DataTypeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.Write("en.dat", {{"UI", NamesWithPrefix(L"en:")}});
        folder_.Write("de.dat", {{"UI", NamesWithPrefix(L"de:")}});
        // The tests expect "en:" texts while LanguageId is 0.
        LanguageId = 0;
    }
    TempLanguageFolder folder_;
};

TEST_F(DataTypeTest, GroupsFollowTheSelection)
{
    struct Case {
        std::uint32_t selected;
        std::vector<int> group1, group2, group3;
        bool records;
    };
    // records follows RecordDataTypes (0xb07f): DataTypeWaChat (0x8000) and DataTypeCalendar
    // (0x40) are in it, the attachment and media bits are not.
    const Case cases[] = {
        {AllDataTypes,
         {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40},
         {0x80, 0x100, 0x200, 0x400, 0x800},
         {0x1000, 0x2000, 0x4000, 0x8000, 0x10000},
         true},
        {DataTypePhoto | DataTypeVoice, {}, {0x80, 0x800}, {}, false},
        {DataTypeWxAttach | DataTypeWaAttach, {}, {}, {0x4000, 0x10000}, false},
        {DataTypeWaChat, {}, {}, {0x8000}, true},
        {DataTypeCalendar | DataTypeVideo, {0x40}, {0x100}, {}, true},
        {0, {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        CDataTypeNames table;
        table.selectedTypes = c.selected;
        const std::pair<std::uint32_t, const std::vector<int>*> groups[] = {
            {0x1, &c.group1}, {0x80, &c.group2}, {0x1000, &c.group3}};
        for (const auto& [group, expected] : groups) {
            std::vector<int> listed;
            EXPECT_EQ(table.ListGroupSelectedTypes(group, listed), !expected->empty());
            EXPECT_EQ(listed, *expected) << std::hex << c.selected << " group " << group;
            EXPECT_EQ(table.GroupHasSelectedTypes(group), !expected->empty());
        }
        EXPECT_EQ(table.HasRecordTypes(), c.records) << std::hex << c.selected;
    }
}

TEST_F(DataTypeTest, OnlyAGroupsFirstBitNamesIt)
{
    CDataTypeNames table;
    for (const std::uint32_t notAGroup : {0x0u, 0x2u, 0x7fu, 0x100u, 0x2000u, 0x20000u}) {
        // The pre-filled 42 shows the call appends without clearing and returns true for the
        // non-empty list.
        std::vector<int> listed{42};
        EXPECT_TRUE(table.ListGroupSelectedTypes(notAGroup, listed)) << "list was not empty";
        EXPECT_EQ(listed, std::vector<int>{42});
        listed.clear();
        EXPECT_FALSE(table.ListGroupSelectedTypes(notAGroup, listed));
        EXPECT_FALSE(table.GroupHasSelectedTypes(notAGroup)) << notAGroup;
        EXPECT_EQ(DataTypeGroupName(notAGroup), L"") << notAGroup;
    }
    EXPECT_EQ(DataTypeGroupName(0x1), L"en:DataTypeGroup1");
    EXPECT_EQ(DataTypeGroupName(0x80), L"en:DataTypeGroup2");
    EXPECT_EQ(DataTypeGroupName(0x1000), L"en:DataTypeGroup3");
}

TEST_F(DataTypeTest, IconPathsUseTheBitInLowerCaseHex)
{
    const std::pair<std::uint32_t, const wchar_t*> cases[] = {
        {DataTypeSms, L"../default/icon/data_type_1.png"},
        {DataTypeWxAttach, L"../default/icon/data_type_4000.png"},
        {DataTypeWaAttach, L"../default/icon/data_type_10000.png"},
        {DataTypeMemoAttach, L"../default/icon/data_type_400.png"},
        {DataTypeWxChat, L"../default/icon/data_type_2000.png"},
    };
    for (const auto& [type, path] : cases) EXPECT_EQ(DataTypeIconPath(type), path);
}

TEST_F(DataTypeTest, NamesFollowTheLanguageAndKeepTheSelection)
{
    CDataTypeNames table;
    EXPECT_EQ(table.selectedTypes, AllDataTypes);
    ASSERT_EQ(table.names.size(), 17u);
    EXPECT_EQ(table.names.at(DataTypeSms), L"en:DataTypeSms");
    EXPECT_EQ(table.names.at(DataTypeWaAttach), L"en:DataTypeWaAttach");

    table.selectedTypes = DataTypePhoto | DataTypeVoice;
    // The tests expect "de:" names under this language; the selection must survive the reload.
    LanguageId = 1141;
    table.ReloadNames();
    EXPECT_EQ(table.selectedTypes, DataTypePhoto | DataTypeVoice);
    ASSERT_EQ(table.names.size(), 17u);
    for (const auto& [type, name] : table.names)
        EXPECT_EQ(name, L"de:" + DataTypeLangKey(static_cast<std::uint32_t>(type)));

    LanguageId = 864;  // no ar.dat: names become empty, not stale
    table.ReloadNames();
    for (const auto& [type, name] : table.names) EXPECT_EQ(name, L"") << type;
}

}  // namespace
