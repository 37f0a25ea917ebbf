// Decoded pictures of the list elements (avatars, pictures in chat bubbles), kept so that
// scrolling over the same rows does not decode the same files again: at most kMaxEntries
// bitmaps, the least recently drawn dropped first. A file is known by its path, its
// modification time and size, and the box it was decoded for, so a replaced file is decoded
// anew. UI thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/bitmap/bitmap.h"
#include "platform/duilib/core/ui_types.h"

class CPictureCache {
public:
    static constexpr std::size_t kMaxEntries = 128;

    enum class Result { kDrawn, kNoFile, kUndecodable };

    // Draws the picture file stretched into rc (decoded for rc's size); kNoFile when no
    // regular file is at the path, kUndecodable when it does not decode (nothing drawn).
    Result Draw(DuiLib::HDC hDC, const std::wstring& path, const DuiLib::RECT& rc, const DuiLib::RECT& rcPaint);
    std::size_t Size() const { return m_entries.size(); }
    // The cache the list elements share.
    static CPictureCache& Shared();

private:
    using Key = std::tuple<std::wstring, std::int64_t, std::int64_t, int, int>;
    struct Entry {
        std::shared_ptr<Bitmap> bitmap;  // null: the file does not decode
        int width = 0;
        int height = 0;
        std::list<Key>::iterator age;
    };
    std::map<Key, Entry> m_entries;
    std::list<Key> m_ages;  // most recent first
};
