// bench_chat_pages [MESSAGES]: opens a WeChat chat of MESSAGES (default 200,000) text and
// picture messages, one after the other, on the chat page of a headless main window (texts
// measured by Pango, painted by Cairo into an image) and goes to its last page with the
// "last page" button. In the same run the peer does a page's bubble work directly: Pango
// measures 50 message texts and GdkPixbuf reads the sizes of 50 picture thumbnails.
// Prints the medians of five rounds: first_page_ms (choosing the chat until its first page
// of 50 messages is built, laid out and painted), last_page_ms (the button until the last
// page is painted), peer_ms, page_ratio (first page / peer) and last_page_ratio (last page
// / first page). Goals: at most 3 and 2.
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "bench/program_bench.h"
#include "backup/files/file_parser.h"
#include "foundation/settings/device_connect_info.h"
#include "platform/duilib/backend/cairo_painter.h"
#include "platform/duilib/backend/pango_text.h"
#include "platform/duilib/controls/list.h"
#include "platform/duilib/core/message_loop.h"
#include "platform/duilib/core/test_support.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/result_records.h"
#include "ui/lists/sms_element.h"
#include "ui/mainframe/main_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPageMessages = 50;
constexpr std::size_t kPeerItems = 50;
constexpr int kRounds = 5;
constexpr int kWeChatFiles = 9;
constexpr const char* kFolder = "/var/mobile/Containers/Data/Application/X/Documents/0123456789abcdef0123456789abcdef";
constexpr const char* kChatHash = "fedcba9876543210fedcba9876543210";

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The manifest reader's answers: one WeChat account and the thumbnails of the backup.
class BenchBackup final : public IFileParser {
public:
    BenchBackup()
    {
        auto* account = new WxAccountRecord;
        account->accountFolder.Assign(kFolder);
        account->nickname.Assign("Owner");
        accounts.Append(account);
    }
    bool GetFilePath(uint32_t category, const char* devicePath, char* buffer) override
    {
        const auto found = files.find(devicePath);
        if (category != kWeChatFiles || found == files.end()) return false;
        std::snprintf(buffer, kBackupFileNameBufferSize, "%s", found->second.c_str());
        return true;
    }
    FileList* GetFileList(uint32_t) override { return nullptr; }
    WxAccountList* FindWeChatAccounts() override { return &accounts; }
    WxAccountList* GetWeChatAccounts() override { return &accounts; }
    WhatsAppDbList* FindWhatsAppDbs() override { return nullptr; }
    WhatsAppDbList* GetWhatsAppDbs() override { return nullptr; }
    StringList* GetReminderStoreFiles() override { return nullptr; }

    std::map<std::string, std::string> files;  // device path -> backup file name
    WxAccountList accounts;
};

class BenchFrame : public CMainFrame {
public:
    explicit BenchFrame(BenchBackup& backup) : m_backup(backup) {}
    IFileParser* GetFileParser() override { return &m_backup; }

private:
    BenchBackup& m_backup;
};

// A chat of text and picture messages taking turns, from the partner and from the owner.
struct BenchChat {
    explicit BenchChat(int count)
    {
        partner.userName = "wxid_partner";
        partner.nickname = "Partner";
        owner.userName = "wxid_owner";
        owner.nickname = "Owner";
        const char* lines[] = {"See you at the station at six?", "OK",
                               "The train was late again, so we walked along the river and stopped for tea "
                               "at the little place by the bridge; they still remember us there.",
                               "😀 好的，明天见"};
        messages.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            WxMessageRecord& message = messages[static_cast<std::size_t>(i)];
            message.outgoing = static_cast<std::uint8_t>(i % 4 >= 2);
            message.sender = message.outgoing ? &owner : &partner;
            message.time = 1600000000 + i * 37;
            message.type = IsPicture(i) ? 3 : 1;
            contents.push_back(IsPicture(i) ? "Img/" + std::string(kChatHash) + "/" + std::to_string(i)
                                            : std::to_string(i) + ": " + lines[(i / 2) % 4]);
            message.content = contents.back().c_str();
            message.next = i + 1 < count ? &messages[static_cast<std::size_t>(i) + 1] : nullptr;
        }
        chat.partner = &partner;
        chat.firstMessage = &messages.front();
        chat.lastMessage = &messages.back();
        chat.messageCount = count;
    }
    static bool IsPicture(int i) { return i % 2 == 1; }

    WxContactRecord partner{};
    WxContactRecord owner{};
    WxChatRecord chat{};
    std::vector<WxMessageRecord> messages;
    std::deque<std::string> contents;
};

std::string JpegBytes(int width, int height)
{
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(picture, 0x5A8AB0FF);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string bytes;
    if (gdk_pixbuf_save_to_buffer(picture, &buffer, &size, "jpeg", nullptr, nullptr)) bytes.assign(buffer, size);
    g_free(buffer);
    g_object_unref(picture);
    return bytes;
}

// Picture bubbles that show the broken picture: their thumbnail's size was not read.
int BrokenPictures(DuiLib::CListUI& list)
{
    int broken = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const auto* row = dynamic_cast<CListSMSElementUI*>(list.GetItemAt(i));
        broken += row != nullptr && row->messageKind == 9 && row->picturePath == L"../default/icon/broken_file.png";
    }
    return broken;
}

// Lays the window out and paints it whole into an image of its size.
void Paint(CMainFrame& frame)
{
    DuiLib::CPaintManagerUI& pm = frame.m_pm;
    if (pm.IsUpdateNeeded()) pm.UpdateLayout();
    const DuiLib::RECT pos = pm.GetRoot()->GetPos();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, pos.right - pos.left),
                                                          std::max(1, pos.bottom - pos.top));
    cairo_t* cr = cairo_create(surface);
    DuiLib::PaintWindowTree(cr, pm);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The peer: Pango measures the texts on one layout in the skin's body font, GdkPixbuf reads
