// Index of this file:
// [SECTION] Which pages are what
// [SECTION] Carving every version of every page read
// [SECTION] Choosing the rows
// [SECTION] The pass
#include "scan/scanmanager/recovery/deleted_rows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <compare>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "foundation/diagnostics/log.h"
#include "platform/binary/byte_reader.h"
#include "scan/scanmanager/core/scan_database.h"
#include "scan/scanmanager/core/scan_limits.h"
#include "scan/scanmanager/recovery/btree_page.h"
#include "scan/scanmanager/recovery/database_image.h"
#include "scan/scanmanager/recovery/live_rows.h"
#include "scan/scanmanager/recovery/page_owners.h"
#include "scan/scanmanager/recovery/record_carver.h"
#include "scan/scanmanager/recovery/work_items.h"

namespace {

constexpr std::size_t kReadRunBytes = 1 << 20;
constexpr std::size_t kPageNumberBytes = 4;
// Older versions carved by one thread before it takes the next item (about a megabyte).
constexpr std::size_t kVersionsPerItem = 256;

ScanStatus StoppedStatus() { return ScanStatus::Failure(ScanStatus::Stopped, "stopped"); }

// One read transaction for the pass's queries: the database is locked once, not once per
// query, and every query sees it as it was when the pass began.
class ReadTransaction {
public:
    explicit ReadTransaction(ScanDatabase& database) : db_(database.Handle())
    {
        if (sqlite3_get_autocommit(db_)) began_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ReadTransaction()
    {
        if (began_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* db_;
    bool began_ = false;
};

// [SECTION] Which pages are what

std::size_t HeaderOffset(std::uint32_t page) { return page == 1 ? 100 : 0; }

// Marks the pages of each target table's b-tree. The interior levels are read; a b-tree's
// leaves all lie on one level, so the leaves are known without reading them. A page that
// is already marked is not walked again: a cycle or a shared page ends there.
void MarkTrees(DatabaseImage& image, const std::vector<TableShape>& shapes, PageOwners& owners)
{
    std::vector<std::uint8_t> bytes;
    const auto interiorPage = [&](std::uint32_t page) -> std::optional<BTreePage> {
        if (!image.ReadCurrent(page, bytes)) return std::nullopt;
        auto parsed = BTreePage::Parse(bytes, HeaderOffset(page), image.UsableSize());
        if (!parsed || parsed->Type() != PageType::TableInterior) return std::nullopt;
        return parsed;
    };
    for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
        const std::uint32_t root = shapes[shape].rootPage;
        if (root < 1 || root > image.PageCount() || owners.Known(root)) continue;
        owners.SetShape(root, shape);
        if (!interiorPage(root)) {  // a table of one leaf
            owners.SetLeafRange(root, RowidRange{});
            continue;
        }
        std::vector<TableChild> level{{root, RowidRange{}}};
        while (!level.empty()) {
            std::vector<TableChild> children;
            for (const TableChild& page : level) {
                const auto parsed = interiorPage(page.page);
                if (!parsed) continue;
                for (const TableChild& child : parsed->Children(page.range)) {
                    if (child.page < 2 || child.page > image.PageCount() || owners.Known(child.page)) continue;
                    owners.SetShape(child.page, shape);
                    children.push_back(child);
                }
            }
            if (children.empty() || !interiorPage(children.front().page)) {
                for (const TableChild& leaf : children) {
                    if (leaf.range) owners.SetLeafRange(leaf.page, *leaf.range);
                }
                break;
            }
            level = std::move(children);
        }
    }
}

// Marks the freelist's trunk and leaf pages, following the trunk chain until it leaves
// the file or meets a page already marked.
void MarkFreelist(DatabaseImage& image, PageOwners& owners)
{
    const std::uint64_t maxLeaves = image.UsableSize() / kPageNumberBytes - 2;
    std::vector<std::uint8_t> bytes;
    std::uint32_t trunk = image.FirstFreelistTrunk();
    while (trunk >= 2 && trunk <= image.PageCount() && !owners.Known(trunk)) {
        owners.SetFreeTrunk(trunk);
        if (!image.ReadCurrent(trunk, bytes)) return;
        ByteReader reader(bytes);
        const std::uint32_t next = reader.U32();
        const std::uint64_t leaves = std::min<std::uint64_t>(reader.U32(), maxLeaves);
        for (std::uint64_t i = 0; i < leaves; ++i) {
            const std::uint32_t leaf = reader.U32();
            if (leaf >= 2 && leaf <= image.PageCount() && !owners.Known(leaf)) owners.SetFreeLeaf(leaf);
        }
        trunk = next;
    }
}

// [SECTION] Carving every version of every page read

// An older version of a page: a committed frame that a newer one replaced (or any frame
// of a page the database no longer has), the file's copy of a page the log replaced, or a
// frame of an earlier run of the log, which is older than the file. Ranked newer first.
struct OlderVersion {
    enum Kind : std::uint8_t { LogFrame, FileCopy, StaleFrame };
    std::uint32_t page;
    std::int64_t rank;
    std::uint32_t frame;  // of LogFrame and StaleFrame
    Kind kind;
};

// What one thread of the pass keeps: its pages as they read now, its carver, its buffers.
struct PageWorker {
    PageWorker(DatabaseImage& image, const std::vector<TableShape>& shapes, const PageOwners& owners, LiveRows& live,
               const ScanSink& sink)
        : pages(image), carver(image, shapes, owners, live, pages, sink)
    {
    }
    CurrentPages pages;
    RecordCarver carver;
    LiveRows::LeafNotes leaves;
    std::vector<std::uint8_t> run;
    std::vector<std::uint8_t> page;
};

// The memory a candidate takes.
std::uint64_t HeldBytes(const Candidate& candidate)
{
    std::uint64_t bytes = sizeof(Candidate) + candidate.values.capacity() * sizeof(RecordValue);
    for (const RecordValue& value : candidate.values) bytes += value.bytes.capacity();
    return bytes;
}

// The records one item of work found, and the memory they take: an item stops at its share
// of the pass's budget, so what it finds depends on it alone.
struct ItemFound {
    Candidates candidates;
    std::size_t counted = 0;
    std::uint64_t bytes = 0;

    bool Spent(std::uint64_t share)
    {
        for (; counted < candidates.size(); ++counted) bytes += HeldBytes(candidates[counted]);
        return bytes >= share;
    }
};

// Pages are carved by a few threads at once, in items of whole pages; the records of each
// item are joined in item order, so they come in the order one thread finds them. Once the
// records found take the budget, no further item is begun and the records past it are not
// joined: the records kept are the same for any number of threads.
class VersionCarver {
public:
    VersionCarver(DatabaseImage& image, const std::vector<TableShape>& shapes, const PageOwners& owners, LiveRows& live,
                  ScanSink& sink, std::size_t workers, std::uint64_t budget)
        : image_(image), owners_(owners), live_(live), sink_(sink), budget_(budget),
          itemShare_(std::max<std::uint64_t>(1, budget / (2 * scan_limits::kMaxRecoveryWorkers)))
    {
        for (std::size_t i = 0; i < std::max<std::size_t>(1, workers); ++i) {
            workers_.push_back(std::make_unique<PageWorker>(image, shapes, owners, live, sink));
        }
    }

    // The pages as the database reads them now: the free space of the targets' leaves, and
    // the whole of every free page; in runs of the file read at once, a run an item.
    ScanStatus Current(Candidates& found)
    {
        const std::size_t runPages = std::max<std::size_t>(1, kReadRunBytes / image_.PageSize());
        const std::size_t runs = (std::size_t{image_.PageCount()} + runPages - 1) / runPages;
        std::vector<ItemFound> foundIn(runs);
        std::vector<std::vector<std::uint32_t>> replacedIn(runs);
        const ScanStatus status = ForEach(runs, [&](PageWorker& worker, std::size_t run) {
            const auto first = static_cast<std::uint32_t>(run * runPages + 1);
            const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(image_.PageCount(), first + runPages - 1));
            CarveRun(worker, first, last, foundIn[run], replacedIn[run]);
        });
        for (const auto& pages : replacedIn) replacedRead_.insert(pages.begin(), pages.end());
        std::vector<LiveRows::LeafNotes*> leaves;
        for (const auto& worker : workers_) leaves.push_back(&worker->leaves);
        live_.TakeLeafNotes(leaves);
        Join(foundIn, found);
        return status;
    }

    // Older versions of pages: the log's committed frames that a newer frame replaced (all
    // frames of a page the database no longer has), the file's copy of every page the log
    // replaced, and the frames of earlier runs of the log, which are older than the file.
    ScanStatus Older(Candidates& found)
    {
        const WalIndex& wal = image_.Wal();
        const auto& stale = wal.StaleFrames();
        std::vector<OlderVersion> versions;
        versions.reserve(stale.size() + wal.Pages().size() * 2);
        for (const auto& [page, frames] : wal.Pages()) {
            const bool current = page <= image_.PageCount();
            for (auto frame = frames.begin(); frame != (current ? frames.end() - 1 : frames.end()); ++frame) {
                versions.push_back({page, static_cast<std::int64_t>(*frame) + 1, *frame, OlderVersion::LogFrame});
            }
            versions.push_back({page, kFileVersion.rank, 0, OlderVersion::FileCopy});
        }
        for (std::size_t i = 0; i < stale.size(); ++i) {
            const auto rank = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(stale.size());
            versions.push_back({wal.PageOf(stale[i]), rank, stale[i], OlderVersion::StaleFrame});
        }
        // page by page: each page's current copy, which its older versions are compared
        // with, is read once; newest first, so what an older version shares with a newer
        // one is carved once, as of the newer
        std::sort(versions.begin(), versions.end(), [](const OlderVersion& a, const OlderVersion& b) {
            return a.page != b.page ? a.page < b.page : a.rank > b.rank;
        });
        // items of whole pages: every version of a page is carved by one thread, in order
        std::vector<std::size_t> itemStarts;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            const bool pageStarts = i == 0 || versions[i].page != versions[i - 1].page;
            if (pageStarts && (itemStarts.empty() || i - itemStarts.back() >= kVersionsPerItem)) itemStarts.push_back(i);
        }
        std::vector<ItemFound> foundIn(itemStarts.size());
        const ScanStatus status = ForEach(itemStarts.size(), [&](PageWorker& worker, std::size_t item) {
            const std::size_t end = item + 1 < itemStarts.size() ? itemStarts[item + 1] : versions.size();
            ItemFound& itemFound = foundIn[item];
            for (std::size_t i = itemStarts[item]; i < end && !sink_.StopRequested() && !itemFound.Spent(itemShare_); ++i) {
                CarveOlder(worker, versions[i], itemFound.candidates);
            }
            Spend(itemFound);
        });
        Join(foundIn, found);
        return status;
    }

private:
    // Runs carve(worker, item) for every item on the workers; stopped when the scan is.
    template <class Carve>
    ScanStatus ForEach(std::size_t items, const Carve& carve)
    {
        ForEachItem(
            items, workers_.size(),
            [&](std::size_t worker, std::size_t item) {
                // what an item finds depends on it alone, whichever thread carves it
                workers_[worker]->carver.StartItem();
                carve(*workers_[worker], item);
            },
            [this] { return sink_.StopRequested() || held_ >= budget_; });
        return sink_.StopRequested() ? StoppedStatus() : ScanStatus::Success();
    }

