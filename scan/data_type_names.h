// The main window's table of the data types selected for the scan and of every type's
// display name in the current UI language. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDataTypeNames {
public:
    // Selects every type and loads the seventeen display names.
    CDataTypeNames();

    // Loads the seventeen names again after a language change; the selection stays.
    void ReloadNames();

    // True when selectedTypes holds any type of the group (given by its first bit).
    bool GroupHasSelectedTypes(std::uint32_t group) const;
    // Appends the group's selected types to list in ascending bit order; true when the list
    // is not empty afterwards (a value that is no group's first bit appends nothing).
    bool ListGroupSelectedTypes(std::uint32_t group, std::vector<int>& list) const;
    // True when selectedTypes holds any of the ten record types.
    bool HasRecordTypes() const;

    // Types selected for the scan; the main window writes it from its type check boxes.
    std::uint32_t selectedTypes;
    // Display name of each of the seventeen types, by type bit.
    std::map<int, std::wstring> names;
};
