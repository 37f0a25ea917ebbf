// [SECTION] chat pages: the rows of a WhatsApp conversation (a time line and the bubble of
// each message) and the clicks on their attachments.
#include <cstring>
#include <string>

#include "backup/files/file_parser.h"
#include "export/files/backup_file.h"
#include "foundation/language/language_text.h"
#include "foundation/language/message_keys.h"
#include "foundation/settings/device_connect_info.h"
#include "foundation/text/encoding.h"
#include "foundation/ui/message_box.h"
#include "platform/duilib/controls/list.h"
#include "platform/text/utf.h"
#include "scan/result_records.h"
#include "ui/lists/sms_element.h"
#include "ui/mainframe/chats/chat_bubble_sizes.h"
#include "ui/mainframe/chats/wa_chat_bubble.h"
#include "ui/mainframe/main_frame.h"
#include "ui/mainframe/records/record_texts.h"

using namespace DuiLib;

namespace {

// Fallback pictures for bubbles: the head for kind 6 when no picture path is given, the broken
// file for a kind 9 picture whose size cannot be read, and the file icon for every kind 11 bubble.
constexpr wchar_t kHeadImage[] = L"../default/icon/head64.png";
constexpr wchar_t kBrokenImage[] = L"../default/icon/broken_file.png";
constexpr wchar_t kFileImage[] = L"../default/icon/pic_file.png";

}  // namespace

// Asks the file parser which backup file holds a WhatsApp device path; returns an empty string
// when there is no parser or the parser reports no file.
std::string CMainFrame::WaBackupFileName(const std::string& devicePath)
{
    char name[kBackupFileNameBufferSize] = {};
    IFileParser* parser = GetFileParser();
    if (parser == nullptr || !parser->GetFilePath(kWhatsAppCategory, devicePath.c_str(), name)) return {};
    // strnlen keeps the copy inside the buffer even if the parser fills it with no terminating
    // zero.
    return std::string(name, strnlen(name, sizeof name));
}

// Nothing is put between the backup folder and the name, so the full path is exactly
// theBackupFolder followed by the name; an empty result means the backup has no such file.
std::wstring CMainFrame::WaFileOnDisk(const std::string& devicePath)
{
    const std::string name = WaBackupFileName(devicePath);
    if (name.empty()) return {};
    return theBackupFolder + Utf8ToWide(name);
}

// Only the first database of the parser's list is used; null when there is no parser or no list.
const WhatsAppDbRecord* CMainFrame::WhatsAppDatabase()
{
    IFileParser* parser = GetFileParser();
    const WhatsAppDbList* databases = parser != nullptr ? parser->GetWhatsAppDbs() : nullptr;
    return databases != nullptr ? databases->first : nullptr;
}

void CMainFrame::LayOutWaMessage(WaMessageRecord& message, const std::string& folder, bool visible, bool firstRow)
{
    // Only a received message without a sender name gets "Unknown"; a sent one keeps an empty
    // sender, so its bubble shows no header.
    std::wstring sender = message.senderName != nullptr ? Utf8ToCString(message.senderName, -1) : std::wstring();
    if (sender.empty() && message.outgoing == 0) sender = LoadLangString(L"Unknown", L"UI");
    const std::wstring time = RecordTimeOrUnknown(message.time, kSecondTimeFormat);
    // The time line passes firstRow as clearFirst, so the first message of a page empties the list
    // before its rows are added; the bubble row never clears it.
    AddWaChatBubble(message.deleted != 0, CListSMSElementUI::kTimeLine, 0, L"", time, &message, L"", L"", visible,
                    firstRow, L"");
    const WaBubble bubble =
        WaBubbleOf(message, folder, [this](const std::string& path) { return WaFileOnDisk(path); });
    // A message whose bubble is not shown keeps only its time line row.
    if (!bubble.shown) return;
    AddWaChatBubble(message.deleted != 0, bubble.bubbleType, bubble.messageKind, sender, bubble.text, &message, L"",
                    L"", visible, false, bubble.tooltip);
}

