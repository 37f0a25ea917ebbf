// What the player window and preview tests share: the skin package of the build, language
// texts of the test's own, a work folder, and a parent window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/language/language_test_fixture.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace media_test {

inline const std::vector<LanguageSectionContent> kPlayerTexts = {
    {"UI",
     {{L"PreviewTitle", L"Player %s"}, {L"PlayFailed", L"Failed %d"}, {L"PrevFileSize", L"Preview %s"},
      {L"PreViewLoading", L"Loading"}, {L"Byte", L" Bytes"}}},
};

class PlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        LanguageId = 0;
        ASSERT_TRUE(OpenSkinPackage());
        languages_ = std::make_unique<TempLanguageFolder>();
        languages_->Write("en.dat", kPlayerTexts);
        savedWork_ = TempWorkFolder;
        TempWorkFolder = Utf8ToWide(work_.Path());
        parent_.Open();
    }
    void TearDown() override
    {
        parent_.DestroyWindow();
        DuiLib::test::PumpPending();
        TempWorkFolder = savedWork_;
        languages_.reset();
    }

    // Files left in the work folder (each window's private folder is removed with it).
    std::size_t WorkEntries() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(work_.Path()),
                                                      std::filesystem::directory_iterator()));
    }

    ScopedTempFolder backup_{"media_backup-"};
    ScopedTempFolder work_{"media_work-"};
    std::unique_ptr<TempLanguageFolder> languages_;
    std::wstring savedWork_;
    DuiLib::test::XmlWindow parent_{L"<Window size=\"200,100\"><VerticalLayout/></Window>"};
};

}  // namespace media_test
