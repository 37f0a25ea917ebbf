// CResultStore: the records of the ten record types of a scan, by data type and by the row
// the main window gave each; ticking them, the search worker that hides and shows them for
// a search text, and the worker that fetches WeChat head images.
//
// [SECTION] Records and ticking (UI thread; the exporters walk the maps)
// [SECTION] Search (started on the UI thread, run by one worker)
// [SECTION] Head images
// [SECTION] Export (defined in export/, beside the table writers)
//
// The store holds pointers only: the records stay the scan library's. The maps change only
// on the UI thread; the search worker and the exporters walk them while no scan adds to
// them. Flag bytes are written through record_flags.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scan/result_records.h"
#include "scan/stores/head_image_worker.h"
#include "scan/stores/result_owner.h"
#include "scan/stores/search_pattern.h"

class ExportFolder;
class ExportOutput;
struct ExportColumn;
struct ExportCell;

class CResultStore {
public:
    explicit CResultStore(IResultOwner* mainWindow);
    // Reset, then nothing is left.
    ~CResultStore();
    CResultStore(const CResultStore&) = delete;
    CResultStore& operator=(const CResultStore&) = delete;

    // [SECTION] Records and ticking

    // Files the record under key in the map of its type, replacing what the key held. A
    // null record or a type outside the ten is ignored.
    void AddRecord(int type, int key, void* record);
    // Ticks (or unticks) every record of the type for index -1, else the record filed under
    // key index when 0 <= index < the map's size and the key is there (nothing is ever added).
    // Returns the change in ticked items: 1 per record, the message count for SMS
    // conversations, WeChat chats and WhatsApp chats; 0 for records already in that state.
    int SetChecked(int type, bool checked, int index);
    // Ticks the records of the type that the deleted-only filter shows, hidden by the search
    // or not, and unticks the others: a whole type ticked while the filter is on.
    void CheckDeletedOnly(int type);
    // Of the records of the type that the page's filters admit (deleted while the
    // deleted-only filter is on; WeChat contacts and chats only of the account chosen on
    // their page), hidden by the search or not: how many there are, and how many of them a
    // recovery writes (ticked and not hidden by the search). A type outside the ten has none.
    struct TypeTicks {
        std::size_t records = 0;
        std::size_t recovered = 0;
        bool All() const { return recovered == records; }
        bool None() const { return recovered == 0; }
    };
    TypeTicks CountTicks(int type);
    // For each record type of the scan with ticked records: type -> the number of ticked
    // records (hidden and filtered ones too). Returns the number of types stored.
    int CountChecked(std::map<int, int>& counts);
    // Stops the search and the head-image worker and empties the maps; records untouched.
    void Reset();
    // The number of records filed of the type; 0 for a type outside the ten.
    std::size_t Count(int type);

    std::map<int, AddressBookRecord*> addressBookMap;
    std::map<int, CallHistoryRecord*> callHistoryMap;
    std::map<int, SmsConversationRecord*> smsMap;
    std::map<int, BookMarkRecord*> bookMarkMap;
    std::map<int, MemoRecord*> memoMap;
    std::map<int, CalendarRecord*> calendarMap;
    std::map<int, ReminderRecord*> reminderMap;
    std::map<int, WxContactRecord*> wxContactMap;
    std::map<int, WxChatRecord*> wxChatMap;
    std::map<int, WaChatRecord*> waChatMap;

    // [SECTION] Search

    // The content search of the common search box: under the wait cursor, stops a running
    // search, shows the search layout and starts the worker, which posts WM_SEARCH_DONE
    // (wParam the type) unless it is stopped first.
    void StartSearch(int type, const std::wstring& text);
    // The name search of the WeChat contact, WeChat chat and WhatsApp chat lists: the same
    // without the layout switch.
    void StartSearchNoUi(int type, const std::wstring& text);
    // Matches a WeChat contact (and for a group its members, whose own hidden stays) and
    // sets its hidden; true when it or a member matched. namesOnly: the four name fields.
    bool MatchWxContact(WxContactRecord* contact, bool namesOnly);

    // [SECTION] Head images

