// Switching the UI language at run time: every text of the window's layouts in the new
// language, the data-type tree re-named with its counts kept, the title and the scan's
// state, the stored choice, and the kinds of texts the skin manager re-applies; and, over
// a scanned backup, no text of the language before left anywhere in the window.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "device/device_manager.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/skin_package.h"
#include "scan/data_type.h"
#include "ui/lists/sms_element.h"
#include "ui/lists/thumb_element.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/tests/every_page_backup.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

namespace fs = std::filesystem;

struct Language {
    const wchar_t* entry;  // of the menu; null: chosen at start-up only
    int id;
};

const Language kLanguages[] = {
    {L"menuJP", 932},  {L"menuTR", 950},  {L"menuDE", 1141}, {L"menuES", 1145}, {L"menuKO", 1361}, {L"menuFR", 863},
    {L"menuAR", 864},  {L"menuRU", 866},  {L"menuPT", 860},  {L"menuID", 1057}, {nullptr, 936},   {L"menuEn", 0},
};

// The layouts a switch re-texts.
const char* const kLayouts[] = {
    "skin.xml",           "DeviceConnectCtrl.xml",   "ScanResultCtrl.xml",      "MobileInformationCtrl.xml",
    "ListSMSCtrl.xml",    "ListCallHistoryCtrl.xml", "ListAddressBookCtrl.xml", "ListBookMarkCtrl.xml",
    "ListReminderCtrl.xml", "ListMemoCtrl.xml",      "ListCalendarCtrl.xml",    "ListPhotoCtrl.xml",
    "ListVideoCtrl.xml",  "ListSMSAttachCtrl.xml",   "ListMemoAttachCtrl.xml",  "ListVoiceCtrl.xml",
    "ListWXAddressBookCtrl.xml", "ListWXChatCtrl.xml", "ListWXAttachCtrl.xml", "ListWAChatCtrl.xml",
    "ListWAAttachCtrl.xml",
};

// Every control of the layouts with a language marker as its text or tooltip: name,
// attribute and key. A switch finds a control by its name: one without a name fails.
struct MarkedText {
    std::wstring name;
    std::string attribute;
    std::wstring key;
};

std::vector<MarkedText> MarkedTexts()
{
    std::vector<MarkedText> texts;
    for (const char* layout : kLayouts) {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_file((std::string(TESSALY_SOURCE_DIR) + "/skin/src/shared/default/" + layout).c_str()))
            << layout;
        for (const pugi::xpath_node& hit : document.select_nodes("//*")) {
            for (const char* attribute : {"text", "tooltip", "tipvalue"}) {
                const std::string_view value = hit.node().attribute(attribute).value();
                if (value.size() < 4 || !value.starts_with("%[") || !value.ends_with("]")) continue;
                const std::string key(value.begin() + 2, value.end() - 1);
                const std::string name = hit.node().attribute("name").value();
                EXPECT_FALSE(name.empty()) << layout << ": " << key << " on a control without a name";
                texts.push_back({Utf8ToWide(name), attribute, Utf8ToWide(key)});
            }
        }
    }
    return texts;
}

class MainFrameLanguage : public MainFrameTest {
protected:
    void TearDown() override
    {
        LanguageId = 0;
        MainFrameTest::TearDown();
    }
    std::wstring Text(const MarkedText& marked)
    {
        CControlUI* control = Find(marked.name.c_str());
        if (control == nullptr) return L"(missing)";
        if (marked.attribute == "tooltip") return control->GetToolTip();
        if (marked.attribute == "tipvalue") return dynamic_cast<CEditUI*>(control)->GetTipValue();
        return control->GetText();
    }
    std::string UserSettings()
    {
        std::stringstream text;
        text << std::ifstream(m_sandbox->UserDir() + "/Config.ini").rdbuf();
        return text.str();
    }
};

