#include "export/recover/recover_walk.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "export/files/export_name.h"
#include "foundation/diagnostics/log.h"
#include "foundation/language/language_text.h"
#include "foundation/settings/window_messages.h"
#include "export/files/export_folder.h"
#include "platform/text/utf.h"
#include "scan/data_type.h"
#include "scan/stores/media_result_store.h"
#include "scan/stores/result_store.h"

namespace {

// Links found at the end at most; the log names each one found, the box the first few and how
// many more.
constexpr std::size_t kLinksTold = 10000;

bool IsAttachmentType(std::uint32_t type)
{
    return type == DataTypeSmsAttach || type == DataTypeMemoAttach || type == DataTypeWxAttach ||
           type == DataTypeWaAttach;
}

bool IsMediaType(std::uint32_t type)
{
    return type == DataTypePhoto || type == DataTypeVideo || type == DataTypeVoice || IsAttachmentType(type);
}

// The record types whose tables hold one row per ticked record (not a chat's messages, nor a
// WeChat group's members).
bool IsOneRowType(std::uint32_t type)
{
    return type == DataTypeAddressBook || type == DataTypeCallHistory || type == DataTypeBookMark ||
           type == DataTypeReminder || type == DataTypeMemo || type == DataTypeCalendar;
}

// How the system names a folder that was deleted.
constexpr std::string_view kRemovedSuffix = " (deleted)";

class RecoverWalk {
public:
    RecoverWalk(const RecoverSources& sources, const ExportFolder& target, const std::atomic<std::int32_t>& cancel,
                HWND dialog)
        : sources_(sources), target_(target), cancel_(cancel), dialog_(dialog)
    {
    }

    RecoverOutcome Run()
    {
        RecoverOutcome outcome;
        if (sources_.mainWindow == nullptr || !IsWindow(sources_.mainWindow)) return outcome;
        // What an earlier export left counted is not this one's.
        TakeRecordCount(sources_.writers.takeFailedRecordCount);
        TakeRecordCount(sources_.writers.takeWrittenRecordCount);
        if (sources_.media != nullptr) {
            sources_.media->TakeFailedCopyCount();
            sources_.media->TakeWrittenCopyCount();
        }

        std::map<int, int> counts;
        if (sources_.records != nullptr) stepCount_ += sources_.records->CountChecked(counts);
        if (sources_.media != nullptr) stepCount_ += sources_.media->CountSelected(counts);
        int last = 1;
        bool targetMoved = false;
        // Types begun and cut short by a stop or a full disk, and types never begun.
        std::set<int> cut;
        for (const auto& [type, count] : counts) {
            if (last == -1 || Cancelled()) {
                cut.insert(type);
                continue;
            }
            const auto dataType = static_cast<std::uint32_t>(type);
            // A moved export folder takes no further type: its items are not recovered, and the
            // moved folder's notice says why (the log names no item of them).
            targetMoved = targetMoved || !target_.InPlace();
            if (targetMoved) {
                NoteMoved(type);
                cut.insert(type);
                continue;
            }
            target_.SetMark(type);
            SendStep(dataType);
            if (IsAttachmentType(dataType)) last = WriteAttachments(dataType);
            else if (IsMediaType(dataType)) last = WriteMedia(dataType, 0);
            else last = WriteRecords(dataType, count);
            NoteMoved(type);
            // A writer that got through its whole selection returns 1, even when the stop came after.
            if (last == -1 || (last == 0 && Cancelled())) cut.insert(type);
        }
        outcome.end = last == -1                    ? RecoverEnd::kDiskFull
                      : Cancelled() && !cut.empty() ? RecoverEnd::kStopped
                                                    : RecoverEnd::kDone;
        outcome.missingItems = missing_;
        NoteFilesLost();
        outcome.notRecovered = NotRecovered(counts, cut);
        outcome.written = std::move(written_);
        for (const StoppedType& stop : stopped_) {
            if (IsAtOrAbove(stop.folder)) outcome.written.clear();
            else outcome.written.erase(stop.type);
        }
        outcome.stopped = std::move(stopped_);
        // Every link the writers met in their way is still where it was.
        outcome.links = FindLinksBelow(target_, kLinksTold);
        for (const std::string& link : outcome.links)
            WriteLogLine(L"[Recover]:link left alone=%ls", Utf8ToWide(link).c_str());
        LogEnd(outcome);
        return outcome;
    }

private:
    bool Cancelled() const { return cancel_.load() != 0; }

