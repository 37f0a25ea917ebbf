// The scan's record store behind the window's interface, as the program has it: made when
// the window gives itself. The pictures it is asked to fetch are noted, when a list is given,
// and never fetched.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scan/stores/result_store.h"
#include "ui/mainframe/road/road_parts.h"

namespace mainframe_test {

class RealRecordStore final : public IRecordStore {
public:
    explicit RealRecordStore(std::vector<HeadImageRequest>* pictures = nullptr) : m_pictures(pictures) {}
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
    void QueueHeadImage(const HeadImageRequest& request) override
    {
        if (m_pictures) m_pictures->push_back(request);
    }

private:
    std::vector<HeadImageRequest>* m_pictures;
    std::unique_ptr<CResultStore> m_store;
};

}  // namespace mainframe_test
