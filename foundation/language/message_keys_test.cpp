/*
 * Checks every Encoded constant against glib's base64 encoding of its key, so a constant and its
 * key cannot drift apart.
 */
#include "foundation/language/message_keys.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Base64(std::string_view text)
{
    // g_base64_encode returns a newly allocated, zero-terminated string that the caller must free
    // with g_free; the unique_ptr frees it after the copy into std::string.
    std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()), &g_free);
    return encoded.get();
}

TEST(MessageKeys, StoredFormsAreTheBase64OfTheirKeys)
{
    // The keys are plain ASCII, so their bytes, and with them the encoding, do not depend on a
    // character set.
    const std::pair<std::string_view, const char*> cases[] = {
        {EncodedAnalyseError, "AnalyseError"},
        {EncodedConnectError, "ConnectError"},
        {EncodedDiffiTunesPass, "DiffiTunesPass"},
        {EncodedDiskNoSpace, "DiskNoSpace"},
        {EncodedDownloadDecodeFailed, "DownloadDecodeFailed"},
        {EncodedDownloadErr, "DownloadErr"},
        {EncodedDriverInstallFailed, "DriverInstallFailed"},
        {EncodedEmptyiTunesPass, "EmptyiTunesPass"},
        {EncodedErrBackup, "ErrBackup"},
        {EncodedFileIsNoExists, "FileIsNoExists"},
        {EncodedHasUpdate, "HasUpdate"},
        {EncodedInputSuggest, "InputSuggest"},
        {EncodedInvalidiTunesPassword, "InvalidiTunesPassword"},
        {EncodedLowOS, "LowOS"},
        {EncodedNoSelectFile, "NoSelectFile"},
        {EncodedNoSelectType, "NoSelectType"},
        {EncodedNoVersion, "NoVersion"},
        {EncodedNotUpdate, "NotUpdate"},
        {EncodedSuggestFail, "SuggestFail"},
        {EncodedSuggestOK, "SuggestOK"},
        {EncodedSureGoHome, "SureGoHome"},
        {EncodedTooMuchDevices, "TooMuchDevices"},
        {EncodedUpdating, "Updating"},
    };
    // Printing the key on a mismatch names the failing constant.
    for (const auto& [stored, key] : cases) EXPECT_EQ(stored, Base64(key)) << key;
}

}  // namespace