    // How it ended, with the counts of the end box by type.
    static void LogEnd(const RecoverOutcome& outcome)
    {
        const wchar_t* how = outcome.end == RecoverEnd::kStopped    ? L"stopped by the user"
                             : outcome.end == RecoverEnd::kDiskFull ? L"disk full"
                             : outcome.stopped.empty()              ? L"finished"
                                                                    : L"cut short by a moved folder";
        WriteLogLine(L"[Recover]:%ls, written=%ls, not recovered=%ls", how, CountsForLog(outcome.written).c_str(),
                     CountsForLog(outcome.notRecovered).c_str());
    }

    // "0x1:6 0x40:?": a count by type, "?" where it is not counted.
    static std::wstring CountsForLog(const std::map<int, int>& counts)
    {
        std::wstring text;
        for (const auto& [type, count] : counts) {
            if (count == 0) continue;
            wchar_t entry[48];
            const auto hex = static_cast<unsigned>(type);
            if (count == RecoverOutcome::kNotCounted) std::swprintf(entry, std::size(entry), L"0x%x:?", hex);
            else std::swprintf(entry, std::size(entry), L"0x%x:%d", hex, count);
            text += (text.empty() ? L"" : L" ") + std::wstring(entry);
        }
        return text.empty() ? L"none" : text;
    }

    // After each type, every folder the recovery reached is checked, so that one moved after
    // its type's last file is told too: a folder found moved is the type's that made it; the
    // export's own folder (and the one above) are the type's being written when they were found
    // moved.
    void NoteMoved(int type)
    {
        for (MovedFolder& moved : target_.TakeMovedFolders()) {
            const bool removed = moved.now.ends_with(kRemovedSuffix);
            stopped_.push_back({moved.mark != 0 ? moved.mark : type, std::move(moved.path), std::move(moved.now),
                                moved.holdsFiles, removed});
        }
    }

    // By type, what is not written anywhere that is kept (see RecoverOutcome::notRecovered);
    // cut: the types a stop or a full disk cut short or that were never begun. Called before the
    // written counts become the outcome's.
    std::map<int, int> NotRecovered(const std::map<int, int>& counts, const std::set<int>& cut) const
    {
        std::map<int, int> left;
        for (const auto& [type, count] : counts) {
            const int whole = WholeCount(static_cast<std::uint32_t>(type), count);
            if (whole >= 0 && (AllLost() || !Lost(type))) {
                const auto written = written_.find(type);
                const int kept = AllLost() || written == written_.end() ? 0 : written->second;
                if (whole > kept) left[type] = whole - kept;
            } else if (Lost(type) || cut.contains(type)) {
                left[type] = RecoverOutcome::kNotCounted;
            }
        }
        return left;
    }

    // A deleted folder took the files it held; the export's folder, every file written (its
    // folders inside were deleted first, so that it is no longer seen to hold them).
    void NoteFilesLost()
    {
        const bool anyWritten =
            std::any_of(written_.begin(), written_.end(), [](const auto& entry) { return entry.second > 0; });
        for (StoppedType& stop : stopped_)
            stop.filesLost = stop.removed && (stop.holdsFiles || (anyWritten && IsAtOrAbove(stop.folder)));
    }

    // The files of the type went with a deleted folder: with the export's, all of them; with one
    // of the type's own, maybe only some (a kind's folder of an attachment type).
    bool AllLost() const
    {
        return std::any_of(stopped_.begin(), stopped_.end(),
                           [&](const StoppedType& stop) { return stop.filesLost && IsAtOrAbove(stop.folder); });
    }
    bool Lost(int type) const
    {
        return AllLost() || std::any_of(stopped_.begin(), stopped_.end(), [&](const StoppedType& stop) {
                   return stop.filesLost && stop.type == type;
               });
    }