    void Spend(ItemFound& found)
    {
        found.Spent(itemShare_);
        held_ += found.bytes;
    }

    void Join(std::vector<ItemFound>& items, Candidates& found)
    {
        for (ItemFound& item : items) {
            for (Candidate& candidate : item.candidates) {
                joined_ += HeldBytes(candidate);
                if (joined_ > budget_) break;
                found.push_back(std::move(candidate));
            }
            item = ItemFound();
        }
    }

    // The pages first to last as they read now; replaced: the file copies of pages the log
    // replaced, carved with them.
    void CarveRun(PageWorker& worker, std::uint32_t first, std::uint32_t last, ItemFound& item,
                  std::vector<std::uint32_t>& replaced)
    {
        Candidates& found = item.candidates;
        const PageVersion version{static_cast<std::int64_t>(image_.Wal().CommittedFrames()) + 1, true, std::nullopt};
        bool inFile = false;
        for (std::uint32_t page = first; page <= last && !inFile; ++page) inFile = !image_.NewestFrame(page);
        const std::size_t read = inFile ? image_.ReadFileRun(first, last - first + 1, worker.run) : 0;
        for (std::uint32_t page = first; page <= last && !sink_.StopRequested() && !item.Spent(itemShare_); ++page) {
            const auto inRun = page - first < read ? std::span<const std::uint8_t>(worker.run).subspan(
                                                        (page - first) * image_.PageSize(), image_.PageSize())
                                                  : std::span<const std::uint8_t>{};
            const auto frame = image_.NewestFrame(page);
            const std::span<const std::uint8_t> bytes =
                !frame ? inRun
                       : image_.ReadFrame(*frame, worker.page) ? std::span<const std::uint8_t>(worker.page)
                                                                : std::span<const std::uint8_t>{};
            const auto owner = owners_.ShapeOf(page);
            if (owner) live_.NoteLeafPage(worker.leaves, *owner, bytes, page);  // an unread page too: its rows are unknown
            if (bytes.empty()) continue;
            // the cells of a free page are no live rows; those of another table's pages are its own
            worker.carver.Carve(bytes, page, version, owner, owners_.IsFreeLeaf(page), found);
            if (frame && !inRun.empty()) {
                // the file's copy that the log replaced, read with the run: an older version
                worker.pages.Know(page, bytes);
                worker.carver.Carve(inRun, page, kFileVersion, owner, TakesCells(page), found, bytes);
                replaced.push_back(page);
            }
        }
        Spend(item);
    }

