// The scan's record store behind the window's interface, as the program has it: made when
// the window gives itself.
#pragma once

#include <cstdint>
#include <memory>

#include "scan/stores/result_store.h"
#include "ui/mainframe/road_parts.h"

namespace mainframe_test {

class RealRecordStore final : public IRecordStore {
public:
    void Reset() override
    {
        if (m_store) m_store->Reset();
    }
    std::size_t Count(std::uint32_t type) const override { return m_store ? m_store->Count(static_cast<int>(type)) : 0; }
    void SetOwner(IResultOwner* owner) override
    {
        if (!m_store) m_store = std::make_unique<CResultStore>(owner);
    }
    void AddRecord(std::uint32_t type, int index, void* record) override
    {
        if (m_store) m_store->AddRecord(static_cast<int>(type), index, record);
    }
    CResultStore* Records() override { return m_store.get(); }

private:
    std::unique_ptr<CResultStore> m_store;
};

}  // namespace mainframe_test
