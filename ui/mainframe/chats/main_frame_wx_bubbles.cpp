// [SECTION] chat pages: the rows of a WeChat conversation (a time line and the bubble of
// each message) and the clicks on their attachments and links.
#include <cstring>
#include <filesystem>
#include <string>

#include "backup/files/file_parser.h"
#include "export/files/backup_file.h"
#include "foundation/diagnostics/log.h"
#include "foundation/hashes/md5.h"
#include "foundation/language/language_text.h"
#include "foundation/language/message_keys.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/text/encoding.h"
#include "foundation/ui/message_box.h"
#include "foundation/ui/web_pages.h"
#include "platform/duilib/controls/list.h"
#include "platform/text/utf.h"
#include "scan/result_records.h"
#include "ui/lists/sms_element.h"
#include "ui/mainframe/chats/chat_bubble_sizes.h"
#include "ui/mainframe/chats/wx_chat_bubble.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/records/record_texts.h"

using namespace DuiLib;

namespace {

// Default pictures that AddWxChatBubble falls back on: kHeadImage for a card (kind 6) and
// kLinkImage for a link (kind 7) without a picture, kBrokenImage for a kind 9 picture whose size
// cannot be read, kRedPackImage for kind 10 and kFileImage for kind 11.
constexpr wchar_t kHeadImage[] = L"../default/icon/head64.png";
constexpr wchar_t kLinkImage[] = L"../default/icon/wx_link_logo.png";
constexpr wchar_t kBrokenImage[] = L"../default/icon/broken_file.png";
constexpr wchar_t kRedPackImage[] = L"../default/icon/redpack.png";
constexpr wchar_t kFileImage[] = L"../default/icon/pic_file.png";

// The head-image cache file of an image address.
std::wstring HeadCacheFile(const char* address)
{
    // A null or empty address has no cache file. The empty result makes LayOutWxMessage skip the
    // fetch, because fetch needs a non-empty picture.
    if (address == nullptr || address[0] == '\0') return {};
    // Room for the 32 hex digits of an MD5 digest and the terminating zero.
    char hex[33] = {};
    Md5Hex(address, hex, sizeof hex);
    // The cache path is a function of the address alone: the same address always names the same
    // .jpg under head/wechat of the device's backup root.
    return theCurrentDevice.backupRoot + L"head/wechat/" + Utf8ToWide(hex) + L".jpg";
}

}  // namespace

// Asks the file parser for the backup's name of a WeChat device path. The result is empty when
// there is no parser or the parser does not know the path. strnlen keeps the copy inside the
// buffer even if the parser leaves it unterminated.
std::string CMainFrame::WxBackupFileName(const std::string& devicePath)
{
    char name[kBackupFileNameBufferSize] = {};
    IFileParser* parser = GetFileParser();
    if (parser == nullptr || !parser->GetFilePath(kWeChatCategory, devicePath.c_str(), name)) return {};
    return std::string(name, strnlen(name, sizeof name));
}

// Each message gets two rows: a time line, then its bubble, but only when WxBubbleOf shows it. The
// sender is named by remark, then nickname, then the language's "Unknown". Only the time line
// passes firstRow on as clearFirst, so the first message of a page empties the list before its
// rows are added.
void CMainFrame::LayOutWxMessage(WxMessageRecord& message, const std::string& folder, bool visible, bool firstRow)
{
    const bool deleted = (message.flags & WxFlagDeleted) != 0;
    std::wstring sender;
    if (message.sender != nullptr) {
        sender = message.sender->remark != nullptr ? Utf8ToCString(message.sender->remark, -1) : std::wstring();
        if (sender.empty() && message.sender->nickname != nullptr) sender = Utf8ToCString(message.sender->nickname, -1);
    }
    if (sender.empty()) sender = LoadLangString(L"Unknown", L"UI");
    const std::wstring time = RecordTimeOrUnknown(message.time, kSecondTimeFormat);
    // Time line: kind 0, no sender or pictures, the formatted time (or its unknown text) as the
    // row text, and the message as its record.
    AddWxChatBubble(deleted, CListSMSElementUI::kTimeLine, 0, L"", L"", time, &message, L"", L"", visible, firstRow, L"");
    WxBubble bubble = WxBubbleOf(message, folder);
    // A message WxBubbleOf does not show keeps only its time line; for example, type 10001 in the
    // rules test.
    if (!bubble.shown) return;
    // For a bubble with a thumbnail device path, the text becomes the full path of that file in
    // the backup folder, or empty when the backup does not hold it. AddWxChatBubble reads picture
    // kinds 8 and 9 from this text.
    if (!bubble.thumbnailPath.empty()) {
        const std::string name = WxBackupFileName(bubble.thumbnailPath);
        bubble.text = name.empty() ? std::wstring() : theBackupFolder + Utf8ToWide(name);
    }
    // A card's or link's picture shows from the cache; one not there yet is fetched first
    // of all and put on the bubble when it arrives.
    std::wstring picture = HeadCacheFile(bubble.imageAddress.c_str());
    std::error_code error;
    // The error_code overload does not throw; an error counts as "not cached", so the picture is
    // fetched.
    const bool fetch = !picture.empty() && !std::filesystem::is_regular_file(WideToUtf8(picture), error);
    // An uncached picture is not passed on, so AddWxChatBubble lays out the default card or link
    // picture until the fetched one arrives.
    if (fetch) picture.clear();
    const std::wstring avatar = message.sender != nullptr ? HeadCacheFile(message.sender->headUrl) : std::wstring();
    // A fetch is queued only when the row was really added and the picture was not already cached.
    if (!AddWxChatBubble(deleted, bubble.bubbleType, bubble.messageKind, sender, avatar, bubble.text, &message, picture,
                         bubble.linkDescription, visible, false, bubble.tooltip) ||
        !fetch)
        return;
    auto* list = dynamic_cast<CListUI*>(Find(L"listWXChatContent"));
    // The bubble just added is the last item, so its index is GetCount() - 1. A card (kind 6) asks
    // for a 30 x 30 picture, a link 48 x 48.
    const int size = bubble.messageKind == 6 ? 30 : 48;
    QueueWxPicture({.url = bubble.imageAddress, .urgent = true, .width = size, .height = size,
                    .listName = L"listWXChatContent", .index = list->GetCount() - 1, .record = &message});
}

