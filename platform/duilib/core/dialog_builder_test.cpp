// The XML builder and the skin packages it reads from: <Window> settings, fonts and
// defaults, callbacks, kept markup, malformed markup, folders and zips (file and memory).
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/duilib/controls/button.h"
#include "platform/duilib/core/dialog_builder.h"
#include "platform/duilib/controls/label.h"
#include "platform/duilib/controls/layouts.h"
#include "platform/duilib/core/paint_manager.h"
#include "platform/text/utf.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/scoped_temp_folder.h"

namespace DuiLib {
namespace {

namespace fs = std::filesystem;

// Creates a new archive and writes each name/text pair as one deflated entry, in order. A failed
// ASSERT returns from this helper only, so the failure shows up later as missing files.
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files)
{
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, text] : files) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        // The length is narrowed to unsigned because the minizip call takes it that way.
        ASSERT_EQ(zipWriteInFileInZip(zf, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
}

std::vector<unsigned char> ReadBytes(const fs::path& path)
{
    // Reads the whole file as raw bytes; a missing file gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes "Chip" controls and refuses "Nobody"; counts what it was asked.
class ChipCallback : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const wchar_t* cls) override
    {
        // Every class name the builder passes on is recorded, in order, before deciding.
        asked.emplace_back(cls);
        // A container, so a Chip element can hold children.
        return std::wstring(cls) == L"Chip" ? new CContainerUI() : nullptr;
    }
    std::vector<std::wstring> asked;
};

class BuilderTest : public ::testing::Test {
protected:
    // Resource zip, resource path and skin path are process-wide statics, so each test puts them
    // back and later tests read from the instance path again.
    void TearDown() override
    {
        CPaintManagerUI::SetResourceZip(L"");
        CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath());
        CPaintManagerUI::SetSkinPath(L"");
    }
    CPaintManagerUI pm;
};

TEST_F(BuilderTest, AFileWithoutAFolderIsALayoutOfTheSkinPathFirst)
{
    // Three files trace the lookup. "row.xml" has no '/' and exists under the skin path, so that
    // copy wins. "only_root.xml" is not there, so the root copy is read. "default/row.xml" has a
    // '/' and is read as given.
    ScopedTempFolder folder;
    folder.Write("default/row.xml", R"(<Label text="skin path"/>)");
    folder.Write("row.xml", R"(<Label text="root"/>)");
    folder.Write("only_root.xml", R"(<Label text="root only"/>)");
    CPaintManagerUI::SetResourcePath(Utf8ToWide(folder.Path()));
    CPaintManagerUI::SetSkinPath(L"default");
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"row.xml", L"skin path"}, {L"only_root.xml", L"root only"}, {L"default/row.xml", L"skin path"}};
    for (const auto& [file, text] : cases) {
        CDialogBuilder builder;
        std::unique_ptr<CControlUI> built(builder.Create(file));
        ASSERT_NE(built, nullptr) << std::wstring(file);
        EXPECT_EQ(built->GetText(), text) << std::wstring(file);
    }
}

TEST_F(BuilderTest, WindowSettingsFontsAndDefaults)
{
    CDialogBuilder builder;
    // The &quot; entities in the Default value decode to quotes, giving the attribute list
    // height="32" textcolor="#FF1F2933".
    std::unique_ptr<CControlUI> root(builder.Create(
        LR"(<?xml version="1.0" encoding="utf-8"?>
        <Window size="480,320" caption="0,0,0,32" sizebox="4,4,4,4" roundcorner="8,8" mininfo="300,200">
          <Font id="0" name="Noto Sans" size="12" default="true"/>
          <Font id="5" name="Noto Sans" size="20" bold="true"/>
          <Default name="Button" value="height=&quot;32&quot; textcolor=&quot;#FF1F2933&quot;"/>
          <VerticalLayout name="root"><Button name="plain"/><Button name="own" height="40"/></VerticalLayout>
        </Window>)",
        nullptr, nullptr, &pm));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), L"root");
    // Each <Window> attribute is checked against what ApplyWindow set on the manager.
    EXPECT_EQ(pm.GetInitSize(), (SIZE{480, 320}));
    EXPECT_EQ(pm.GetCaptionRect(), (RECT{0, 0, 0, 32}));
    EXPECT_EQ(pm.GetSizeBox(), (RECT{4, 4, 4, 4}));
    EXPECT_EQ(pm.GetRoundCorner(), (SIZE{8, 8}));
    EXPECT_EQ(pm.GetMinInfo(), (SIZE{300, 200}));
    EXPECT_EQ(pm.GetFont(5)->size, 20);
    EXPECT_TRUE(pm.GetFont(5)->bold);
    EXPECT_EQ(pm.GetFont(3)->size, 12);  // missing: the default font

    auto* container = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    auto* plain = dynamic_cast<CButtonUI*>(container->GetItemAt(0));
    auto* own = dynamic_cast<CButtonUI*>(container->GetItemAt(1));
    ASSERT_NE(plain, nullptr);
    // plain has no height of its own, so the Button default list gives it 32 and the text colour.
    // own's height="40" is applied after the defaults and wins.
    EXPECT_EQ(plain->GetFixedHeight(), 32);
    EXPECT_EQ(plain->GetTextColor(), 0xFF1F2933u);
    EXPECT_EQ(own->GetFixedHeight(), 40);
}

