// The chat pages' rules without a window: paging, bubble sizes, the WhatsApp attachment
// paths and the bubble of each WhatsApp message kind.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "foundation/language/language_text.h"
#include "foundation/text/format_arguments.h"
#include "platform/testing/scoped_temp_folder.h"
#include "ui/lists/sms_element.h"
#include "ui/mainframe/chats/chat_bubble_sizes.h"
#include "ui/mainframe/chats/chat_paging.h"
#include "ui/mainframe/chats/tests/chat_test_pictures.h"
#include "ui/mainframe/chats/wa_chat_bubble.h"

namespace {

// Button names handed to DecideChatPage; the PagingButtonsAndPageBox cases send these same strings
// as commands to hit the button branches.
constexpr ChatPagingButtons kButtons{L"first", L"prev", L"next", L"last"};

// Smallest message the paging templates accept: they need only a next pointer and whatever the
// visible predicate reads.
struct TestMessage {
    bool shown = true;
    int id = 0;
    TestMessage* next = nullptr;
};

// A chain of messages; hidden[i] marks message i not visible.
std::vector<TestMessage> Chain(int count, const std::vector<int>& hidden = {})
{
    std::vector<TestMessage> messages(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        messages[i].id = i;
        // The links point into the vector's own buffer, so the chain must not be used after the
        // vector is resized.
        messages[i].next = i + 1 < count ? &messages[i + 1] : nullptr;
    }
    // Each hidden index must lie in 0..count-1; the loop does not check it.
    for (int i : hidden) messages[i].shown = false;
    return messages;
}

// Predicate handed to the templates as visible(message); it reads only the shown flag.
bool Visible(const TestMessage& m) { return m.shown; }

TEST(chat_pages, PageCountByVisibleMessages)
{
    // stored is passed as storedCount and count is the chain's real length. They differ in one
    // case to show that a stored count of 50 or less gives one page without walking the chain.
    struct Case {
        int stored;
        int count;
        std::vector<int> hidden;
        int pages;
    };
    std::vector<int> firstTen;
    for (int i = 0; i < 10; ++i) firstTen.push_back(i);
    // Traces: 51 visible is 51 / 50 = 1 plus 1 for the remainder, 2 pages; 120 is 2 plus 1, 3
    // pages; 100 divides evenly into 2; 60 stored with ten hidden leaves 50 visible, one page.
    const std::vector<Case> cases{
        {50, 50, {}, 1},          {51, 51, {}, 2},         {60, 60, firstTen, 1},  // stored above 50, 50 visible
        {120, 120, {}, 3},        {40, 120, {}, 1},        // a stored count of 50 or less: one page
        {100, 100, {}, 2},        {0, 0, {}, 1},
    };
    for (const Case& c : cases) {
        std::vector<TestMessage> chain = Chain(c.count, c.hidden);
        // An empty chain is passed as nullptr, so the walk starts from no message.
        EXPECT_EQ(CountChatPages(chain.empty() ? nullptr : chain.data(), c.stored, Visible), c.pages) << c.stored;
    }
}

TEST(chat_pages, PagesHoldFiftyVisibleMessagesAndNeverRepeatOne)
{
    // every third message hidden by a search
    std::vector<int> hidden;
    // Hides 0, 3, 6 … 198, which is 67 of the 200 messages. That leaves 133 visible: 50 on page 1,
    // 50 on page 2 and 33 on page 3.
    for (int i = 0; i < 200; i += 3) hidden.push_back(i);
    std::vector<TestMessage> chain = Chain(200, hidden);
    std::vector<int> seen;
    for (int page = 1; page <= 3; ++page) {
        int visible = 0;
        bool first = true;
        // Checks that firstRow is set only on the first message handed out for a page, and that
        // shown agrees with the predicate for hidden rows as well as visible ones.
        ForEachMessageOfPage(chain.data(), 200, page, Visible, [&](const TestMessage& m, bool shown, bool firstRow) {
            EXPECT_EQ(firstRow, first);
            first = false;
            EXPECT_EQ(shown, m.shown);
            if (shown) {
                ++visible;
                seen.push_back(m.id);
            }
        });
        EXPECT_EQ(visible, page < 3 ? 50 : 133 - 100) << page;
    }
    // Strictly rising ids across all three pages show that no visible message is laid twice and
    // that chain order is kept.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    // page 2 starts right after the 50th visible message (74), with the hidden one after it
    std::vector<int> page2;
    ForEachMessageOfPage(chain.data(), 200, 2, Visible, [&](const TestMessage& m, bool, bool) { page2.push_back(m.id); });
    // The skip loop moves past 74 as its count reaches 50, so the first row handed out is 75. It
    // is hidden because 75 = 3 × 25.
    EXPECT_EQ(page2.front(), 75);
    // a page past the stored count lays out nothing
    int laid = 0;
    // With storedCount 100, the skip for page 3 is (3 - 1) × 50 = 100. That reaches the stored
    // count, so the template returns before walking, even though the chain holds 200 messages.
    ForEachMessageOfPage(chain.data(), 100, 3, Visible, [&](const TestMessage&, bool, bool) { ++laid; });
    EXPECT_EQ(laid, 0);
}

TEST(chat_pages, PagingButtonsAndPageBox)
{
    // target, wrong, hide and reset are the ChatPageMove fields expected for the command at page
    // of count.
    struct Case {
        const wchar_t* command;
        int page;
        int count;
        int target;
        bool wrong;
        bool hide;
        bool reset;
    };
    // first and prev on page 1, and next and last on the last page, give target 0 with no reset. 7
    // is above count 5, so it is wrong. 0 is a non-empty zero and abc reads as 0, so both are
    // wrong. -3, the empty box and the current page 2 only hide the tip. " 4x" skips the blank and
    // stops at x, reading 4.
    const std::vector<Case> cases{
        {L"first", 1, 5, 0, false, false, false}, {L"prev", 1, 5, 0, false, false, false},
        {L"first", 3, 5, 1, false, false, true},  {L"prev", 3, 5, 2, false, false, true},
        {L"next", 5, 5, 0, false, false, false},  {L"last", 5, 5, 0, false, false, false},
        {L"next", 3, 5, 4, false, false, true},   {L"last", 3, 5, 5, false, false, true},
        {L"7", 2, 5, 0, true, false, false},      {L"0", 2, 5, 0, true, false, false},
        {L"abc", 2, 5, 0, true, false, false},    {L"-3", 2, 5, 0, false, true, false},
        {L"", 2, 5, 0, false, true, false},       {L"2", 2, 5, 0, false, true, false},  // the current page
        {L"1", 2, 20, 1, false, true, false},     {L"12", 1, 20, 12, false, true, false},
        {L" 4x", 1, 5, 4, false, true, false},    {L"99999999999999", 1, 5, 0, true, false, false},
        // nothing moves before a chat is open
        {L"next", 0, 0, 0, false, false, false},  {L"7", 0, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        const ChatPageMove move = DecideChatPage(c.command, kButtons, c.page, c.count);
        EXPECT_EQ(move.target, c.target) << c.command << " " << c.page;
        EXPECT_EQ(move.wrongBox, c.wrong) << c.command;
        EXPECT_EQ(move.hideTip, c.hide) << c.command;
        EXPECT_EQ(move.reset, c.reset) << c.command;
    }
}

TEST(chat_pages, PictureBubblesTakeTheSizeTheFileDeclares)
{
    ScopedTempFolder folder;
    struct Case {
        int width, height, shownWidth, shownHeight;
    };
    // The pairs show the longer side capped at 260 with the ratio kept, as 800×400 → 260×130 and
    // 200×300 → 173×260. Pictures within 260 stay as they are.
    for (const Case& c : std::vector<Case>{{800, 400, 260, 130}, {200, 300, 173, 260}, {100, 50, 100, 50}, {260, 260, 260, 260}}) {
        // Every case writes the same file name, replacing the previous picture.
        const std::string path = folder.File("picture.png");
        ASSERT_TRUE(WriteTestPng(path, c.width, c.height));
        int w = 0;
        int h = 0;
        ASSERT_TRUE(ReadPictureSize(path, w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        const PictureBox box = FitChatPicture(w, h);
        EXPECT_EQ(box.width, c.shownWidth) << c.width << "x" << c.height;
        EXPECT_EQ(box.height, c.shownHeight) << c.width << "x" << c.height;
    }
    // missing, empty, cut off and not a picture
    const std::string png = TestPngBytes(40, 30);
    for (const std::string& bytes : {std::string(), png.substr(0, 20), std::string("\xFF\xD8\xFF\xD9one", 7), std::string("text")}) {
        const std::string path = folder.File("broken.png");
        std::ofstream(path, std::ios::binary) << bytes;
        // w and h start at 1; only the return value is checked, not whether they are left
        // untouched on failure.
        int w = 1;
        int h = 1;
        EXPECT_FALSE(ReadPictureSize(path, w, h)) << bytes.size();
    }
    int w = 0;
    int h = 0;
    EXPECT_FALSE(ReadPictureSize(folder.File("missing.png"), w, h));
    // An empty path must fail just as a missing file does.
    EXPECT_FALSE(ReadPictureSize("", w, h));
}

TEST(chat_pages, TextBubbleHeights)
{
    struct Case {
        // textWidth is the text's one-line width, usable the bubble's usable width and shortLines
        // the count of short segments. height and lineWidth are the expected results.
        int textWidth, usable, shortLines, height, lineWidth;
    };
    // The expected heights rise by 16 for each extra line. 600 over 300 is two lines and 601
    // spills into a third. lineWidth keeps the text width only when the text fits on one line.
    const std::vector<Case> cases{
        {100, 300, 0, 36, 100},  // one line that fits: a row of 54
        {600, 300, 0, 52, 0},    // exactly two lines: 70
        {601, 300, 0, 68, 0},    // a little wider: 86
        {100, 300, 2, 68, 100},  // two short lines above a fitting one
        {0, 300, 0, 36, 0},
    };
    for (const Case& c : cases) {
        const BubbleTextSize size = ChatBubbleTextSize(c.textWidth, c.usable, c.shortLines);
        EXPECT_EQ(size.height, c.height) << c.textWidth;
        EXPECT_EQ(size.lineWidth, c.lineWidth) << c.textWidth;
    }
    // usable 300: a segment shorter than 300 / 15 + 10 = 30 characters before a line feed
    EXPECT_EQ(CountChatShortLines(L"a\nb\nc", 300), 2);
    // 29 x's are one short of the 30-character bound and count. The 30 y's reach it and do not
    // count. A final segment with no line feed after it, like z or c above, is never counted.
    EXPECT_EQ(CountChatShortLines(std::wstring(29, L'x') + L"\n" + std::wstring(30, L'y') + L"\nz", 300), 1);
    EXPECT_EQ(CountChatShortLines(L"no line feed", 300), 0);
}

TEST(chat_pages, WhatsAppThumbnailPaths)
{
    // Only an extension after the last slash is replaced by .thumb. A dot in a folder name such as
    // a.d is ignored, and a path ending in a slash just gets .thumb appended.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/f/Message/Media/a/b.jpg", "/f/Message/Media/a/b.thumb"},
        {"/f/Message/Media/a/b.c.mp4", "/f/Message/Media/a/b.c.thumb"},
        {"/f/Message/Media/a.d/noext", "/f/Message/Media/a.d/noext.thumb"},
        {"/f/Message/", "/f/Message/.thumb"},
    };
    for (const auto& [path, thumb] : cases) EXPECT_EQ(WaThumbnailDevicePath(path), thumb);
    // The attachment path is the root, then Message/, then the relative media path; a null media
    // path leaves only root plus Message/.
    EXPECT_EQ(WaAttachmentDevicePath("/w/", "Media/x.jpg"), "/w/Message/Media/x.jpg");
    EXPECT_EQ(WaAttachmentDevicePath("/w/", nullptr), "/w/Message/");
    // a device path past 260 bytes is looked up like any other
    const std::string longPath = "/w/Message/" + std::string(300, 'n') + ".jpg";
    EXPECT_EQ(WaThumbnailDevicePath(longPath), longPath.substr(0, longPath.size() - 4) + ".thumb");
}

TEST(chat_pages, WhatsAppBubbleOfEachKind)
{
    std::vector<std::string> asked;
    // Records each device path asked for and finds only .thumb and .pdf files, returning them
    // under /disk/. So a picture's .jpg is never found, but its thumbnail is.
    const WaFileFinder find = [&](const std::string& path) {
        asked.push_back(path);
        return path.ends_with(".thumb") || path.ends_with(".pdf") ? L"/disk/" + std::wstring(path.begin(), path.end()) : std::wstring();
    };
    struct Case {
        std::int32_t kind;
        std::uint8_t outgoing;
        std::uint8_t videoCall;
        bool shown;
        int bubbleType;
        int messageKind;
        std::wstring text;
        std::wstring tooltip;
    };
    // System bubbles are expected to show the localised system label inside brackets.
    const std::wstring system = L"[ " + LoadLangString(L"WxTypeSystem", L"UI") + L" ]";
    // Kinds 1 and 11 expect an other-side bubble and kind 2 an own-side one, each showing the
    // thumbnail the finder returns. Kind 4 shows the card as text and tooltip, 6 and 10 are
    // centred lines, and 10000 takes its label from videoCall. Kinds 7 and 9 are not shown.
    const std::vector<Case> cases{
        {0, 1, 0, true, CListSMSElementUI::kOwnSide, 1, L"hello 你好 🎉", L""},
        {1, 0, 0, true, CListSMSElementUI::kOtherSide, 9, L"/disk//w/Message/m/p.thumb", L""},
        {11, 0, 0, true, CListSMSElementUI::kOtherSide, 9, L"/disk//w/Message/m/p.thumb", L""},
        {2, 1, 0, true, CListSMSElementUI::kOwnSide, 8, L"/disk//w/Message/m/p.thumb", L""},
        {3, 0, 0, true, CListSMSElementUI::kOtherSide, 4, L"", L""},
        {4, 0, 0, true, CListSMSElementUI::kOtherSide, 6, L"Dave Example", L"Dave Example"},
        {6, 0, 0, true, CListSMSElementUI::kCentredLine, 1, system, L""},
        {10, 0, 0, true, CListSMSElementUI::kCentredLine, 1, system, L""},
        {10000, 0, 1, true, CListSMSElementUI::kOtherSide, 2, LoadLangString(L"CallVideo", L"UI"), L""},
        {10000, 1, 0, true, CListSMSElementUI::kOwnSide, 3, LoadLangString(L"CallAudio", L"UI"), L""},
        {7, 0, 0, false, 0, 1, L"", L""},
        {9, 0, 0, false, 0, 1, L"", L""},
    };
    for (const Case& c : cases) {
        WaMessageRecord message{};
        message.kind = c.kind;
        message.outgoing = c.outgoing;
        message.videoCall = c.videoCall;
        message.text = "hello 你好 🎉";
        message.mediaPath = "m/p.jpg";
        message.card = "Dave Example";
        const WaBubble bubble = WaBubbleOf(message, "/w/", find);
        EXPECT_EQ(bubble.shown, c.shown) << c.kind;
        // A hidden bubble's other fields are not compared.
        if (!c.shown) continue;
        EXPECT_EQ(bubble.bubbleType, c.bubbleType) << c.kind;
        EXPECT_EQ(bubble.messageKind, c.messageKind) << c.kind;
        EXPECT_EQ(bubble.text, c.text) << c.kind;
        EXPECT_EQ(bubble.tooltip, c.tooltip) << c.kind;
    }
    // a file bubble: the attachment itself (no ".thumb"), its name as the tooltip
    WaMessageRecord file{};
    file.kind = 8;
    file.mediaPath = "Media/g/1/2/doc.pdf";
    file.fileName = "Quarterly report.pdf";
    asked.clear();
    const WaBubble bubble = WaBubbleOf(file, "/w/", find);
    EXPECT_EQ(bubble.messageKind, 11);
    // asked holds exactly one path, the attachment itself, so a file bubble looks up no thumbnail.
    EXPECT_EQ(asked, std::vector<std::string>{"/w/Message/Media/g/1/2/doc.pdf"});
    EXPECT_EQ(bubble.text, L"/disk//w/Message/Media/g/1/2/doc.pdf");
    EXPECT_EQ(bubble.tooltip, L"Quarterly report.pdf");
    // a location
    WaMessageRecord place{};
    place.kind = 5;
    place.location = "35.638504, -78.876053";
    // The location text is the localised PosFormat string with the coordinates filled in as its
    // one argument.
    EXPECT_EQ(WaBubbleOf(place, "/w/", find).text,
              FormatWithArguments(LoadLangString(L"PosFormat", L"UI"), {L"35.638504, -78.876053"}));
}

}  // namespace
