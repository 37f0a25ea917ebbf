// Until the main window exists, the program shows which parts are built in a message box
// (on the terminal when there is no display).
#include <cstdio>
#include <string>

#include "foundation/settings/language_id.h"
#include "foundation/ui/message_box.h"
#include "foundation/settings/process_values.h"
#include "foundation/ui/skin_setup.h"
#include "platform/text/utf.h"
#include "platform/duilib/backend/gtk_backend.h"
#include "platform/duilib/core/paint_manager.h"

namespace {

constexpr const wchar_t* kBuiltParts =
    L"Built so far: the foundation (text, hashes, log, settings, language texts, system helpers), "
    L"the UI library with its GTK display, the window base and this message box, device access, "
    L"local and encrypted backups with the manifest reader and the backup-password dialog, "
    L"the scan library for messages, calls, contacts, bookmarks, reminders, notes and calendar, "
    L"the HEIC converter, and the network client with usage reports, verified downloads and the "
    L"update manager. "
    L"The main window is not built yet.";

}  // namespace

int main()
{
    std::string text = WideToUtf8(kBuiltParts);
    if (!DuiLib::InitDisplayBackend()) {
        std::printf("%s\n", text.c_str());
        return 0;
    }
    ProgramFolder = DuiLib::CPaintManagerUI::GetInstancePath();
    if (!ProgramFolder.empty() && ProgramFolder.back() == L'/') ProgramFolder.pop_back();
    LanguageId = LanguageIdFromLocale();
    if (!OpenSkinPackage()) {
        std::printf("No skin package in %ls/skin.\n%s\n", ProgramFolder.c_str(), text.c_str());
        return 1;
    }
    ShowMessageText(nullptr, kBuiltParts, L"Tessaly", 0x40, false);
    return 0;
}