    // What a whole recovery of the type writes, in the unit of its written count, when the
    // ticked count can be had in that unit: a file per selected record of a media type, a row
    // per ticked record that the page shows of a table type of one record a row. -1 otherwise.
    int WholeCount(std::uint32_t type, int ticked) const
    {
        if (IsMediaType(type)) return ticked;
        if (IsOneRowType(type) && sources_.records != nullptr)
            return static_cast<int>(sources_.records->CountTicks(static_cast<int>(type)).recovered);
        return -1;
    }

    // True for the export's folder and the folders above it.
    bool IsAtOrAbove(const std::string& folder) const
    {
        const std::string& target = target_.Path();
        return target.compare(0, folder.size(), folder) == 0 &&
               (target.size() == folder.size() || target[folder.size()] == '/' || folder.back() == '/');
    }

    void SendStep(std::uint32_t type)
    {
        auto info = std::make_unique<RecoverStepInfo>(
            RecoverStepInfo{step_, stepCount_, static_cast<std::int32_t>(type)});
        ++step_;
        if (SendMessage(dialog_, WM_RECOVER_STEP, reinterpret_cast<WPARAM>(info.get()), 0) == 1) info.release();
    }

    int TakeRecordCount(const std::function<int(CResultStore&)>& take) const
    {
        return take && sources_.records != nullptr ? take(*sources_.records) : 0;
    }

    int WriteRecords(std::uint32_t type, int ticked)
    {
        const auto writer = sources_.writers.records.find(type);
        if (writer == sources_.writers.records.end() || sources_.records == nullptr) {
            WriteLogLine(L"[Recover]:no writer for type 0x%x, %d items left out", type, ticked);
            missing_ += ticked;
            return 0;
        }
        if (Cancelled()) return 0;
        const int result = writer->second(*sources_.records, dialog_, target_, &cancel_);
        const int failed = TakeRecordCount(sources_.writers.takeFailedRecordCount);
        written_[static_cast<int>(type)] += TakeRecordCount(sources_.writers.takeWrittenRecordCount);
        // A writer that failed without naming its items leaves the whole type out.
        if (failed > 0) missing_ += failed;
        else if (result == 0 && !Cancelled()) missing_ += ticked;
        return result;
    }

    int WriteMedia(std::uint32_t type, int kind)
    {
        if (Cancelled()) return 0;
        int result = 0;
        if (sources_.writers.recoverMedia) result = sources_.writers.recoverMedia(dialog_, type, kind, target_, &cancel_);
        else if (sources_.media != nullptr) result = sources_.media->RecoverFiles(dialog_, type, kind, target_, &cancel_);
        if (sources_.media != nullptr) {
            missing_ += sources_.media->TakeFailedCopyCount();
            written_[static_cast<int>(type)] += sources_.media->TakeWrittenCopyCount();
        }
        return result;
    }

    // Kinds 0 and 1, a step, kind 2, a step, kind 3, a step: four steps with the one before.
    // 1 once every kind was copied, 0 when a stop left a kind out.
    int WriteAttachments(std::uint32_t type)
    {
        // The type's folder is made by the copy of its first file, below the export's folder.
        int result = 1;
        for (int kind = 0; kind < 4; ++kind) {
            result = WriteMedia(type, kind);
            if (result == -1 || (result == 0 && Cancelled())) return result;
            if (kind > 0 && !Cancelled()) SendStep(type);
        }
        return result;
    }

    const RecoverSources& sources_;
    const ExportFolder& target_;
    const std::atomic<std::int32_t>& cancel_;
    HWND dialog_;
    std::int32_t step_ = 1;
    std::int32_t stepCount_ = 0;
    int missing_ = 0;
    std::map<int, int> written_;
    std::vector<StoppedType> stopped_;
};

}  // namespace

RecoverOutcome RunRecoverWalk(const RecoverSources& sources, const ExportFolder& target,
                              const std::atomic<std::int32_t>& cancel, HWND dialog)
{
    return RecoverWalk(sources, target, cancel, dialog).Run();
}