TEST_F(MainFrameLanguage, EachLanguageReTextsEveryLayoutTextAndKeepsTheTreesCounts)
{
    TestMainFrame& frame = Open();
    frame.GetDataTypeNames().selectedTypes = DataTypeSms | DataTypePhoto;
    frame.BuildDataTypeTree(true);
    auto* tree = dynamic_cast<CTreeList*>(Find(L"typeTree"));
    ASSERT_EQ(tree->GetCount(), 4);
    auto* smsName = frame.m_pm.FindSubControlByName(tree->GetItemAt(1), L"itemName");
    frame.UpdateTypeCount(DataTypeSms, 12345);
    const std::vector<MarkedText> marked = MarkedTexts();
    ASSERT_GT(marked.size(), 80u);
    for (const Language& language : kLanguages) {
        if (language.entry != nullptr) {
            frame.SwitchLanguage(language.entry);
        } else {
            LanguageId = language.id;
            frame.ReloadSkinTexts();
        }
        ASSERT_EQ(LanguageId, language.id);
        std::string wrong;
        for (const MarkedText& m : marked) {
            const std::wstring expected = LoadLangString(m.key, L"UI");
            if (expected.empty()) wrong.append(" ").append(WideToUtf8(m.key)).append("(no text)");
            else if (Text(m) != expected) wrong.append(" ").append(WideToUtf8(m.name)).append(".").append(m.attribute);
        }
        EXPECT_EQ(wrong, "") << language.id;
        const std::wstring count = L" (1" + LoadLangString(L"UnitWan", L"UI") + L")";
        EXPECT_EQ(smsName->GetText(), LoadLangString(L"DataTypeSms", L"UI") + count) << language.id;
        EXPECT_EQ(frame.m_pm.FindSubControlByName(tree->GetItemAt(0), L"checkbox")->GetText(),
                  LoadLangString(L"DataTypeGroup1", L"UI"))
            << language.id;
        EXPECT_TRUE(Find(L"TitleText")->GetText().starts_with(LoadLangString(L"ProductName", L"UI"))) << language.id;
    }
}

TEST_F(MainFrameLanguage, TheChoiceIsStoredEvenWhenNothingChanges)
{
    TestMainFrame& frame = Open();
    Find(L"btnGoBack")->SetText(L"set by the test");
    frame.SwitchLanguage(L"MENUEN");  // the language in use: nothing is reloaded
    EXPECT_EQ(Find(L"btnGoBack")->GetText(), L"set by the test");
    EXPECT_NE(UserSettings().find("LCID=1033"), std::string::npos);
    frame.SwitchLanguage(L"menuXX");  // no such entry
    EXPECT_EQ(LanguageId, 0);
    EXPECT_EQ(Find(L"btnGoBack")->GetText(), L"set by the test");
    frame.SwitchLanguage(L"menuDE");
    EXPECT_EQ(Find(L"btnGoBack")->GetText(), L"Zurück");
    EXPECT_NE(UserSettings().find("LCID=1031"), std::string::npos);
}

TEST_F(MainFrameLanguage, TheScanStateShowsInTheNewLanguageDuringAndAfterTheScan)
{
    TestMainFrame& frame = Open();
    frame.SwitchLanguage(L"menuRU");
    EXPECT_EQ(Find(L"mobileInformationBg")->GetBkImage(), L"file='../default/icon/warn.png'");
    EXPECT_EQ(Find(L"mobileInformationTip")->GetText(), LoadLangString(L"ScanningTip", L"UI"));
    MainFrameProbe::SetScanFinished(frame, true);
    frame.SwitchLanguage(L"menuFR");
    EXPECT_EQ(Find(L"mobileInformationBg")->GetBkImage(), L"file='../default/icon/ok.png'");
    EXPECT_EQ(Find(L"mobileInformationTip")->GetText(), LoadLangString(L"ScanSucTip", L"UI"));
}

