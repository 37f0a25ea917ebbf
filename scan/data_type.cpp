/*
 * Turns a single data type bit, or a group's first bit, into its language key, group mask,
 * localized group title or icon path. A value that is not exactly one type or one group's first
 * bit gives an empty text or a zero mask; only the icon path formats any value it gets.
 */
#include "scan/data_type.h"

#include "foundation/language/language_text.h"

#include <cwchar>

std::wstring DataTypeLangKey(std::uint32_t type)
{
    // Only single type bits match: a combination such as 0x3 falls to the default and gives an
    // empty key.
    switch (type) {
        case DataTypeSms: return L"DataTypeSms";
        case DataTypeCallHistory: return L"DataTypeCallHistory";
        case DataTypeAddressBook: return L"DataTypeAddressBook";
        case DataTypeBookMark: return L"DataTypeBookMark";
        case DataTypeReminder: return L"DataTypeReminder";
        case DataTypeMemo: return L"DataTypeMemo";
        case DataTypeCalendar: return L"DataTypeCalendar";
        case DataTypePhoto: return L"DataTypePhoto";
        case DataTypeVideo: return L"DataTypeVideo";
        case DataTypeSmsAttach: return L"DataTypeSmsAttach";
        case DataTypeMemoAttach: return L"DataTypeMemoAttach";
        case DataTypeVoice: return L"DataTypeVoice";
        case DataTypeWxAddressBook: return L"DataTypeWxAddressBook";
        case DataTypeWxChat: return L"DataTypeWxChat";
        case DataTypeWxAttach: return L"DataTypeWxAttach";
        case DataTypeWaChat: return L"DataTypeWaChat";
        case DataTypeWaAttach: return L"DataTypeWaAttach";
        default: return L"";
    }
}

std::uint32_t DataTypeGroupMask(std::uint32_t group)
{
    // Groups are named by their first bit only: 0x1, 0x80 or 0x1000; any other value, including a
    // group's whole mask, gives 0.
    switch (group) {
        case 0x1: return DataTypeGroup1Mask;
        case 0x80: return DataTypeGroup2Mask;
        case 0x1000: return DataTypeGroup3Mask;
        default: return 0;
    }
}

std::wstring DataTypeGroupName(std::uint32_t group)
{
    switch (group) {
        case 0x1: return LoadLangString(L"DataTypeGroup1", L"UI");
        case 0x80: return LoadLangString(L"DataTypeGroup2", L"UI");
        case 0x1000: return LoadLangString(L"DataTypeGroup3", L"UI");
        default: return L"";
    }
}

std::wstring DataTypeIconPath(std::uint32_t type)
{
    wchar_t path[64] = {};
    // %x writes lower-case hexadecimal without a prefix, so 0x4000 gives "data_type_4000.png";
    // eight digits at most fit easily in 64 characters.
    std::swprintf(path, sizeof path / sizeof path[0], L"../default/icon/data_type_%x.png", type);
    return path;
}
