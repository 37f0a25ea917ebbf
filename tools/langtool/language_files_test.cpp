// The shipped language files: built from every source, every key of the English source
// present with a text in all twelve languages, and no English left in the others; a text
// with a count in the forms each language's grammar has.

#include "tools/langtool/language_source.h"

#include "foundation/language/count_text.h"
#include "foundation/language/language_text.h"
#include "foundation/language/message_keys.h"
#include "platform/text/utf.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

// The twelve languages whose sources and built .dat files the tests read; English is among them,
// so its own .dat is checked too.
const char* const kLanguages[] = {"en", "cn", "tr", "jp", "de", "es",
                                  "fr", "ko", "ar", "ru", "pt", "id"};

// The kind options of the four attachment pages ("Photos", "Videos", "Audio") under a key of
// each page.
std::set<std::wstring> AttachKindKeys(std::initializer_list<const wchar_t*> kinds)
{
    // Four pages per kind: a kind of Video gives optItem_Video_SMSAttach,
    // optItem_Video_MemoAttach, optItem_Video_WxAttach and optItem_Video_WaAttach.
    std::set<std::wstring> keys;
    for (const wchar_t* kind : kinds)
        for (const wchar_t* page : {L"SMSAttach", L"MemoAttach", L"WxAttach", L"WaAttach"})
            keys.insert(std::wstring(L"optItem_") + kind + L"_" + page);
    return keys;
}

// Takes keys by value and returns it with more added, so the lists above join in one expression.
std::set<std::wstring> With(std::set<std::wstring> keys, const std::set<std::wstring>& more)
{
    keys.insert(more.begin(), more.end());
    return keys;
}

// Words that are spelled the same as in English in that language.
const std::map<std::string, std::set<std::wstring>> kSameAsEnglish = {
    {"de", With({L"Byte_one", L"DataTypeVideo", L"Video", L"MsgBoxOK", L"PromptSubmit", L"PromptGotIt", L"KindVideos", L"KindAudio",
                 L"DeviceName", L"LISTHEADER_NAME", L"LISTHEADER_URL", L"LISTHEADER_STATE", L"LISTHEADER_WXNAME",
                 L"LISTHEADER_WXADDRESS", L"WxRegionLabel"},
                AttachKindKeys({L"Video", L"Voice"}))},
    {"id", With({L"Media", L"MsgBoxOK", L"PromptSubmit", L"PromptGotIt", L"KindAudio", L"DeviceModel",
                 L"LISTHEADER_EMAIL", L"LISTHEADER_URL", L"LISTHEADER_STATE"},
                AttachKindKeys({L"Voice"}))},
    {"fr", With({L"DataTypeSms", L"DataTypeAddressBook", L"DataTypeMemo", L"DataTypePhoto", L"MsgBoxOK",
                 L"PromptSubmit", L"PromptGotIt", L"KindPhotos", L"KindAudio", L"TipPause", L"LISTHEADER_HEADURL",
                 L"LISTHEADER_URL", L"LISTHEADER_TYPE", L"LISTHEADER_WXSIGN", L"CallDurationM", L"CallDurationS",
                 L"TotalText", L"TotalText_one", L"MaxTotalText", L"PageText", L"WxSignLabel"},
                AttachKindKeys({L"Photo", L"Voice"}))},
    {"jp", {L"MsgBoxOK", L"PromptSubmit", L"PromptGotIt", L"LISTHEADER_URL", L"LISTHEADER_WXID", L"WxIdLabel"}},
    {"ko", {L"LISTHEADER_URL", L"LISTHEADER_WXID", L"WxIdLabel"}},
    {"pt", {L"MsgBoxOK", L"PromptSubmit", L"PromptGotIt", L"LISTHEADER_URL", L"CallDurationM", L"CallDurationS"}},
    {"es", With({L"MsgBoxNo", L"KindAudio", L"LISTHEADER_URL", L"No", L"CallDurationM", L"CallDurationS",
                 L"SettingCommonTab"},
                AttachKindKeys({L"Voice"}))},
    {"tr", {L"LISTHEADER_URL"}},
    {"ru", {L"LISTHEADER_URL", L"WxIdLabel"}},
};

