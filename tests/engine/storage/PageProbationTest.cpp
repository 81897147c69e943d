// The cache's admission of pages read once: the probation ring, the numbers
// of the pages it let go, and the cache's rules around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/storage/page/VOZDroppedPageNumbers.h"
#include "engine/storage/page/VOZPageProbation.h"
#include "platform/rtl/SysMemory.h"
#include "tests/engine/storage/MapPageManager.h"

using namespace voz;
using voz_test::MapPageManager;

namespace voz_probation_test {
namespace {

constexpr int32_t A = 1, B = 2;

TEST(PageProbation, TheRingStartsSmallAndGrowsToAQuarterOfTheCache) {
    struct Case {
        int32_t capacity;
        size_t first, most;
    };
    const Case cases[] = {
        {-1, 0, 0},     {0, 0, 0},      {3, 0, 0},       {63, 0, 0},           {64, 16, 16},
        {1000, 250, 250}, {1024, 256, 256}, {2000, 256, 500}, {16384, 256, 4096},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.capacity);
        TVOZPageProbation ring;
        ring.Reset(k.capacity);
        EXPECT_EQ(ring.Bound(), k.first);
        EXPECT_EQ(ring.Most(), k.most);
        for (size_t i = 0; i < k.most; ++i) ring.Grow();
        EXPECT_EQ(ring.Bound(), k.most);
    }

    // Grown room is taken before the oldest entrant's slot comes round,
    // wherever the ring stands; the waiting entrants keep their slots.
    for (const int32_t entered : {256, 266, 511}) {
        SCOPED_TRACE(entered);
        TVOZPageProbation ring;
        ring.Reset(2000);
        for (int32_t n = 1; n <= entered; ++n) {
            ring.PrepareEntry();
            ring.Enter(n);
        }
        const int32_t oldest = entered - 255;
        EXPECT_EQ(ring.Next().PageNo, oldest);
        ring.Grow();
        EXPECT_EQ(ring.Bound(), 256 + TVOZPageProbation::GrowSlots);
        std::vector<int32_t> waiting;
        for (const TVOZPageProbation::TSlot& slot : ring.Slots())
            if (slot.Stamp != 0) waiting.push_back(slot.PageNo);
        std::sort(waiting.begin(), waiting.end());
        ASSERT_EQ(waiting.size(), 256u);
        EXPECT_EQ(waiting.front(), oldest);
        EXPECT_EQ(waiting.back(), entered);
        for (size_t i = 0; i < TVOZPageProbation::GrowSlots; ++i) {
            ASSERT_EQ(ring.Next().Stamp, 0u);
            ring.PrepareEntry();
            ring.Enter(1000 + static_cast<int32_t>(i));
        }
        EXPECT_EQ(ring.Next().PageNo, oldest);
        EXPECT_EQ(ring.Next().Stamp, uint64_t(oldest));
    }
}

// A slot the cache has emptied names no page until the next entrant takes
// it; while the ring fills there is no slot to empty, and the empty slot
// Next() answers then stays empty.
TEST(PageProbation, AVacatedSlotNamesNoPage) {
    TVOZPageProbation ring;
    ring.Reset(1024);
    ring.VacateNext();
    EXPECT_EQ(ring.Next().Stamp, 0u);
    for (int32_t n = 1; n <= 256; ++n) {
        ring.PrepareEntry();
        ring.Enter(n);
    }
    ASSERT_EQ(ring.Next().PageNo, 1);
    ASSERT_NE(ring.Next().Stamp, 0u);
    ring.VacateNext();
    EXPECT_EQ(ring.Next().Stamp, 0u);
    EXPECT_EQ(std::count_if(ring.Slots().begin(), ring.Slots().end(),
                            [](const TVOZPageProbation::TSlot& s) { return s.Stamp != 0; }),
              255);
    ring.PrepareEntry();
    const uint64_t stamp = ring.Enter(300);
    EXPECT_EQ(ring.Next().PageNo, 2);
    EXPECT_EQ(ring.Slots()[0].PageNo, 300);
    EXPECT_EQ(ring.Slots()[0].Stamp, stamp);
}

// The numbers kept are the ones added, the newest of each bucket kept
// first; a number never added, or added before a Clear, is not found.
TEST(PageProbation, DroppedNumbersKeepTheNewestAndNothingElse) {
    TVOZDroppedPageNumbers dropped;
    dropped.Clear(64);
    EXPECT_FALSE(dropped.Contains(0));
    EXPECT_EQ(dropped.Room(), 0u) << "no table before the first number";
    dropped.Add(-1);
    EXPECT_FALSE(dropped.Contains(-1));
    for (int32_t no = 0; no < 32; ++no) dropped.Add(no);
    EXPECT_EQ(dropped.Room(), 64u);
    int32_t kept = 0;
    for (int32_t no = 0; no < 32; ++no) kept += dropped.Contains(no);
    EXPECT_GE(kept, 16) << "half the room holds most of what was added";
    for (int32_t no = 32; no < 1000; ++no) EXPECT_FALSE(dropped.Contains(no)) << no;
    EXPECT_FALSE(dropped.Contains(-1));

    // Many more numbers than the room: the last few added are always kept
    // (each is among the newest of its bucket), the first ones are gone.
    for (int32_t no = 1000; no < 11000; ++no) dropped.Add(no);
    for (int32_t no = 11000 - int32_t(TVOZDroppedPageNumbers::BucketWays); no < 11000; ++no)
        EXPECT_TRUE(dropped.Contains(no)) << no;
    int32_t old = 0;
    for (int32_t no = 0; no < 1000; ++no) old += dropped.Contains(no);
    EXPECT_EQ(old, 0);
    // A number added again is not kept twice: it takes the newest place.
    dropped.Add(5);
    dropped.Add(5);
    EXPECT_TRUE(dropped.Contains(5));

    dropped.Clear(64);
    EXPECT_FALSE(dropped.Contains(5));
    EXPECT_FALSE(dropped.Contains(10999));
}

// A cache of 2000 pages (a ring of 256, growing to 500) whose buffers come from its pool,
// as a file's cache has them, over pages 1..Pages of the storage.
struct ProbationCache {
    static constexpr int32_t Capacity = 2000;
    static constexpr int32_t Pages = 6000;

