/*
 * Files each media record into one of nineteen pointer arrays, chosen by its type and, for an
 * attachment type, by its kind, and answers the media pages' selection and count queries over
 * them. ArraysOf maps a type to a run of adjacent arrays, and KindArray picks one array inside an
 * attachment run. Each public method walks its run under mutex_. Selection lives in each record's
 * selected byte, read and written through FlagSet and SetFlag, so the arrays hold only pointers
 * and Clear leaves the records as they are.
 */
#include "scan/stores/media_result_store.h"

#include "scan/data_type.h"
#include "scan/stores/record_flags.h"

namespace {

// The arrays of a type: one for photos, videos and voice notes, four (by kind) for an
// attachment type; none for any other type.
struct ArrayRange {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The runs lie back to back: 0 photos, 1 videos, 2 voice, then four arrays each for the SMS, memo,
// WeChat and WhatsApp attachments, the last ending at 19, the size of arrays_. The default {0, 0}
// makes every loop over a range run zero times.
ArrayRange ArraysOf(std::uint32_t type)
{
    switch (type) {
    case DataTypePhoto: return {0, 1};
    case DataTypeVideo: return {1, 1};
    case DataTypeVoice: return {2, 1};
    case DataTypeSmsAttach: return {3, 4};
    case DataTypeMemoAttach: return {7, 4};
    case DataTypeWxAttach: return {11, 4};
    case DataTypeWaAttach: return {15, 4};
    default: return {};
    }
}

// The media types in the order of the export.
constexpr std::uint32_t kMediaTypes[] = {DataTypePhoto,      DataTypeVideo,    DataTypeVoice, DataTypeSmsAttach,
                                         DataTypeMemoAttach, DataTypeWxAttach, DataTypeWaAttach};

// Kinds up to MediaKindVoice keep their value as the offset, and any larger kind goes to the
// MediaKindOther array, so an SMS attachment of kind 7 lands beside one of kind 3.
std::size_t KindArray(std::uint32_t kind) { return kind <= MediaKindVoice ? kind : MediaKindOther; }

}  // namespace

// The bitmap is left default-constructed, so a picture keeps a single owner; only the defaulted
// moves carry it.
HeicPreviewJob::HeicPreviewJob(const HeicPreviewJob& other)
    : sourcePath(other.sourcePath), fileName(other.fileName), width(other.width), height(other.height),
      pictureControl(other.pictureControl)
{
}

HeicPreviewJob& HeicPreviewJob::operator=(const HeicPreviewJob& other)
{
    // Builds a bitmap-less copy and moves it in, so after assignment the target's bitmap is the
    // copy's default one.
    if (this != &other) *this = HeicPreviewJob(other);
    return *this;
}

CMediaResultStore::CMediaResultStore(IResultOwner* owner) : owner_(owner) {}

CMediaResultStore::~CMediaResultStore() { Clear(); }

void CMediaResultStore::AddRecords(std::uint32_t type, MediaRecord* firstRecord)
{
    const ArrayRange range = ArraysOf(type);
    const std::lock_guard<std::mutex> lock(mutex_);
    for (MediaRecord* record = firstRecord; record; record = record->next) {
        // The chain is still walked for a type with no arrays; nothing is filed.
        if (range.count == 0) continue;
        // A single-array type ignores the kind, so a photo of kind 2 still goes to array 0.
        arrays_[range.first + (range.count == 1 ? 0 : KindArray(record->kind))].push_back(record);
    }
}

bool CMediaResultStore::IsAllSelected(std::uint32_t type) const
{
    const ArrayRange range = ArraysOf(type);
    if (range.count == 0) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = range.first; i < range.first + range.count; ++i) {
        for (const MediaRecord* record : arrays_[i]) {
            // Stops at the first unselected record; a kept type with no records falls through to
            // true.
            if (!FlagSet(record->selected)) return false;
        }
    }
    return true;
}

int CMediaResultStore::SetSelected(std::uint32_t type, std::uint8_t value, std::uint32_t kindSelector)
{
    ArrayRange range = ArraysOf(type);
    if (range.count == 4) {
        // Selector 2 to 5 narrows the run to one array: selector 3 on WeChat attachments (first
        // 11) gives array 12, the videos.
        if (kindSelector >= 2 && kindSelector <= 5) {
            range = {range.first + (kindSelector - 2), 1};
        } else if (kindSelector != 1) {
            return 0;
        }
    }
    const bool selected = value != 0;
    int change = 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = range.first; i < range.first + range.count; ++i) {
        for (MediaRecord* record : arrays_[i]) {
            // Records already in the wanted state are skipped, so selecting ten photos of which
            // three are selected returns 7.
            if (FlagSet(record->selected) == selected) continue;
            SetFlag(record->selected, selected);
            change += selected ? 1 : -1;
        }
    }
    return change;
}

int CMediaResultStore::CountSelected(std::map<int, int>& counts) const
{
    // Without an owner there is no scanned set, so nothing is counted.
    if (owner_ == nullptr) return 0;
    const std::uint32_t scanned = owner_->GetSelectedTypes();
    int steps = 0;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::uint32_t type : kMediaTypes) {
        // A type outside the current scan is skipped even if its records are still selected.
        if ((scanned & type) == 0) continue;
        const ArrayRange range = ArraysOf(type);
        int count = 0;
        for (std::size_t i = range.first; i < range.first + range.count; ++i) {
            for (const MediaRecord* record : arrays_[i]) count += FlagSet(record->selected) ? 1 : 0;
        }
        if (count > 0) {
            counts[static_cast<int>(type)] = count;
            // Photos plus one attachment type with selections give 1 + 4 = 5 steps.
            steps += static_cast<int>(range.count);  // one export step per kind
        }
    }
    return steps;
}

std::size_t CMediaResultStore::Count(std::uint32_t type) const
{
    const ArrayRange range = ArraysOf(type);
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t count = 0;
    for (std::size_t i = range.first; i < range.first + range.count; ++i) count += arrays_[i].size();
    return count;
}

std::vector<MediaRecord*> CMediaResultStore::Items(std::uint32_t type, std::uint32_t kind) const
{
    const ArrayRange range = ArraysOf(type);
    if (range.count == 0) return {};
    const std::lock_guard<std::mutex> lock(mutex_);
    // The array is copied under the lock, so the caller can iterate while the scan thread keeps
    // appending.
    return arrays_[range.first + (range.count == 1 ? 0 : KindArray(kind))];
}

void CMediaResultStore::Clear()
{
    // The thumbnail queue is stopped first and outside the lock; swapping with an empty vector
    // frees each array's storage, not the records.
    StopThumbnails();
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto& array : arrays_) std::vector<MediaRecord*>().swap(array);
}
