/*
 * Turns stored note bodies into plain text. A NoteStore blob must start with the gzip magic; it is
 * then inflated under a size cap, and its text is read from protobuf field path 2, 3, 2. An old
 * HTML body is walked one character at a time: tags are dropped, line-breaking tags become
 * newlines and entities are decoded. Both text paths re-encode invalid UTF-8 through a wide-string
 * round trip. InflateStream owns the zlib state, so each early return from Gunzip frees it.
 */
#include "scan/scanmanager/records/note_body.h"

#include <zlib.h>

#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/text/utf.h"
#include "scan/scanmanager/core/protobuf_reader.h"
#include "scan/scanmanager/core/scan_limits.h"

namespace {

// [SECTION] gzip

struct InflateStream {
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib falls back to its default
    // allocator.
    z_stream stream{};
    // Records whether inflateInit2 succeeded. The destructor calls inflateEnd only then, and
    // Gunzip refuses to run otherwise.
    bool ready = false;
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer, with the largest window.
    InflateStream() { ready = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK; }
    ~InflateStream()
    {
        if (ready) inflateEnd(&stream);
    }
    // Copying is deleted because two copies would both call inflateEnd on the same state.
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
};

// [SECTION] HTML

struct Entity {
    std::string_view name;
    std::string_view text;
};
// Named entities are matched case-sensitively, so "&AMP;" stays literal. "nbsp" yields a space,
// which keeps the words apart.
constexpr std::array<Entity, 6> kEntities{{
    {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "},
}};

// Reads the tag name from the text between '<' and '>'. It skips leading slashes, so closing tags
// count, stops at the first non-alphanumeric character and lowercases the rest. For example "BR/"
// gives "br" and "/div" gives "div", but "span style" gives "span", which is not a break.
bool IsLineBreakTag(std::string_view tag)
{
    std::string name;
    for (char c : tag) {
        if (c == '/' && name.empty()) continue;
        if (!std::isalnum(static_cast<unsigned char>(c))) break;
        name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return name == "br" || name == "div" || name == "p" || name == "li";
}

// Appends the character an entity stands for; false when it is no known entity.
bool AppendEntity(std::string_view entity, std::string& out)
{
    // Numeric references: "#233" is decimal and "#x4E2D" is hexadecimal.
    if (entity.size() > 1 && entity[0] == '#') {
        const bool hex = entity[1] == 'x' || entity[1] == 'X';
        const std::string digits(entity.substr(hex ? 2 : 1));
        // With at most 8 digits, strtoul cannot overflow an unsigned long. "#" or "#x" alone is
        // rejected.
        if (digits.empty() || digits.size() > 8) return false;
        char* end = nullptr;
        const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
        // A leftover character such as "#12a" is rejected, as are code 0 and anything above
        // U+10FFFF.
        if (*end != '\0' || code == 0 || code > 0x10FFFF) return false;
        out += WideToUtf8(std::wstring(1, static_cast<wchar_t>(code)));
        return true;
    }
    for (const Entity& known : kEntities) {
        if (entity == known.name) {
            out += known.text;
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> Gunzip(std::span<const std::uint8_t> gz, std::size_t maxBytes)
{
    InflateStream inflater;
    // If zlib could not be initialised, no output is attempted.
    if (!inflater.ready) return std::nullopt;
    std::vector<std::uint8_t> out;
    // A 16 KiB output chunk is reused on each round and its produced bytes are appended to out.
    std::array<std::uint8_t, 16384> chunk;
    inflater.stream.next_in = const_cast<Bytef*>(gz.data());
    inflater.stream.avail_in = static_cast<uInt>(gz.size());
    for (;;) {
        inflater.stream.next_out = chunk.data();
        inflater.stream.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&inflater.stream, Z_NO_FLUSH);
        // A damaged stream, or a call that can make no progress, ends with nullopt.
        if (status != Z_OK && status != Z_STREAM_END) return std::nullopt;
        const std::size_t produced = chunk.size() - inflater.stream.avail_out;
        // The cap is checked before appending, so out never passes maxBytes. Reaching exactly
        // maxBytes is allowed.
        if (out.size() + produced > maxBytes) return std::nullopt;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
        // Bytes after the end of the first gzip stream are ignored.
        if (status == Z_STREAM_END) return out;
        // All input was consumed, nothing came out, and the stream never ended.
        if (produced == 0 && inflater.stream.avail_in == 0) return std::nullopt;  // truncated
    }
}

std::optional<std::string> NoteTextFromProtobuf(std::span<const std::uint8_t> document)
{
    // document -> note (field 2) -> note store (field 3) -> text (field 2)
    const auto field = FindProtobufPath(document, {2, 3, 2});
    if (!field) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(field->data()), field->size());
    // Invalid UTF-8 is repaired by decoding to wide characters and back. The tests expect a stray
    // 0xFF to come back as U+FFFD.
    if (!IsValidUtf8(text)) text = WideToUtf8(Utf8ToWide(text));
    return text;
}

std::optional<std::string> NoteTextFromNoteData(std::span<const std::uint8_t> blob)
{
    // 1F 8B is the gzip magic. An empty blob, or a locked note's encrypted archive, is refused
    // without inflating.
    if (blob.size() < 2 || blob[0] != 0x1F || blob[1] != 0x8B) return std::nullopt;
    const auto document = Gunzip(blob, scan_limits::kMaxNoteBodyBytes);
    if (!document) return std::nullopt;
    return NoteTextFromProtobuf(*document);
}

std::string NoteTextFromHtml(std::string_view html)
{
    std::string text;
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const std::size_t close = html.find('>', i);
            // An unclosed '<' ends the text. For example "cut <div" leaves "cut ", which the trim
            // below turns into "cut".
            if (close == std::string_view::npos) break;
            if (IsLineBreakTag(html.substr(i + 1, close - i - 1)) && !text.empty() && text.back() != '\n') {
                text.push_back('\n');
            }
            i = close + 1;
        } else if (c == '&') {
            const std::size_t semicolon = html.find(';', i);
            // The ';' must lie within 10 characters of the '&' and name a known entity. Otherwise
            // the '&' is kept literally and the scan resumes right after it, so "&bogus;" survives
            // whole.
            if (semicolon != std::string_view::npos && semicolon - i <= 10 &&
                AppendEntity(html.substr(i + 1, semicolon - i - 1), text)) {
                i = semicolon + 1;
            } else {
                text.push_back(c);
                ++i;
            }
        } else {
            text.push_back(c);
            ++i;
        }
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!IsValidUtf8(text)) text = WideToUtf8(Utf8ToWide(text));
    return text;
}
