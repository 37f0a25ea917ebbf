/*
 * Tests the note body decoder on inputs built by hand. Varint, Field and VarintField write
 * protobuf wire format, NoteDocument nests a text where the decoder looks for it, and Gzip wraps
 * the result with zlib. The tests check decoded text, rejection of damaged bodies, the gunzip size
 * limit, repair of invalid UTF-8 and the text of older HTML notes.
 */
#include "scan/scanmanager/note_body.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string Varint(std::uint64_t value)
{
    std::string out;
    do {
        // Seven low bits per byte, high bit set while more follow: 300 gives 0xAC 0x02, and
        // do-while makes 0 a single 0x00 byte.
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (value);
    return out;
}

std::string Field(std::uint64_t number, std::string_view payload)
{
    // The key is the field number shifted left by three with wire type 2 (length-delimited), then
    // length and bytes: Field(2, "hi") gives 0x12 0x02 'h' 'i'.
    return Varint(number << 3 | 2) + Varint(payload.size()) + std::string(payload);
}

// Wire type 0: the key is just the shifted field number, followed by the value as a varint.
std::string VarintField(std::uint64_t number, std::uint64_t value) { return Varint(number << 3) + Varint(value); }

// A note document the way NoteStore writes it: version fields, then the note with its
// text (field 2) followed by formatting runs.
std::string NoteDocument(std::string_view text)
{
    const std::string note = Field(2, text) + Field(5, VarintField(1, 4)) + Field(5, VarintField(1, 2));
    // The text ends up at outer field 2, then field 3, then field 2; the damaged cases below break
    // this path one step at a time.
    const std::string document = VarintField(1, 0) + VarintField(2, 0) + Field(3, note);
    return VarintField(1, 0) + Field(2, document);
}

std::vector<std::uint8_t> Gzip(std::string_view data)
{
    z_stream stream{};
    // 16 + MAX_WBITS asks zlib for a gzip header and trailer instead of a zlib stream, matching
    // what the decoder expects.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus slack lets a single deflate call with Z_FINISH complete, so out is trimmed
    // to total_out afterwards.
    std::vector<std::uint8_t> out(deflateBound(&stream, data.size()) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(NoteBody, TextOfAGzippedDocument)
{
    const std::string text = "Shopping\nMilk \xE2\x9C\x93 and \xF0\x9F\x8D\x9E";
    EXPECT_EQ(NoteTextFromNoteData(Gzip(NoteDocument(text))).value_or("?"), text);
    EXPECT_EQ(NoteTextFromNoteData(Gzip(NoteDocument(""))).value_or("?"), "");
}

TEST(NoteBody, DamagedBodiesGiveNoText)
{
    const auto good = Gzip(NoteDocument("hello"));
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        Bytes("bplist00\x01\x02"),                                         // locked note archive
        std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),  // truncated gzip
        Gzip(Field(2, Field(3, Varint(2 << 3 | 2) + Varint(50) + "short"))),  // length past the end
        Gzip(Field(2, Field(3, Varint(2 << 3 | 3)))),                      // group wire type
        Gzip(Field(2, VarintField(1, 1))),                                  // no field 3
        Gzip(std::string(11, '\xff')),                                      // endless varint
    };
    // Streaming i names the index of the case that failed.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(NoteTextFromNoteData(cases[i]).has_value()) << i;
}

TEST(NoteBody, GunzipStopsAtTheLimit)
{
    const auto zeros = Gzip(std::string(1 << 20, '\0'));
    // A megabyte of zeros compresses to a few bytes, so only the output limit can stop it: 1000 is
    // refused, exactly 1 << 20 is accepted.
    EXPECT_FALSE(Gunzip(zeros, 1000).has_value());
    EXPECT_EQ(Gunzip(zeros, 1 << 20).value_or(std::vector<std::uint8_t>{}).size(), 1u << 20);
}

TEST(NoteBody, MalformedUtf8IsRepaired)
{
    // Parsed without gzip, starting at the outer field; the lone 0xFF byte becomes U+FFFD, encoded
    // EF BF BD.
    const auto text = NoteTextFromProtobuf(Bytes(Field(2, Field(3, Field(2, "a\xff" "b")))));
    EXPECT_EQ(text.value_or("?"), "a\xEF\xBF\xBD" "b");
}

TEST(NoteBody, HtmlOfOldNotes)
{
    struct Case {
        const char* html;
        const char* text;
    };
    // Block tags and br become line breaks, named and numeric entities decode, unknown entities
    // and a bare & stay, other tags vanish, and a tag cut off at the end is dropped with its
    // preceding space.
    const Case cases[] = {
        {"Plain", "Plain"},
        {"Title<div>line 2</div><div>line&nbsp;3 &amp; more</div>", "Title\nline 2\nline 3 & more"},
        {"a<br>b<BR/>c", "a\nb\nc"},
        {"&lt;tag&gt; &#233;&#x4E2D; &bogus; &", "<tag> \xC3\xA9\xE4\xB8\xAD &bogus; &"},
        {"<b>bold</b> <span style=\"x\">s</span>", "bold s"},
        {"cut <div", "cut"},
    };
    for (const Case& c : cases) EXPECT_EQ(NoteTextFromHtml(c.html), c.text) << c.html;
}

}  // namespace