// Texts that hold no words of their own (a format of one argument), the same in every language.
const std::set<std::wstring> kWordless = {L"iTunesItemTitle1", L"RecoveredTypeCount"};

// A key may keep its English text when it is wordless for every language or listed for this
// language; a language without a list allows only the wordless keys.
bool MaySpellLikeEnglish(const std::string& language, const std::wstring& key)
{
    const auto words = kSameAsEnglish.find(language);
    return kWordless.contains(key) || (words != kSameAsEnglish.end() && words->second.contains(key));
}

ParsedLanguageSource ReadSource(const std::string& language)
{
    // Binary mode hands the parser the file's bytes unchanged.
    std::ifstream in(std::string(TESSALY_SOURCE_DIR) + "/language/" + language + ".txt",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseLanguageSource(text.str());
}

// The built file sits under the program directory, one .dat per language.
std::wstring DatFile(const std::string& language)
{
    return Utf8ToWide(std::string(TESSALY_PROGRAM_DIR) + "/language/" + language + ".dat");
}

// Text of key in section of a built language file; nothing when missing.
std::optional<std::wstring> Lookup(const std::string& language, const std::wstring& section,
                                   const std::wstring& key)
{
    // The buffer holds 259 characters and a terminator, which is why ValuesFitTheLookupBuffer caps
    // texts at 259; a missing key shows in the return value, not in the empty default.
    wchar_t buffer[260] = {};
    if (!ReadCompoundKeyValue(section, key, L"", buffer, 260, DatFile(language))) return std::nullopt;
    return std::wstring(buffer);
}

std::string Base64Decode(std::string_view encoded)
{
    // g_base64_decode allocates the bytes and sets length; the unique_ptr hands them to g_free
    // once they are copied into the string.
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> bytes(
        g_base64_decode(std::string(encoded).c_str(), &length), &g_free);
    return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

// Every category but other: the un-suffixed key holds the other text, and the key test checks that
// one.
const PluralCategory kFormCategories[] = {PluralCategory::kOne, PluralCategory::kTwo, PluralCategory::kFew,
                                          PluralCategory::kMany};

// The keys of a section's texts with a count: those that English gives a "_one" form.
std::set<std::wstring> CountedKeys(const LanguageSourceSection& section)
{
    std::set<std::wstring> keys;
    for (const auto& [key, text] : section.entries) keys.insert(key);
    // A key is counted when its _one form is also a key: with TotalText and TotalText_one both
    // present, TotalText is counted, TotalText_one is not.
    std::set<std::wstring> counted;
    for (const std::wstring& key : keys) {
        if (keys.contains(key + std::wstring(PluralSuffix(PluralCategory::kOne)))) counted.insert(key);
    }
    return counted;
}

// The form keys of a counted key, "TotalText_one" and so on.
bool IsFormOf(const std::set<std::wstring>& counted, const std::wstring& key)
{
    for (const PluralCategory category : kFormCategories) {
        const std::wstring_view suffix = PluralSuffix(category);
        // The stem must be a counted key, so X_two is a form only when X and X_one are both
        // entries; a key that equals the suffix alone never matches.
        if (key.size() > suffix.size() && key.ends_with(suffix) &&
            counted.contains(key.substr(0, key.size() - suffix.size())))
            return true;
    }
    return false;
}

// The categories other than "other" that the language's counts fall into.
std::set<PluralCategory> FormsOf(const std::string& language)
{
    std::set<PluralCategory> forms;
    // Samples counts 0 to 1000 and keeps the categories they fall into; for a language whose only
    // rule is 1 giving one, the set is {kOne}.
    for (std::int64_t count = 0; count <= 1000; ++count) forms.insert(CountCategory(Utf8ToWide(language), count));
    forms.erase(PluralCategory::kOther);
    return forms;
}

TEST(LanguageFiles, EveryLanguageHasEveryEnglishKey)
{
    const ParsedLanguageSource english = ReadSource("en");
    ASSERT_TRUE(english.ok()) << english.error;

    for (const char* language : kLanguages) {
        const ParsedLanguageSource source = ReadSource(language);
        // EXPECT rather than ASSERT, so a source that fails to parse still has its built keys
        // checked.
        EXPECT_TRUE(source.ok()) << language << ": " << source.error;
        std::string missing, untranslated;
        for (const auto& section : english.sections) {
            const std::wstring sectionName = Utf8ToWide(section.name);
            const std::set<std::wstring> counted = CountedKeys(section);
            for (const auto& [key, englishText] : section.entries) {
                if (IsFormOf(counted, key)) continue;  // the forms a language has: the next test
                const auto text = Lookup(language, sectionName, key);
                const std::string where = " [" + section.name + "] " + WideToUtf8(key);
                // A key counts as missing when its lookup fails or gives an empty text.
                if (!text || text->empty())
                    missing += where;
                else if (std::string(language) != "en" && *text == englishText &&
                         !MaySpellLikeEnglish(language, key))
                    untranslated += where;
            }
        }
        // Keys are gathered into strings, so one failure lists every offending key of the language
        // at once.
        EXPECT_EQ(missing, "") << language << ".dat lacks these keys";
        EXPECT_EQ(untranslated, "") << language << ".dat keeps the English text of these keys";
    }
}

// The words of Latin letters in a text, three letters or more, in lower case.
std::set<std::wstring> LatinWords(const std::wstring& text)
{
    std::set<std::wstring> words;
    std::wstring word;
    // The appended space ends the last word, so it is flushed like the others.
    for (const wchar_t c : text + L" ") {
        // Basic Latin letters to Latin Extended-B, without the signs of multiplication and division
        const bool latin = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                           (c >= 0x00C0 && c < 0x0250 && c != 0x00D7 && c != 0x00F7);
        // Words are compared in lower case, so URL and url are one word.
        if (latin) word += static_cast<wchar_t>(std::towlower(c));
        else if (!word.empty()) {
            // Shorter runs are dropped, so two-letter tokens never count as foreign.
            if (word.size() >= 3) words.insert(word);
            word.clear();
        }
    }
    return words;
}

// Words of another language copied into a language of another script (Turkish under
// Traditional Chinese) pass the check for English: a text of those languages holds no word
// of Latin letters that its English text lacks (names such as WeChat and URL it keeps).
TEST(LanguageFiles, LanguagesOfOtherScriptsHoldNoForeignWords)
{
    const ParsedLanguageSource english = ReadSource("en");
    ASSERT_TRUE(english.ok()) << english.error;
    // The English words of each section and key, built once for every language checked.
    std::map<std::pair<std::string, std::wstring>, std::set<std::wstring>> englishWords;
    for (const auto& section : english.sections)
        for (const auto& [key, text] : section.entries) englishWords[{section.name, key}] = LatinWords(text);
    // Only these six languages are checked; in them every Latin word needs a match in the English
    // text of its key.
    for (const char* language : {"cn", "tr", "jp", "ko", "ar", "ru"}) {
        const ParsedLanguageSource source = ReadSource(language);
        ASSERT_TRUE(source.ok()) << language << ": " << source.error;
        std::string foreign;
        for (const auto& section : source.sections) {
            for (const auto& [key, text] : section.entries) {
                // A plural form is held against the English text of its key.
                std::wstring base = key;
                // A suffix is stripped only while the key has no English entry: TotalText_few,
                // absent in English, is held against TotalText, while TotalText_one keeps its own
                // English text.
                for (const PluralCategory category : kFormCategories)
                    if (base.ends_with(PluralSuffix(category)) && !englishWords.contains({section.name, base}))
                        base.resize(base.size() - PluralSuffix(category).size());
                // operator[] gives an empty set for a key English lacks, so every Latin word of
                // that text is reported.
                const std::set<std::wstring>& known = englishWords[{section.name, base}];
                for (const std::wstring& word : LatinWords(text))
                    if (!known.contains(word)) foreign += " [" + section.name + "] " + WideToUtf8(key + L": " + word);
            }
        }
        EXPECT_EQ(foreign, "") << language << " holds words of another language";
    }
}

TEST(LanguageFiles, EnglishHasTheKeysTheCodeLooksUp)
{
    const std::string_view encodedMessageKeys[] = {
        EncodedAnalyseError,   EncodedConnectError,          EncodedDiffiTunesPass,
        EncodedDiskNoSpace,    EncodedDownloadDecodeFailed,  EncodedDownloadErr,
        EncodedDriverInstallFailed, EncodedEmptyiTunesPass,  EncodedErrBackup,
        EncodedFileIsNoExists, EncodedHasUpdate,             EncodedInputSuggest,
        EncodedInvalidiTunesPassword, EncodedLowOS,          EncodedNoSelectFile,
        EncodedNoSelectType,   EncodedNoVersion,             EncodedNotUpdate,
        EncodedSuggestFail,    EncodedSuggestOK,             EncodedSureGoHome,
        EncodedTooMuchDevices, EncodedUpdating,
    };
    std::string missing;
    for (const std::string_view encoded : encodedMessageKeys) {
        // The message keys are held base64-encoded; each is decoded before its lookup in the
        // Message section.
        const std::string key = Base64Decode(encoded);
        if (!Lookup("en", L"Message", Utf8ToWide(key))) missing += " [Message] " + key;
    }
    // Each pair is a section and key that must exist in the English .dat.
    const std::pair<const wchar_t*, const wchar_t*> plainKeys[] = {
        {L"Message", L"Title"}, {L"UI", L"Byte"},        {L"UI", L"SkinLost"},
        {L"UI", L"Unknown"},    {L"UI", L"ProductName"}, {L"UI", L"CloseProgram"},
        {L"UI", L"RecoverFile"}, {L"Message", L"DecryptFailedFiles"}, {L"Message", L"DecryptMissingFiles"},
        {L"UI", L"NoteNoText"},  {L"UI", L"NoteNoTextInFolder"},
        {L"UI", L"ScanProgress1"}, {L"UI", L"ScanProgress2"}, {L"UI", L"Media"},
        {L"UI", L"WxAccount"},     {L"UI", L"WxAccountAddressBook"},
        // The main window's own texts.
        {L"UI", L"NoInstalliTunes"}, {L"UI", L"TitleBackupChecking"}, {L"UI", L"TitleBackupMoving"},
        {L"UI", L"TitleBackuping"},  {L"UI", L"TitleAnalysing"},      {L"UI", L"RemainTime"},
        {L"UI", L"BackupIsEncrypted"}, {L"UI", L"IsEncrypted"},       {L"UI", L"ScanningTip"},
        {L"UI", L"ScanSucTip"},      {L"UI", L"ChoosePath"},          {L"UI", L"iTunesItemTitle1"},
        {L"UI", L"iTunesItemTitle2"}, {L"UI", L"BtnSelectBackup"},    {L"UI", L"LogFile"},
        {L"UI", L"ChooseRecoverFolder"}, {L"UI", L"ChooseLogFolder"},
        {L"UI", L"DataTypeGroup1"},  {L"UI", L"DataTypeGroup2"},      {L"UI", L"DataTypeGroup3"},
        {L"UI", L"TooLowOS"},      {L"UI", L"DiskspaceNoEnough"}, {L"UI", L"BackupSize"},
        {L"UI", L"DrviceDownload"}, {L"UI", L"DrviceInstall"}, {L"UI", L"DrviceInstallUsbmuxd"}, {L"UI", L"DrviceInstallTools"},
        {L"Message", L"EncryptionNotRestored"},
        {L"Message", L"EncryptionRestored"}, {L"Message", L"ConnectErrorEncryptionOff"},
        {L"UI", L"CloseEncryptionOff"}, {L"UI", L"CloseProgramTitle"},
        {L"UI", L"CloseEncryptionSwitching"}, {L"UI", L"CloseEncryptionPasscode"}, {L"UI", L"CloseEncryptionNoAnswer"},
        {L"UI", L"EncryptionSwitchingOn"}, {L"UI", L"EncryptionWaitsPasscode"}, {L"UI", L"EncryptionNoAnswer"},
        {L"UI", L"CloseEncryptionPasscodeOrNoAnswer"}, {L"UI", L"EncryptionPasscodeOrNoAnswer"},
        {L"UI", L"ConnectReadingTitle"}, {L"UI", L"ConnectReadingTip"},
        {L"UI", L"BackupWaitsTurn"}, {L"UI", L"BackupErrorNoAnswer"},
        {L"UI", L"BackupError"}, {L"UI", L"BackupErrorConnection"},
        {L"UI", L"BackupErrorRefused"}, {L"UI", L"BackupErrorUnfinished"},
        {L"UI", L"Picture"},       {L"UI", L"Video"},      {L"UI", L"TimeUnknown"},
        {L"UI", L"TotalText"},     {L"UI", L"MaxTotalText"},
        {L"UI", L"Voice"},         {L"UI", L"Other"},
        {L"UI", L"RecoverTitle"},  {L"UI", L"InRecovering"}, {L"UI", L"StopRecover"},
        {L"UI", L"RecoverStop"},   {L"UI", L"SuccessTitle"}, {L"UI", L"RecoverSuccess"},
        {L"Message", L"RecoverFailedItems"},
        {L"UI", L"RecoverStoppedTitle"}, {L"UI", L"RecoverDiskFullTitle"}, {L"UI", L"RecoverIncompleteTitle"},
        {L"UI", L"RecoveredNothing"}, {L"UI", L"NotRecoveredItems"}, {L"Message", L"RecoverStoppedByUser"},
        {L"Message", L"RecoverStoppedDiskFull"}, {L"Message", L"RecoverCutByMovedFolder"},
        {L"Message", L"RecoverLogNamesMissing"}, {L"Message", L"RecoverOpenFolder"},
        {L"Message", L"RecoverKeptElsewhere"}, {L"Message", L"RecoverNoneKept"},
        {L"Message", L"RecoverFolderRemoved"}, {L"Message", L"OpenFolderGone"},
        // What is damaged in a backup.
        {L"Message", L"BackupFileListDamaged"}, {L"Message", L"BackupFileListUnreadable"},
        {L"Message", L"BackupFileListPartial"}, {L"Message", L"ScanTypesSkipped"},
        {L"Message", L"MissingFiles"}, {L"Message", L"MissingFileCount"},
        {L"Message", L"DecryptKeyDataDamaged"},
        // The install guide's button states.
        {L"UI", L"InstallNow"}, {L"UI", L"Downloading"}, {L"UI", L"Run"}, {L"UI", L"Installing"}, {L"UI", L"DLErr"},
    };
    for (const auto& [section, key] : plainKeys)
        if (!Lookup("en", section, key)) missing += " [" + WideToUtf8(section) + "] " + WideToUtf8(key);
    EXPECT_EQ(missing, "");
}

// The printf-style conversions of a text in their order ("%s", "%.1f", "%%"...).
std::vector<std::wstring> Conversions(const std::wstring& text)
{
    std::vector<std::wstring> found;
    // Each % starts a conversion: flags, width, precision and l are skipped and the next character
    // closes it, so %.1f stays whole and %% is one conversion whose second sign starts no other.
    for (std::size_t at = text.find(L'%'); at != std::wstring::npos; at = text.find(L'%', at)) {
        std::size_t end = at + 1;
        while (end < text.size() && std::wcschr(L"-+ #0123456789.l", text[end]) != nullptr) ++end;
        // A % at the very end gives % alone, since substr stops at the text's end.
        found.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    return found;
}

// Formats are filled by position: a translation that drops, adds or reorders a conversion
// shows a wrong text.
TEST(LanguageFiles, EveryTranslationKeepsTheEnglishConversions)
{
    const ParsedLanguageSource english = ReadSource("en");
    ASSERT_TRUE(english.ok()) << english.error;
    std::string differing;
    for (const char* language : kLanguages) {
        for (const auto& section : english.sections) {
            for (const auto& [key, englishText] : section.entries) {
                const auto text = Lookup(language, Utf8ToWide(section.name), key);
                // Missing texts are left to the key test; present ones must match the English list
                // in content and order.
                if (text && Conversions(*text) != Conversions(englishText))
                    differing += std::string(" ") + language + ":[" + section.name + "] " + WideToUtf8(key);
            }
        }
    }
    EXPECT_EQ(differing, "");
}

TEST(LanguageFiles, ValuesFitTheLookupBuffer)
{
    std::string tooLong;
    // Reads the sources, not the .dat files, so a text too long is caught before it is cut.
    for (const char* language : kLanguages)
        for (const auto& section : ReadSource(language).sections)
            for (const auto& [key, text] : section.entries)
                if (Utf16Length(text) > 259) tooLong += std::string(" ") + language + ":" + WideToUtf8(key);
    EXPECT_EQ(tooLong, "") << "texts are cut to 259 characters";
}

// A text with a count has a form for every plural category of the language, each with
// the conversions of the English text, and no form the language's counts never take.
TEST(LanguageFiles, EveryCountedTextHasTheFormsOfItsLanguage)
{
    const ParsedLanguageSource english = ReadSource("en");
    ASSERT_TRUE(english.ok()) << english.error;
    std::string missing, surplus, differing;
    std::size_t countedTexts = 0;
    for (const char* language : kLanguages) {
        // The forms come from the language's own counts, not from English.
        const std::set<PluralCategory> forms = FormsOf(language);
        for (const auto& section : english.sections) {
            const std::wstring sectionName = Utf8ToWide(section.name);
            for (const std::wstring& key : CountedKeys(section)) {
                ++countedTexts;
                // The English text of the base key is the reference for the conversions of every
                // form.
                const auto englishText = Lookup("en", sectionName, key);
                ASSERT_TRUE(englishText.has_value());
                for (const PluralCategory category : kFormCategories) {
                    const std::wstring form = key + std::wstring(PluralSuffix(category));
                    const auto text = Lookup(language, sectionName, form);
                    const std::string where = std::string(" ") + language + ":[" + section.name + "] " + WideToUtf8(form);
                    // A form the language uses must be present and not empty.
                    if (forms.contains(category) && (!text || text->empty())) missing += where;
                    // A form the language never uses must be absent, even when its text is empty.
                    if (!forms.contains(category) && text) surplus += where;
                    // Any present form, needed or not, must keep the English conversions.
                    if (text && Conversions(*text) != Conversions(*englishText)) differing += where;
                }
            }
        }
    }
    // Keeps the test from passing with nothing checked when no English key has a _one form.
    EXPECT_GT(countedTexts, 0u);
    EXPECT_EQ(missing, "") << "forms the language's counts take";
    EXPECT_EQ(surplus, "") << "forms no count of the language takes";
    EXPECT_EQ(differing, "") << "forms whose conversions differ from the English text's";
}

}  // namespace
