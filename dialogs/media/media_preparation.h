// What the media player window does to a file before playing it: a WeChat voice note
// (".aud" starting with 0x02 "#!SILK_V3") becomes raw PCM for the voice player, any other
// ".aud" (AMR speech without its file header) an ".amr" file with the header in front.
// The copies go into the window's private work folder: the backup is only read.
#pragma once

#include <cstdint>
#include <string>

struct PreparedMedia {
    std::wstring path;       // the file to play: the original or its playable copy
    std::uint64_t size = 0;  // size of the original; 0 when it cannot be opened
    bool pcm = false;        // a PCM file for the voice player was made
    bool voiceNote = false;  // a SILK voice note: no video area
};

// The extension is compared exactly ("aud"; "AUD" goes to the player unchanged). The copies
// are named after the file, with ".pcm" or ".amr" appended, inside workFolder.
PreparedMedia PrepareMediaFile(const std::wstring& path, const std::wstring& extension, const std::wstring& workFolder);

// A private folder (mode 0700) for one window's copies under the parent folder (the system's
// temporary folder when empty); empty when it cannot be made.
std::wstring MakePlayerWorkFolder(const std::wstring& parent);
