#include "foundation/language/file_size_text.h"

#include "foundation/language/count_text.h"
#include "foundation/text/utf16.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;
constexpr std::uint64_t kGiB = kMiB * 1024;
// The "Byte" word passes through a 32-character work buffer.
constexpr std::size_t kMaxByteWordUnits = 31;

// "%.2f" of the value after rounding to single precision, always with a full stop: the
// decimal separator must not follow the process locale.
std::wstring TwoDecimals(double value)
{
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits,
                                      static_cast<double>(static_cast<float>(value)),
                                      std::chars_format::fixed, 2);
    return std::wstring(digits, result.ptr);
}

std::wstring SizeText(std::uint64_t size)
{
    if (size > kGiB) return TwoDecimals(static_cast<double>(size) / kGiB) + L"GB";
    if (size > kMiB) return TwoDecimals(static_cast<double>(size) / kMiB) + L"MB";
    if (size > kKiB) return TwoDecimals(static_cast<double>(size) / kKiB) + L"KB";
    const std::wstring word =
        Utf16ToWide(TruncateUtf16(WideToUtf16(LoadCountText(L"Byte", L"UI", static_cast<std::int64_t>(size))),
                                  kMaxByteWordUnits));
    return std::to_wstring(size) + word;
}

}  // namespace

int FormatFileSize(std::uint64_t size, wchar_t* buffer, std::size_t bufferBytes)
{
    const std::size_t chars = bufferBytes / sizeof(wchar_t);
    if (buffer == nullptr || chars == 0) return 1;
    const std::wstring text = SizeText(size);
    const std::size_t length = std::min(text.size(), chars - 1);
    std::copy_n(text.begin(), length, buffer);
    buffer[length] = L'\0';
    return 1;
}
