/*
 * Checks every LCID of the table against its id and some unknown LCIDs against 0. It also checks
 * that each id writes its first LCID and reads back from it, and which locale names give an id.
 */
#include "foundation/settings/language_id.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageId, LcidsMapToIds)
{
    const struct {
        unsigned lcid;
        int id;
    } cases[] = {
        {1025, 864}, {2049, 864}, {3073, 864}, {4097, 864},  {5121, 864},  {6145, 864},  {7169, 864},
        {8193, 864}, {9217, 864}, {10241, 864}, {11265, 864}, {12289, 864}, {13313, 864}, {14337, 864},
        {15361, 864}, {16385, 864}, {1028, 950}, {1031, 1141}, {1034, 1145}, {1036, 863}, {1041, 932},
        {1042, 1361}, {1046, 860}, {2070, 860}, {1049, 866},  {1057, 1057}, {2052, 936},
        {1033, 0},   {3076, 0},   {17409, 0},  {0, 0},
    };
    // Streaming the LCID into a failure names the case that failed.
    for (const auto& c : cases) EXPECT_EQ(LcidToLanguageId(c.lcid), c.id) << c.lcid;
}

TEST(LanguageId, IdsMapToTheLcidWrittenAndBack)
{
    const struct {
        int id;
        unsigned lcid;
    } cases[] = {
        {860, 1046}, {863, 1036}, {864, 9217}, {866, 1049}, {932, 1041}, {936, 2052}, {950, 1028},
        {1057, 1057}, {1141, 1031}, {1145, 1034}, {1361, 1042}, {0, 1033}, {1252, 1033}, {949, 1033},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageIdToLcid(c.id), c.lcid) << c.id;
        // 1033 has no row and reads as 0, so only LCIDs that come from a row are expected to read
        // back to their id.
        if (c.lcid != 1033) {
            EXPECT_EQ(LcidToLanguageId(c.lcid), c.id) << c.id;
        }
    }
}

// "C", "POSIX", "jam_JM" and "" show that only a language part of exactly "ja" or "zh" gives an
// id; the "zh" rows show the territory choosing between 936 and 950.
TEST(LanguageId, OnlyJapaneseAndChineseComeFromTheLocale)
{
    const struct {
        const char* locale;
        int id;
    } cases[] = {
        {"ja_JP.UTF-8", 932}, {"ja", 932},          {"zh_CN.UTF-8", 936}, {"zh_SG", 936},
        {"zh", 936},          {"zh_TW.UTF-8", 950}, {"zh_HK.Big5", 950},  {"zh_MO@x", 950},
        {"ru_RU.UTF-8", 0},   {"de_DE", 0},         {"C", 0},             {"POSIX", 0},
        {"jam_JM", 0},        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageIdFromLocaleName(c.locale), c.id) << c.locale;
}

} // namespace
