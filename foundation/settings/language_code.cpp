/*
 * Maps each listed language id to the two-letter stem of its language file with a plain switch,
 * every other id falling to English.
 */
#include "foundation/settings/language_code.h"

std::wstring_view LanguageCode(int languageId)
{
    switch (languageId) {
        case 860: return L"pt";
        case 863: return L"fr";
        case 864: return L"ar";
        case 866: return L"ru";
        case 932: return L"jp";
        case 936: return L"cn";
        case 950: return L"tr";
        case 1057: return L"id";
        case 1141: return L"de";
        case 1145: return L"es";
        case 1361: return L"ko";
        default: return L"en";
    }
}