TEST_F(MainFrameLanguage, TheDeviceSupportInstallsProgressShowsInTheNewLanguage)
{
    TestMainFrame& frame = Open();
    CDeviceManager::PostProgress(m_hwnd, WM_DRIVER_INSTALL_PROGRESS, 1, 4, L"DrviceInstall");
    test::PumpPending();
    const std::wstring english = LoadLangString(L"DrviceInstall", L"UI");
    ASSERT_EQ(Find(L"drviceProgressText")->GetText(), english);
    frame.SwitchLanguage(L"menuDE");
    EXPECT_EQ(Find(L"drviceProgressText")->GetText(), LoadLangString(L"DrviceInstall", L"UI"));
    EXPECT_NE(Find(L"drviceProgressText")->GetText(), english);
    // A count is no text of the language: a switch leaves it.
    CDeviceManager::PostProgress(m_hwnd, WM_DRIVER_INSTALL_PROGRESS, 2, 4, nullptr);
    test::PumpPending();
    frame.SwitchLanguage(L"menuFR");
    EXPECT_EQ(Find(L"drviceProgressText")->GetText(), L"2/4");
}

TEST_F(MainFrameLanguage, EachKindOfTextSetsItsPartOfTheControl)
{
    TestMainFrame& frame = Open();
    CControlUI* button = Find(L"btnRecovery");
    auto* edit = dynamic_cast<CEditUI*>(Find(L"editSearch_Common"));
    frame.ApplyControlText(button, L"Text", 0);
    frame.ApplyControlText(button, L"Tip", 1);
    frame.ApplyControlText(edit, L"Hint", 2);
    frame.ApplyControlText(button, L"Hint", 2);  // no edit box: nothing
    frame.ApplyControlText(button, L"10,20,30,40", 3);
    frame.ApplyControlText(button, L"123", 4);
    frame.ApplyControlText(button, L"45", 5);
    frame.ApplyControlText(button, L"n.png", 6);
    frame.ApplyControlText(button, L"h.png", 7);
    frame.ApplyControlText(button, L"p.png", 8);
    frame.ApplyControlText(button, L"d.png", 9);
    frame.ApplyControlText(button, L"ignored", 10);
    frame.ApplyControlText(nullptr, L"ignored", 0);
    auto* b = dynamic_cast<CButtonUI*>(button);
    EXPECT_EQ(b->GetText(), L"Text");
    EXPECT_EQ(b->GetToolTip(), L"Tip");
    EXPECT_EQ(edit->GetTipValue(), L"Hint");
    EXPECT_EQ(b->GetFloatPos(), (RECT{10, 20, 30, 40}));
    EXPECT_EQ(b->GetFixedWidth(), 123);
    EXPECT_EQ(b->GetFixedHeight(), 45);
    EXPECT_EQ(b->GetNormalImage(), L"n.png");
    EXPECT_EQ(b->GetHotImage(), L"h.png");
    EXPECT_EQ(b->GetPushedImage(), L"p.png");
    EXPECT_EQ(b->GetDisabledImage(), L"d.png");
}

// [SECTION] Over a scanned backup

// The texts of a language's source file by section and key.
using LanguageTexts = std::map<std::wstring, std::wstring>;

LanguageTexts ReadLanguageTexts(const std::string& code)
{
    LanguageTexts texts;
    std::ifstream in(std::string(TESSALY_SOURCE_DIR) + "/language/" + code + ".txt");
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            texts[Utf8ToWide(section + line.substr(0, equals))] = Utf8ToWide(line.substr(equals + 1));
    }
    return texts;
}

// A text of the language before as it can appear in a control: its literal pieces in
// order, the values of its format fields anything.
struct OldText {
    std::wstring key;
    std::wstring text;
    std::vector<std::wstring> pieces;
};