    // A frame of an index page is not read: an index's cells are no rows.
    void CarveOlder(PageWorker& worker, const OlderVersion& version, Candidates& found)
    {
        const WalIndex& wal = image_.Wal();
        switch (version.kind) {
        case OlderVersion::LogFrame:
            if (!wal.HoldsIndex(version.frame) && image_.ReadFrame(version.frame, worker.page)) {
                Carve(worker, version.page, {version.rank, false, version.frame}, found);
            }
            break;
        case OlderVersion::FileCopy:
            if (!replacedRead_.count(version.page) && image_.ReadFromFile(version.page, worker.page)) {
                Carve(worker, version.page, kFileVersion, found);
            }
            break;
        case OlderVersion::StaleFrame:
            if (!wal.HoldsIndex(version.frame) && image_.ReadFrame(version.frame, worker.page) &&
                !SameAsNow(worker, version.page)) {
                Carve(worker, version.page, {version.rank, false, std::nullopt}, found);
            }
            break;
        }
    }

    // The cells of an older version of the page are rows of the table whose page it is now,
    // or of a page that was freed since: another table's rows are no target's.
    bool TakesCells(std::uint32_t page) const { return owners_.Known(page) || page > image_.PageCount(); }

    // The version read is the page byte for byte as it reads now: what it holds was read
    // with the page (a log that was checkpointed left such frames behind for most pages it
    // wrote).
    bool SameAsNow(PageWorker& worker, std::uint32_t page) const
    {
        const auto now = worker.pages.Page(page);
        return std::equal(now.begin(), now.end(), worker.page.begin(), worker.page.end());
    }