    // Queues one picture for a WeChat contact or account (url: its 8-bit address). Creates
    // the cache folder and, on first use, the worker.
    void QueueHeadImage(std::uint8_t rowPicture, int priority, const std::string& url, int width, int height,
                        const std::wstring& listName, const std::wstring& controlName, int index,
                        const void* record, std::uint8_t listSelectionPicture, std::uint8_t comboSelectionPicture);
    // The picture beside a list while the row is selected.
    void QueueHeadImageDefault(int priority, const std::string& url, int width, int height,
                               const std::wstring& listName, const std::wstring& controlName, int index,
                               const void* record);
    // The picture beside a combo box while the item is selected.
    void QueueHeadImageShort(int priority, const std::string& url, int width, int height,
                             const std::wstring& listName, const std::wstring& controlName, int index,
                             const void* record);

    // [SECTION] Export
    //
    // Run on the export thread while the modal export dialog keeps the maps unchanged. Each
    // exporter writes the ticked records of its type below folder, the export's open folder
    // (names UTF-8 on disk; nothing reached through a link or a path), posts WM_EXPORT_PROGRESS to progressWindow, polls *cancel at every
    // record, and returns 1 (written, or cancelled), 0 (nothing to export, or a failure
    // other than a full disk) or -1 (full disk: WM_DISK_FULL posted to the main window once).

    // The generic writers: the table at path, CSV or TXT; -1 posts WM_DISK_FULL.
    int WriteCsvTable(const std::wstring& path, const std::vector<ExportColumn>* columns,
                      const std::vector<ExportCell>* cells);
    int WriteTxtTable(const std::wstring& path, const std::vector<ExportColumn>* columns,
                      const std::vector<ExportCell>* cells);

    int ExportAddressBook(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);
    int ExportBookMark(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);
    int ExportCalendar(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);
    int ExportCallHistory(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);
    int ExportMemo(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);
    int ExportReminder(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);
    int ExportSms(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);
    int ExportWxAddressBook(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);

    // The chat exporters (defined in export/chats): the ticked chats, one table each, and
    // then the attachments their rows name, copied out of the backup. 1 also when nothing was
    // written; otherwise the result of the last table.
    int ExportWxChat(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);
    int ExportWaChat(HWND progressWindow, const ExportFolder& folder, const std::atomic<std::int32_t>* cancel);
    // True when a message's attachment (kind 0 picture, 1 video, 2 voice note, 3 file) is a
    // file of the backup: a WeChat one of the account, found by the message's content; a
    // WhatsApp one below the folder of the first chat database, by its media path (a picture
    // also as its ".thumb"). The database argument is not used.
    bool ResolveWxAttachmentPath(int kind, const char* key, std::int32_t accountIndex);
    bool ResolveWaAttachmentPath(int kind, const char* mediaPath, int database);

    // Where the exporters' files are written (null: the real files); a full disk is tested
    // through it.
    void SetExportOutput(ExportOutput* output) { exportOutput_ = output; }
    ExportOutput& GetExportOutput();
    // Records that could not be written for another reason than a full disk since the last
    // call (each table's failure was logged by name).
    int TakeFailedItemCount() { return failedItems_.exchange(0); }
    // Adds records that could not be written.
    void CountFailedItems(int count) { failedItems_ += count; }
    // Records written since the last call, as the pages count them (a chat's messages).
    int TakeWrittenItemCount() { return writtenItems_.exchange(0); }
    void CountWrittenItems(int count) { writtenItems_ += count; }

private:
    void StartSearchWorker(int type, const std::wstring& text, bool byName);
    void StopSearch();
    void RunSearch();
    template <class Visit>
    bool VisitMap(int type, Visit&& visit);  // false for a type outside the ten

    IResultOwner* mainWindow_;
    ExportOutput* exportOutput_ = nullptr;
    std::atomic<int> failedItems_{0};
    std::atomic<int> writtenItems_{0};
    std::unique_ptr<HeadImageWorker> headImageWorker_;

    std::thread searchThread_;
    std::atomic<bool> searchStop_{false};
    // Written only while no search runs.
    int searchType_ = 0;
    SearchPattern searchPattern_;
    bool searchByName_ = false;
    HWND searchWindow_ = nullptr;
};