// the thumbnails' sizes from their headers.
double PeerMs(const std::vector<std::string>& texts, const std::vector<std::string>& thumbnails)
{
    const Clock::time_point start = Clock::now();
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans 12px");
    pango_layout_set_font_description(layout, font);
    long sum = 0;
    for (const std::string& text : texts) {
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        sum += width;
    }
    for (const std::string& file : thumbnails) {
        int width = 0, height = 0;
        if (gdk_pixbuf_get_file_info(file.c_str(), &width, &height) != nullptr) sum += width;
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    const double ms = Ms(start);
    return sum > 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    if (count < 4 * kPageMessages) {
        std::fprintf(stderr, "usage: bench_chat_pages [MESSAGES of at least %d]\n", 4 * kPageMessages);
        return 2;
    }
    StartupSandbox sandbox;
    StartBenchProgram(sandbox);
    if (!OpenBenchSkin()) return 1;
    DuiLib::InstallHeadlessCairoPainting();
    DuiLib::CUiMessageLoop::Get().BindUiThread();

    // Thumbnails of the pictures of the first hundred and the last hundred messages, each a
    // file of its own in the backup folder.
    BenchChat built(count);
    BenchBackup backup;
    ScopedTempFolder backupFolder;
    theBackupFolder = Utf8ToWide(backupFolder.Path()) + L"/";
    const std::string jpeg = JpegBytes(120, 160);
    std::vector<std::string> peerTexts;
    std::vector<std::string> peerThumbnails;
    for (int i = 0; i < count; ++i) {
        if (i >= 2 * kPageMessages && i < count - 2 * kPageMessages) continue;
        const std::string content = built.contents[static_cast<std::size_t>(i)];
        if (!BenchChat::IsPicture(i)) {
            if (peerTexts.size() < kPeerItems) peerTexts.push_back(content);
            continue;
        }
        const std::string name = "ab/" + std::to_string(i);
        backupFolder.Write(name, jpeg);
        backup.files[std::string(kFolder) + "/" + content + ".pic_thum"] = name;
        if (peerThumbnails.size() < kPeerItems) peerThumbnails.push_back(backupFolder.File(name));
    }

    auto* frame = new BenchFrame(backup);
    const HWND window = frame->Create(nullptr, L"Tessaly", DuiLib::WS_VISIBLE, 0);
    DuiLib::test::PumpPending();
    DuiLib::CPangoTextMeasurer measurer;
    frame->m_pm.SetTextMeasurer(&measurer);
    frame->GetDataTypeNames().selectedTypes = DataTypeWxChat;
    frame->BuildDataTypeTree(true);
    frame->SelectTabPage(1, L"tabMain");
    frame->GetScanManager().scanAccounts.push_back(backup.accounts.first);
    frame->OnScanResult(DataTypeWxChat, &built.chat);
    frame->SelectTabPage(17, L"tabScanResult");
    DuiLib::test::PumpPending();
    Paint(*frame);

    auto* chats = dynamic_cast<DuiLib::CListUI*>(frame->m_pm.FindControl(L"listFriend_WxChat"));
    auto* content = dynamic_cast<DuiLib::CListUI*>(frame->m_pm.FindControl(L"listWXChatContent"));
    DuiLib::CControlUI* lastButton = frame->m_pm.FindControl(L"btnGoLastPage_WxChat");
    const int pages = (count + kPageMessages - 1) / kPageMessages;
    int failures = 0;
    std::vector<double> firstMs, lastMs, peerMs;
    for (int round = 0; round < kRounds && chats != nullptr && content != nullptr && lastButton != nullptr; ++round) {
        chats->SelectItem(-1);
        frame->ClearWxConversation();
        DuiLib::test::PumpPending();
        Paint(*frame);

        Clock::time_point start = Clock::now();
        chats->SelectItem(0);
        DuiLib::test::PumpPending();
        Paint(*frame);
        firstMs.push_back(Ms(start));
        failures += frame->GetWxChatPage() != 1 || content->GetCount() != 2 * kPageMessages;
        failures += BrokenPictures(*content);

        start = Clock::now();
        frame->m_pm.SendNotify(lastButton, L"click");
        DuiLib::test::PumpPending();
        Paint(*frame);
        lastMs.push_back(Ms(start));
        failures += frame->GetWxChatPage() != pages || content->GetCount() != 2 * (count - (pages - 1) * kPageMessages);
        failures += BrokenPictures(*content);

        peerMs.push_back(PeerMs(peerTexts, peerThumbnails));
        failures += peerMs.back() < 0;
    }
    frame->ClearWxConversation();
    DuiLib::DestroyWindow(window);
    DuiLib::test::PumpPending();
    DuiLib::CUiMessageLoop::Get().TakeQuit();
    theBackupFolder.clear();
    if (firstMs.size() != kRounds || failures != 0) {
        std::fprintf(stderr, "the chat page did not show the pages asked for (%d faults)\n", failures);
        return 1;
    }
    const double first = Median(firstMs);
    const double last = Median(lastMs);
    const double peer = Median(peerMs);
    std::printf("messages: %d\nfirst_page_ms: %.2f\nlast_page_ms: %.2f\npeer_ms: %.2f\npage_ratio: %.2f\n"
                "last_page_ratio: %.2f\n",
                count, first, last, peer, first / peer, last / first);
    return 0;
}
