// BLOB cache handles of memory-form records: never handed out twice, so a
// stale copy of a record finds nothing instead of another record's value.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine/storage/VOZBaseEngine.h"
#include "tests/engine/storage/core/FieldDefsFixture.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/ScopedValue.h"

using namespace voz;

namespace {

// Counts its own destruction through Freed, so a test can see when the cache frees or hands back a
// value.
struct CachedText : TVOZCachedBlob {
    explicit CachedText(int v, int* freed = nullptr) : Value(v), Freed(freed) {}
    ~CachedText() override {
        if (Freed) ++*Freed;
    }
    int Value;
    int* Freed;
};

TEST(BlobCache, AStaleRecordCopyNeverReachesALaterValue) {
    TVOZFieldDefs defs;
    voz_test::AddFields(defs, {{"Id", aftInteger}, {"Doc", aftBlob}});
    const TVOZFieldDef& doc = *defs.GetDef(1);
    std::vector<uint8_t> record(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0);

    const TVOZBlobCacheHandle first = TVOZBlobCache::Add(std::make_unique<CachedText>(1));
    SetBlobCacheHandle(doc, record.data(), first);
    // The handle's low byte sits 6 bytes into the field's memory slot of the record.
    EXPECT_EQ(record[static_cast<size_t>(doc.MemoryOffset()) + 6], static_cast<uint8_t>(first));
    // The copy keeps the handle after it is dropped, as a stale record copy would.
    const std::vector<uint8_t> staleCopy = record;

    TVOZBlobCache::Drop(first);
    std::set<TVOZBlobCacheHandle> later;
    // After the drop, 100 more values must each get a handle that is new, is not the first one and
    // is not the empty handle. A failed set insert would mean a duplicate.
    for (int i = 0; i < 100; ++i) {
        const TVOZBlobCacheHandle h = TVOZBlobCache::Add(std::make_unique<CachedText>(2 + i));
        EXPECT_NE(h, first);
        EXPECT_NE(h, NoBlobCacheHandle);
        EXPECT_TRUE(later.insert(h).second);
    }
    // The dropped handle, read back from the stale copy, finds nothing.
    EXPECT_EQ(TVOZBlobCache::Find(GetBlobCacheHandle(doc, staleCopy.data())), nullptr);
    for (TVOZBlobCacheHandle h : later) {
        auto* v = dynamic_cast<CachedText*>(TVOZBlobCache::Find(h));
        ASSERT_NE(v, nullptr);
        TVOZBlobCache::Drop(h);
    }
    EXPECT_EQ(TVOZBlobCache::Find(NoBlobCacheHandle), nullptr);
}

TEST(BlobCache, TakeHandsTheValueBackAndForgetsTheHandle) {
    int freed = 0;
    const TVOZBlobCacheHandle h = TVOZBlobCache::Add(std::make_unique<CachedText>(7, &freed));
    // Take hands ownership back to the caller. A second Take finds nothing, and the value is freed
    // only when the caller resets it.
    std::unique_ptr<TVOZCachedBlob> v = TVOZBlobCache::Take(h);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(static_cast<CachedText&>(*v).Value, 7);
    EXPECT_EQ(TVOZBlobCache::Take(h), nullptr);
    EXPECT_EQ(freed, 0);
    v.reset();
    EXPECT_EQ(freed, 1);
    TVOZBlobCache::Drop(h);  // unknown by now: nothing happens
}

TEST(BlobCache, TheLastHandleIsHandedOutOnceAndThenNoneIsLeft) {
    const int64_t held = TVOZBlobCache::Count();
    // The old counter is saved and put back when the scope ends, so later tests keep getting
    // unused handles.
    const uint64_t saved = TVOZBlobCache::SetNextHandleForTest(UINT32_MAX);
    voztest::AtScopeEnd restore([saved] { TVOZBlobCache::SetNextHandleForTest(saved); });
    const TVOZBlobCacheHandle last = TVOZBlobCache::Add(std::make_unique<CachedText>(1));
    EXPECT_EQ(last, UINT32_MAX);
    int freed = 0;
    // Once UINT32_MAX is used, the next Add raises 10443. The value it was given is destroyed, not
    // kept.
    voz_test::ExpectError([&] { TVOZBlobCache::Add(std::make_unique<CachedText>(2, &freed)); }, 10443,
                          "No BLOB cache handle left: every handle of this process has been used - Native error: 10443");
    EXPECT_EQ(freed, 1) << "the refused value is freed, not kept";
    EXPECT_EQ(TVOZBlobCache::Find(0), nullptr) << "the counter did not wrap to 0";
    TVOZBlobCache::Drop(last);
    // Dropping the last handle brings the entry count back to its level before the test.
    EXPECT_EQ(TVOZBlobCache::Count(), held);
}

}  // namespace
