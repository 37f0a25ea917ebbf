// The text of a note from its stored body: the gzip'ed protobuf document of NoteStore.sqlite
// (iOS 9 and later) or the HTML of the old notes.sqlite.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Inflates a gzip stream; nullopt when it is damaged or would exceed maxBytes.
std::optional<std::vector<std::uint8_t>> Gunzip(std::span<const std::uint8_t> gz, std::size_t maxBytes);

// The note text of a NoteStore document: top-level field 2, in it field 3, in that field 2.
// nullopt when the protobuf is damaged or has no text there.
std::optional<std::string> NoteTextFromProtobuf(std::span<const std::uint8_t> document);

// The note text of a ZICNOTEDATA.ZDATA blob: gunzip, then NoteTextFromProtobuf. Blobs that
// are not gzip (locked notes hold an encrypted archive) give nullopt.
std::optional<std::string> NoteTextFromNoteData(std::span<const std::uint8_t> blob);

// Plain text of an old note's HTML body: tags dropped, line-breaking tags become new lines,
// the common character entities decoded.
std::string NoteTextFromHtml(std::string_view html);
