#include "ui/mainframe/chats/chat_bubble_sizes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/files/regular_file.h"

namespace {

// How much of a file is read for its size at most, and per step: a JPEG may carry its
// metadata before the frame header that names the size.
constexpr std::size_t kMaxHeaderBytes = 512 * 1024;
constexpr std::size_t kStepBytes = 16 * 1024;

// The loader for the picture's first bytes, of the formats the bubbles draw; null for any
// other, so that no further decoder runs on a backup's files.
const char* LoaderTypeOf(const std::uint8_t* head, std::size_t size)
{
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "jpeg";
    if (size >= sizeof kPng && std::memcmp(head, kPng, sizeof kPng) == 0) return "png";
    if (size >= 2 && head[0] == 'B' && head[1] == 'M') return "bmp";
    return nullptr;
}

struct DeclaredSize {
    int width = 0;
    int height = 0;
};

void OnSizePrepared(GdkPixbufLoader*, gint width, gint height, gpointer size)
{
    static_cast<DeclaredSize*>(size)->width = width;
    static_cast<DeclaredSize*>(size)->height = height;
}

}  // namespace

bool ReadPictureSize(const std::string& path, int& width, int& height)
{
    width = 0;
    height = 0;
    if (path.empty()) return false;
    // A file of the backup: never a link, a FIFO or a device, which would hang the page.
    UniqueFd fd;
    if (!OpenRegularFile(path, fd).ok()) return false;
    std::array<std::uint8_t, kStepBytes> step{};
    ssize_t got = ::pread(fd.get(), step.data(), step.size(), 0);
    const char* type = got > 0 ? LoaderTypeOf(step.data(), static_cast<std::size_t>(got)) : nullptr;
    if (type == nullptr) return false;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (loader == nullptr) return false;
    DeclaredSize size;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &size);
    // Fed step by step until the header has named the size: the picture is not decoded.
    std::size_t fed = 0;
    while (got > 0 && size.width <= 0 &&
           gdk_pixbuf_loader_write(loader, step.data(), static_cast<gsize>(got), nullptr)) {
        fed += static_cast<std::size_t>(got);
        if (size.width > 0 || fed >= kMaxHeaderBytes) break;
        got = ::pread(fd.get(), step.data(), step.size(), static_cast<off_t>(fed));
    }
    // A picture cut short is what closing now means: its error is expected.
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    if (size.width <= 0 || size.height <= 0) return false;
    width = size.width;
    height = size.height;
    return true;
}

PictureBox FitChatPicture(int width, int height)
{
    constexpr float kLongest = 260.0f;
    if (width <= 260 && height <= 260) return {width, height};
    if (width > height)
        return {260, static_cast<int>(static_cast<float>(height) / static_cast<float>(width) * kLongest)};
    return {static_cast<int>(static_cast<float>(width) / static_cast<float>(height) * kLongest), 260};
}

int CountChatShortLines(std::wstring_view text, int usable)
{
    const std::size_t shortLength = static_cast<std::size_t>(usable / 15 + 10);
    int lines = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\n') continue;
        if (i - start < shortLength) ++lines;
        start = i + 1;
    }
    return lines;
}

BubbleTextSize ChatBubbleTextSize(int textWidth, int usable, int shortLines)
{
    const double lines = usable > 0 ? static_cast<double>(textWidth) / usable : 0.0;
    if (lines > 1.0) {
        const int whole = static_cast<int>(lines) + (lines != std::floor(lines) ? 1 : 0);
        return {(shortLines + whole) * 16 + 20, 0};
    }
    return {shortLines <= 0 ? 36 : shortLines * 16 + 36, textWidth};
}
