// Pictures of the result lists for a person to look at: chat bubbles of every kind on both
// sides at 100, 150 and 200 percent, thumbnail rows and the tree lists, in English, Arabic,
// Japanese and German, written to build/screens/.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/core/test_support.h"
#include "platform/text/utf.h"
#include "ui/lists/sms_element.h"
#include "ui/lists/thumb_element.h"
#include "ui/lists/tree_list.h"

namespace {

using namespace DuiLib;

// One set of sample strings per language; code selects the archive skin_<code>.skin and appears in
// each output file name.
struct Language {
    const char* code;
    const wchar_t* text;   // a message
    const wchar_t* name;   // a sender
    const wchar_t* notice;
};

// The rows give right-to-left Arabic, Japanese without spaces and a long German compound word,
// alongside English.
const Language kLanguages[] = {
    {"en", L"Are we still meeting at the station tomorrow morning?", L"Alice", L"Alice joined the group chat"},
    {"ar", L"هل ما زلنا سنلتقي في المحطة صباح الغد؟", L"ليلى", L"انضمت ليلى إلى المحادثة"},
    {"jp", L"明日の朝、駅で待ち合わせで大丈夫ですか？", L"さくら", L"さくらさんがグループに参加しました"},
    {"de", L"Treffen wir uns morgen früh trotzdem am Hauptbahnhofsvorplatz?", L"Jürgen", L"Jürgen ist dem Gruppenchat beigetreten"},
};

class ListScreens : public test::DisplayTest {
protected:
    void SetUp() override
    {
        test::DisplayTest::SetUp();
        // When the base set-up skipped the test or failed fatally, the skin settings are left as
        // they were.
        if (IsSkipped() || HasFatalFailure()) return;
        CPaintManagerUI::SetResourcePath(Utf8ToWide(TESSALY_PROGRAM_DIR "/skin/"));
        ASSERT_TRUE(CPaintManagerUI::SetResourceZip(L"skin_en.skin"));
        CPaintManagerUI::SetSkinPath(L"default");
        std::filesystem::create_directories(kScreens);
    }
    // These skin and DPI settings are set through static calls on CPaintManagerUI, so they are put
    // back here and do not carry into later tests.
    void TearDown() override
    {
        CPaintManagerUI::SetAllDPI(100);
        CPaintManagerUI::SetResourceZip(L"");
        CPaintManagerUI::SetSkinPath(L"");
    }
    // The output folder sits next to the program directory.
    const std::string kScreens = std::string(TESSALY_PROGRAM_DIR) + "/../screens/";
};

TEST_F(ListScreens, BubblesOfEveryKindOnBothSides)
{
    for (const Language& language : kLanguages) {
        // The archive is switched per language before any window of that language is built.
        ASSERT_TRUE(CPaintManagerUI::SetResourceZip(Utf8ToWide(std::string("skin_") + language.code + ".skin")));
        for (int scale : {100, 150, 200}) {
            // Four languages at three scales give twelve pictures named
            // bubbles_<code>_<scale>.png.
            CPaintManagerUI::SetAllDPI(scale);
            test::XmlWindow w(LR"(<Window size="560,1500"><List name="chat" header="hidden" bkcolor="#FFF5F7FA"/></Window>)");
            w.Open();
            auto* list = w.Find<CListUI>(L"chat");
            // Each call makes one bubble. Only types 0 and 1 show an avatar, and type 4 shows the
            // language's notice instead of its message.
            auto add = [&](int type, int kind, int height, int width) {
                auto* bubble = new CListSMSElementUI(&w.m_pm);
                bubble->bubbleType = type;
                bubble->messageKind = kind;
                bubble->showAvatar = type <= 1;
                bubble->avatarPath = L"123";
                bubble->SetName(language.name);
                bubble->SetText(type == 4 ? language.notice : language.text);
                bubble->textColor = 0xFF444444;
                bubble->linkDescription = language.text;
                bubble->SetBubbleWidth(width, true);
                bubble->SetFixedHeight(height);
                // Only kinds 6, 10 and 11 get a picture, taken from the default skin's icons.
                if (kind == 6) bubble->picturePath = L"../default/icon/wx_friend_head.png";
                if (kind == 10) bubble->picturePath = L"../default/icon/redpack.png";
                if (kind == 11) bubble->picturePath = L"../default/icon/pic_file.png";
                list->Add(bubble);
            };
            // Row order: a type 2 row, one kind 0 bubble for each of types 0 and 1, then each
            // listed kind for both types, and a type 4 row last.
            add(2, 0, 24, 0);
            add(0, 0, 60, 220);
            add(1, 0, 60, 220);
            const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 10, 11};
            for (int kind : kinds) {
                // Kind 6 is 104 high, kind 7 is 124, kinds 10 and 11 are 92, and the rest are 64.
                // Widths are 176 for kind 10, 60 for kind 11 and 220 otherwise, so kind 11 gives a
                // 60 by 92 bubble.
                int height = kind == 6 ? 104 : kind == 7 ? 124 : kind >= 10 ? 92 : 64;
                int width = kind >= 10 ? (kind == 10 ? 176 : 60) : 220;
                add(0, kind, height, width);
                add(1, kind, height, width);
            }
            add(4, 1, 64, 0);
            test::PumpPending();
            std::string path = kScreens + "bubbles_" + language.code + "_" + std::to_string(scale) + ".png";
            EXPECT_TRUE(RenderWindowToPng(w, path)) << path;
            // The window is destroyed inside the scale loop, so each scale starts from a new
            // window.
            w.DestroyWindow();
        }
    }
}

TEST_F(ListScreens, ThumbnailRowsAndTreeLists)
{
    for (const Language& language : kLanguages) {
        ASSERT_TRUE(CPaintManagerUI::SetResourceZip(Utf8ToWide(std::string("skin_") + language.code + ".skin")));
        // The local subclass turns the TreeList and ThumbTreeList tags in the XML into the
        // project's tree list controls. Any other name returns null.
        class Window : public test::XmlWindow {
        public:
            using XmlWindow::XmlWindow;
            CControlUI* CreateControl(const wchar_t* name) override
            {
                if (std::wstring_view(name) == L"TreeList") return new CTreeList(&m_pm);
                if (std::wstring_view(name) == L"ThumbTreeList") return new CThumbTreeList(&m_pm);
                return nullptr;
            }
        };
        Window w(LR"(<Window size="900,560"><HorizontalLayout bkcolor="#FFFFFFFF" childpadding="8">
                      <TreeList name="tree" width="220" header="hidden"/>
                      <List name="friends" width="320" header="hidden"/>
                      <ThumbTreeList name="thumbs" header="hidden"/></HorizontalLayout></Window>)");
        w.Open();
        auto* tree = w.Find<CTreeList>(L"tree");
        tree->rowTemplate = L"list_item_tree.xml";
        // One group row with no parent, then three children under it. For the children the seventh
        // argument takes 1, 2 and 4, the second-to-last is false only for the middle child, and
        // the last is true only for the third.
        TreeListNode* group = tree->InsertRow(language.name, L"", true, nullptr, false, true, 0, true, true, false);
        for (int i = 0; i < 3; ++i)
            tree->InsertRow(std::wstring(language.name) + L" (" + std::to_wstring(12 * (i + 1)) + L")",
                            L"../default/icon/location.png", false, group, false, false, 1u << i, true, i != 1, i == 2);
        auto* friends = w.Find<CListUI>(L"friends");
        // One row for each rowStyle 0, 1 and 2; only style 1 is left unticked.
        for (int style = 0; style < 3; ++style) {
            auto* row = new CListThumbElementUI(&w.m_pm);
            row->rowStyle = style;
            row->SetText(language.name);
            row->subText = language.text;
            row->rightText = L"2024/05/01";
            row->rightSubText = L"12";
            row->defaultAvatar = L"../default/icon/wx_friend_head.png";
            row->textColor = 0xFF444444;
            row->ticked = style != 1;
            row->SetFixedHeight(50);
            friends->Add(row);
        }
        auto* thumbs = w.Find<CThumbTreeList>(L"thumbs");
        // One entry holds a picture item, a media item and a file item; the last argument is true
        // for the first and third.
        TreeListNode* entry = thumbs->AddEntry(language.name, 3, 0, true);
        thumbs->AddPictureItem(entry, L"/backup/IMG_0001.HEIC", L"IMG_0001.HEIC", 0, true);
        thumbs->AddMediaItem(entry, L"/backup/IMG_0002.MOV", L"IMG_0002.MOV", 0, false);
        thumbs->AddFileItem(entry, L"/backup/notes.pdf", L"notes.pdf", 0, true);
        // Selecting the first friend row puts a selected row in the picture.
        friends->SelectItem(0);
        test::PumpPending();
        // No scale loop here, so each language gives a single lists_<code>.png.
        std::string path = kScreens + "lists_" + language.code + ".png";
        EXPECT_TRUE(RenderWindowToPng(w, path)) << path;
        w.DestroyWindow();
    }
}

}  // namespace
