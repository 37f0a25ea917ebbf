// What each page of the database is now: a page of one of the target tables' b-trees, a
// page of the freelist, or something the recovery does not read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "scan/scanmanager/recovery/btree_page.h"

class PageOwners {
public:
    explicit PageOwners(std::uint32_t pageCount) : owners_(std::size_t{pageCount} + 1, kNone) {}

    std::uint32_t PageCount() const { return static_cast<std::uint32_t>(owners_.size() - 1); }
    bool Known(std::uint32_t page) const { return page < owners_.size() && owners_[page] != kNone; }

    void SetShape(std::uint32_t page, std::size_t shape)
    {
        owners_[page] = kFirstShape + static_cast<std::uint32_t>(shape);
    }
    void SetFreeLeaf(std::uint32_t page) { owners_[page] = kFreeLeaf; }
    void SetFreeTrunk(std::uint32_t page) { owners_[page] = kFreeTrunk; }

    // The shape whose b-tree holds the page; nullopt for any other page.
    std::optional<std::size_t> ShapeOf(std::uint32_t page) const
    {
        if (page >= owners_.size() || owners_[page] < kFirstShape) return std::nullopt;
        return owners_[page] - kFirstShape;
    }
    // A leaf of a target table's b-tree and the rowids the keys above it give it: a live row
    // of the table in that range is on this leaf.
    void SetLeafRange(std::uint32_t page, const RowidRange& range) { leafRanges_[page] = range; }
    std::optional<RowidRange> LeafRange(std::uint32_t page) const
    {
        const auto found = leafRanges_.find(page);
        if (found == leafRanges_.end()) return std::nullopt;
        return found->second;
    }
    // Once every leaf range is set: the leaf of the shape's table whose range holds the
    // rowid, where a live row with that rowid is.
    void IndexLeaves()
    {
        for (const auto& [page, range] : leafRanges_) {
            const std::size_t shape = *ShapeOf(page);
            if (shape >= leavesByShape_.size()) leavesByShape_.resize(shape + 1);
            leavesByShape_[shape].push_back({range, page});
        }
        for (auto& leaves : leavesByShape_) {
            std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) { return a.range.after < b.range.after; });
        }
    }
    std::optional<std::uint32_t> LeafHolding(std::size_t shape, std::int64_t rowid) const
    {
        if (shape >= leavesByShape_.size()) return std::nullopt;
        const auto& leaves = leavesByShape_[shape];
        auto leaf = std::upper_bound(leaves.begin(), leaves.end(), rowid,
                                     [](std::int64_t id, const Leaf& l) { return id <= l.range.after; });
        if (leaf == leaves.begin()) return std::nullopt;
        --leaf;
        if (!leaf->range.Holds(rowid)) return std::nullopt;
        return leaf->page;
    }
    bool IsFreeLeaf(std::uint32_t page) const { return page < owners_.size() && owners_[page] == kFreeLeaf; }
    bool IsFreeTrunk(std::uint32_t page) const { return page < owners_.size() && owners_[page] == kFreeTrunk; }

private:
    static constexpr std::uint32_t kNone = 0;
    static constexpr std::uint32_t kFreeLeaf = 1;
    static constexpr std::uint32_t kFreeTrunk = 2;
    static constexpr std::uint32_t kFirstShape = 3;

    struct Leaf {
        RowidRange range;
        std::uint32_t page;
    };
    std::vector<std::uint32_t> owners_;
    std::unordered_map<std::uint32_t, RowidRange> leafRanges_;
    std::vector<std::vector<Leaf>> leavesByShape_;
};