// Builds one conversation row and sizes it by bubble type and message kind, then hands it to
// AddChatBubbleRow, whose result it returns. It returns false when the list cannot be found.
// Widths are in unscaled units: the list's pixel width is scaled back through the DPI object.
bool CMainFrame::AddWxChatBubble(bool deleted, int bubbleType, int messageKind, const std::wstring& sender,
                                 const std::wstring& avatarPath, const std::wstring& text, WxMessageRecord* message,
                                 const std::wstring& picturePath, const std::wstring& linkDescription, bool visible,
                                 bool clearFirst, const std::wstring& tooltip)
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listWXChatContent"));
    if (list == nullptr) return false;
    if (clearFirst) list->RemoveAll();
    auto* row = new CListSMSElementUI(&m_pm);
    const CDPI& dpi = *m_pm.GetDPIObj();
    const RECT pos = list->GetPos();
    const int width = dpi.ScaleBack(pos.right - pos.left);
    row->avatarPath = avatarPath;
    if (bubbleType == CListSMSElementUI::kTimeLine) {
        row->SetFixedHeight(20);
        row->SetText(text);
    } else if (messageKind == 6 || messageKind == 7) {
        row->SetFixedHeight(129);
        row->picturePath = !picturePath.empty() ? picturePath : messageKind == 6 ? kHeadImage : kLinkImage;
        row->SetText(text);
    } else if (messageKind == 8 || messageKind == 9) {
        int w = 0;
        int h = 0;
        if (!text.empty() && ReadPictureSize(WideToUtf8(text), w, h)) {
            const PictureBox box = FitChatPicture(w, h);
            w = box.width;
            h = box.height;
            row->picturePath = text;
        } else {
            w = 120;
            h = 100;
            row->picturePath = messageKind == 9 ? std::wstring(kBrokenImage) : text;
        }
        // The height goes through ScaleBack while the width is passed as computed.
        row->SetFixedHeight(dpi.ScaleBack(h + 24));
        row->SetBubbleWidth(w + 12, false);
    } else if (messageKind == 10 || messageKind == 11) {
        // Red packets (10) are 188 wide and files (11) are 60 wide; both are 94 high with their
        // fixed icon.
        row->SetFixedHeight(94);
        row->SetBubbleWidth(messageKind == 10 ? 188 : 60, true);
        row->picturePath = messageKind == 10 ? kRedPackImage : kFileImage;
    } else {
        // Text bubbles: height is the measured text height plus 18; "hello" gives 54, so a measure
        // of 36. Width is 60 for kind 4; otherwise the widest line plus 20, or width - 80 when the
        // measure reports no line width.
        int lineWidth = 0;
        row->SetFixedHeight(MeasureChatBubbleText(width, text, lineWidth) + 18);
        row->SetBubbleWidth(messageKind == 4 ? 60 : lineWidth >= 1 ? lineWidth + 20 : width - 80, true);
        row->SetText(text);
    }
    // The message pointer goes to the row along with the header (sender) and tooltip.
    // OpenWxChatAttachment later reads it back from the clicked row's tag.
    return AddChatBubbleRow(list, row,
                            {deleted, visible, bubbleType, messageKind, 0, sender, linkDescription, tooltip, message});
}

