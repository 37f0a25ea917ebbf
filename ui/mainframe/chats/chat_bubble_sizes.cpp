#include "ui/mainframe/chats/chat_bubble_sizes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>

bool ReadPictureSize(const std::string& path, int& width, int& height)
{
    width = 0;
    height = 0;
    if (path.empty()) return false;
    // Reads the header only; the format module decides how much of the file that is.
    if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) == nullptr) return false;
    return width > 0 && height > 0;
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
