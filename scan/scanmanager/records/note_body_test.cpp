/*
 * Checks the note-body readers against documents built by the test support. Text must round-trip
 * through gzip and the 2, 3, 2 protobuf path, damaged or non-gzip blobs must give no text, Gunzip
 * must honour its cap, bad UTF-8 must be repaired and old HTML must be flattened. The last test
 * cuts a document and its gzip at every length.
 */
#include "scan/scanmanager/records/note_body.h"

#include <gtest/gtest.h>

#include "scan/scanmanager/records/note_document_test_support.h"

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(NoteBody, TextOfAGzippedDocument)
{
    const std::string text = "Shopping\nMilk \xE2\x9C\x93 and \xF0\x9F\x8D\x9E";
    EXPECT_EQ(NoteTextFromNoteData(Gzip(NoteDocument(text))).value_or("?"), text);
    // An empty note yields an empty string rather than nullopt, so it stays apart from a missing
    // field.
    EXPECT_EQ(NoteTextFromNoteData(Gzip(NoteDocument(""))).value_or("?"), "");
}

TEST(NoteBody, DamagedBodiesGiveNoText)
{
    const auto good = Gzip(NoteDocument("hello"));
    // A tag is the field number shifted left by 3, ORed with the wire type. "2 << 3 | 2" is field
    // 2, length-delimited, whose stated length 50 runs past "short". Wire type 3 opens a group.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        Bytes("bplist00\x01\x02"),                                         // locked note archive
        std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),  // truncated gzip
        Gzip(Field(2, Field(3, Varint(2 << 3 | 2) + Varint(50) + "short"))),  // length past the end
        Gzip(Field(2, Field(3, Varint(2 << 3 | 3)))),                      // group wire type
        Gzip(Field(2, VarintField(1, 1))),                                  // no field 3
        Gzip(std::string(11, '\xff')),                                      // endless varint
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(NoteTextFromNoteData(cases[i]).has_value()) << i;
}

TEST(NoteBody, GunzipStopsAtTheLimit)
{
    // A mebibyte of zeros compresses to a few bytes. So the cap, not the input size, decides: 1000
    // rejects it, while a cap equal to the full output accepts it.
    const auto zeros = Gzip(std::string(1 << 20, '\0'));
    EXPECT_FALSE(Gunzip(zeros, 1000).has_value());
    EXPECT_EQ(Gunzip(zeros, 1 << 20).value_or(std::vector<std::uint8_t>{}).size(), 1u << 20);
}

TEST(NoteBody, MalformedUtf8IsRepaired)
{
    const auto text = NoteTextFromProtobuf(Bytes(Field(2, Field(3, Field(2, "a\xff" "b")))));
    // EF BF BD is the UTF-8 encoding of U+FFFD, which replaces the lone 0xFF.
    EXPECT_EQ(text.value_or("?"), "a\xEF\xBF\xBD" "b");
}

TEST(NoteBody, HtmlOfOldNotes)
{
    struct Case {
        const char* html;
        const char* text;
    };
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

namespace {

TEST(NoteBody, EveryCutOfADocumentIsReadSafely)
{
    const std::string document = NoteDocument("A note with a few words\nand a second line");
    for (std::size_t size = 0; size < document.size(); ++size) {
        // The result is unchecked. Every protobuf prefix only has to be read without crashing,
        // since some cuts may still hold the text field.
        NoteTextFromProtobuf(Bytes(document.substr(0, size)));
    }
    const auto gz = Gzip(document);
    for (std::size_t size = 0; size < gz.size(); ++size) {
        // Every cut of the gzip stream lacks its end, so each one must give nullopt, including
        // size 0, which fails the magic check.
        EXPECT_FALSE(NoteTextFromNoteData(std::span(gz).first(size)).has_value()) << size;
    }
}

}  // namespace
