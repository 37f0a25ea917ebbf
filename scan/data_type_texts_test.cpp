// The shipped language files name every data type and group in every language.

#include "scan/data_type.h"
#include "scan/data_type_names.h"

#include "foundation/language/language_text.h"
#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(DataTypeTexts, EveryLanguageNamesEveryTypeAndGroup)
{
    // ProgramFolder is set once, before any table in the loop is built.
    ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
    const int languages[] = {0, 936, 950, 932, 1141, 1145, 863, 1361, 864, 866, 860, 1057};
    for (const int language : languages) {
        // LanguageId is switched before each CDataTypeNames is constructed, so each table is built
        // in that language.
        LanguageId = language;
        const CDataTypeNames table;
        std::set<std::wstring> distinct;
        for (const auto& [type, name] : table.names) {
            EXPECT_FALSE(name.empty()) << "language " << language << " type " << std::hex << type;
            distinct.insert(name);
        }
        // The set keeps each text once, so it reaches 17 only when that many different names
        // exist; two types sharing a name leave it smaller.
        EXPECT_EQ(distinct.size(), 17u) << "two types share a name in language " << language;
        // Each of these three group bits must also have a non-empty name in every language.
        for (const std::uint32_t group : {0x1u, 0x80u, 0x1000u})
            EXPECT_FALSE(DataTypeGroupName(group).empty())
                << "language " << language << " group " << std::hex << group;
    }
}

}  // namespace
