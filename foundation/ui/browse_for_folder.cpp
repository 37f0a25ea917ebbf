/*
 * Runs the desktop's folder chooser through DuiLib and turns its UTF-8 answer into a wide path
 * that ends in one slash.
 */
#include "foundation/ui/browse_for_folder.h"

#include "platform/text/utf.h"
#include "platform/duilib/backend/gtk_folder_chooser.h"

namespace {
constexpr std::size_t kMaxFolderChars = 259;
}

std::wstring FolderResult(const std::wstring& path)
{
    // The length is checked before the slash is added, so a path at the limit is kept and then
    // grows one past it.
    if (path.empty() || Utf16Length(path) > kMaxFolderChars) return std::wstring();
    return path.back() == L'/' ? path : path + L'/';
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& startFolder)
{
    std::optional<std::string> chosen = DuiLib::ChooseFolder(owner, WideToUtf8(title), WideToUtf8(startFolder));
    return chosen ? FolderResult(Utf8ToWide(*chosen)) : std::wstring();
}
