/*
 * Keeps pointers to scan records in ten maps keyed by row, and files, ticks, counts and clears
 * them, runs the search thread and queues head images. VisitMap turns a runtime data type into its
 * typed map. Each operation passes it a generic lambda, in which the overloads of IsChecked,
 * MarkChecked, Weight and IsVisible pick the right field layout per record type. StartSearch and
 * StartSearchNoUi always stop and join any running search before writing the fields the worker
 * reads, so those fields are written only while no worker runs. Reset stops both workers before
 * the maps are emptied.
 */
#include "scan/stores/result_store.h"

#include "foundation/hashes/md5.h"
#include "foundation/settings/device_connect_info.h"
#include "platform/duilib/core/wait_cursor.h"
#include "platform/folders/create_folder.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/deleted_filter.h"
#include "scan/stores/record_flags.h"

namespace {

// [SECTION] The checked state, weight and visibility of each kind of record

template <class Record>
bool IsChecked(const Record& record)
{
    // Records keep the tick as a byte of their own. A WeChat chat keeps it as a bit of flags,
    // which the exact-match overload below chooses over this template.
    return FlagSet(record.checked);
}
bool IsChecked(const WxChatRecord& chat) { return BitsSet(chat.flags, WxFlagChecked); }

template <class Record>
void MarkChecked(Record& record, bool checked)
{
    SetFlag(record.checked, checked);
}
void MarkChecked(WxChatRecord& chat, bool checked) { SetBits(chat.flags, WxFlagChecked, checked); }

// Ticked items a record stands for: a conversation or chat counts its messages.
template <class Record>
int Weight(const Record&)
{
    return 1;
}
// Ticking a conversation of 5 messages changes the ticked count by 5, not 1.
int Weight(const SmsConversationRecord& conversation) { return conversation.messageCount; }
int Weight(const WxChatRecord& chat) { return chat.messageCount; }
int Weight(const WaChatRecord& chat) { return chat.messageCount; }

// What the pages show; WeChat records only of the account chosen on their page.
struct PageFilter {
    // The defaults admit every record the search has not hidden, with no deleted-only or account
    // filter.
    bool deletedOnly = false;
    bool byAccount = false;
    int contactsAccount = 0;
    int chatsAccount = 0;
    bool bySearch = true;  // records the search hid are left out
};

template <class Record>
bool IsVisible(const Record& record, const PageFilter& filter)
{
    // A record the search hid drops out only while bySearch is set. While deletedOnly is set, it
    // must also pass PassesDeletedOnly.
    return !(filter.bySearch && FlagSet(record.hidden)) && (!filter.deletedOnly || PassesDeletedOnly(record));
}
bool IsVisible(const WxContactRecord& contact, const PageFilter& filter)
{
    // Contacts test their deleted field directly. With byAccount set, they are kept only for the
    // account chosen on the contacts page.
    return !(filter.bySearch && FlagSet(contact.hidden)) && (!filter.deletedOnly || contact.deleted != 0) &&
           (!filter.byAccount || contact.accountIndex == filter.contactsAccount);
}
bool IsVisible(const WxChatRecord& chat, const PageFilter& filter)
{
    // Under byAccount, a chat without a partner is never visible, since its account cannot be
    // read.
    return !(filter.bySearch && BitsSet(chat.flags, WxFlagHidden)) && (!filter.deletedOnly || PassesDeletedOnly(chat)) &&
           (!filter.byAccount || (chat.partner != nullptr && chat.partner->accountIndex == filter.chatsAccount));
}

// The ten record types in the order of their maps.
constexpr int kRecordTypes[] = {DataTypeAddressBook, DataTypeCallHistory, DataTypeSms,    DataTypeBookMark,
                                DataTypeMemo,        DataTypeCalendar,    DataTypeReminder, DataTypeWxAddressBook,
                                DataTypeWxChat,      DataTypeWaChat};

}  // namespace

// [SECTION] Records and ticking

CResultStore::CResultStore(IResultOwner* mainWindow) : mainWindow_(mainWindow) {}

CResultStore::~CResultStore() { Reset(); }