    ProbationCache() : memory(int64_t(Capacity) * 65536) {
        pm.PoolBuffers();
        pm.SetCacheSize(int64_t(Capacity) * pm.PageSize());
        for (int32_t n = 1; n <= Pages; ++n) pm.Store(n, static_cast<uint8_t>(n));
        pm.Store(Pages + 1, 1, ptTableIndex);
    }
    // Reads page n and gives it back; checks its bytes and the cache's rules.
    void Read(int32_t n) {
        TVOZPageHandle h = pm.GetPage(A, n, ptTableRecord, true);
        ASSERT_EQ(h->PageData()[0], static_cast<uint8_t>(n));
    }
    void ReadRange(int32_t from, int32_t to) {
        for (int32_t n = from; n <= to; ++n) Read(n);
    }
    // Page n is cached, and waits on probation or not.
    bool Cached(int32_t n) const { return pm.SharedPages().Find(n) != nullptr; }
    bool Waiting(int32_t n) const { return Cached(n) && pm.SharedPages().Find(n)->OnProbation(); }
    size_t Bound() const { return pm.ProbationBound(); }

    rtl::ScopedFreeMemory memory;
    MapPageManager pm;
};

// A page read once waits, a B-tree's as any other; found again while it
// waits it moves to the main part; pushed out of the ring it leaves the
// cache, and read again after that it goes straight to the main part.
TEST(PageProbation, APageWantedAgainIsAdmitted) {
    ProbationCache c;
    ASSERT_EQ(c.Bound(), 256u);
    c.Read(1);
    EXPECT_TRUE(c.Waiting(1));
    c.Read(2);
    c.Read(1);
    EXPECT_TRUE(c.Cached(1));
    EXPECT_FALSE(c.Waiting(1)) << "found again while waiting";
    EXPECT_TRUE(c.Waiting(2));
    EXPECT_EQ(c.pm.reads, 2);

    const int32_t last = 2 + static_cast<int32_t>(c.Bound());
    c.ReadRange(3, last);
    EXPECT_FALSE(c.Cached(2)) << "the oldest waiting page leaves for the newest";
    EXPECT_TRUE(c.Cached(1)) << "the main part keeps its pages";
    EXPECT_EQ(c.pm.ProbationCount(), c.Bound());
    const int reads = c.pm.reads;
    c.Read(2);
    EXPECT_EQ(c.pm.reads, reads + 1);
    EXPECT_TRUE(c.Cached(2));
    EXPECT_FALSE(c.Waiting(2)) << "read again after it left probation";
    EXPECT_EQ(c.Bound(), 256u + TVOZPageProbation::GrowSlots) << "the ring was too short";
    c.pm.CheckInvariants();

    // A B-tree's page waits as a record page does; read again after it
    // left, it goes to the main part without growing the ring.
    const int32_t index = ProbationCache::Pages + 1;
    c.pm.GetPage(A, index, ptTableIndex, true).Reset();
    EXPECT_TRUE(c.Waiting(index));
    c.ReadRange(last + 1, last + static_cast<int32_t>(c.Bound()));
    EXPECT_FALSE(c.Cached(index));
    const size_t bound = c.Bound();
    c.pm.GetPage(A, index, ptTableIndex, true).Reset();
    EXPECT_TRUE(c.Cached(index));
    EXPECT_FALSE(c.Waiting(index));
    EXPECT_EQ(c.Bound(), bound) << "a B-tree's page that came back grew the ring";
    c.pm.CheckInvariants();
}

// A pass over many times the ring keeps no more than the ring waiting and
// no more than the capacity cached, works in the buffers it took for the
// first ring's worth, and leaves the main part's pages alone; the next pass
// fills the main part, and the one after reads nothing.
TEST(PageProbation, ALongPassWorksInTheRingsBuffers) {
    ProbationCache c;
    const int32_t ring = static_cast<int32_t>(c.Bound());
    c.ReadRange(1, 100);
    c.ReadRange(1, 100);  // wanted again: the main part
    c.ReadRange(101, 100 + 2 * ring);
    ASSERT_NE(c.pm.BufferPool(), nullptr);
    const size_t slabBytes = c.pm.BufferPool()->SlabBytes();
    for (int32_t n = 101 + 2 * ring; n <= ProbationCache::Pages; ++n) {
        c.Read(n);
        ASSERT_LE(c.pm.ProbationCount(), c.Bound());
        ASSERT_LE(c.pm.SharedPages().Count(), ProbationCache::Capacity);
    }
    EXPECT_EQ(c.pm.BufferPool()->SlabBytes(), slabBytes) << "a pass of 20 rings took fresh memory";
    EXPECT_EQ(c.pm.BufferPool()->Outstanding(), size_t(c.pm.SharedPages().Count()));
    EXPECT_EQ(c.pm.SharedPages().Count(), 100 + ring);
    for (int32_t n = 1; n <= 100; ++n) ASSERT_TRUE(c.Cached(n) && !c.Waiting(n)) << n;
    c.pm.CheckInvariants();

    // The next pass over the pages that left the ring last: read again into
    // the main part; the pass after that is all hits.
    const int32_t from = ProbationCache::Pages - ring - 99, to = ProbationCache::Pages - ring;
    ASSERT_FALSE(c.Cached(from));
    int reads = c.pm.reads;
    c.ReadRange(from, to);
    EXPECT_EQ(c.pm.reads, reads + 100);
    for (int32_t n = from; n <= to; ++n) ASSERT_TRUE(c.Cached(n) && !c.Waiting(n)) << n;
    reads = c.pm.reads;
    c.ReadRange(from, to);
    c.ReadRange(1, 100);
    EXPECT_EQ(c.pm.reads, reads);
    c.pm.CheckInvariants();
}

// A reader's memo of a page the cache keeps outlives a pass that drops
// remembered pages from the ring at every read (only the memos of a
// dropped page's slot of numbers go), and a memo of a page that left is
// never recalled, even when another page object now stands at its address.
TEST(PageProbation, MemosOutliveThePagesTheRingDrops) {
    ProbationCache c;
    const int32_t ring = static_cast<int32_t>(c.Bound());
    const int32_t kept = 7;
    c.Read(kept);
    c.Read(kept);  // the main part
    TVOZRememberedPage keptMemo, droppedMemo;
    {
        TVOZPageHandle h = c.pm.GetPage(A, kept, ptTableRecord, true);
        keptMemo = c.pm.Remember(A, h.Page());
    }
    {
        TVOZPageHandle h = c.pm.GetPage(A, 100, ptTableRecord, true);
        droppedMemo = c.pm.Remember(A, h.Page());
    }
    // Two rings' worth: the pages dropped meanwhile (100 on) share no slot
    // of numbers with the kept page.
    int32_t recalledAfter = 0;
    for (int32_t n = 101; n <= 100 + 2 * ring; ++n) {
        TVOZPageHandle h = c.pm.GetPage(A, n, ptTableRecord, true);
        (void)c.pm.Remember(A, h.Page());
        h.Reset();
        // Slots of numbers other than the kept page's never void its memo.
        if (c.pm.Recall(keptMemo, A, kept)) ++recalledAfter;
    }
    ASSERT_FALSE(c.Cached(100));
    EXPECT_EQ(c.pm.Recall(droppedMemo, A, 100), nullptr) << "a memo of a page that left";
    EXPECT_EQ(c.pm.Recall(keptMemo, A, kept + 1), nullptr) << "a memo asked for another number";
    EXPECT_EQ(recalledAfter, 2 * ring) << "the pass voided the memos of pages it did not drop";
    EXPECT_EQ(c.pm.Recall(keptMemo, A, kept), c.pm.SharedPages().Find(kept));
    c.pm.CheckInvariants();
}

// A page somebody holds never leaves: when its turn in the ring comes it
// moves to the main part instead, bytes and all. A page a session changes
// leaves probation for the session's list and its commit files it in the
// main part; a copy gone stale is no longer on probation either.
TEST(PageProbation, HeldChangedAndStalePagesKeepTheirRules) {
    ProbationCache c;
    TVOZPageHandle held = c.pm.GetPage(A, 1, ptTableRecord, true);
    TVOZPage* const page = held.Page();
    EXPECT_TRUE(page->OnProbation());
    c.ReadRange(2, 3 * static_cast<int32_t>(c.Bound()));
    EXPECT_EQ(c.pm.SharedPages().Find(1), page);
    EXPECT_FALSE(page->OnProbation());
    EXPECT_EQ(page->PageData()[0], 1);
    EXPECT_EQ(page->UseCount(), 1);
    held.Reset();
    c.ReadRange(4000, 4000 + 3 * static_cast<int32_t>(c.Bound()));
    EXPECT_EQ(c.pm.SharedPages().Find(1), page) << "the main part keeps it";

    // Changed while it waits: the session's change, then shared again in
    // the main part once committed.
    {
        TVOZPageHandle h = c.pm.GetPage(A, 5000, ptTableRecord, true);
        ASSERT_TRUE(h->OnProbation());
        h->PageData()[0] = 77;
        h->SetIsDirty(true);
    }
    TVOZPage* changed = c.pm.SessionDirtyPages(A)->Find(5000);
    ASSERT_NE(changed, nullptr);
    EXPECT_FALSE(changed->OnProbation());
    c.pm.CheckInvariants();
    c.ReadRange(100, 100 + 2 * static_cast<int32_t>(c.Bound()));
    EXPECT_EQ(c.pm.SessionDirtyPages(A)->Find(5000), changed) << "a change never leaves with the ring";
    c.pm.ApplyChanges(A);
    EXPECT_EQ(c.pm.Stored(5000), 77);
    ASSERT_TRUE(c.Cached(5000));
    EXPECT_FALSE(c.Waiting(5000));

}

// B reads from the storage a page that A has changed; A's commit makes B's
// waiting copy stale: it is off probation at once and goes when B lets it
// go, and the ring serves on.
TEST(PageProbation, AWaitingCopyGoesStaleAtAnotherSessionsCommit) {
    ProbationCache c;
    c.pm.GetPage(A, 7, ptTableRecord, true).Reset();
    {
        TVOZPageHandle h = c.pm.GetPage(A, 7, ptTableRecord, true);
        h->PageData()[0] = 70;
        h->SetIsDirty(true);
    }
    TVOZPageHandle old = c.pm.GetPage(B, 7, ptTableRecord, true);
    TVOZPage* const copy = old.Page();
    EXPECT_TRUE(copy->OnProbation()) << "B read the committed page from the storage";
    c.pm.ApplyChanges(A);
    EXPECT_TRUE(copy->IsStale());
    EXPECT_FALSE(copy->OnProbation());
    EXPECT_EQ(c.pm.ProbationCount(), 0u);
    c.pm.CheckInvariants();
    old.Reset();
    c.pm.CheckInvariants();
    c.ReadRange(100, 100 + 3 * static_cast<int32_t>(c.Bound()));
    EXPECT_EQ(c.pm.ProbationCount(), c.Bound());
    c.pm.CheckInvariants();
}

// Look-ups at random over more pages than the first ring, but fewer than
// the ring grows to: the pages that come back after they left make it
// grow, until the cache holds every page and reads no more.
TEST(PageProbation, PagesThatComeBackMakeTheRingGrow) {
    ProbationCache c;
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % 400) + 1;
    };
    int reads = 0;
    for (int round = 0; round < 20; ++round) {
        reads = c.pm.reads;
        for (int i = 0; i < 1000; ++i) c.Read(next());
        ASSERT_LE(c.pm.ProbationCount(), c.Bound());
    }
    EXPECT_EQ(c.pm.reads, reads) << "the last round still read pages";
    EXPECT_GT(c.Bound(), 256u);
    EXPECT_LE(c.Bound(), 500u);
    c.pm.CheckInvariants();
}

