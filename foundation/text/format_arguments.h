// Language texts used as printf-style formats ("RemainTime", "iTunesItemTitle1", the scan's
// progress lines...), applied so that a format that does not fit its arguments can only
// give a wrong text, never read a wrong argument.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

using FormatArgument = std::variant<std::wstring_view, int, double>;

// Replaces each conversion of the format (flags, width and precision kept) with the next
// argument, formatted as its own kind ("%s"/"%ls" text, "%d" integer, "%f" number);
// "%%" is a percent sign; conversions without an argument stay as they are.
std::wstring FormatWithArguments(std::wstring_view format, std::initializer_list<FormatArgument> arguments);