template <class Visit>
bool CResultStore::VisitMap(int type, Visit&& visit)
{
    switch (type) {
    case DataTypeAddressBook: visit(addressBookMap); return true;
    case DataTypeCallHistory: visit(callHistoryMap); return true;
    case DataTypeSms: visit(smsMap); return true;
    case DataTypeBookMark: visit(bookMarkMap); return true;
    case DataTypeMemo: visit(memoMap); return true;
    case DataTypeCalendar: visit(calendarMap); return true;
    case DataTypeReminder: visit(reminderMap); return true;
    case DataTypeWxAddressBook: visit(wxContactMap); return true;
    case DataTypeWxChat: visit(wxChatMap); return true;
    case DataTypeWaChat: visit(waChatMap); return true;
    // An unknown type never calls visit; callers then keep their zero or empty results.
    default: return false;
    }
}

void CResultStore::AddRecord(int type, int key, void* record)
{
    if (record == nullptr) return;
    VisitMap(type, [&](auto& map) {
        using Record = typename std::remove_reference_t<decltype(map)>::mapped_type;
        // operator[] replaces whatever the key held; the old record is not touched.
        map[key] = static_cast<Record>(record);
    });
}

int CResultStore::SetChecked(int type, bool checked, int index)
{
    int change = 0;
    VisitMap(type, [&](auto& map) {
        const auto apply = [&](auto* record) {
            // Null entries and records already in the wanted state are skipped, so change counts
            // only real flips.
            if (record == nullptr || IsChecked(*record) == checked) return;
            MarkChecked(*record, checked);
            // Unticking a chat of 4 messages adds -4; ticking it adds 4.
            change += checked ? Weight(*record) : -Weight(*record);
        };
        if (index == -1) {
            for (const auto& entry : map) apply(entry.second);
        } else if (index >= 0 && static_cast<std::size_t>(index) < map.size()) {
            // Keys can have gaps (rows the page did not list): look up, never insert.
            const auto found = map.find(index);
            if (found != map.end()) apply(found->second);
        }
    });
    return change;
}

void CResultStore::CheckDeletedOnly(int type)
{
    VisitMap(type, [](auto& map) {
        for (const auto& entry : map)
            if (entry.second != nullptr) MarkChecked(*entry.second, PassesDeletedOnly(*entry.second));
    });
}

CResultStore::TypeTicks CResultStore::CountTicks(int type)
{
    PageFilter filter;
    // Without an owner, the default filter applies: no deleted-only and no account filter.
    if (mainWindow_ != nullptr) {
        filter.deletedOnly = mainWindow_->IsDeletedOnly();
        filter.byAccount = true;
        filter.contactsAccount = mainWindow_->GetPageAccount(kWxContactsPageKey);
        filter.chatsAccount = mainWindow_->GetPageAccount(kWxChatsPageKey);
    }
    // The copy without bySearch counts records whether or not the search hid them. The original
    // filter decides which ticked ones a recovery writes.
    PageFilter unsearched = filter;
    unsearched.bySearch = false;
    TypeTicks ticks;
    VisitMap(type, [&](auto& map) {
        for (const auto& entry : map) {
            // Entries are dereferenced without a null check; AddRecord never files a null record.
            if (!IsVisible(*entry.second, unsearched)) continue;
            ++ticks.records;
            // E.g. 3 admitted records, 2 ticked, one of those hidden by the search: records 3,
            // recovered 1.
            ticks.recovered += IsChecked(*entry.second) && IsVisible(*entry.second, filter) ? 1 : 0;
        }
    });
    return ticks;
}

int CResultStore::CountChecked(std::map<int, int>& counts)
{
    if (mainWindow_ == nullptr) return 0;
    const std::uint32_t selected = mainWindow_->GetSelectedTypes();
    int stored = 0;
    for (const int type : kRecordTypes) {
        // Types not selected on the main window are skipped, even when they hold ticked records.
        if ((selected & static_cast<std::uint32_t>(type)) == 0) continue;
        int count = 0;
        VisitMap(type, [&](auto& map) {
            for (const auto& entry : map) count += IsChecked(*entry.second) ? 1 : 0;
        });
        // Only types with at least one tick are written into counts and counted in the return
        // value.
        if (count > 0) {
            counts[type] = count;
            ++stored;
        }
    }
    return stored;
}

