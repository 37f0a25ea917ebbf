/*
 * Draws picture files through a least-recently-used cache of decoded bitmaps keyed by path,
 * modification time, size and box. A hit moves to the front of the age list. A miss decodes the
 * file for the box, evicting the oldest entry once the limit is reached. Failed decodes are cached
 * too.
 */
#include "ui/lists/picture_cache.h"

#include <sys/stat.h>

#include "foundation/system/image_loader.h"
#include "platform/duilib/controls/render_engine.h"
#include "platform/text/utf.h"

CPictureCache& CPictureCache::Shared()
{
    static CPictureCache cache;
    return cache;
}

CPictureCache::Result CPictureCache::Draw(DuiLib::HDC hDC, const std::wstring& path, const DuiLib::RECT& rc,
                                          const DuiLib::RECT& rcPaint)
{
    struct stat info {};
    // A missing file, a directory or an empty path all return kNoFile without touching the cache.
    if (path.empty() || stat(WideToUtf8(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Result::kNoFile;
    const int boxWidth = rc.right - rc.left, boxHeight = rc.bottom - rc.top;
    // The time is in nanoseconds: 5 seconds and 3 nanoseconds give 5000000003, so a rewrite within
    // the same second still changes the key when the file system records nanoseconds.
    Key key{path, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<std::int64_t>(info.st_size), boxWidth, boxHeight};
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        m_ages.splice(m_ages.begin(), m_ages, it->second.age);
    } else {
        Entry entry;
        Bitmap bitmap;
        if (LoadImageFileAsBitmap(path, boxWidth, boxHeight, &bitmap, &entry.width, &entry.height))
            entry.bitmap = std::make_shared<Bitmap>(std::move(bitmap));
        // Evicting before inserting keeps the map at most kMaxEntries long.
        if (m_entries.size() >= kMaxEntries) {
            m_entries.erase(m_ages.back());
            m_ages.pop_back();
        }
        m_ages.push_front(key);
        // The entry keeps its list iterator so a hit can splice it to the front in constant time;
        // std::list iterators stay valid across splices.
        entry.age = m_ages.begin();
        it = m_entries.emplace(std::move(key), std::move(entry)).first;
    }
    const Entry& entry = it->second;
    if (!entry.bitmap) return Result::kUndecodable;
    DuiLib::CRenderEngine::DrawImage(hDC, *entry.bitmap, rc, rcPaint, DuiLib::RECT{0, 0, entry.width, entry.height});
    return Result::kDrawn;
}