TEST_F(BuilderTest, BuiltinClassesFirstThenTheCallbackAndUnmadeElementsAreSkipped)
{
    ChipCallback callback;
    CDialogBuilder builder;
    // The tree holds a Button (library class), a Chip (made by the callback), a Nobody that nobody
    // makes with a Button inside, and a Label.
    std::unique_ptr<CControlUI> root(builder.Create(
        LR"(<VerticalLayout><Button name="b"/><Chip name="chip"><Label name="inChip"/></Chip>
              <Nobody name="n"><Button name="lost"/></Nobody><Label name="after"/></VerticalLayout>)",
        nullptr, &callback, &pm));
    ASSERT_NE(root, nullptr);
    // The callback is never asked for Button, Label or VerticalLayout, because they are library
    // classes.
    EXPECT_EQ(callback.asked, (std::vector<std::wstring>{L"Chip", L"Nobody"}));
    auto* container = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    // Three children remain (b, chip and after); the Nobody element and its Button are gone.
    ASSERT_EQ(container->GetCount(), 3);
    EXPECT_EQ(container->GetItemAt(2)->GetName(), L"after");
    EXPECT_NE(container->FindSubControl(L"inChip"), nullptr);
    EXPECT_EQ(container->FindSubControl(L"lost"), nullptr);
}

TEST_F(BuilderTest, NameSearchTakesTheFirstInTreeOrderParentsFirst)
{
    CDialogBuilder builder;
    // Root x holds deep (with x and y), then y and z, so the names repeat on two levels.
    std::unique_ptr<CControlUI> root(builder.Create(
        LR"(<HorizontalLayout name="x"><VerticalLayout name="deep"><Label name="x"/><Label name="y"/></VerticalLayout>
              <Label name="y"/><Label name="z"/></HorizontalLayout>)",
        nullptr, nullptr, &pm));
    ASSERT_NE(root, nullptr);
    auto* container = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    auto* deep = static_cast<CContainerUI*>(container->GetItemAt(0));
    struct Case {
        const wchar_t* name;
        CControlUI* bySearch;     // FindSubControlByName: the parent itself counts
        CControlUI* byContainer;  // FindSubControl: descendants only
    } cases[] = {
        {L"x", root.get(), deep->GetItemAt(0)},
        {L"y", deep->GetItemAt(1), deep->GetItemAt(1)},
        {L"z", container->GetItemAt(2), container->GetItemAt(2)},
        {L"none", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // For "x", the root itself is named x, so the search that counts the parent stops there,
        // while the descendant search finds deep's first Label. For "y", deep's Label comes first
        // in tree order.
        EXPECT_EQ(pm.FindSubControlByName(root.get(), c.name), c.bySearch) << c.name;
        EXPECT_EQ(container->FindSubControl(c.name), c.byContainer) << c.name;
    }
}

TEST_F(BuilderTest, KeptMarkupBuildsIndependentCopies)
{
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> first(builder.Create(LR"(<ListContainerElement height="40"><Label name="cell"/>
                                                         </ListContainerElement>)"));
    ASSERT_TRUE(builder.GetMarkup()->IsValid());
    // Built a second time, with no arguments, from the kept markup.
    std::unique_ptr<CControlUI> second(builder.Create());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->GetFixedHeight(), 40);
    EXPECT_STREQ(second->GetClass(), L"ListContainerElementUI");
}