    void Carve(PageWorker& worker, std::uint32_t page, const PageVersion& version, Candidates& found) const
    {
        if (page == 0 || page > scan_limits::kMaxRecoveryPages) return;
        // the pages the pass read as they are now: what an older version shares with them
        // is not read again
        worker.carver.Carve(worker.page, page, version, owners_.ShapeOf(page), TakesCells(page), found,
                            worker.pages.Page(page));
    }

    DatabaseImage& image_;
    const PageOwners& owners_;
    // The file's copy of a page that the log replaced: older than every frame of this log.
    static constexpr PageVersion kFileVersion{0, false, std::nullopt};

    LiveRows& live_;
    ScanSink& sink_;
    std::vector<std::unique_ptr<PageWorker>> workers_;
    const std::uint64_t budget_;     // of the candidates' memory
    const std::uint64_t itemShare_;  // most one item may take
    std::atomic<std::uint64_t> held_ = 0;  // by the items carved
    std::uint64_t joined_ = 0;
    // file copies of replaced pages that Current carved, or found to hold no rows
    std::unordered_set<std::uint32_t> replacedRead_;
};

// [SECTION] Choosing the rows

// Entries found again by the hash of their values: each hash names the entries that have
// it, and the caller compares the values themselves.
class ValueIndex {
public:
    void Add(std::uint64_t hash, std::size_t entry) { entries_.emplace(hash, entry); }
    template <class Same>
    std::optional<std::size_t> Find(std::uint64_t hash, Same same) const
    {
        const auto [first, last] = entries_.equal_range(hash);
        for (auto entry = first; entry != last; ++entry) {
            if (same(entry->second)) return entry->second;
        }
        return std::nullopt;
    }

private:
    std::unordered_multimap<std::uint64_t, std::size_t> entries_;
};

// A total order of values at the positions: by kind, then numbers by value and texts and
// blobs bytewise (so texts come in the order of an index on them).
bool ValuesBefore(const std::vector<RecordValue>& a, const std::vector<RecordValue>& b,
                  std::span<const std::size_t> positions)
{
    for (const std::size_t position : positions) {
        const RecordValue& x = a[position];
        const RecordValue& y = b[position];
        if (x.kind != y.kind) return x.kind < y.kind;
        std::strong_ordering order = std::strong_ordering::equal;
        switch (x.kind) {
        case RecordValue::Integer: order = x.integer <=> y.integer; break;
        case RecordValue::Real: order = std::strong_order(x.real, y.real); break;
        case RecordValue::Text:
        case RecordValue::Blob: order = x.bytes.compare(y.bytes) <=> 0; break;
        default: break;
        }
        if (order != 0) return order < 0;
    }
    return false;
}

// A candidate's rowid says whether it is live when it is known and so is its table.
bool AsksRowid(const Candidate& candidate) { return candidate.attributed && candidate.rowid.has_value(); }

// The candidates whose identity says whether they are live.
std::vector<Candidate*> IdentityQuestions(Candidates& candidates)
{
    std::vector<Candidate*> questions;
    for (Candidate& candidate : candidates) {
        if (!AsksRowid(candidate)) questions.push_back(&candidate);
    }
    return questions;
}

// Asks whether the candidates' identities name live rows, in each table's index order, each
// identity once (versions of one row come next to each other; one answered already answers
// for them); the answers stay with the candidates. A stop leaves the rest unasked.
void AskIdentities(std::vector<Candidate*> questions, const std::vector<TableShape>& shapes, LiveRows& live,
                   const ScanSink& sink)
{
    std::stable_sort(questions.begin(), questions.end(), [&](const Candidate* a, const Candidate* b) {
        if (a->shape != b->shape) return a->shape < b->shape;
        if (a->attributed != b->attributed) return a->attributed;
        return ValuesBefore(a->values, b->values, shapes[a->shape].identity);
    });
    const Candidate* asked = nullptr;
    for (Candidate* candidate : questions) {
        if (sink.StopRequested()) return;
        if (!candidate->identityLive) {
            const bool sameRow = asked && asked->shape == candidate->shape && asked->attributed == candidate->attributed &&
                                 SameValues(asked->values, candidate->values, shapes[candidate->shape].identity);
            candidate->identityLive =
                sameRow ? asked->identityLive : live.IdentityLive(candidate->shape, !candidate->attributed, candidate->values);
        }
        asked = candidate;
    }
}

// The rows of one table (or of one shape's unattributed records) from its candidates:
// live rows dropped, versions of one row merged into the best of them. None once the scan
// is stopped.
std::vector<RecoveredRow> ChooseRows(std::vector<Candidate*>& candidates, const std::vector<TableShape>& shapes,
                                     std::size_t shapeIndex, LiveRows& live, CurrentPages& pages, CurrentPages& leaves,
                                     const ScanSink& sink)
{
    const TableShape& shape = shapes[shapeIndex];
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate* a, const Candidate* b) {
        return a->rank != b->rank ? a->rank > b->rank : a->onLeaf > b->onLeaf;
    });
    // Live rows first: a version whose rowid was written over can only be matched to them
    // by its values. A row is live by its rowid when that is known (and its table), else by
    // its identity. Rowids are asked page by page: the page a rowid was found on is read
    // once for all of them.
    std::vector<std::size_t> rowidQuestions;
    std::vector<Candidate*> identityQuestions;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (AsksRowid(*candidates[i])) {
            rowidQuestions.push_back(i);
        } else {
            identityQuestions.push_back(candidates[i]);
        }
    }
    std::stable_sort(rowidQuestions.begin(), rowidQuestions.end(),
                     [&](std::size_t a, std::size_t b) { return candidates[a]->page < candidates[b]->page; });
    std::vector<bool> isLive(candidates.size());
    for (const std::size_t i : rowidQuestions) {
        if (sink.StopRequested()) return {};
        const Candidate& candidate = *candidates[i];
        isLive[i] = !candidate.rowidGone && live.RowidLive(pages, leaves, shapeIndex, *candidate.rowid, candidate.page);
    }
    AskIdentities(std::move(identityQuestions), shapes, live, sink);
    if (sink.StopRequested()) return {};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!AsksRowid(*candidates[i])) isLive[i] = *candidates[i]->identityLive;
    }
    std::vector<std::size_t> allColumns(shape.columns.size());
    for (std::size_t i = 0; i < allColumns.size(); ++i) allColumns[i] = i;
    const std::vector<std::size_t>& identity = shape.identity;
    std::vector<std::uint64_t> contentHash(candidates.size());
    ValueIndex liveContent;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        contentHash[i] = ValuesHash(candidates[i]->values, allColumns);
        if (isLive[i]) liveContent.Add(contentHash[i], i);
    }
    std::vector<RecoveredRow> rows;
    rows.reserve(static_cast<std::size_t>(std::count(isLive.begin(), isLive.end(), false)));
    std::vector<std::uint32_t> rowWhole;  // of each row: the columns its values hold whole
    std::unordered_map<std::int64_t, std::size_t> byRowid;
    ValueIndex byIdentity;
    ValueIndex byContent;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (isLive[i]) continue;
        Candidate* candidate = candidates[i];
        const std::vector<RecordValue>& values = candidate->values;
        const auto sameAsCandidate = [&rows, &values](const std::vector<std::size_t>& positions) {
            return [&rows, &values, at = &positions](std::size_t entry) {
                return SameValues(rows[entry].values, values, *at);
            };
        };
        if (liveContent.Find(contentHash[i], [&](std::size_t other) {
                return SameValues(candidates[other]->values, values, allColumns);
            })) {
            continue;
        }
        const std::uint64_t identityHash = identity.empty() ? 0 : ValuesHash(values, identity);
        std::optional<std::size_t> same;
        if (candidate->rowid) {
            if (const auto found = byRowid.find(*candidate->rowid); found != byRowid.end()) same = found->second;
        }
        if (!same && !identity.empty()) same = byIdentity.Find(identityHash, sameAsCandidate(identity));
        if (!same) same = byContent.Find(contentHash[i], sameAsCandidate(allColumns));
        if (same) {
            // an older version (or a copy as old): the values of the copy with the most columns
            // read whole are kept, of those the newest's; the row learns the rowid if it lost its own
            if (candidate->wholeColumns > rowWhole[*same]) {
                rows[*same].values = std::move(candidate->values);
                rowWhole[*same] = candidate->wholeColumns;
                byContent.Add(contentHash[i], *same);
            }
            if (!rows[*same].rowid && candidate->rowid) {
                rows[*same].rowid = candidate->rowid;
                byRowid.emplace(*candidate->rowid, *same);
            }
            continue;
        }
        if (rows.size() >= scan_limits::kMaxRecoveredRows) break;
        const std::size_t index = rows.size();
        if (candidate->rowid) byRowid.emplace(*candidate->rowid, index);
        if (!identity.empty()) byIdentity.Add(identityHash, index);
        byContent.Add(contentHash[i], index);
        rows.push_back({candidate->rowid, std::move(candidate->values)});
        rowWhole.push_back(candidate->wholeColumns);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const RecoveredRow& a, const RecoveredRow& b) {
        if (a.rowid.has_value() != b.rowid.has_value()) return a.rowid.has_value();
        return a.rowid && *a.rowid < *b.rowid;
    });
    return rows;
}

