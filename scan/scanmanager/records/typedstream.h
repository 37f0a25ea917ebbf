// The text of a message body archived as an NSAttributedString in Apple's "typedstream"
// format (the attributedBody column of sms.db, which iOS 16 and later fill instead of text).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The UTF-8 text of the archived string; nullopt when the blob is no typedstream, holds no
// string, or the string is empty or not UTF-8. U+FFFC marks where an attachment stands.
std::optional<std::string> AttributedBodyText(std::span<const std::uint8_t> blob);
