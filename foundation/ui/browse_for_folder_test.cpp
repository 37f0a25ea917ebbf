// The folder picker: the result's form, and the desktop's chooser answered from a timer
// (the chooser's own loop holds the UI thread).
#include <filesystem>

#include "foundation/ui/browse_for_folder.h"
#include "platform/text/utf.h"
#include "platform/duilib/backend/gtk_test_support.h"

namespace {

TEST(BrowseForFolderTest, ResultGetsOneTrailingSlashAndFitsTheBuffer)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"/home/u/out", L"/home/u/out/"}, {L"/", L"/"}, {L"/home/u/out/", L"/home/u/out/"},
        {L"", L""}, {L"/" + std::wstring(259, L'a'), L""}, {L"/" + std::wstring(258, L'a'), L"/" + std::wstring(258, L'a') + L"/"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(FolderResult(path), expected) << WideToUtf8(path);
}

class FolderChooserTest : public DuiLib::test::DisplayTest {};

// Answers the chooser once it is shown: moves it to the folder, and accepts on a later tick
// (the chooser loads folders asynchronously); without a folder it cancels.
struct ChooserAnswer {
    std::string folder;  // empty: cancel
    bool moved = false;
    std::string title;   // the chooser's title, as found
    bool acceptAsOpened = false;  // accepts where the chooser opened
};

void AnswerChooser(ChooserAnswer* answer)
{
    g_timeout_add(50, [](gpointer data) -> gboolean {
        auto* a = static_cast<ChooserAnswer*>(data);
        GtkWidget* dialog = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* it = windows; it != nullptr; it = it->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) dialog = GTK_WIDGET(it->data);
        g_list_free(windows);
        if (dialog == nullptr) return G_SOURCE_CONTINUE;
        if (const char* title = gtk_window_get_title(GTK_WINDOW(dialog))) a->title = title;
        if (a->acceptAsOpened && !a->moved) {
            a->moved = true;  // once the chooser has loaded its folder
            return G_SOURCE_CONTINUE;
        }
        if (a->acceptAsOpened) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            return G_SOURCE_REMOVE;
        }
        if (a->folder.empty()) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        }
        if (!a->moved) {
            // With nothing selected, a folder chooser answers its current folder.
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), a->folder.c_str());
            a->moved = true;
            return G_SOURCE_CONTINUE;
        }
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        return G_SOURCE_REMOVE;
    }, answer);
}

TEST_F(FolderChooserTest, ReturnsTheChosenFolderOrNothingWhenCancelled)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("chooser" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "pick");
    const std::string pick = (dir / "pick").string();
    ChooserAnswer accept{pick, false, {}};
    AnswerChooser(&accept);
    EXPECT_EQ(BrowseForFolder(nullptr), Utf8ToWide(pick) + L"/");
    ChooserAnswer cancel;
    AnswerChooser(&cancel);
    EXPECT_EQ(BrowseForFolder(nullptr, L"Choose a backup folder"), L"");
    EXPECT_EQ(cancel.title, "Choose a backup folder");
    // It opens in the folder it is given, where a typed path is then read.
    ChooserAnswer asOpened;
    asOpened.acceptAsOpened = true;
    AnswerChooser(&asOpened);
    EXPECT_EQ(BrowseForFolder(nullptr, L"", Utf8ToWide(pick)), Utf8ToWide(pick) + L"/");
    std::filesystem::remove_all(dir);
}

}  // namespace
