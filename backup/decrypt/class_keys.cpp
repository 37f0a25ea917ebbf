#include "backup/decrypt/class_keys.h"

#include "backup/decrypt/aes_key_unwrap.h"
#include "backup/decrypt/decrypt_limits.h"

namespace {

constexpr std::uint32_t kWrapByPasscode = 2;

bool WrappedByPasscode(const KeybagClassEntry& entry)
{
    return entry.wrap && (*entry.wrap & kWrapByPasscode) != 0 && !entry.wpky.empty();
}

bool IsWrappedKeyLength(std::size_t length)
{
    return length >= kMinWrappedKeyBytes && length <= kMaxWrappedKeyBytes && length % 8 == 0;
}

}  // namespace

std::size_t CheckableClassCount(const KeybagClassKeys& classes)
{
    std::size_t count = 0;
    for (const auto& [number, entry] : classes) {
        if (WrappedByPasscode(entry) && IsWrappedKeyLength(entry.wpky.size())) ++count;
    }
    return count;
}

ClassKeyUnwrap UnwrapClassKeys(const KeybagClassKeys& classes, const SecretBytes& passcodeKey, ClassKeys& classKeys)
{
    classKeys.clear();
    ClassKeyUnwrap result;
    for (const auto& [number, entry] : classes) {
        if (!WrappedByPasscode(entry)) continue;
        auto key = AesKeyUnwrap(entry.wpky.data(), entry.wpky.size(), passcodeKey.data());
        if (!key) {
            result.damaged.push_back(number);
            continue;
        }
        classKeys.emplace(number, std::move(*key));
        ++result.unwrapped;
    }
    if (result.unwrapped == 0) classKeys.clear();
    return result;
}
