// The media store's arrays and selection: where each record is filed, what the media pages
// select and count, and filing from the scan thread while the UI thread selects.
#include "scan/stores/media_result_store.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "scan/data_type.h"
#include "scan/stores/tests/fake_result_owner.h"

namespace {

// A chain of records of the kinds given, in order.
std::deque<MediaRecord> Chain(std::initializer_list<std::uint32_t> kinds)
{
    // A deque keeps the records in place, so each next pointer set here stays valid while the
    // returned deque lives.
    std::deque<MediaRecord> records(kinds.size());
    std::size_t i = 0;
    for (const std::uint32_t kind : kinds) {
        records[i].kind = kind;
        if (i > 0) records[i - 1].next = &records[i];
        ++i;
    }
    return records;
}

TEST(media_store, AttachmentsAreFiledByKindAndOtherTypesAreNotKept)
{
    CMediaResultStore store;
    // Kinds 0, 1 and 2 each get their own array, and kinds 3 and 7 share the other array.
    auto attachments = Chain({0, 1, 2, 3, 7});
    store.AddRecords(DataTypeSmsAttach, &attachments[0]);
    // Photo kinds 1 and 2 both go to the single photo array.
    auto photos = Chain({1, 2});
    store.AddRecords(DataTypePhoto, &photos[0]);
    auto ignored = Chain({0});
    // DataTypeSms has no arrays, so this chain is walked and dropped.
    store.AddRecords(DataTypeSms, &ignored[0]);

    EXPECT_EQ(store.Items(DataTypeSmsAttach, MediaKindPicture), std::vector<MediaRecord*>{&attachments[0]});
    EXPECT_EQ(store.Items(DataTypeSmsAttach, MediaKindVideo), std::vector<MediaRecord*>{&attachments[1]});
    EXPECT_EQ(store.Items(DataTypeSmsAttach, MediaKindVoice), std::vector<MediaRecord*>{&attachments[2]});
    EXPECT_EQ(store.Items(DataTypeSmsAttach, MediaKindOther),
              (std::vector<MediaRecord*>{&attachments[3], &attachments[4]}))
        << "kind 7 is another kind of file";
    EXPECT_EQ(store.Items(DataTypePhoto, MediaKindPicture), (std::vector<MediaRecord*>{&photos[0], &photos[1]}))
        << "photos keep one array whatever their kind";
    EXPECT_EQ(store.Count(DataTypeSmsAttach), 5u);
    EXPECT_EQ(store.Count(DataTypeSms), 0u);

    // Clear empties the arrays, and the records keep their fields.
    store.Clear();
    EXPECT_EQ(store.Count(DataTypeSmsAttach) + store.Count(DataTypePhoto), 0u);
    EXPECT_EQ(attachments[4].kind, 7u) << "records are not touched";
}

TEST(media_store, SetSelectedReturnsTheChangeAndIsAllSelectedFollows)
{
    CMediaResultStore store;
    auto photos = Chain({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Three photos arrive already selected, so the first select-all changes only seven.
    for (int i = 0; i < 3; ++i) photos[i].selected = 1;
    store.AddRecords(DataTypePhoto, &photos[0]);
    // A kept type with no records counts as all selected.
    EXPECT_TRUE(store.IsAllSelected(DataTypeVideo)) << "a type without records";
    EXPECT_FALSE(store.IsAllSelected(DataTypeSms)) << "a type the store does not keep";
    EXPECT_FALSE(store.IsAllSelected(DataTypePhoto));

    const struct {
        std::uint8_t value;
        std::uint32_t selector;
        int change;
    } steps[] = {{1, 1, 7}, {0, 9, -10}, {0, 1, 0}};
    for (const auto& step : steps) EXPECT_EQ(store.SetSelected(DataTypePhoto, step.value, step.selector), step.change);
    // A type the store does not keep never changes anything.
    EXPECT_EQ(store.SetSelected(DataTypeSms, 1, 1), 0);

    auto attachments = Chain({0, 1, 2, 3});
    store.AddRecords(DataTypeWxAttach, &attachments[0]);
    const struct {
        std::uint32_t selector;
        int change;
        std::uint8_t selected[4];
    } kinds[] = {{4, 1, {0, 0, 1, 0}}, {6, 0, {0, 0, 1, 0}}, {1, 3, {1, 1, 1, 1}}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.selector);
        EXPECT_EQ(store.SetSelected(DataTypeWxAttach, 1, kind.selector), kind.change);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(attachments[i].selected, kind.selected[i]);
    }
    EXPECT_TRUE(store.IsAllSelected(DataTypeWxAttach));
}

TEST(media_store, CountSelectedCountsTheScannedTypesAndTheirExportSteps)
{
    FakeResultOwner owner;
    // Only photos and WeChat attachments count as scanned, so the selected video below is left
    // out.
    owner.selectedTypes = DataTypePhoto | DataTypeWxAttach;
    CMediaResultStore store(&owner);
    auto photos = Chain({0, 0});
    auto voice = Chain({2});
    auto videos = Chain({1});
    photos[1].selected = 1;
    voice[0].selected = 1;
    videos[0].selected = 1;
    store.AddRecords(DataTypePhoto, &photos[0]);
    store.AddRecords(DataTypeWxAttach, &voice[0]);
    store.AddRecords(DataTypeVideo, &videos[0]);  // selected, but not scanned now

    std::map<int, int> counts;
    // One photo and one voice attachment are selected: 1 step for photos plus 4 for the attachment
    // type.
    EXPECT_EQ(store.CountSelected(counts), 5) << "one step for photos, four for an attachment type";
    EXPECT_EQ(counts, (std::map<int, int>{{DataTypePhoto, 1}, {DataTypeWxAttach, 1}}));
}

// The scan library files chains on its own thread while the pages read and select.
TEST(media_store, FilingOnTheScanThreadWhileTheUiThreadSelects)
{
    // 200 chains of four kinds give 800 memo attachments spread over the four arrays.
    constexpr int kChains = 200;
    std::deque<std::deque<MediaRecord>> chains;
    for (int i = 0; i < kChains; ++i) chains.push_back(Chain({0, 1, 2, 3}));
    CMediaResultStore store;
    std::thread scan([&] {
        for (auto& chain : chains) store.AddRecords(DataTypeMemoAttach, &chain[0]);
    });
    // Each call counts only records it newly selects, so the sum reaches 800 exactly once per
    // record. The call after join catches records filed after the last pass of the loop.
    int selected = 0;
    while (store.Count(DataTypeMemoAttach) < 4u * kChains) selected += store.SetSelected(DataTypeMemoAttach, 1, 1);
    scan.join();
    selected += store.SetSelected(DataTypeMemoAttach, 1, 1);
    EXPECT_EQ(selected, 4 * kChains);
    EXPECT_TRUE(store.IsAllSelected(DataTypeMemoAttach));
}

}  // namespace
