// The seventeen data types of scan results. Each is one bit of a 32-bit mask; the same
// value is the scan mask bit, the type of a result chain, the key of the result stores and
// the export selector. The enumerator's name is also the language key (section "UI") of the
// type's display name.
#pragma once

#include <cstdint>
#include <string>

enum DataType : std::uint32_t {
    DataTypeSms = 0x1,
    DataTypeCallHistory = 0x2,
    DataTypeAddressBook = 0x4,
    DataTypeBookMark = 0x8,
    DataTypeReminder = 0x10,
    DataTypeMemo = 0x20,
    DataTypeCalendar = 0x40,
    DataTypePhoto = 0x80,
    DataTypeVideo = 0x100,
    DataTypeSmsAttach = 0x200,
    DataTypeMemoAttach = 0x400,
    DataTypeVoice = 0x800,
    DataTypeWxAddressBook = 0x1000,
    DataTypeWxChat = 0x2000,
    DataTypeWxAttach = 0x4000,
    DataTypeWaChat = 0x8000,
    DataTypeWaAttach = 0x10000,
};

// Every type at once: the default scan mask.
inline constexpr std::uint32_t AllDataTypes = 0x1ffff;
// The three groups, each identified by its first bit.
inline constexpr std::uint32_t DataTypeGroup1Mask = 0x7f;     // phone data, first bit 0x1
inline constexpr std::uint32_t DataTypeGroup2Mask = 0xf80;    // media, first bit 0x80
inline constexpr std::uint32_t DataTypeGroup3Mask = 0x1f000;  // chat apps, first bit 0x1000
// The ten types whose results are record chains (the other seven deliver media records).
inline constexpr std::uint32_t RecordDataTypes = 0xb07f;

// The language key of a type ("DataTypeSms" ...); empty for a value that is not one type.
std::wstring DataTypeLangKey(std::uint32_t type);

// The mask of the group whose first bit is given (0x1, 0x80, 0x1000); 0 for any other value.
std::uint32_t DataTypeGroupMask(std::uint32_t group);

// Localized title of a group (its first bit): "DataTypeGroup1".."3" of section "UI"; empty
// for any other value.
std::wstring DataTypeGroupName(std::uint32_t group);

// Skin-relative icon of a type: "../default/icon/data_type_%x.png" with the bit in
// lower-case hexadecimal.
std::wstring DataTypeIconPath(std::uint32_t type);