void CResultStore::Reset()
{
    // The search is stopped first because its worker walks the maps cleared below.
    StopSearch();
    // Destroying the worker ends head-image fetching. The next QueueHeadImage creates a new one.
    headImageWorker_.reset();
    for (const int type : kRecordTypes) VisitMap(type, [](auto& map) { map.clear(); });
}

std::size_t CResultStore::Count(int type)
{
    std::size_t count = 0;
    VisitMap(type, [&count](const auto& map) { count = map.size(); });
    return count;
}

// [SECTION] Search

void CResultStore::StartSearch(int type, const std::wstring& text)
{
    // The wait cursor lasts to the end of the function, covering the join inside StopSearch.
    DuiLib::CWaitCursor waitCursor;
    StopSearch();
    if (mainWindow_ != nullptr) mainWindow_->ShowSearchLayout(1);
    StartSearchWorker(type, text, false);
}

void CResultStore::StartSearchNoUi(int type, const std::wstring& text)
{
    StopSearch();
    StartSearchWorker(type, text, true);
}

void CResultStore::StartSearchWorker(int type, const std::wstring& text, bool byName)
{
    searchType_ = type;
    searchPattern_ = SearchPattern(text);
    searchByName_ = byName;
    searchWindow_ = mainWindow_ != nullptr ? mainWindow_->GetMainWindow() : nullptr;
    // Cleared after StopSearch set it, so the new worker does not stop at once.
    searchStop_ = false;
    // The worker captures this, so the store must outlive it; the destructor's Reset joins it.
    searchThread_ = std::thread([this] { RunSearch(); });
}

void CResultStore::StopSearch()
{
    // Set before the join so that a running worker sees it and returns early.
    searchStop_ = true;
    // The worker only posts, so a plain wait cannot block it.
    if (searchThread_.joinable()) searchThread_.join();
}

// [SECTION] Head images

void CResultStore::QueueHeadImage(std::uint8_t rowPicture, int priority, const std::string& url, int width,
                                  int height, const std::wstring& listName, const std::wstring& controlName,
                                  int index, const void* record, std::uint8_t listSelectionPicture,
                                  std::uint8_t comboSelectionPicture)
{
    if (mainWindow_ == nullptr) return;
    // An MD5 hex digest is 32 characters, plus the terminator.
    char digest[33];
    Md5Hex(url.c_str(), digest, sizeof digest);
    const std::wstring cacheFolder = theBackupRoot + L"head/wechat/";
    HeadImageJob job;
    job.priority = priority;
    // The cache file is named after the URL's digest, so one URL always maps to one file, e.g.
    // head/wechat/<digest>.jpg below the backup root.
    job.filePath = cacheFolder + Utf8ToWide(digest) + L".jpg";
    job.url = Utf8ToWide(url);
    job.width = width;
    job.height = height;
    job.record = record;
    job.listName = listName;
    job.controlName = controlName;
    job.index = index;
    job.rowPicture = rowPicture;
    job.listSelectionPicture = listSelectionPicture;
    job.comboSelectionPicture = comboSelectionPicture;
    // Made before the job is queued: the worker may start on it at once.
    CreateFolderPath(WideToUtf8(cacheFolder));
    // The worker is made lazily on the first queued image and posts to the owner's main window.
    if (!headImageWorker_) headImageWorker_ = std::make_unique<HeadImageWorker>(mainWindow_->GetMainWindow());
    headImageWorker_->Queue(std::move(job));
}

void CResultStore::QueueHeadImageDefault(int priority, const std::string& url, int width, int height,
                                         const std::wstring& listName, const std::wstring& controlName, int index,
                                         const void* record)
{
    // Sets the list selection picture to 1 and the combo one to 0. QueueHeadImageShort below sets
    // the reverse.
    QueueHeadImage(0, priority, url, width, height, listName, controlName, index, record, 1, 0);
}

void CResultStore::QueueHeadImageShort(int priority, const std::string& url, int width, int height,
                                       const std::wstring& listName, const std::wstring& controlName, int index,
                                       const void* record)
{
    QueueHeadImage(0, priority, url, width, height, listName, controlName, index, record, 0, 1);
}
