// The parsers of what servers send: in the sanitizer build.
#include "foundation/net/file_signature.h"
#include "foundation/net/http_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(http_reply_parsers, BraceSlice)
{
    // The cases pin the slice from the first '{' to the last '}' after it, give empty text when no
    // '}' follows a '{', and require an embedded NUL to survive.
    const std::pair<std::string, std::string> cases[] = {
        {"head {\"a\":{\"b\":1}} tail", "{\"a\":{\"b\":1}}"},
        {"{}", "{}"},
        {"} before { after }", "{ after }"},
        {"} only backwards {", ""},
        {"no braces", ""},
        {"{ never closed", ""},
        {"", ""},
        {std::string("{\0}", 3), std::string("{\0}", 3)},
    };
    for (const auto& [body, slice] : cases) EXPECT_EQ(BraceSlice(body), slice) << body;
}

TEST(http_reply_parsers, SignatureFilesAndKeys)
{
    const std::string canonical(86, 'A');
    const std::string signature = canonical + "==";  // 64 zero bytes
    EXPECT_TRUE(ParseSignatureFile(signature));
    EXPECT_TRUE(ParseSignatureFile(" \r\n" + signature + "\r\n"));
    // Each rejected text differs from a valid one in one respect: length, padding bits, an inner
    // blank, cut padding, a foreign character, or a total size beyond kMaxSignatureFileBytes.
    const std::string bad[] = {
        "",
        signature.substr(0, 84) + "==",            // 63 bytes
        canonical + "AAAA",                         // 66 bytes
        canonical + "A=",                           // not canonical
        canonical.substr(0, 40) + " " + canonical.substr(40) + "==",  // a blank inside
        canonical + "=",                            // padding cut
        std::string(86, '*') + "==",                // outside the alphabet
        signature + std::string(kMaxSignatureFileBytes, ' '),
    };
    for (const std::string& text : bad) EXPECT_FALSE(ParseSignatureFile(text)) << text;

    // 43 digits and one '=' decode to 32 bytes; an all-'B' text leaves non-zero unused bits in its
    // last digit, so it is not canonical.
    const std::string key = std::string(43, 'A') + "=";
    ASSERT_TRUE(ParsePublicKey(key));
    EXPECT_FALSE(ParsePublicKey(std::string(42, 'A') + "=="));
    EXPECT_FALSE(ParsePublicKey(std::string(43, 'B') + "=")) << "not canonical";
    EXPECT_FALSE(ParsePublicKey(signature));
    EXPECT_FALSE(ParsePublicKey(""));
}

} // namespace