bool IsLatinLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Whether the pieces appear in the text in order, none of them inside a word of Latin
// letters ("Typ" is not in "Type").
bool Holds(const std::wstring& text, const std::vector<std::wstring>& pieces)
{
    std::size_t from = 0;
    for (const std::wstring& piece : pieces) {
        std::size_t at = text.find(piece, from);
        const auto cutsWord = [&](std::size_t start) {
            const std::size_t end = start + piece.size();
            return (start > 0 && IsLatinLetter(piece.front()) && IsLatinLetter(text[start - 1])) ||
                   (end < text.size() && IsLatinLetter(piece.back()) && IsLatinLetter(text[end]));
        };
        while (at != std::wstring::npos && cutsWord(at)) at = text.find(piece, at + 1);
        if (at == std::wstring::npos) return false;
        from = at + piece.size();
    }
    return true;
}

// The texts of the language before whose key reads differently now; those that any text of
// the new language holds could be shown rightly, and are left out.
std::vector<OldText> OldTexts(const LanguageTexts& before, const LanguageTexts& now)
{
    static const std::wregex kField(L"%[-+ #0]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]");
    std::vector<OldText> old;
    for (const auto& [key, text] : before) {
        const auto found = now.find(key);
        if (found != now.end() && found->second == text) continue;
        OldText entry{key, text, {}};
        std::size_t longest = 0;
        for (std::wsregex_token_iterator piece(text.begin(), text.end(), kField, -1), end; piece != end; ++piece) {
            std::wstring literal = piece->str();
            while (!literal.empty() && literal.back() == L' ') literal.pop_back();
            while (!literal.empty() && literal.front() == L' ') literal.erase(0, 1);
            if (literal.empty()) continue;
            longest = std::max(longest, literal.size());
            entry.pieces.push_back(std::move(literal));
        }
        if (longest < 2) continue;
        bool shownNow = false;
        for (const auto& [otherKey, newText] : now) shownNow = shownNow || Holds(newText, entry.pieces);
        if (!shownNow) old.push_back(std::move(entry));
    }
    return old;
}

// Every text that the control and those inside it show or keep: texts, tooltips, the hint of
// an edit box, the lines of the rows that draw themselves; rows lent their controls first.
void CollectTexts(CControlUI* control, std::set<std::wstring>& texts)
{
    if (control == nullptr) return;
    control->FetchContent();
    texts.insert(control->GetText());
    texts.insert(control->GetToolTip());
    if (auto* edit = dynamic_cast<CEditUI*>(control)) texts.insert(edit->GetTipValue());
    if (auto* row = dynamic_cast<CListThumbElementUI*>(control))
        texts.insert({row->subText, row->rightText, row->rightSubText});
    if (auto* bubble = dynamic_cast<CListSMSElementUI*>(control))
        texts.insert({bubble->headerText, bubble->linkDescription});
    if (auto* container = dynamic_cast<CContainerUI*>(control))
        for (int i = 0; i < container->GetCount(); ++i) CollectTexts(container->GetItemAt(i), texts);
}

class MainFrameLanguageScan : public ScannedBackupTest {
protected:
    void TearDown() override
    {
        LanguageId = 0;
        ScannedBackupTest::TearDown();
    }
    void SelectRow(const wchar_t* list, int row)
    {
        ASSERT_NE(List(list), nullptr) << WideToUtf8(list);
        ASSERT_GT(List(list)->GetCount(), row) << WideToUtf8(list);
        List(list)->SelectItem(row);
        test::PumpPending();
    }
    // Every text of the window, with the page balloon's while it shows.
    std::set<std::wstring> WindowTexts()
    {
        std::set<std::wstring> texts;
        CollectTexts(m_frame->m_pm.GetRoot(), texts);
        if (const CToolTip* tip = m_frame->GetPageTip(); tip != nullptr && tip->active != 0)
            texts.insert({tip->Window()->GetText(), tip->Window()->GetTitle()});
        texts.erase(L"");
        return texts;
    }
};

