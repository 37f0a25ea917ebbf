// What the chat pages and the chat export read from a backup, fed hostile input: message
// contents split at "^" (too few or many pieces, numbers out of range, broken UTF-8) and
// thumbnail files whose header the bubbles read for the picture's size (cut short, sizes
// out of range, formats the bubbles do not draw, a FIFO, a link, a folder).
#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export/chats/wx_message_text.h"
#include "platform/testing/scoped_temp_folder.h"
#include "scan/result_records.h"
#include "ui/mainframe/chats/chat_bubble_sizes.h"
#include "ui/mainframe/chats/wa_chat_bubble.h"
#include "ui/mainframe/chats/wx_chat_bubble.h"

namespace {

// kCaret is 65536 separators and nothing else. kLongText is a 1 MiB content with no separator at
// all.
const std::string kCaret(1u << 16, '^');
const std::string kLongText(1u << 20, 'x');

// Every content is paired with every type, including 0, negatives and the int32 limits. Only type
// 50's call kind, the link address and openability are asserted; every other call must simply
// return.
TEST(chat_pages_hostile, ContentSplittersTakeAnyContent)
{
    struct Case {
        const char* content;
        int callKind;         // the bubble's kind of a type-50 message
        std::string address;  // what a link's click would open
        bool openable;
    };
    // A null content counts as a case. The numeric pieces overflow int64, sit at its lowest value
    // or are negative. Only an https address passes IsOpenableWxLink. javascript:, file: and a
    // leading "-" still yield their address but cannot be opened. Five pieces yield no address at
    // all.
    const std::vector<Case> cases{
        {nullptr, 3, "", false},
        {"", 3, "", false},
        {"^", 3, "", false},
        {"^^^", 3, "", false},
        {kCaret.c_str(), 3, "", false},
        {"1^99999999999999999999999", 2, "", false},
        {"99999999999999999999999^1", 2, "", false},
        {"-9223372036854775808^-9223372036854775808", 2, "", false},
        {"0^-1", 3, "", false},
        {"\xFF\xFE^\xC3", 3, "", false},
        {"https://example.com/\xFF^\xC3(^\xE2\x82^\xF0\x9F", 3, "https://example.com/\xFF", true},
        {"javascript:alert(1)^^^", 3, "javascript:alert(1)", false},
        {"-https://example.com^^^", 3, "-https://example.com", false},
        {"file:///etc/passwd^^^", 3, "file:///etc/passwd", false},
        {"https://a^b^c^d^e", 3, "", false},
        {kLongText.c_str(), 3, "", false},
    };
    const WxChatTexts texts = WxChatTexts::Load();
    const std::vector<std::int32_t> types{1, 3, 34, 42, 43, 47, 48, 49, 50, 62, 64, 10000, 10002, 100001, 100002,
                                          0, -1, INT32_MIN, INT32_MAX};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content == nullptr ? "(null)" : std::string(c.content).substr(0, 60));
        for (const std::int32_t type : types) {
            // The record is zero-initialised with only type, content and outgoing set, so every
            // other field is zero or null.
            WxMessageRecord message{};
            message.type = type;
            message.content = c.content;
            message.outgoing = 1;
            const WxBubble bubble = WxBubbleOf(message, "/var/mobile/Documents/0123");
            std::wstring word;
            // WxContentBody runs only for types that WxTypeWord gives a word for, and its result
            // is left unchecked.
            if (WxTypeWord(type, texts, word)) (void)WxContentBody(type, c.content, texts);
            if (type == 50) {
                EXPECT_EQ(bubble.messageKind, c.callKind);
            }
        }
        // The link address, its openability and WxCallText depend only on the content, so each
        // runs once per case.
        EXPECT_EQ(WxLinkAddress(c.content), c.address);
        EXPECT_EQ(IsOpenableWxLink(WxLinkAddress(c.content)), c.openable);
        (void)WxCallText(c.content, texts);
    }
}

TEST(chat_pages_hostile, WhatsAppBubblesTakeAnyRecord)
{
    // The long path puts 65536 dots after a slash behind 65536 letters, so the last name is
    // nothing but dots.
    const std::string longPath = std::string(1u << 16, 'a') + "/" + std::string(1u << 16, '.');
    const std::vector<const char*> paths{nullptr, "", ".", "/", "a.", ".thumb", "Media/x/y.jpg/", "../../../etc/passwd",
                                         "a/.b", longPath.c_str(), "\xFF\xFE.\xC3"};
    std::vector<std::string> looked;
    // The finder records each device path it is asked about and finds no file, so no bubble gets a
    // local file.
    const WaFileFinder finder = [&](const std::string& devicePath) {
        looked.push_back(devicePath);
        return std::wstring();
    };
    for (const char* path : paths) {
        for (const std::int32_t kind : {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 15, 10000, -1, INT32_MIN, INT32_MAX}) {
            WaMessageRecord message{};
            message.kind = kind;
            message.mediaPath = path;
            message.text = path;
            message.card = path;
            message.location = path;
            message.fileName = path;
            // videoCall is set to 0xFF, a value outside 0 and 1.
            message.videoCall = 0xFF;
            const WaBubble bubble = WaBubbleOf(message, "/var/mobile/WhatsApp/", finder);
            if (kind == 10000) {
                EXPECT_EQ(bubble.messageKind, 2);
            }
        }
        // a thumbnail's path only ever changes the last name's extension
        const std::string device = WaAttachmentDevicePath("/var/mobile/WhatsApp/", path);
        const std::string thumbnail = WaThumbnailDevicePath(device);
        EXPECT_TRUE(thumbnail.ends_with(".thumb"));
        // Both sides compare up to the last '/'. When there is none, rfind's npos + 1 wraps to 0
        // and both sides are empty.
        EXPECT_EQ(thumbnail.substr(0, device.rfind('/') + 1), device.substr(0, device.rfind('/') + 1));
    }
    // No path asked of the finder leaves the Message folder under the WhatsApp root, not even
    // "../../../etc/passwd".
    for (const std::string& device : looked) EXPECT_TRUE(device.starts_with("/var/mobile/WhatsApp/Message/"));
}

