// Display tests of the program's skinned windows: the build's program folder, its skin
// package, and the pictures of a window in every UI language for people to look at.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/settings/process_values.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/backend/gtk_test_support.h"
#include "platform/duilib/controls/control.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/text/utf.h"

// English from the build's program folder.
class SkinnedDisplayTest : public DuiLib::test::DisplayTest {
protected:
    void SetUp() override
    {
        DuiLib::test::DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        LanguageId = 0;
        ASSERT_TRUE(OpenSkinPackage());
    }
};

// Opens each UI language's skin package in turn and hands `shoot` the path its picture goes
// to: build/screens/<name>_<code>.png. English again afterwards.
inline void ForEachUiLanguageScreen(const std::string& name, const std::function<void(const std::string&)>& shoot)
{
    static constexpr std::pair<int, const char*> kLanguages[] = {
        {0, "en"},   {860, "pt"},  {863, "fr"},  {864, "ar"},  {866, "ru"},  {932, "jp"},
        {936, "cn"}, {1057, "id"}, {1141, "de"}, {1145, "es"}, {1361, "ko"}, {950, "tr"}};
    const std::filesystem::path folder = std::filesystem::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
    std::filesystem::create_directories(folder);
    for (const auto& [id, code] : kLanguages) {
        SCOPED_TRACE(code);
        LanguageId = id;
        ASSERT_TRUE(OpenSkinPackage());
        shoot((folder / (name + "_" + code + ".png")).string());
    }
    LanguageId = 0;
    OpenSkinPackage();
}

// Hands `shoot` the path of each picture of a window in German and Arabic (a long script
// and a right-to-left one) at 100 % and 150 %: build/screens/<name>[150]_<code>.png. English
// at 100 % again afterwards.
inline void ForEachGermanAndArabicScreenAtTwoScales(const std::string& name,
                                                    const std::function<void(const std::string&)>& shoot)
{
    static constexpr std::pair<int, const char*> kLanguages[] = {{1141, "de"}, {864, "ar"}};
    const std::filesystem::path folder = std::filesystem::path(TESSALY_PROGRAM_DIR).parent_path() / "screens";
    std::filesystem::create_directories(folder);
    for (const int scale : {100, 150}) {
        DuiLib::CPaintManagerUI::SetAllDPI(scale);
        for (const auto& [id, code] : kLanguages) {
            SCOPED_TRACE(testing::Message() << code << " at " << scale << " %");
            LanguageId = id;
            ASSERT_TRUE(OpenSkinPackage());
            shoot((folder / (name + (scale == 100 ? "" : "150") + "_" + code + ".png")).string());
        }
    }
    DuiLib::CPaintManagerUI::SetAllDPI(100);
    LanguageId = 0;
    OpenSkinPackage();
}

// Pictures of a password box as it opens (its hint in the field, "btnSubmit" off) and once a
// password is typed ("btnSubmit" on): `open`, and the same path with "_open" made "_typed".
inline void ShootPasswordBoxOpenAndTyped(HWND hwnd, DuiLib::CPaintManagerUI& pm, const std::string& open)
{
    EXPECT_FALSE(pm.FindControl(L"btnSubmit")->IsEnabled());
    DuiLib::test::RunUntilIdle();
    EXPECT_TRUE(DuiLib::RenderWindowToPng(hwnd, open));
    DuiLib::test::SynthText(hwnd, L"Geheim");
    EXPECT_TRUE(pm.FindControl(L"btnSubmit")->IsEnabled());
    std::string typed = open;
    typed.replace(typed.find("_open"), 5, "_typed");
    DuiLib::test::RunUntilIdle();
    EXPECT_TRUE(DuiLib::RenderWindowToPng(hwnd, typed));
}
