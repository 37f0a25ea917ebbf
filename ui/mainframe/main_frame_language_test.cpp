// Switching the UI language at run time: every text of the window's layouts in the new
// language, the data-type tree re-named with its counts kept, the title and the scan's
// state, the stored choice, and the kinds of texts the skin manager re-applies.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

#include "foundation/language/language_text.h"
#include "platform/duilib/controls/edit.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/skin_package.h"
#include "scan/data_type.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/tests/main_frame_fixture.h"

namespace mainframe_test {
namespace {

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

// Every named control of the layouts with a language marker as its text or tooltip: name,
// attribute and key.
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
        for (const pugi::xpath_node& hit : document.select_nodes("//*[@name]")) {
            for (const char* attribute : {"text", "tooltip", "tipvalue"}) {
                const std::string_view value = hit.node().attribute(attribute).value();
                if (value.size() < 4 || !value.starts_with("%[") || !value.ends_with("]")) continue;
                const std::string key(value.begin() + 2, value.end() - 1);
                texts.push_back({Utf8ToWide(hit.node().attribute("name").value()), attribute, Utf8ToWide(key)});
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
    smsName->SetText(smsName->GetText() + L" (12)");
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
        EXPECT_EQ(smsName->GetText(), LoadLangString(L"DataTypeSms", L"UI") + L" (12)") << language.id;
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

}  // namespace
}  // namespace mainframe_test
