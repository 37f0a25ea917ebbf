// The installation that the dialogs' headless tests run in: the build's skin packages and
// language files (English), and a private registry and settings files, all restored
// afterwards; an owner window for the dialogs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/settings/app_settings.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/skin_setup.h"
#include "platform/duilib/core/test_support.h"
#include "platform/registry/registry.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace dialogs_test {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFolder_ = ProgramFolder;
        savedSettings_ = theSettings;
        ProgramFolder = Utf8ToWide(TESSALY_PROGRAM_DIR);
        LanguageId = 0;
        ASSERT_TRUE(OpenSkinPackage());
        SetRegistryFiles({dir_.File("user.reg"), dir_.File("machine.reg"), dir_.File("overlay.reg")});
        theSettings.userSettingsPath = Utf8ToWide(dir_.File("Config.ini"));
        theSettings.programSettingsPath = Utf8ToWide(dir_.File("program/Config.ini"));
        owner_.Open(nullptr, 640, 480);
    }

    void TearDown() override
    {
        owner_.DestroyWindow();
        DuiLib::test::PumpPending();
        SetRegistryFiles({});
        theSettings = savedSettings_;
        ProgramFolder = savedFolder_;
    }

    HWND Owner() const { return owner_.GetHWND(); }
    // The user's "Config.ini" [Setting] value, -1 when missing.
    int UserSetting(const char* key) const { return theSettings.UserFile().GetInt("Setting", key, -1); }

    ScopedTempFolder dir_;
    DuiLib::test::XmlWindow owner_{L"<Window size=\"640,480\"><Control/></Window>"};

private:
    std::wstring savedFolder_;
    CAppSettings savedSettings_;
};

}  // namespace dialogs_test
