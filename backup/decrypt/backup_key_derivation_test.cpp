#include "backup/decrypt/backup_key_derivation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backup/decrypt/class_keys.h"
#include "backup/decrypt/tests/encrypted_backup_builder.h"

namespace {

std::span<const std::uint8_t> Span(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> Vec(const SecretBytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

struct Pbkdf2Vector {
    std::string password;
    std::string salt;
    std::uint32_t iterations;
    const char* derived;
};

// RFC 6070.
TEST(Pbkdf2, HmacSha1Vectors)
{
    const Pbkdf2Vector vectors[] = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& v : vectors) {
        const auto expected = HexBytes(v.derived);
        EXPECT_EQ(Vec(Pbkdf2HmacSha1(Span(v.password), Span(v.salt), v.iterations, expected.size())),
                  expected)
            << v.derived;
    }
}

// RFC 7914 section 11 and the widely published "password"/"salt" SHA-256 set.
TEST(Pbkdf2, HmacSha256Vectors)
{
    const Pbkdf2Vector vectors[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef31"
         "7c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b317"
         "6a272bdebba1d078478f62b397f33c8d"},
        {"password", "salt", 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const auto& v : vectors) {
        const auto expected = HexBytes(v.derived);
        EXPECT_EQ(Vec(Pbkdf2HmacSha256(Span(v.password), Span(v.salt), v.iterations, expected.size())),
                  expected)
            << v.derived;
    }
}

std::vector<std::uint8_t> Number(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// The published keybag vectors: the password through both PBKDF2 steps, then the class
// key unwrapped with the passcode key.
TEST(BackupKeyDerivation, KeybagVectors)
{
    std::ifstream in(TESSALY_TESTDATA_DIR "/keybag-vectors.txt");
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string hash, password, expected;
        std::getline(fields, hash, '\t');
        std::getline(fields, password, '\t');
        std::getline(fields, expected, '\t');
        std::vector<std::string> parts;
        std::istringstream star(hash);
        for (std::string part; std::getline(star, part, '*');)
            parts.push_back(part);
        ASSERT_EQ(parts.size(), 7u) << line;

        Keybag keybag;
        keybag.header["ITER"] = Number(static_cast<std::uint32_t>(std::stoul(parts[3])));
        keybag.header["SALT"] = HexBytes(parts[4]);
        keybag.header["DPIC"] = Number(static_cast<std::uint32_t>(std::stoul(parts[5])));
        keybag.header["DPSL"] = HexBytes(parts[6]);
        keybag.classes[1].clas = 1;
        keybag.classes[1].wrap = 2;
        keybag.classes[1].wpky = HexBytes(parts[2]);

        const SecretBytes secret(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
        SecretBytes passcodeKey;
        ASSERT_EQ(DerivePasscodeKey(keybag, secret, passcodeKey), KdfStatus::kOk);
        ClassKeys classKeys;
        ASSERT_EQ(UnwrapClassKeys(keybag.classes, passcodeKey, classKeys).unwrapped, 1u) << password;
        EXPECT_EQ(Vec(classKeys.at(1)), HexBytes(expected)) << password;

        const SecretBytes wrong(reinterpret_cast<const std::uint8_t*>("x"), 1);
        ASSERT_EQ(DerivePasscodeKey(keybag, wrong, passcodeKey), KdfStatus::kOk);
        EXPECT_EQ(UnwrapClassKeys(keybag.classes, passcodeKey, classKeys).unwrapped, 0u);
        EXPECT_TRUE(classKeys.empty());
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(BackupKeyDerivation, RefusesMissingOrOutOfRangeParameters)
{
    struct Case {
        const char* name;
        const char* dropTag;
        std::uint32_t dpic;
        std::uint32_t iter;
        KdfStatus status;
    };
    const Case cases[] = {
        {"complete", nullptr, 1, 1, KdfStatus::kOk},
        {"no DPSL", "DPSL", 1, 1, KdfStatus::kMissingParameter},
        {"no DPIC", "DPIC", 1, 1, KdfStatus::kMissingParameter},
        {"no SALT", "SALT", 1, 1, KdfStatus::kMissingParameter},
        {"no ITER", "ITER", 1, 1, KdfStatus::kMissingParameter},
        {"DPIC 0", nullptr, 0, 1, KdfStatus::kIterationsOutOfRange},
        {"ITER 0", nullptr, 1, 0, KdfStatus::kIterationsOutOfRange},
        {"DPIC above the limit", nullptr, 100'000'001, 1, KdfStatus::kIterationsOutOfRange},
        {"ITER above the limit", nullptr, 1, 0xFFFFFFFF, KdfStatus::kIterationsOutOfRange},
    };
    for (const auto& c : cases) {
        Keybag keybag;
        keybag.header["DPSL"] = {1};
        keybag.header["SALT"] = {2};
        keybag.header["DPIC"] = Number(c.dpic);
        keybag.header["ITER"] = Number(c.iter);
        if (c.dropTag)
            keybag.header.erase(c.dropTag);
        SecretBytes passcodeKey;
        EXPECT_EQ(DerivePasscodeKey(keybag, SecretBytes(1), passcodeKey), c.status) << c.name;
        EXPECT_EQ(passcodeKey.size(), c.status == KdfStatus::kOk ? 32u : 0u) << c.name;
    }
}

// Only classes whose WRAP has bit 1 are unwrapped; a class without WPKY yields no key. A
// wrapped key of a wrong length (39, 8, 48 or 1000 bytes) is a damaged class, not a wrong
// password, as long as another key unwraps; when none does, the password is wrong.
TEST(ClassKeys, UnwrapsPasscodeClassesOnly)
{
    SecretBytes passcodeKey(32);
    SecretBytes classKey(32);
    classKey[0] = 0x42;
    KeybagClassKeys classes;
    classes[1].wrap = 3;
    classes[1].wpky = AesKeyWrap(classKey, passcodeKey.data());
    classes[2].wrap = 1;
    classes[2].wpky = {1, 2, 3};  // never looked at
    classes[3].wrap = 2;          // no WPKY
    classes[4].wpky = classes[1].wpky;  // no WRAP
    std::uint32_t number = 5;
    for (const std::size_t length : {39u, 8u, 48u, 1000u}) {
        classes[number].wrap = 2;
        classes[number++].wpky.assign(length, 0x5a);
    }
    EXPECT_EQ(CheckableClassCount(classes), 2u) << "class 1 and the 48-byte key";
    ClassKeys keys;
    const ClassKeyUnwrap result = UnwrapClassKeys(classes, passcodeKey, keys);
    EXPECT_EQ(result.unwrapped, 1u);
    EXPECT_EQ(result.damaged, (std::vector<std::uint32_t>{5, 6, 7, 8}));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(Vec(keys.at(1)), Vec(classKey));

    SecretBytes wrongKey(32);
    wrongKey[0] = 1;
    EXPECT_EQ(UnwrapClassKeys(classes, wrongKey, keys).unwrapped, 0u);
    EXPECT_TRUE(keys.empty());
}

}  // namespace
