/*
 * Keeps the scan's selected type mask next to each type's display name, and answers group and
 * record questions by masking selectedTypes with the group or record masks.
 */
#include "scan/data_type_names.h"

#include "foundation/language/language_text.h"
#include "scan/data_type.h"

CDataTypeNames::CDataTypeNames() : selectedTypes(AllDataTypes)
{
    ReloadNames();
}

void CDataTypeNames::ReloadNames()
{
    // The bit runs 0x1 to 0x10000 and stops at 0x20000, outside AllDataTypes: 17 passes, each
    // overwriting its entry, so names keeps 17 entries.
    for (std::uint32_t type = 1; type & AllDataTypes; type <<= 1)
        names[static_cast<int>(type)] = LoadLangString(DataTypeLangKey(type), L"UI");
}

bool CDataTypeNames::GroupHasSelectedTypes(std::uint32_t group) const
{
    return (selectedTypes & DataTypeGroupMask(group)) != 0;
}

bool CDataTypeNames::ListGroupSelectedTypes(std::uint32_t group, std::vector<int>& list) const
{
    // A value that is no group's first bit gives mask 0 and appends nothing; list is never
    // cleared, so a non-empty caller list still returns true.
    const std::uint32_t selected = selectedTypes & DataTypeGroupMask(group);
    for (std::uint32_t type = 1; type & AllDataTypes; type <<= 1)
        if (selected & type) list.push_back(static_cast<int>(type));
    return !list.empty();
}

bool CDataTypeNames::HasRecordTypes() const
{
    return (selectedTypes & RecordDataTypes) != 0;
}
