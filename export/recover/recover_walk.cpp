#include "export/recover/recover_walk.h"

#include <map>
#include <memory>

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

// Links told at the end at most (more than the box shows, so that it can say there are more);
// the log names each one the writers refused.
constexpr std::size_t kLinksTold = 4;

bool IsAttachmentType(std::uint32_t type)
{
    return type == DataTypeSmsAttach || type == DataTypeMemoAttach || type == DataTypeWxAttach ||
           type == DataTypeWaAttach;
}

bool IsMediaType(std::uint32_t type)
{
    return type == DataTypePhoto || type == DataTypeVideo || type == DataTypeVoice || IsAttachmentType(type);
}

class RecoverWalk {
public:
    RecoverWalk(const RecoverSources& sources, const std::wstring& targetFolder,
                const std::atomic<std::int32_t>& cancel, HWND dialog)
        : sources_(sources), targetFolder_(targetFolder), cancel_(cancel), dialog_(dialog)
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
        for (const auto& [type, count] : counts) {
            if (last == -1 || Cancelled()) break;
            const auto dataType = static_cast<std::uint32_t>(type);
            SendStep(dataType);
            if (IsAttachmentType(dataType)) last = WriteAttachments(dataType);
            else if (IsMediaType(dataType)) last = WriteMedia(dataType, 0, targetFolder_);
            else last = WriteRecords(dataType, count);
        }
        outcome.end = last == -1 ? RecoverEnd::kDiskFull : RecoverEnd::kDone;
        outcome.missingItems = missing_;
        outcome.written = std::move(written_);
        // Every link the writers met in their way is still where it was.
        outcome.links = FindLinksBelow(WideToUtf8(targetFolder_), kLinksTold);
        return outcome;
    }

private:
    bool Cancelled() const { return cancel_.load() != 0; }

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
        if (Cancelled()) return 1;
        const int result = writer->second(*sources_.records, dialog_, targetFolder_, &cancel_);
        const int failed = TakeRecordCount(sources_.writers.takeFailedRecordCount);
        written_[static_cast<int>(type)] += TakeRecordCount(sources_.writers.takeWrittenRecordCount);
        // A writer that failed without naming its items leaves the whole type out.
        if (failed > 0) missing_ += failed;
        else if (result == 0 && !Cancelled()) missing_ += ticked;
        return result;
    }

    int WriteMedia(std::uint32_t type, int kind, const std::wstring& folder)
    {
        if (Cancelled()) return 0;
        int result = 0;
        if (sources_.writers.recoverMedia) result = sources_.writers.recoverMedia(dialog_, type, kind, folder, &cancel_);
        else if (sources_.media != nullptr) result = sources_.media->RecoverFiles(dialog_, type, kind, folder, &cancel_);
        if (sources_.media != nullptr) {
            missing_ += sources_.media->TakeFailedCopyCount();
            written_[static_cast<int>(type)] += sources_.media->TakeWrittenCopyCount();
        }
        return result;
    }

    // Kinds 0 and 1, a step, kind 2, a step, kind 3, a step: four steps with the one before.
    int WriteAttachments(std::uint32_t type)
    {
        const std::string name = SafeExportName(WideToUtf8(LoadLangString(DataTypeLangKey(type), L"UI")));
        // Made by the copy of its first file, below the export's folder.
        const std::wstring folder = targetFolder_ + L"/" + Utf8ToWide(name);
        int result = 1;
        for (int kind = 0; kind < 4; ++kind) {
            result = WriteMedia(type, kind, folder);
            if (result == -1 || Cancelled()) return result;
            if (kind > 0) SendStep(type);
        }
        return result;
    }

    const RecoverSources& sources_;
    const std::wstring& targetFolder_;
    const std::atomic<std::int32_t>& cancel_;
    HWND dialog_;
    std::int32_t step_ = 1;
    std::int32_t stepCount_ = 0;
    int missing_ = 0;
    std::map<int, int> written_;
};

}  // namespace

RecoverOutcome RunRecoverWalk(const RecoverSources& sources, const std::wstring& targetFolder,
                              const std::atomic<std::int32_t>& cancel, HWND dialog)
{
    return RecoverWalk(sources, targetFolder, cancel, dialog).Run();
}
