// Sizes of chat bubbles (WeChat and WhatsApp): text bubbles from the measured width of
// their text, picture and video bubbles from the size their thumbnail file declares.
#pragma once

#include <string>
#include <string_view>

// A picture's size in pixels as its file header declares it, read without decoding the
// picture; false for a file that is missing, unreadable or no picture.
bool ReadPictureSize(const std::string& path, int& width, int& height);

struct PictureBox {
    int width;
    int height;
};
// The shown size: a picture above 260 on either side shrunk to 260 on its longer side.
PictureBox FitChatPicture(int width, int height);

// Line feeds whose segment before them is shorter than usable / 15 + 10 characters.
int CountChatShortLines(std::wstring_view text, int usable);

struct BubbleTextSize {
    int height;     // of the bubble's text, 96-dpi pixels
    int lineWidth;  // the one-line width when the text fits one line, else 0
};
// textWidth: the text measured on one line; usable: the width a line may take (both 96-dpi
// pixels, usable above 0); shortLines: CountChatShortLines of the text.
BubbleTextSize ChatBubbleTextSize(int textWidth, int usable, int shortLines);
