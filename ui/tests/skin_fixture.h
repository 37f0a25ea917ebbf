// Test set-up of the result views: the project's own skin sources as the skin package
// (layouts under "default/"), or a folder of layouts a test writes, and a window that makes
// the program's elements through a builder callback.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/duilib/core/paint_manager.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace ui_test {

// Points the library at the skin sources of the repository for the test's life.
class SkinSources : public ::testing::Test {
protected:
    void SetUp() override { UseFolder(std::string(TESSALY_SOURCE_DIR) + "/skin/src/shared"); }
    void TearDown() override
    {
        DuiLib::CPaintManagerUI::SetResourcePath(DuiLib::CPaintManagerUI::GetInstancePath());
        DuiLib::CPaintManagerUI::SetSkinPath(L"");
        DuiLib::CPaintManagerUI::SetAllDPI(100);
    }
    static void UseFolder(const std::string& folder)
    {
        DuiLib::CPaintManagerUI::SetResourceZip(L"");
        DuiLib::CPaintManagerUI::SetResourcePath(Utf8ToWide(folder));
        DuiLib::CPaintManagerUI::SetSkinPath(L"default");
    }
};

// A folder of layouts under "default/", removed with the object.
class LayoutFolder {
public:
    void Write(const std::string& name, const std::string& xml) const { m_folder.Write("default/" + name, xml); }
    std::string Path() const { return m_folder.Path(); }

private:
    ScopedTempFolder m_folder;
};

// A window built from the XML text whose unknown classes go to make().
class ElementWindow : public DuiLib::test::XmlWindow {
public:
    ElementWindow(std::wstring xml, std::function<DuiLib::CControlUI*(const std::wstring&, DuiLib::CPaintManagerUI*)> make)
        : XmlWindow(std::move(xml)), m_make(std::move(make))
    {
    }
    DuiLib::CControlUI* CreateControl(const wchar_t* pstrClass) override
    {
        return m_make ? m_make(pstrClass, &m_pm) : nullptr;
    }

private:
    std::function<DuiLib::CControlUI*(const std::wstring&, DuiLib::CPaintManagerUI*)> m_make;
};

}  // namespace ui_test
