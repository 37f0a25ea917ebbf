// Record rows: what a row shows survives its controls going back to the pool and coming
// again, whether it was written on the controls or into the row's store; only the rows in
// view and a few looked into hold controls; templates that are no row are built in full.
#include <gtest/gtest.h>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/controls/label.h"
#include "ui/lists/record_rows.h"
#include "ui/tests/skin_fixture.h"

namespace {

using namespace DuiLib;
using ui_test::ElementWindow;

constexpr const wchar_t* kRowTemplate = LR"(<ListContainerElement height="20">
  <HorizontalLayout>
    <VerticalLayout width="20"><CheckBox name="check" width="16" height="16"/></VerticalLayout>
    <Label name="Name" width="120" textcolor="#FF000000"/>
    <Label name="Date" text="none" bkimage="a.png"/>
  </HorizontalLayout>
</ListContainerElement>)";

class RecordRowsTest : public ui_test::SkinSources {
protected:
    void SetUp() override
    {
        SkinSources::SetUp();
        window = std::make_unique<ElementWindow>(
            LR"(<Window size="300,200"><VerticalLayout><List name="list" header="hidden"/></VerticalLayout></Window>)",
            [](const std::wstring&, CPaintManagerUI*) -> CControlUI* { return nullptr; });
        window->Open();
        list = window->Find<CListUI>(L"list");
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        window->DestroyWindow();
        window.reset();
        SkinSources::TearDown();
    }
    CControlUI* Sub(int row, const wchar_t* name) { return window->m_pm.FindSubControlByName(list->GetItemAt(row), name); }
    void ScrollThrough()
    {
        for (int top = 0; top <= list->GetScrollRange().cy; top += 40) {
            list->SetScrollPos(SIZE{0, top});
            window->m_pm.GetRoot()->SetPos(window->m_pm.GetRoot()->GetPos());
        }
        list->SetScrollPos(SIZE{0, 0});
    }

    std::unique_ptr<ElementWindow> window;
    CListUI* list = nullptr;
};

TEST_F(RecordRowsTest, WhatARowShowsSurvivesItsControlsGoingBackToThePool)
{
    CRecordRowBuilder builder;
    constexpr int kRows = 400;
    for (int i = 0; i < kRows; ++i) {
        CControlUI* row = i == 0 ? builder.Create(kRowTemplate, nullptr, nullptr, &window->m_pm)
                                 : builder.Create(nullptr, &window->m_pm);
        ASSERT_NE(dynamic_cast<CRecordRowUI*>(row), nullptr);
        ASSERT_TRUE(list->Add(row));
        const std::wstring name = L"Name " + std::to_wstring(i);
        if (i % 2 == 0) {
            // The pages' way through the store.
            EXPECT_TRUE(SetRowText(window->m_pm, row, L"Name", name, 0xFFFF7F27));
            EXPECT_TRUE(SetRowOption(window->m_pm, row, L"check", i % 4 == 0));
            EXPECT_FALSE(SetRowText(window->m_pm, row, L"Missing", name, 0));
        } else {
            // Looked into by name: the row is lent its controls at once.
            Sub(i, L"Name")->SetText(name);
            static_cast<CLabelUI*>(Sub(i, L"Name"))->SetTextColor(0xFF444444);
            static_cast<COptionUI*>(Sub(i, L"check"))->Selected(i % 3 == 0, false);
            Sub(i, L"Date")->SetVisible(false);
            Sub(i, L"Date")->SetEnabled(false);
            Sub(i, L"Date")->SetBkImage(L"b.png");
        }
    }
    window->m_pm.GetRoot()->SetPos(window->m_pm.GetRoot()->GetPos());
    EXPECT_LE(list->GetContentCount(), 12 + CListUI::kSpareContent);
    ScrollThrough();
    EXPECT_LE(list->GetContentCount(), 12 + CListUI::kSpareContent);
    // Sets are made for two screens at most (the rows coming into view lend theirs before
    // those leaving give theirs back) and the spare rows.
    EXPECT_LE(builder.Template()->PooledSets() + list->GetContentCount(), 24 + CListUI::kSpareContent);

    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(i);
        const bool odd = i % 2 == 1;
        // The fast reader answers for rows with and without their controls alike.
        const bool ticked = odd ? i % 3 == 0 : i % 4 == 0;
        EXPECT_EQ(IsRowOptionSelected(window->m_pm, list->GetItemAt(i), L"check"), ticked);
        EXPECT_EQ(Sub(i, L"Name")->GetText(), L"Name " + std::to_wstring(i));
        EXPECT_EQ(static_cast<CLabelUI*>(Sub(i, L"Name"))->GetTextColor(), odd ? 0xFF444444u : 0xFFFF7F27u);
        EXPECT_EQ(static_cast<COptionUI*>(Sub(i, L"check"))->IsSelected(), ticked);
        EXPECT_EQ(Sub(i, L"Date")->IsSelfVisible(), !odd);
        EXPECT_EQ(Sub(i, L"Date")->IsEnabled(), !odd);
        EXPECT_EQ(Sub(i, L"Date")->GetBkImage(), odd ? L"b.png" : L"a.png");
        // What the template shows stays where nobody changed it.
        EXPECT_EQ(Sub(i, L"Date")->GetText(), L"none");
    }
    EXPECT_LE(list->GetContentCount(), 12 + CListUI::kSpareContent);

    // Emptying gives every set back; the rows go.
    list->RemoveAll();
    EXPECT_EQ(list->GetContentCount(), 0u);
    EXPECT_LE(builder.Template()->PooledSets(), 24 + CListUI::kSpareContent);
}

TEST_F(RecordRowsTest, ARowLookedIntoBeforeItJoinsAListGivesItsControlsBackLater)
{
    CRecordRowBuilder builder;
    CControlUI* first = builder.Create(kRowTemplate, nullptr, nullptr, &window->m_pm);
    ASSERT_NE(first, nullptr);
    window->m_pm.FindSubControlByName(first, L"Name")->SetText(L"early");
    ASSERT_TRUE(list->Add(first));
    for (int i = 1; i < 200; ++i) ASSERT_TRUE(list->Add(builder.Create(nullptr, &window->m_pm)));
    for (int i = 1; i < 200; ++i) Sub(i, L"Name");
    EXPECT_FALSE(static_cast<CListContainerElementUI*>(first)->HasContent());
    EXPECT_EQ(Sub(0, L"Name")->GetText(), L"early");
}

TEST_F(RecordRowsTest, TemplatesThatAreNoRowAreBuiltInFull)
{
    struct Case {
        const wchar_t* xml;
        bool made;
    };
    const Case cases[] = {
        {LR"(<HorizontalLayout><Label name="Name"/></HorizontalLayout>)", true},
        {LR"(<ListLabelElement name="Name"/>)", true},
        {L"no_such_row_template.xml", false},
    };
    for (const Case& c : cases) {
        CRecordRowBuilder builder;
        std::unique_ptr<CControlUI> row(builder.Create(c.xml, nullptr, nullptr, &window->m_pm));
        EXPECT_EQ(row != nullptr, c.made);
        EXPECT_EQ(dynamic_cast<CRecordRowUI*>(row.get()), nullptr);
        EXPECT_EQ(builder.Template(), nullptr);
        if (!c.made) continue;
        // Later rows come from the kept markup, again in full.
        std::unique_ptr<CControlUI> again(builder.Create(nullptr, &window->m_pm));
        ASSERT_NE(again, nullptr);
        EXPECT_NE(window->m_pm.FindSubControlByName(again.get(), L"Name"), nullptr);
    }
}

}  // namespace
