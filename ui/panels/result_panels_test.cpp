// Result panels and their builder callbacks: which class name makes which control in which
// layout, a missing layout leaves an empty panel, and every page's layout holds the controls
// the selection rules look up.
#include <gtest/gtest.h>

#include <typeinfo>

#include "foundation/settings/process_values.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/core/text_markers.h"
#include "platform/duilib/core/dialog_builder.h"
#include "ui/lists/tree_list.h"
#include "ui/panels/builder_callbacks.h"
#include "ui/panels/result_panels.h"
#include "ui/tests/skin_fixture.h"

namespace {

using namespace DuiLib;

// SkinSources points the library at the repository's skin before each test. Each test gets a fresh
// paint manager in pm.
class PanelTest : public ui_test::SkinSources {
protected:
    CPaintManagerUI pm;
};

// True only for a non-null control whose dynamic type is T or a class derived from T.
template <class T>
bool Is(CControlUI* control)
{
    return control != nullptr && dynamic_cast<T*>(control) != nullptr;
}

// Each callback makes controls only for the exact class names it knows. Any other name gives null.
TEST_F(PanelTest, CallbacksMakeTheirClassesByExactName)
{
    CScanResultBuilderCallbackEx scan(&pm, nullptr);
    CTreeBuilderCallbackEx tree(&pm, nullptr);
    // made checks the created control. A null made means CreateControl must return null for that
    // name.
    struct Case {
        IDialogBuilderCallback* callback;
        const wchar_t* name;
        bool (*made)(CControlUI*);  // null: nothing
    };
    // Matching is case-sensitive and exact: "treelist", "TREELIST", "ListSmsCtrl" and
    // "Thumbtreelist" make nothing. The scan callback makes both tree lists and the panels by
    // their layout names. The tree callback makes only the two tree lists. The TreeList cases rule
    // out CThumbTreeList so that the plain list is told apart from the thumbnail one.
    const Case cases[] = {
        {&scan, L"TreeList", [](CControlUI* c) { return Is<CTreeList>(c) && !Is<CThumbTreeList>(c); }},
        {&scan, L"ThumbTreeList", Is<CThumbTreeList>},
        {&scan, L"treelist", nullptr},
        {&scan, L"TREELIST", nullptr},
        {&scan, L"MobileInformationCtrl", Is<CMobileInformationUI>},
        {&scan, L"ListSMSCtrl", Is<CListSMSUI>},
        {&scan, L"ListPhotoCtrl", Is<CListPhotoUI>},
        {&scan, L"ListWXAddressBookCtrl", Is<CListWXAddressBookUI>},
        {&scan, L"ListWAAttachCtrl", Is<CListWAAttachUI>},
        {&scan, L"ListSmsCtrl", nullptr},
        {&scan, L"ScanResult", nullptr},
        {&scan, L"DeviceConnect", nullptr},
        {&tree, L"TreeList", [](CControlUI* c) { return Is<CTreeList>(c) && !Is<CThumbTreeList>(c); }},
        {&tree, L"ThumbTreeList", Is<CThumbTreeList>},
        {&tree, L"ListSMSCtrl", nullptr},
        {&tree, L"MobileInformationCtrl", nullptr},
        {&tree, L"Thumbtreelist", nullptr},
    };
    for (const Case& c : cases) {
        // The unique_ptr owns each created control, so it is deleted at the end of its iteration.
        // The name is streamed so that a failure shows which case failed.
        std::unique_ptr<CControlUI> made(c.callback->CreateControl(c.name));
        if (c.made == nullptr) EXPECT_EQ(made, nullptr) << std::wstring(c.name);
        else EXPECT_TRUE(c.made(made.get())) << std::wstring(c.name);
    }
    // A null class name must give null.
    EXPECT_EQ(scan.CreateControl(nullptr), nullptr);
}

TEST_F(PanelTest, APanelOfAMissingOrBrokenLayoutStaysEmpty)
{
    ui_test::LayoutFolder folder;
    // The text stops inside the List element, so the XML is malformed, the build fails and the SMS
    // panel must stay empty.
    folder.Write("ListSMSCtrl.xml", "<VerticalLayout><List name=\"listSMS\"");  // cut short
    // A panel's own elements: a tree list inside a media panel, a panel name there is not made.
    folder.Write("ListPhotoCtrl.xml", R"(<VerticalLayout><ThumbTreeList name="listPhotoThumb"/>
                                           <ListSMSCtrl name="nested"/><Label name="after"/></VerticalLayout>)");
    // Only the test's temporary folder is the skin source from here on. pm takes the package of
    // that folder.
    UseFolder(folder.Path());
    pm.SetPackage(CPaintManagerUI::GetResourcePackage());
    CListSMSUI broken(&pm);
    EXPECT_EQ(broken.GetCount(), 0);
    // The folder has no ListCalendarCtrl.xml, so this is the missing-layout case.
    CListCalendarUI missing(&pm);
    EXPECT_EQ(missing.GetCount(), 0);
    // The panel classes report the base container's class name.
    EXPECT_EQ(std::wstring(missing.GetClass()), L"ContainerUI");

    // The tree callback makes the ThumbTreeList and makes nothing for ListSMSCtrl. The Label after
    // it is still built, so the layout root holds 2 children and not 3.
    CListPhotoUI photo(&pm);
    ASSERT_EQ(photo.GetCount(), 1);
    auto* content = static_cast<CContainerUI*>(photo.GetItemAt(0));
    ASSERT_EQ(content->GetCount(), 2);
    EXPECT_TRUE(Is<CThumbTreeList>(content->GetItemAt(0)));
    EXPECT_EQ(content->GetItemAt(1)->GetName(), L"after");
}

TEST_F(PanelTest, AThumbTreeListInTheMainWindowsOwnLayoutIsNotMade)
{
    // The main window's own callback knows no "ThumbTreeList": a layout built with a
    // callback that makes nothing leaves the element out.
    CDialogBuilder builder;
    CTreeBuilderCallbackEx tree(&pm, nullptr);
    // The layout is given as text with a null callback (fourth argument). Neither ThumbTreeList
    // nor ListSMSCtrl is made, and the root keeps none of its two children.
    std::unique_ptr<CControlUI> root(
        builder.Create(L"<VerticalLayout><ThumbTreeList/><ListSMSCtrl/></VerticalLayout>", nullptr, nullptr, &pm));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(static_cast<CContainerUI*>(root.get())->GetCount(), 0);
}

// Every page's first layout, from the project's skin, holds the controls of its page.
TEST_F(PanelTest, EveryPageLayoutHoldsTheNamesThePagesLookUp)
{
    // This test uses the project's skin that SetUp selected, and no temporary folder.
    pm.SetPackage(CPaintManagerUI::GetResourcePackage());
    // make builds one page's panel. names lists the controls that must be found under it, and
    // names[0] labels a count failure.
    struct Page {
        std::unique_ptr<CContainerUI> (*make)(CPaintManagerUI*);
        std::vector<std::wstring> names;
    };
    // For example, names(L"SMS", L"listSMS", true) gives listSMS, LayoutSMS, LayoutSMS_EmptyText
    // and checkSelAll-SMS.
    auto names = [](const std::wstring& type, const std::wstring& list, bool selectAll) {
        std::vector<std::wstring> n{list, L"Layout" + type, L"Layout" + type + L"_EmptyText"};
        if (selectAll) n.push_back(L"checkSelAll-" + type);
        return n;
    };
    // For example, attach(L"WxAttach", L"Wx", text) gives text followed by listWxPhotoThumb,
    // optItem_Photo_WxAttach and optItem_SelectPhoto_WxAttach, and the same three for Video, Voice
    // and Other: 13 names in all.
    auto attach = [](const std::wstring& suffix, const std::wstring& prefix, const std::wstring& text) {
        std::vector<std::wstring> n{text};
        for (const wchar_t* kind : {L"Photo", L"Video", L"Voice", L"Other"}) {
            n.push_back(L"list" + prefix + kind + L"Thumb");
            n.push_back(L"optItem_" + std::wstring(kind) + L"_" + suffix);
            n.push_back(L"optItem_Select" + std::wstring(kind) + L"_" + suffix);
        }
        return n;
    };
// A captureless lambda converts to the function pointer that Page::make holds.
#define PAGE(Class) [](CPaintManagerUI* m) -> std::unique_ptr<CContainerUI> { return std::make_unique<Class>(m); }
    std::vector<Page> pages = {
        {PAGE(CListSMSUI), names(L"SMS", L"listSMS", true)},
        {PAGE(CListCallHistoryUI), names(L"CallHistory", L"listCallHistory", true)},
        {PAGE(CListAddressBookUI), names(L"AddressBook", L"listAddressBook", true)},
        {PAGE(CListBookMarkUI), names(L"BookMark", L"listBookMark", true)},
        {PAGE(CListReminderUI), names(L"Reminder", L"listReminder", true)},
        {PAGE(CListMemoUI), names(L"Memo", L"listMemo", true)},
        {PAGE(CListCalendarUI), names(L"Calendar", L"listCalendar", true)},
        {PAGE(CListWXAddressBookUI), names(L"WxAddressBook", L"listFriend_WxAddressBook", false)},
        {PAGE(CListWXChatUI), names(L"WxChat", L"listFriend_WxChat", false)},
        {PAGE(CListWAChatUI), names(L"WaChat", L"listFriend_WaChat", false)},
        {PAGE(CListPhotoUI), {L"listPhotoThumb", L"listPhotoThumb_Text"}},
        {PAGE(CListVideoUI), {L"listVideoThumb", L"listVideoThumb_Text"}},
        {PAGE(CListVoiceUI), {L"listVoiceThumb", L"listVoiceThumb_Text"}},
        {PAGE(CListSMSAttachUI), attach(L"SMSAttach", L"SMS", L"listSMSAttachThumb_Text")},
        {PAGE(CListMemoAttachUI), attach(L"MemoAttach", L"Memo", L"listMemoAttachThumb_Text")},
        {PAGE(CListWXAttachUI), attach(L"WxAttach", L"Wx", L"listWXAttachThumb_Text")},
        {PAGE(CListWAAttachUI), attach(L"WaAttach", L"Wa", L"listWAAttachThumb_Text")},
    };
#undef PAGE
    // These indices are positions in pages: 0 is SMS, 7 is WX address book, 8 is WX chat and 9 is
    // WA chat. Reordering pages requires changing these indices too.
    pages[0].names.push_back(L"listSMSContent");
    pages[8].names.insert(pages[8].names.end(), {L"listWXChatContent", L"optItem_All_WxChat", L"optItem_SelectAll_WxChat"});
    pages[9].names.insert(pages[9].names.end(), {L"listWAChatContent", L"optItem_All_WaChat"});
    pages[7].names.insert(pages[7].names.end(), {L"optItem_All_WxAddressBook", L"optItem_SelectAll_WxAddressBook"});
    for (const Page& page : pages) {
        std::unique_ptr<CContainerUI> panel = page.make(&pm);
        // Exactly one child means the page's layout was found and built.
        ASSERT_EQ(panel->GetCount(), 1) << WideToUtf8(page.names[0]);
        for (const std::wstring& name : page.names)
            EXPECT_NE(pm.FindSubControlByName(panel.get(), name), nullptr) << WideToUtf8(name);
        // The thumbnail lists of the media pages are the callback's.
        for (const std::wstring& name : page.names) {
            // Only names ending in "Thumb" are checked. For example, "listPhotoThumb" must be a
            // CThumbTreeList, while "listPhotoThumb_Text" is not checked.
            if (name.ends_with(L"Thumb")) {
                EXPECT_TRUE(Is<CThumbTreeList>(pm.FindSubControlByName(panel.get(), name))) << WideToUtf8(name);
            }
        }
    }
}

// The texts of a panel are the layout's language markers, in the UI language.
TEST_F(PanelTest, PanelTextsFollowTheUiLanguage)
{
    // ProgramFolder is where the text lookup looks for the language files. The lookup is installed
    // before any panel is built.
    pm.SetPackage(CPaintManagerUI::GetResourcePackage());
    ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
    InstallLayoutTextLookup();
    struct Case {
        int language;
        const wchar_t* selectAll;
        const wchar_t* photos;
    };
    // Each language id is paired with the two texts expected for it. Id 0 expects the English
    // texts.
    const Case cases[] = {{1141, L"Alle auswählen", L"Fotos"}, {932, L"すべて選択", L"写真"}, {0, L"Select all", L"Photos"}};
    for (const Case& c : cases) {
        // Set before the panels are constructed, because their texts are resolved while the layout
        // is built.
        LanguageId = c.language;
        CListSMSUI sms(&pm);
        CListWXAttachUI attach(&pm);
        EXPECT_EQ(pm.FindSubControlByName(&sms, L"checkSelAll-SMS")->GetText(), c.selectAll);
        EXPECT_EQ(pm.FindSubControlByName(&attach, L"optItem_Photo_WxAttach")->GetText(), c.photos);
    }
    // Both are process-wide, so they are reset for the tests that follow.
    LanguageId = 0;
    SetTextLookup({});
}

}  // namespace