// Rows, their second lines and counts, detail panes, chat headers and bubbles, tooltips and
// the page balloon of a scanned backup all follow each switch: none keeps a text of the
// language before where the new one reads differently.
TEST_F(MainFrameLanguageScan, NoTextOfTheLanguageBeforeStaysAnywhereInTheWindow)
{
    ComputerBackup backup;
    ASSERT_TRUE(AddEveryPageData(backup));
    LoadDeviceLibrary();
    backup.Finish();
    // An encrypted backup beside it: the list names it so.
    WriteBackupFolder(fs::path(std::getenv("XDG_CONFIG_HOME")) / "Apple Computer" / "MobileSync" / "backup" /
                          "00008101000a1b2c3d4e5f0000000000000000aa",
                      {.deviceName = "Old iPhone", .encrypted = true});
    TestMainFrame& frame = OpenWithStore();
    static_cast<COptionUI*>(Find(L"iTunes-Recovery"))->Activate();
    test::PumpPending();
    ASSERT_EQ(List(L"listBackup")->GetCount(), 2);
    ASSERT_TRUE(SelectListedBackup(frame, "00008030001a2b3c4d5e6f00112233445566aabb"));
    test::PumpPending();
    Click(L"btnBackup");
    ASSERT_TRUE(PumpUntil([&] { return frame.IsScanFinished(); }, 60));
    // Every result page once, so that the media pages list their files; then a row of each
    // list with a pane, and a page number the WhatsApp chat has not.
    for (int page = 4; page <= 19; ++page) frame.SelectTabPage(page, L"tabScanResult");
    SelectRow(L"listSMS", 1);
    SelectRow(L"listAddressBook", 1);
    SelectRow(L"listReminder", 0);
    SelectRow(L"listFriend_WxAddressBook", 0);
    SelectRow(L"listFriend_WxChat", 0);
    SelectRow(L"listFriend_WaChat", 0);
    CControlUI* pageBox = Find(L"editSearch_Page_WaChat");
    pageBox->SetText(L"999");
    frame.m_pm.SendNotify(pageBox, L"textchanged");
    test::PumpPending();
    ASSERT_NE(frame.GetPageTip(), nullptr);
    ASSERT_EQ(frame.GetPageTip()->active, 1);

    const std::pair<const wchar_t*, const char*> languages[] = {
        {L"menuDE", "de"}, {L"menuAR", "ar"}, {L"menuJP", "jp"}, {L"menuTR", "tr"}, {L"menuES", "es"},
        {L"menuKO", "ko"}, {L"menuFR", "fr"}, {L"menuRU", "ru"}, {L"menuPT", "pt"}, {L"menuID", "id"},
        {nullptr, "cn"},   {L"menuEn", "en"}};
    LanguageTexts before = ReadLanguageTexts("en");
    // The window shows each kind of text in the first language, so that leaving it is tried.
    const std::set<std::wstring> english = WindowTexts();
    for (const std::wstring& text : {LoadLangString(L"Unknown", L"UI"), LoadLangString(L"CallOut", L"UI"),
                                     LoadLangString(L"SelectAll", L"UI"), std::wstring(L"Old iPhone (encrypted)")})
        EXPECT_TRUE(english.contains(text)) << WideToUtf8(text);
    for (const auto& [entry, code] : languages) {
        SCOPED_TRACE(code);
        if (entry != nullptr) {
            frame.SwitchLanguage(entry);
        } else {
            LanguageId = 936;
            frame.ReloadSkinTexts();
        }
        test::PumpPending();
        const LanguageTexts now = ReadLanguageTexts(code);
        const std::vector<OldText> old = OldTexts(before, now);
        std::string kept;
        for (const std::wstring& text : WindowTexts()) {
            for (const OldText& o : old)
                if (Holds(text, o.pieces))
                    kept += "\n  " + WideToUtf8(o.key) + " \"" + WideToUtf8(o.text) + "\" in \"" + WideToUtf8(text) +
                            "\"";
        }
        EXPECT_EQ(kept, "");
        before = now;
    }
}

}  // namespace
}  // namespace mainframe_test
