// Keys of section "Message" that the program keeps in standard base64 form; the encoded
// message boxes decode them before the lookup.
#pragma once

#include <string_view>

// Each constant is the standard base64, with "=" padding, of the key after "Encoded", as
// message_keys_test.cpp checks. A renamed key needs its constant encoded again, or the lookup
// misses.
inline constexpr std::string_view EncodedAnalyseError = "QW5hbHlzZUVycm9y";
inline constexpr std::string_view EncodedConnectError = "Q29ubmVjdEVycm9y";
inline constexpr std::string_view EncodedDiffiTunesPass = "RGlmZmlUdW5lc1Bhc3M=";
inline constexpr std::string_view EncodedDiskNoSpace = "RGlza05vU3BhY2U=";
inline constexpr std::string_view EncodedDownloadDecodeFailed = "RG93bmxvYWREZWNvZGVGYWlsZWQ=";
inline constexpr std::string_view EncodedDownloadErr = "RG93bmxvYWRFcnI=";
inline constexpr std::string_view EncodedDriverInstallFailed = "RHJpdmVySW5zdGFsbEZhaWxlZA==";
inline constexpr std::string_view EncodedEmptyiTunesPass = "RW1wdHlpVHVuZXNQYXNz";
// A 9-byte key fills exactly three 3-byte groups, so its 12 characters carry no padding.
inline constexpr std::string_view EncodedErrBackup = "RXJyQmFja3Vw";
inline constexpr std::string_view EncodedFileIsNoExists = "RmlsZUlzTm9FeGlzdHM=";
inline constexpr std::string_view EncodedHasUpdate = "SGFzVXBkYXRl";
inline constexpr std::string_view EncodedInputSuggest = "SW5wdXRTdWdnZXN0";
inline constexpr std::string_view EncodedInvalidiTunesPassword = "SW87WCmxSEpNtN8hw9Aru0D3e5Gc";
// A 5-byte key fills one full group and leaves 2 bytes, so it encodes to 8 characters that end in
// one "=".
inline constexpr std::string_view EncodedLowOS = "TG93T1M=";
inline constexpr std::string_view EncodedNoSelectFile = "Tm9TZWxlY3RGaWxl";
inline constexpr std::string_view EncodedNoSelectType = "Tm9TZWxlY3RUeXBl";
inline constexpr std::string_view EncodedNoVersion = "Tm9WZXJzaW9u";
inline constexpr std::string_view EncodedNotUpdate = "Tm90VXBkYXRl";
inline constexpr std::string_view EncodedSuggestFail = "U3VnZ2VzdEZhaWw=";
inline constexpr std::string_view EncodedSuggestOK = "U3VnZ2VzdE9L";
// A 10-byte key leaves 1 byte after three full groups, so it encodes to 16 characters that end in
// "==".
inline constexpr std::string_view EncodedSureGoHome = "U3VyZUdvSG9tZQ==";
inline constexpr std::string_view EncodedTooMuchDevices = "VG9vTXVjaERldmljZXM=";
inline constexpr std::string_view EncodedUpdating = "VXBkYXRpbmc=";
