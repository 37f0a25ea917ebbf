#include "backup/decrypt/class_keys.h"

#include "backup/decrypt/aes_key_unwrap.h"

namespace {

constexpr std::uint32_t kWrapByPasscode = 2;

}  // namespace

bool UnwrapClassKeys(const KeybagClassKeys& classes, const SecretBytes& passcodeKey,
                     ClassKeys& classKeys)
{
    classKeys.clear();
    for (const auto& [number, entry] : classes) {
        if (!entry.wrap || (*entry.wrap & kWrapByPasscode) == 0 || entry.wpky.empty())
            continue;
        auto key = AesKeyUnwrap(entry.wpky.data(), entry.wpky.size(), passcodeKey.data());
        if (!key) {
            classKeys.clear();
            return false;
        }
        classKeys.emplace(number, std::move(*key));
    }
    return true;
}
