// The program's own parts behind the interfaces of the run function and the main window:
// the usage-report client, the update manager, the backup runner, the backup prompts and
// the driver jobs.
#pragma once

#include <memory>

#include "app/app_parts.h"

class CResultStore;

// The record store of the scan behind the window's interface; made without its window, which
// it reports to once the window gives itself.
class ProgramRecordStore final : public IRecordStore {
public:
    ProgramRecordStore();
    ~ProgramRecordStore() override;
    void Reset() override;
    std::size_t Count(std::uint32_t type) const override;
    void SetOwner(IResultOwner* owner) override;
    void AddRecord(std::uint32_t type, int index, void* record) override;
    void QueueHeadImage(const HeadImageRequest& request) override;
    CResultStore* Records() override { return m_store.get(); }
    // The store itself; null until the window gave itself.
    CResultStore* Store() const { return m_store.get(); }

private:
    std::unique_ptr<CResultStore> m_store;
};

// The parts the program runs with; the bound on its end lives as long as the process.
AppParts ProgramParts(const CEndDeadline& endDeadline);
// The main window's parts, made when the window is (after the start-up filled the report
// identity that the backup statistics carry). Its decrypted copy is left to the program's copy
// remover (main).
MainFrameParts ProgramMainFrameParts();