TEST_F(BuilderTest, MalformedOrMissingMarkupBuildsNothing)
{
    // The cases are an unclosed element, a lone '<', a document holding only a comment, a <Window>
    // with no control, a file not in the package, and a path leading out of the resource folder.
    const wchar_t* bad[] = {L"<Window><VerticalLayout></Window>", L"<", L"<!-- only a comment -->",
                            L"<Window size=\"1,1\"><Font id=\"1\"/></Window>", L"no-such-file.xml",
                            L"../../etc/passwd"};
    for (const wchar_t* xml : bad) {
        CDialogBuilder builder;
        EXPECT_EQ(builder.Create(xml, nullptr, nullptr, &pm), nullptr) << std::wstring(xml);
    }
    CDialogBuilder empty;
    // A builder that never loaded anything has no kept markup and builds nothing.
    EXPECT_EQ(empty.Create(), nullptr);
    EXPECT_FALSE(empty.GetMarkup()->IsValid());
}

TEST_F(BuilderTest, NestingDeeperThanTheLimitIsCut)
{
    std::wstring xml;
    // One chain of kMaxControlNesting + 10 nested Containers, each named after its level.
    for (int i = 0; i < kMaxControlNesting + 10; ++i) xml += L"<Container name=\"c" + std::to_wstring(i) + L"\">";
    for (int i = 0; i < kMaxControlNesting + 10; ++i) xml += L"</Container>";
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(xml));
    ASSERT_NE(root, nullptr);
    int depth = 0;
    root->ForEachControl([&depth](CControlUI*) { ++depth; });
    // BuildOne builds depths 0 to kMaxControlNesting - 1 and refuses the rest, so 64 of the 74
    // levels remain.
    EXPECT_EQ(depth, kMaxControlNesting);
}

// A window with a package of its own (the toolbox's downloaded one) keeps it when the
// program's package changes, and the program's windows never read it.
TEST_F(BuilderTest, AWindowsOwnPackageStaysThroughASkinSwitch)
{
    ScopedTempFolder folder;
    // Two program packages hold the same file name with text in two languages, and a third package
    // belongs to one window alone.
    WriteZip(folder.File("skin_en.skin"), {{"panel.xml", R"(<Label text="program"/>)"}});
    WriteZip(folder.File("skin_de.skin"), {{"panel.xml", R"(<Label text="Programm"/>)"}});
    WriteZip(folder.File("own.zip"), {{"panel.xml", R"(<Label text="own"/>)"}});
    CPaintManagerUI::SetResourcePath(Utf8ToWide(folder.Path()));
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(L"skin_en.skin"));
    CPaintManagerUI panel;
    panel.SetOwnPackage(CSkinPackage::FromZipMemory(ReadBytes(folder.File("own.zip"))));
    panel.Init(nullptr);
    pm.Init(nullptr);
    // Builds panel.xml through the given window's manager and returns its text, or "nothing" when
    // no tree is built.
    auto text = [](CPaintManagerUI& window) {
        CDialogBuilder builder;
        std::unique_ptr<CControlUI> root(builder.Create(L"panel.xml", nullptr, nullptr, &window));
        return root != nullptr ? root->GetText() : CDuiString(L"nothing");
    };
    EXPECT_EQ(text(pm), L"program");
    EXPECT_EQ(text(panel), L"own");
    // Switching to the second program package and reloading moves pm over to it.
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(L"skin_de.skin"));
    CPaintManagerUI::ReloadSkin();
    EXPECT_EQ(text(pm), L"Programm");
    EXPECT_EQ(text(panel), L"own");
    // A window set up after the switch reads the new program package.
    CPaintManagerUI later;
    later.Init(nullptr);
    EXPECT_EQ(text(later), L"Programm");
}