void CMainFrame::OpenChatLink(const std::wstring& address) { OpenUrl(address, m_hWnd); }

// True only for a control that is an item of the WeChat conversation list. A null control or a
// missing list gives false.
bool CMainFrame::IsWxChatRow(CControlUI* control)
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listWXChatContent"));
    return list != nullptr && control != nullptr && list->GetItemIndex(control) >= 0;
}

void CMainFrame::OpenWxChatAttachment(TNotifyUI& msg)
{
    // The clicked row's tag holds its WxMessageRecord; a row without one is ignored.
    const auto* message = msg.pSender != nullptr ? reinterpret_cast<const WxMessageRecord*>(msg.pSender->GetTag()) : nullptr;
    if (message == nullptr) return;
    // Files lie in an account's folder: the sender's account, or else the shown chat partner's.
    // Without either account the click does nothing.
    const WxAccountRecord* account =
        message->sender != nullptr ? WxAccountOf(message->sender->accountIndex)
        : m_wxChat != nullptr && m_wxChat->partner != nullptr ? WxAccountOf(m_wxChat->partner->accountIndex)
                                                               : nullptr;
    if (account == nullptr) return;
    const std::string content = message->content != nullptr ? message->content : "";
    // A device path is the account folder, "/", the message content, and then a suffix chosen by
    // type.
    const std::string base = std::string(account->accountFolder.View()) + "/" + content;
    const std::string backupFolder = WideToUtf8(theBackupFolder);
    // A file of the backup that is there: a backup file name naming a regular file.
    auto present = [&](const std::string& devicePath, bool& inBackup, std::wstring& file) {
        const std::string name = WxBackupFileName(devicePath);
        inBackup = !name.empty();
        if (!inBackup || !IsBackupSourceName(name) || !OpenBackupFile(backupFolder, name)) return false;
        file = theBackupFolder + Utf8ToWide(name);
        return true;
    };
    bool inBackup = false;
    std::wstring file;
    switch (message->type) {
    case 3: {
        // The full picture when the backup has it; its thumbnail only when it has not.
        bool there = present(base + ".pic", inBackup, file);
        // The thumbnail is tried only when the full picture is not named in the backup. A named
        // picture that fails to open falls through to the error box.
        if (!inBackup) there = present(base + ".pic_thum", inBackup, file);
        if (there) return OpenChatPicture(file);
        break;
    }
    case 34:
        if (present(base + ".aud", inBackup, file)) return OpenChatMedia(file, L"aud");
        break;
    case 43:
    case 62:
        if (present(base + ".mp4", inBackup, file)) return OpenChatMedia(file, L"mp4");
        break;
    case 100002:
        // A file that is present opens nothing; only a missing one reaches the error box.
        if (present(base, inBackup, file)) return;
        break;
    case 49: {
        // The address comes from the backup: only web addresses are handed to the browser.
        const std::string address = WxLinkAddress(message->content);
        // Link contents that yield no address are ignored silently; ones IsOpenableWxLink rejects
        // are only logged.
        if (address.empty()) return;
        if (!IsOpenableWxLink(address)) return WriteLogLine(L"Link not opened: %ls", Utf8ToWide(address).c_str());
        return OpenChatLink(Utf8ToCString(address.c_str(), -1));
    }
    default: return;
    }
    // Reached only through a break, that is, by a picture, audio, video or file the backup does
    // not hold. Other types return earlier.
    ShowEncodedError(std::string(EncodedFileIsNoExists), m_hWnd);
}

// Re-measures text bubbles of the WeChat and the other conversation list against a width taken
// from the window: its scaled-back width minus 607. Time lines, notices and kinds 6 to 11 are
// skipped, since their sizes do not follow the text. Heights are set only when they change.
void CMainFrame::RefitChatBubbles()
{
    const CDPI& dpi = *m_pm.GetDPIObj();
    const RECT window = GetWindowRect();
    const int width = dpi.ScaleBack(window.right - window.left) - 607;
    for (const wchar_t* name : {L"listWXChatContent", L"listWAChatContent"}) {
        auto* list = dynamic_cast<CListUI*>(Find(name));
        for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<CListSMSElementUI*>(list->GetItemAt(i));
            if (row == nullptr || row->bubbleType == CListSMSElementUI::kTimeLine ||
                row->bubbleType == CListSMSElementUI::kNotice || (row->messageKind >= 6 && row->messageKind <= 11))
                continue;
            int lineWidth = 0;
            const int height = MeasureChatBubbleText(width, row->GetText(), lineWidth) + 18;
            if (height != row->GetFixedHeight()) row->SetFixedHeight(height);
            // the width follows the window also when the text keeps its lines
            row->SetBubbleWidth(lineWidth >= 1 ? lineWidth + 20 : width - 80, true);
        }
    }
}