bool CMainFrame::AddWaChatBubble(bool deleted, int bubbleType, int messageKind, const std::wstring& sender,
                                 const std::wstring& text, WaMessageRecord* message, const std::wstring& picturePath,
                                 const std::wstring& linkDescription, bool visible, bool clearFirst,
                                 const std::wstring& tooltip)
{
    auto* list = dynamic_cast<CListUI*>(Find(L"listWAChatContent"));
    if (list == nullptr) return false;
    if (clearFirst) list->RemoveAll();
    auto* row = new CListSMSElementUI(&m_pm);
    const CDPI& dpi = *m_pm.GetDPIObj();
    const RECT pos = list->GetPos();
    const int width = dpi.ScaleBack(pos.right - pos.left);
    if (bubbleType == CListSMSElementUI::kTimeLine) {
        row->SetFixedHeight(20);
    } else if (messageKind == 6) {
        row->SetFixedHeight(129);
    } else if (messageKind == 11) {
        row->SetFixedHeight(94);
        row->SetBubbleWidth(60, true);
    } else if (messageKind != 8 && messageKind != 9) {
        int lineWidth = 0;
        row->SetFixedHeight(MeasureChatBubbleText(width, text, lineWidth) + 18);
        // A measured line width gets 20 added for the bubble's margins; when measuring gave no
        // width (below 1), the bubble takes the list width less 80.
        row->SetBubbleWidth(messageKind == 4 ? 60 : lineWidth >= 1 ? lineWidth + 20 : width - 80, true);
    }
    // Names no file: the element draws its own head beside every WhatsApp bubble.
    row->avatarPath = L"123";
    if (messageKind == 6) {
        row->picturePath = picturePath.empty() ? kHeadImage : picturePath;
        row->SetText(text);
    } else if (messageKind == 8 || messageKind == 9) {
        int w = 0;
        int h = 0;
        // For picture kinds the text is the picture's path, and the fitted box sets the row. A 260
        // x 130 box gives a height of ScaleBack(154) and a bubble width of 272.
        if (ReadPictureSize(WideToUtf8(text), w, h)) {
            const PictureBox box = FitChatPicture(w, h);
            w = box.width;
            h = box.height;
            row->picturePath = text;
        } else {
            // An unreadable picture gets a 120 x 100 box, so the height is ScaleBack(124) and the
            // width 132. Only kind 9 swaps in the broken picture; kind 8 keeps its own path.
            w = 120;
            h = 100;
            row->picturePath = messageKind == 9 ? std::wstring(kBrokenImage) : text;
        }
        row->SetFixedHeight(dpi.ScaleBack(h + 24));
        row->SetBubbleWidth(w + 12, false);
    } else if (messageKind == 11) {
        row->picturePath = kFileImage;
    } else {
        row->SetText(text);
    }
    return AddChatBubbleRow(list, row,
                            {deleted, visible, bubbleType, messageKind, 1, sender, linkDescription, tooltip, message});
}

void CMainFrame::OpenWaChatAttachment(TNotifyUI& msg)
{
    const auto* message = msg.pSender != nullptr ? reinterpret_cast<const WaMessageRecord*>(msg.pSender->GetTag()) : nullptr;
    const WhatsAppDbRecord* database = WhatsAppDatabase();
    if (message == nullptr || database == nullptr) return;
    const std::string folder(database->folder.View());
    const std::string attachment = WaAttachmentDevicePath(folder, message->mediaPath);
    const std::string backupFolder = WideToUtf8(theBackupFolder);
    // A file of the backup that is there: a backup file name naming a regular file.
    auto present = [&](const std::string& devicePath, bool& inBackup) {
        const std::string name = WaBackupFileName(devicePath);
        inBackup = !name.empty();
        return inBackup && IsBackupSourceName(name) && static_cast<bool>(OpenBackupFile(backupFolder, name));
    };
    bool inBackup = false;
    switch (message->kind) {
    case 1: {
        // The full picture when the backup has it; its ".thumb" only when it has not.
        std::string path = attachment;
        bool there = present(path, inBackup);
        // The thumbnail is tried only when the backup has no entry for the full picture. A full
        // picture that is listed but missing from the disk ends in the error with no thumbnail
        // tried.
        if (!inBackup) {
            path = WaThumbnailDevicePath(attachment);
            there = present(path, inBackup);
        }
        if (there) return OpenChatPicture(WaFileOnDisk(path));
        break;
    }
    case 2:
    case 11:
    case 3:
        // Kinds 2 and 11 open as "mp4"; kind 3 opens as "mp3".
        if (present(attachment, inBackup)) return OpenChatMedia(WaFileOnDisk(attachment), message->kind == 3 ? L"mp3" : L"mp4");
        break;
    case 8:
    case 15:
        // A file of kind 8 or 15 that is present opens nothing; the error box appears only when it
        // is absent.
        if (present(attachment, inBackup)) return;
        break;
    default: return;
    }
    // Reached only when the chosen file is absent, or when it is listed but not a source name or
    // does not open.
    ShowEncodedError(std::string(EncodedFileIsNoExists), m_hWnd);
}
