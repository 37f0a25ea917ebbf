// The per-language rows of the endpoint table: which help pages, feedback language, locale
// name and language tag each UI language uses.
#pragma once

#include <array>
#include <cstddef>

struct LanguageEndpoints {
    int languageId;                    // LanguageId of the row; 0 on the row for every other id
    const char* siteCode;              // "lang" of the uninstall feedback; also names the
                                       // language's help-site setting ("HelpSite_" + code)
    const wchar_t* helpPath;           // tutorial page on the language's help site
    const wchar_t* encryptionHelpPath; // encryption help page on the same site
    const wchar_t* localeName;         // appended as "?lc=" by the in-app web window
    const char* languageTag;           // language handed to the web view
};

// The last row serves every id not listed before it (English, Simplified Chinese...).
inline constexpr std::array kLanguageEndpoints{
    LanguageEndpoints{860, "pt", L"/howto/windows/2718.html", L"/howto/windows/encryption.html", L"pt_PT", "pt-BR"},
    LanguageEndpoints{863, "fr", L"/howto/ios/2699.html", L"/howto/ios/encryption.html", L"fr_FR", "fr-FR"},
    LanguageEndpoints{864, "ar", L"/howto/windows/2711.html", L"/howto/windows/encryption.html", L"ar_EG", "ar-SA"},
    LanguageEndpoints{866, "ru", L"/howto/windows/2706.html", L"/howto/windows/encryption.html", L"ru_RU", "ru-RU"},
    LanguageEndpoints{932, "jp", L"/howto/windows/2705.html", L"/howto/windows/encryption.html", L"ja_JP", "ja-JP"},
    LanguageEndpoints{950, "tw", L"/howto/ios/2704.html", L"/howto/ios/encryption.html", L"zh_HK", "zh-TW"},
    LanguageEndpoints{1057, "id", L"/howto/ios/2719.html", L"/howto/ios/encryption.html", L"id_ID", "id-ID"},
    LanguageEndpoints{1141, "de", L"/howto/windows/2700.html", L"/howto/windows/encryption.html", L"de_DE", "de-DE"},
    LanguageEndpoints{1145, "es", L"/howto/windows/2710.html", L"/howto/windows/encryption.html", L"es_ES", "es-ES"},
    LanguageEndpoints{1361, "kr", L"/howto/ios/2702.html", L"/howto/ios/encryption.html", L"ko_KR", "ko-KR"},
    LanguageEndpoints{0, "en", L"/howto/ios/2680.html", L"/howto/ios/encryption.html", L"en_GB", "en-US"},
};

// Index into kLanguageEndpoints of the row that serves the language id.
std::size_t LanguageEndpointsIndex(int languageId);