// The bytes of a grey picture the toolkit writes in the format.
std::string PictureBytes(const char* format, int width, int height)
{
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(picture, 0x9AA5B1FF);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string bytes;
    // The bytes stay empty if the toolkit cannot write the format; the test asserts they are not
    // empty before using them.
    if (gdk_pixbuf_save_to_buffer(picture, &buffer, &size, format, nullptr, nullptr)) bytes.assign(buffer, size);
    g_free(buffer);
    g_object_unref(picture);
    return bytes;
}

void PutBigEndian16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value & 0xFF);
}

void PutLittleEndian32(std::string& bytes, std::size_t at, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// A JPEG whose frame header declares another size.
std::string JpegDeclaring(std::uint16_t width, std::uint16_t height)
{
    std::string bytes = PictureBytes("jpeg", 16, 16);
    // The search starts at offset 2, past the JPEG's start marker. In the baseline frame segment,
    // the marker and its 2-byte length and 1-byte precision come before height and width, hence
    // frame + 5 and frame + 7.
    const std::size_t frame = bytes.find("\xFF\xC0", 2);
    if (frame == std::string::npos) return {};
    PutBigEndian16(bytes, frame + 5, height);
    PutBigEndian16(bytes, frame + 7, width);
    return bytes;
}

// A BMP whose info header declares another size.
std::string BmpDeclaring(std::int32_t width, std::int32_t height)
{
    std::string bytes = PictureBytes("bmp", 4, 4);
    if (bytes.size() < 26) return {};
    // A BMP's info header holds the width at offset 18 and the height at offset 22, as
    // little-endian signed 32-bit values.
    PutLittleEndian32(bytes, 18, width);
    PutLittleEndian32(bytes, 22, height);
    return bytes;
}

TEST(chat_pages_hostile, PictureSizeProbeReadsOnlyAHeaderOfARegularFile)
{
    ScopedTempFolder folder;
    const std::string png = PictureBytes("png", 40, 30);
    const std::string jpeg = PictureBytes("jpeg", 120, 160);
    const std::string bmp = PictureBytes("bmp", 3, 2);
    ASSERT_FALSE(png.empty() || jpeg.empty() || bmp.empty());
    struct Case {
        const char* name;
        std::string bytes;
        bool read;  // false: no size; true with width 0: any answer, as long as nothing breaks
        int width, height;
    };
    // Cases that expect no size include: a GIF or text, whose first bytes match no loader type, so
    // no loader runs; 200000 zero bytes, likewise; and a JPEG that ends before any frame.
    const std::vector<Case> cases{
        {"picture.png", png, true, 40, 30},
        {"picture.jpg", jpeg, true, 120, 160},
        {"picture.bmp", bmp, true, 3, 2},
        {"empty", "", false, 0, 0},
        {"png cut in its header", png.substr(0, 20), false, 0, 0},
        {"jpeg start only", "\xFF\xD8\xFF", false, 0, 0},
        {"jpeg of no frame", std::string("\xFF\xD8\xFF\xD9", 4) + kLongText.substr(0, 100000), false, 0, 0},
        {"jpeg of 65535 x 65535", JpegDeclaring(65535, 65535), true, 0, 0},
        {"jpeg of 0 x 0", JpegDeclaring(0, 0), false, 0, 0},
        {"bmp of negative height", BmpDeclaring(4, -4), true, 0, 0},
        {"bmp of huge width", BmpDeclaring(INT32_MAX, 4), true, 0, 0},
        {"bmp of lowest width", BmpDeclaring(INT32_MIN, INT32_MIN), true, 0, 0},
        {"gif", std::string("GIF89a\x10\x00\x10\x00\x80\x00\x00", 13), false, 0, 0},
        {"text", "not a picture at all", false, 0, 0},
        {"zeros", std::string(200000, '\0'), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write(c.name, c.bytes);
        // width and height start at -1, so a failing read visibly zeroes them.
        int width = -1;
        int height = -1;
        const bool read = ReadPictureSize(path, width, height);
        if (!c.read) {
            EXPECT_FALSE(read);
            EXPECT_EQ(width, 0);
            EXPECT_EQ(height, 0);
        } else if (c.width != 0) {
            EXPECT_TRUE(read);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        } else if (read) {
            EXPECT_GT(width, 0);
            EXPECT_GT(height, 0);
            // Any size read back from a hostile header must still fit the chat box: positive, and
            // at most 260 on each side after FitChatPicture.
            const PictureBox box = FitChatPicture(width, height);
            EXPECT_LE(box.width, 260);
            EXPECT_LE(box.height, 260);
        }
    }

    // A FIFO would block the page for ever, a link may lead anywhere, a folder is no picture.
    const std::string fifo = folder.File("fifo");
    // mkfifo makes a FIFO, which a plain read would block on.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder.File("link");
    std::filesystem::create_symlink(folder.File("picture.png"), link);
    const std::string directory = folder.File("folder");
    std::filesystem::create_directory(directory);
    // The link leads to the readable picture.png written above, so its failure shows that links
    // themselves are refused. Each of these paths, including a missing file and an empty path,
    // must fail and leave the width at 0.
    for (const std::string& path : {fifo, link, directory, folder.File("missing"), std::string()}) {
        int width = -1;
        int height = -1;
        EXPECT_FALSE(ReadPictureSize(path, width, height)) << path;
        EXPECT_EQ(width, 0);
    }
}

}  // namespace