TEST_F(BuilderTest, FilesComeFromTheFolderTheZipFileOrTheZipInMemory)
{
    ScopedTempFolder folder;
    // The same <Window> file is first read from a plain folder, with no zip set.
    const std::string dialog = R"(<Window size="10,10"><Label name="from" text="folder"/></Window>)";
    folder.Write("default/dlg_test.xml", dialog);
    CPaintManagerUI::SetResourcePath(Utf8ToWide(folder.Path()));
    {
        CDialogBuilder builder;
        std::unique_ptr<CControlUI> root(builder.Create(L"default/dlg_test.xml"));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetText(), L"folder");
    }

    // The zip holds the same name with different text, so the result shows which source was read.
    // The second entry differs in case from the name used to ask for it.
    WriteZip(folder.File("skin_en.skin"),
             {{"default/dlg_test.xml", R"(<Window><Label name="from" text="zip"/></Window>)"},
              {"Default/Upper.XML", R"(<Label text="any case"/>)"}});
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(L"skin_en.skin"));
    EXPECT_EQ(CPaintManagerUI::GetResourceZip(), L"skin_en.skin");
    CPaintManagerUI zipWindow;
    zipWindow.Init(nullptr);
    struct Case {
        const wchar_t* name;
        const wchar_t* text;  // null: nothing built
    };
    // The cases cover forward and backward slashes, a '..' that stays inside the package, a name
    // asked in another case, a '..' leading out, and a missing file.
    const Case cases[] = {
        {L"default/dlg_test.xml", L"zip"},
        {L"default\\dlg_test.xml", L"zip"},
        {L"other/../default/dlg_test.xml", L"zip"},
        {L"default/upper.xml", L"any case"},
        {L"../default/dlg_test.xml", nullptr},
        {L"default/missing.xml", nullptr},
    };
    for (const Case& c : cases) {
        CDialogBuilder builder;
        std::unique_ptr<CControlUI> root(builder.Create(c.name, nullptr, nullptr, &zipWindow));
        if (c.text == nullptr) {
            EXPECT_EQ(root, nullptr) << std::wstring(c.name);
        } else {
            ASSERT_NE(root, nullptr) << std::wstring(c.name);
            EXPECT_EQ(root->GetText(), c.text);
        }
    }

    // A package in memory; the window set up before keeps reading its own package.
    WriteZip(folder.File("mem.zip"), {{"default/dlg_test.xml", R"(<Label text="memory"/>)"}});
    std::vector<unsigned char> bytes = ReadBytes(folder.File("mem.zip"));
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(bytes.data(), bytes.size()));
    CDialogBuilder fromMemory;
    // No manager is given, so Create falls back to the program's package, which is now the one in
    // memory.
    std::unique_ptr<CControlUI> memoryRoot(fromMemory.Create(L"default/dlg_test.xml"));
    ASSERT_NE(memoryRoot, nullptr);
    EXPECT_EQ(memoryRoot->GetText(), L"memory");
    CDialogBuilder fromOld;
    std::unique_ptr<CControlUI> oldRoot(fromOld.Create(L"default/dlg_test.xml", nullptr, nullptr, &zipWindow));
    ASSERT_NE(oldRoot, nullptr);
    EXPECT_EQ(oldRoot->GetText(), L"zip");
}

TEST_F(BuilderTest, BrokenZipsAreRefused)
{
    ScopedTempFolder folder;
    WriteZip(folder.File("ok.zip"), {{"a.xml", std::string(5000, 'x')}});
    std::vector<unsigned char> bytes = ReadBytes(folder.File("ok.zip"));
    // Only the first half of the archive's bytes.
    std::vector<unsigned char> truncated(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    EXPECT_FALSE(CPaintManagerUI::SetResourceZip(truncated.data(), truncated.size()));
    const char garbage[] = "PK\x05\x06 definitely not a zip";
    // A short text that is not an archive, then a file path that does not exist.
    EXPECT_FALSE(CPaintManagerUI::SetResourceZip(garbage, sizeof(garbage)));
    EXPECT_FALSE(CPaintManagerUI::SetResourceZip(L"/no/such/file.skin"));

    // A damaged entry (bytes flipped inside the compressed data) reads as missing.
    std::vector<unsigned char> damaged = bytes;
    // Bytes 60 to 89 are XORed, bounded by the archive's size. The package still opens, as the
    // next check requires, but its entry cannot be read.
    for (std::size_t i = 60; i < 90 && i < damaged.size(); ++i) damaged[i] ^= 0x5A;
    std::shared_ptr<CSkinPackage> package = CSkinPackage::FromZipMemory(damaged);
    ASSERT_NE(package, nullptr);
    EXPECT_FALSE(package->ReadFile(L"a.xml").has_value());
}

}  // namespace
}  // namespace DuiLib