RecoveredTable EmptyTable(const std::string& name, const TableShape* shape)
{
    RecoveredTable table;
    table.table = name;
    if (shape) {
        for (const ShapeColumn& column : shape->columns) {
            if (column.rowidAlias) table.rowidColumn = static_cast<int>(table.columns.size());
            table.columns.push_back(column.name);
        }
    }
    return table;
}

}  // namespace

// [SECTION] The pass

ScanStatus RecoverDeletedRows(ScanDatabase& database, std::span<const RecoveryTarget> targets, ScanContext& context,
                              DeletedRows& rows)
{
    return RecoverDeletedRowsFromCopy(database, database.FilePath(), targets, context, rows);
}

DeletedRows ReadDeletedRows(ScanDatabase& database, std::span<const RecoveryTarget> targets, ScanContext& context,
                            const char* what)
{
    DeletedRows rows;
    const ScanStatus status = RecoverDeletedRows(database, targets, context, rows);
    if (!status.ok() && status.code != ScanStatus::Stopped) {
        WriteLogLineA("[Scan] deleted rows of %s: %s", what, status.message.c_str());
    }
    return rows;
}

std::size_t DefaultRecoveryWorkers()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, scan_limits::kMaxRecoveryWorkers);
}

ScanStatus RecoverDeletedRowsFromCopy(ScanDatabase& database, const std::string& copyPath,
                                      std::span<const RecoveryTarget> targets, ScanContext& context, DeletedRows& rows,
                                      std::size_t workers, std::uint64_t candidateBytes)
{
    const auto started = std::chrono::steady_clock::now();
    rows = DeletedRows{};
    const ReadTransaction transaction(database);
    const std::vector<TableShape> shapes = ReadTableShapes(database, targets);
    for (const RecoveryTarget& target : targets) {
        const auto shape = std::find_if(shapes.begin(), shapes.end(),
                                        [&](const TableShape& s) { return s.table == target.table; });
        rows.tables.push_back(EmptyTable(target.table, shape == shapes.end() ? nullptr : &*shape));
    }
    if (shapes.empty()) return ScanStatus::Success();

    std::unique_ptr<DatabaseImage> image;
    if (ScanStatus status = DatabaseImage::Open(copyPath, workers, context.sink, image); !status.ok()) return status;
    PageOwners owners(image->PageCount());
    MarkTrees(*image, shapes, owners);
    MarkFreelist(*image, owners);
    owners.IndexLeaves();

    LiveRows live(database, *image, shapes, owners);
    VersionCarver versions(*image, shapes, owners, live, context.sink, workers, candidateBytes);
    Candidates candidates;
    ScanStatus status = versions.Current(candidates);
    if (status.ok()) {
        // the identities of the records found so far (most of them) are asked of SQLite while
        // the older versions are carved
        auto asking = std::async(std::launch::async, AskIdentities, IdentityQuestions(candidates), std::cref(shapes),
                                 std::ref(live), std::cref(context.sink));
        status = versions.Older(candidates);
        asking.get();
    }

    // Each table's records, and for each shape of several tables the records no page names.
    CurrentPages pages(*image);
    CurrentPages leaves(*image);
    std::vector<std::vector<Candidate*>> byShape(shapes.size());
    std::vector<std::vector<Candidate*>> unattributedByShape(shapes.size());
    for (Candidate& candidate : candidates) {
        (candidate.attributed ? byShape : unattributedByShape)[candidate.shape].push_back(&candidate);
    }
    for (std::size_t shape = 0; shape < shapes.size() && status.ok(); ++shape) {
        rows.tables[shapes[shape].target].rows =
            ChooseRows(byShape[shape], shapes, shape, live, pages, leaves, context.sink);
        if (!unattributedByShape[shape].empty()) {
            RecoveredTable table = EmptyTable(shapes[shape].table, &shapes[shape]);
            table.rows = ChooseRows(unattributedByShape[shape], shapes, shape, live, pages, leaves, context.sink);
            if (!table.rows.empty()) rows.unattributed.push_back(std::move(table));
        }
        if (context.sink.StopRequested()) status = StoppedStatus();
    }
    if (context.recoveryObserver) {
        context.recoveryObserver->DatabaseRead(image->Files(), image->BytesRead(),
                                               std::chrono::steady_clock::now() - started);
    }
    return status;
}
