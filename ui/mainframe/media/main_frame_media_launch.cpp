// [SECTION] media pages: the preview and play buttons of the thumbnail rows and the media
// player that the chat pages open too.
#include "foundation/text/code_page.h"
#include "foundation/text/encoding.h"
#include "foundation/text/lower_case.h"
#include "platform/text/utf.h"
#include "ui/lists/tree_list.h"
#include "ui/mainframe/main_frame.h"

using namespace DuiLib;

std::map<std::wstring, int> CMainFrame::MediaKindsByExtension()
{
    // Video extensions map to kind 1 and audio extensions to kind 0. OpenMediaPlayer uses 2 for
    // anything else, and all keys are lower case.
    std::map<std::wstring, int> kinds;
    for (const wchar_t* video : {L"avi", L"mov", L"mp4", L"wmv", L"rm", L"mkv", L"3gp", L"swf", L"mpg", L"rmvb", L"m2ts",
                                 L"webm", L"m4v", L"flv", L"vob"})
        kinds.emplace(video, 1);
    for (const wchar_t* audio : {L"mp3", L"wav", L"wma", L"pcm", L"aif", L"au", L"wv", L"mp2", L"amr", L"flac", L"ape",
                                 L"ac3", L"mmf", L"m4a", L"aud"})
        kinds.emplace(audio, 0);
    return kinds;
}

TreeListNode* CMainFrame::PreviewNodeOf(CControlUI* button) const
{
    CControlUI* row = button;
    // The row is five parents above the button; the loop stops early if a parent is missing.
    for (int generation = 0; generation < 5 && row != nullptr; ++generation) row = row->GetParent();
    TreeListNode* node = NodeOfRow(row);
    // Rows without a record, with data 0, are not previewed.
    return node != nullptr && node->data != 0 ? node : nullptr;
}

void CMainFrame::PreviewPicture(TNotifyUI& msg)
{
    const TreeListNode* node = PreviewNodeOf(msg.pSender);
    if (node == nullptr || !m_mediaViewers) return;
    const auto* record = reinterpret_cast<const MediaRecord*>(node->data);
    m_mediaViewers->PreviewPicture(m_hWnd, node->text, Utf8ToWide(record->fileName.View()));
}

void CMainFrame::PreviewVideo(TNotifyUI& msg)
{
    const TreeListNode* node = PreviewNodeOf(msg.pSender);
    if (node == nullptr) return;
    const auto* record = reinterpret_cast<const MediaRecord*>(node->data);
    const std::wstring name = MultiByteToCString(record->fileName.c_str(),
                                                 static_cast<std::ptrdiff_t>(record->fileName.length), CP_ACP);
    // The extension is the text after the last dot. For example, "IMG_0001.MOV" gives "MOV", while
    // a name with no dot or one ending in a dot is not played.
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot + 1 == name.size()) return;
    OpenMediaPlayer(node->text, name.substr(dot + 1));
}

void CMainFrame::OpenMediaPlayer(const std::wstring& path, const std::wstring& extension)
{
    // Looked up in any case: an iPhone's "IMG_0001.MOV" is a video.
    const auto found = m_mediaKindByExt.find(LowerCaseText(extension));
    // Unknown extensions fall back to kind 2.
    const int kind = found != m_mediaKindByExt.end() ? found->second : 2;
    if (!m_mediaViewers) return;
    // A player that installed the decoders asks for one more run with them.
    if (m_mediaViewers->RunMediaPlayer(m_hWnd, kind, path, extension))
        m_mediaViewers->RunMediaPlayer(m_hWnd, kind, path, extension);
}