// A walk over new pages that every so often reads again one that left the
// ring long before: the ring grows only where at least one in eight of the
// pages that left came back. Short ranges at random over a large table
// bring back about one in eleven, and would otherwise grow the ring at
// each until it held every page they read.
TEST(PageProbation, TheRingGrowsOnlyWhereEnoughPagesComeBack) {
    struct Case {
        int every;  // every so many reads, one comes back
        bool grows;
    };
    for (const Case k : {Case{40, false}, Case{12, false}, Case{5, true}, Case{2, true}}) {
        SCOPED_TRACE(k.every);
        ProbationCache c;
        int32_t fresh = 0;
        for (int i = 1; i <= 4000; ++i) {
            // More pages came after it than the ring ever holds (500).
            if (i % k.every == 0 && fresh > 600) {
                ASSERT_FALSE(c.Cached(fresh - 600)) << "a page that has not left";
                c.Read(fresh - 600);
            } else {
                c.Read(++fresh);
            }
            ASSERT_LE(c.pm.ProbationCount(), c.Bound());
        }
        if (k.grows)
            EXPECT_GT(c.Bound(), 256u);
        else
            EXPECT_EQ(c.Bound(), 256u);
        c.pm.CheckInvariants();
    }
}

// What a workload did long ago weighs less: after a long walk that brings
// few pages back, a workload that brings back every other page grows the
// ring within a couple of hundred reads, not after the walk's thousands of
// pages that left have been outweighed.
TEST(PageProbation, TheRingJudgesWhatCameBackLately) {
    ProbationCache c;
    int32_t fresh = 0;
    const auto walk = [&](int reads, int every) {
        for (int i = 1; i <= reads; ++i) {
            if (i % every == 0 && fresh > 600) c.Read(fresh - 600);
            else c.Read(++fresh);
        }
    };
    walk(4000, 40);
    ASSERT_EQ(c.Bound(), 256u);
    walk(200, 2);
    EXPECT_GT(c.Bound(), 256u);
    c.pm.CheckInvariants();
}

// Letting the clean pages go, or sizing the cache again, leaves no slot of
// the ring standing for a page; a cache too small for a ring keeps every
// page it reads in its main part.
TEST(PageProbation, ClearsAndResizesLeaveNoWaitingPageBehind) {
    ProbationCache c;
    c.ReadRange(1, 300);
    c.pm.ForgetCleanPagesNow();
    EXPECT_EQ(c.pm.ProbationCount(), 0u);
    c.pm.CheckInvariants();
    c.ReadRange(1, 300);
    EXPECT_EQ(c.pm.ProbationCount(), 256u) << "the pages that left the ring before came back to the main part";

    c.pm.SetCacheSize(int64_t(c.pm.PageSize()) * 40);
    EXPECT_EQ(c.pm.ProbationBound(), 0u);
    EXPECT_EQ(c.pm.ProbationCount(), 0u);
    c.pm.CheckInvariants();
    c.ReadRange(301, 310);
    for (int32_t n = 301; n <= 310; ++n) EXPECT_TRUE(c.Cached(n) && !c.Waiting(n)) << n;
    EXPECT_LE(c.pm.SharedPages().Count(), 40);
    c.pm.CheckInvariants();
}

}  // namespace
}  // namespace voz_probation_test
