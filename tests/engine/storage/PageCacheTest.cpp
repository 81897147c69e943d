#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/EngineErrors.h"
#include "tests/engine/storage/MapPageManager.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZPage.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/SysMemory.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voz_test::MapPageManager;

namespace {

constexpr int32_t A = 1, B = 2;

uint8_t Value(const TVOZPage* p) { return p->PageData()[0]; }
void Change(TVOZPage* p, uint8_t v) {
    p->PageData()[0] = v;
    p->SetIsDirty(true);
}
// Changes page no for the session and puts it back, among the session's
// changed pages; returns the page.
TVOZPage* ChangePage(TVOZPageManager& pm, int32_t session, int32_t no, uint8_t v) {
    TVOZPageHandle h = pm.GetPage(session, no, ptTableRecord, true);
    Change(h.Page(), v);
    return h.Page();
}

// A cache that keeps at most `capacity` shared pages.
struct Cache {
    explicit Cache(int32_t capacity = 1000) : memory(int64_t(capacity) * 65536), pm() {}
    rtl::ScopedFreeMemory memory;
    MapPageManager pm;

    // Page 4 holds 40; A changes it to 41 and commits while B holds the copy
    // it read before the commit, which is returned still held.
    TVOZPageHandle CommitWhileBHoldsOldCopy() {
        pm.Store(4, 40);
        ChangePage(pm, A, 4, 41);
        TVOZPageHandle old = pm.GetPage(B, 4, ptTableRecord, true);
        pm.ApplyChanges(A);
        return old;
    }
};

TEST(PageCache, CapacityFollowsFreeMemory) {
    const std::pair<int64_t, int32_t> cases[] = {
        {130LL << 20, 1000}, {20LL << 20, 320}, {65536, 1}, {65535, 0}, {0, 0}, {64LL << 30, 1000},
    };
    for (const auto& [free, capacity] : cases) {
        rtl::ScopedFreeMemory m(free);
        MapPageManager pm;
        EXPECT_EQ(pm.CacheCapacity(), capacity) << free;
    }
}

// A database's cache size replaces the cap of 1000 pages; free memory still
// bounds it. The pages of this manager are 64 bytes.
TEST(PageCache, CapacityFollowsTheCacheSizeWithinFreeMemory) {
    struct Case {
        int64_t free, bytes;
        int32_t capacity;
    };
    const Case cases[] = {
        {1000LL * 65536, 64 * 100, 100},     {10000LL * 65536, 64 * 5000, 5000}, {10LL * 65536, 64 * 100, 10},
        {1000LL * 65536, 64 * 100 + 63, 100}, {1000LL * 65536, 63, 0},           {1000LL * 65536, -1, 0},
    };
    for (const Case& k : cases) {
        rtl::ScopedFreeMemory m(k.free);
        MapPageManager pm;
        pm.SetCacheSize(k.bytes);
        EXPECT_EQ(pm.CacheCapacity(), k.capacity) << k.free << " " << k.bytes;
    }

    // A smaller size lets the oldest pages go at the next give-back.
    rtl::ScopedFreeMemory m(1000LL * 65536);
    MapPageManager pm;
    for (int32_t n = 1; n <= 6; ++n) {
        pm.Store(n, static_cast<uint8_t>(n));
        pm.GetPage(A, n, ptTableRecord, true).Reset();
    }
    EXPECT_EQ(pm.SharedPages().Count(), 6);
    pm.SetCacheSize(64 * 2);
    pm.GetPage(A, 6, ptTableRecord, true).Reset();
    EXPECT_EQ(pm.SharedPages().Count(), 2);
    EXPECT_NE(pm.SharedPages().Find(6), nullptr);
}

// The buffer of a freed page serves the next page, from the heap or from
// the manager's pool: a new page still starts zeroed with an empty header,
// and a page read again holds the stored bytes.
TEST(PageCache, ANewPageStartsZeroedInAReusedBuffer) {
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "pooled" : "heap");
        Cache c(1);
        if (pooled) c.pm.PoolBuffers();
        c.pm.Store(1, 1);
        {
            TVOZPageHandle h = c.pm.GetPage(A, 1, ptTableRecord, true);
            std::memset(h->PageBuffer(), 0xEE, h->PageSize());
            h->SetIsDirty(true);
        }
        c.pm.CancelChanges(A);  // the changed copy goes, its buffer is kept
        TVOZPageHandle fresh = c.pm.AddPage(B, ptTableRecord);
        const std::vector<uint8_t> data(fresh->PageData(), fresh->PageData() + fresh->PageDataSize());
        EXPECT_EQ(data, std::vector<uint8_t>(fresh->PageDataSize(), 0));
        EXPECT_EQ(std::memcmp(fresh->PageBuffer(), "VOZP", 4), 0);
        EXPECT_EQ(rtl::LoadI32(fresh->PageBuffer() + diskpage::NextPageNo), -1);
        EXPECT_EQ(fresh->HeaderPageType(), ptTableRecord);
        {
            TVOZPageHandle other = c.pm.AddPage(B, ptTableRecord);
            std::memset(other->PageData(), 0xEE, other->PageDataSize());
        }
        fresh.Reset();
        c.pm.CancelChanges(B);
        TVOZPageHandle again = c.pm.GetPage(A, 1, ptTableRecord, true);
        EXPECT_EQ(std::vector<uint8_t>(again->PageBuffer(), again->PageBuffer() + again->PageSize()),
                  c.pm.storage.at(1));
        EXPECT_EQ(c.pm.BufferPool() != nullptr, pooled);
    }
}

// Pages read into the pool's buffers: each page holds a buffer of its own
// with the stored bytes, pages evicted and read again take the buffers the
// evicted ones gave back (the pool maps no more), a page whose buffer grows
// moves to the heap and gives its pooled buffer back, and the cache's pages
// are all the pool has out.
TEST(PageCache, PooledBuffersFollowTheCachesPages) {
    Cache c(8);
    c.pm.PoolBuffers();
    for (int32_t n = 1; n <= 60; ++n) c.pm.Store(n, static_cast<uint8_t>(n));
    auto readAll = [&] {
        for (int32_t n = 1; n <= 60; ++n) {
            TVOZPageHandle h = c.pm.GetPage(A, n, ptTableRecord, true);
            ASSERT_EQ(Value(h.Page()), n);
            ASSERT_EQ(std::vector<uint8_t>(h->PageBuffer(), h->PageBuffer() + h->PageSize()), c.pm.storage.at(n));
        }
    };
    readAll();
    ASSERT_NE(c.pm.BufferPool(), nullptr);
    const TVOZPageBufferPool& pool = *c.pm.BufferPool();
    EXPECT_EQ(pool.Outstanding(), size_t(c.pm.SharedPages().Count()));
    const size_t mapped = pool.SlabBytes();
    readAll();
    EXPECT_EQ(pool.SlabBytes(), mapped);
    EXPECT_EQ(c.pm.reads, 120);

    std::vector<TVOZPageHandle> held;
    for (int32_t n = 1; n <= 20; ++n) held.push_back(c.pm.GetPage(A, n, ptTableRecord, true));
    EXPECT_EQ(pool.Outstanding(), size_t(c.pm.SharedPages().Count()));
    std::vector<const uint8_t*> buffers;
    for (const TVOZPageHandle& h : held) buffers.push_back(h->PageBuffer());
    std::sort(buffers.begin(), buffers.end());
    EXPECT_EQ(std::adjacent_find(buffers.begin(), buffers.end()), buffers.end()) << "two pages share a buffer";
    held[0]->EnlargePageBuffer(c.pm.PageSize() + 16);
    EXPECT_EQ(Value(held[0].Page()), 1);
    EXPECT_FALSE(pool.Owns(held[0]->PageBuffer()));
    EXPECT_EQ(pool.Outstanding(), size_t(c.pm.SharedPages().Count()) - 1);
    held.clear();
    c.pm.CheckInvariants();
    EXPECT_EQ(pool.Outstanding(), size_t(c.pm.SharedPages().Count()));
}

// A manager whose page size changes takes its buffers from the heap while
// buffers of the old size are out, and from a pool of the new size once
// they are back.
TEST(PageCache, APageSizeChangeWaitsForTheOldBuffers) {
    Cache c;
    c.pm.PoolBuffers();
    c.pm.Store(1, 1);
    TVOZPageHandle old = c.pm.GetPage(A, 1, ptTableRecord, true);
    c.pm.ChangePageSize(128);
    c.pm.Store(2, 2);
    TVOZPageHandle bigger = c.pm.GetPage(A, 2, ptTableRecord, true);
    EXPECT_EQ(c.pm.BufferPool()->BufferSize(), 64u);
    EXPECT_FALSE(c.pm.BufferPool()->Owns(bigger->PageBuffer()));
    EXPECT_EQ(Value(bigger.Page()), 2);
    old.Reset();
    bigger.Reset();
    c.pm.CancelChanges(A);
    c.pm.ForgetCleanPagesNow();
    c.pm.Store(3, 3);
    TVOZPageHandle next = c.pm.GetPage(A, 3, ptTableRecord, true);
    EXPECT_EQ(c.pm.BufferPool()->BufferSize(), 128u);
    EXPECT_TRUE(c.pm.BufferPool()->Owns(next->PageBuffer()));
    EXPECT_EQ(Value(next.Page()), 3);
}

TEST(PageCache, UseCountsAndLending) {
    Cache c;
    c.pm.Store(5, 50);
    TVOZPageHandle outer = c.pm.GetPage(A, 5, ptTableRecord, true);
    TVOZPage* p = outer.Page();
    EXPECT_EQ(p->UseCount(), 1);
    EXPECT_TRUE(p->Reloaded());
    EXPECT_EQ(p->ParentList(), &c.pm.SharedPages());
    TVOZPageHandle inner = c.pm.GetPage(A, 5, ptTableRecord, true);
    EXPECT_EQ(inner.Page(), p);  // nested in one session
    EXPECT_EQ(p->UseCount(), 2);
    EXPECT_EQ(c.pm.reads, 1);

    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { c.pm.GetPage(B, 5, ptTableRecord, true); }, &msg), 20090);
    EXPECT_EQ(msg, "Page is used by other session - Native error: 20090");
    inner.Reset();
    EXPECT_FALSE(inner);
    EXPECT_EQ(NativeErrorOf([&] { c.pm.GetPage(B, 5, ptTableRecord, true); }), 20090);
    outer.Reset();
    EXPECT_EQ(p->UseCount(), 0);
    EXPECT_FALSE(p->Reloaded());

    TVOZPageHandle forB = c.pm.GetPage(B, 5, ptTableRecord, true);
    EXPECT_EQ(forB.Page(), p);  // now free for B, from the cache
    EXPECT_EQ(p->SessionID(), B);
    EXPECT_EQ(c.pm.reads, 1);
    forB.Reset();

    EXPECT_EQ(NativeErrorOf([&] { c.pm.GetPage(INVALID_SESSION_ID, 5, ptTableRecord, true); }, &msg), 20186);
    EXPECT_EQ(msg, "Invalid Session ID - Native error: 20186");
}

// A page remembered between two reads is lent again from the memo as
// GetPage would lend it, and not at all once anything behind the memo's
// back may have changed what GetPage lends: the caller then asks GetPage.
TEST(PageCache, ARememberedPageIsLentAsGetPageWouldLendIt) {
    Cache c(3);
    for (int32_t n = 1; n <= 6; ++n) c.pm.Store(n, static_cast<uint8_t>(n));
    const auto remember = [&](int32_t session, int32_t no) {
        TVOZPageHandle h = c.pm.GetPage(session, no, ptTableRecord, true);
        return c.pm.Remember(session, h.Page());
    };

    // The intended path: the same page, counted as lent, no read.
    TVOZRememberedPage memo = remember(A, 5);
    const int reads = c.pm.reads;
    {
        TVOZPageHandle lent = c.pm.LendRecalled(memo, A, 5, ptTableRecord);
        ASSERT_TRUE(lent);
        EXPECT_EQ(lent.Page(), c.pm.SharedPages().Find(5));
        EXPECT_EQ(lent->UseCount(), 1);
        TVOZPageHandle nested = c.pm.LendRecalled(memo, A, 5, ptTableRecord);
        EXPECT_EQ(nested.Page(), lent.Page());
        EXPECT_EQ(lent->UseCount(), 2);
        EXPECT_EQ(NativeErrorOf([&] { c.pm.LendRecalled(memo, A, 5, ptTableIndex); }), 20153);
        EXPECT_EQ(lent->UseCount(), 2);
    }
    EXPECT_EQ(c.pm.SharedPages().Find(5)->UseCount(), 0);
    EXPECT_EQ(c.pm.reads, reads);

    // Another number, another session's memo, a page another session holds.
    EXPECT_FALSE(c.pm.LendRecalled(memo, A, 4, ptTableRecord));
    EXPECT_FALSE(c.pm.LendRecalled(memo, B, 5, ptTableRecord));
    {
        TVOZPageHandle heldByB = c.pm.GetPage(B, 5, ptTableRecord, true);
        EXPECT_FALSE(c.pm.LendRecalled(memo, A, 5, ptTableRecord));
    }

    // Behind the memo's back: the session's change of the page, a
    // roll-back, a commit, an eviction, a multi-user cache.
    const std::function<void()> behindItsBack[] = {
        [&] { ChangePage(c.pm, A, 5, 55); },
        [&] {
            ChangePage(c.pm, A, 5, 56);
            memo = remember(A, 5);
            c.pm.CancelChanges(A);
        },
        [&] {
            ChangePage(c.pm, B, 5, 57);
            c.pm.ApplyChanges(B);
        },
        [&] {
            for (int32_t n = 1; n <= 4; ++n) c.pm.GetPage(A, n, ptTableRecord, true).Reset();
        },
        [&] { c.pm.SetMultiUser(true); },
    };
    for (size_t i = 0; i < std::size(behindItsBack); ++i) {
        memo = remember(A, 5);
        ASSERT_TRUE(c.pm.LendRecalled(memo, A, 5, ptTableRecord)) << i;
        behindItsBack[i]();
        EXPECT_FALSE(c.pm.LendRecalled(memo, A, 5, ptTableRecord)) << i;
    }
    c.pm.SetMultiUser(false);
}

// A handle gives its page back exactly once, wherever it was moved to, and
// not at all once the caller has taken the page over.
TEST(PageCache, HandleGivesThePageBackOnce) {
    Cache c;
    c.pm.Store(5, 50);
    TVOZPageHandle first = c.pm.GetPage(A, 5, ptTableRecord, true);
    TVOZPage* p = first.Page();
    TVOZPageHandle moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.Page(), p);
    EXPECT_EQ(p->UseCount(), 1);
    TVOZPageHandle second = c.pm.GetPage(A, 5, ptTableRecord, true);
    moved = std::move(second);  // the page moved onto is given back first
    EXPECT_EQ(p->UseCount(), 1);
    moved = TVOZPageHandle();
    EXPECT_EQ(p->UseCount(), 0);
    moved.Reset();  // an empty handle has nothing to give back
    EXPECT_EQ(p->UseCount(), 0);

    TVOZPage* taken = c.pm.GetPage(A, 5, ptTableRecord, true).Release();
    EXPECT_EQ(taken->UseCount(), 1);
    TVOZPageHandle(&c.pm, taken).Reset();
    EXPECT_EQ(p->UseCount(), 0);
    // The last holder of the session's page lets another session have it.
    EXPECT_EQ(c.pm.GetPage(B, 5, ptTableRecord, true).Page(), p);
}

#ifndef NDEBUG
// Giving a page back more often than it was lent is a programmer's error
// that the debug build stops at once, before the use count or the lists
// are corrupted.
TEST(PageCacheDeathTest, GivingAPageBackTwiceIsStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Cache c;
    c.pm.Store(5, 50);
    TVOZPage* p = c.pm.GetPage(A, 5, ptTableRecord, true).Release();
    TVOZPageHandle(&c.pm, p).Reset();
    c.pm.CheckInvariants();
    EXPECT_DEATH(TVOZPageHandle(&c.pm, p).Reset(), "more often than it was lent");
}
#endif

TEST(PageCache, PageTypeChecksAndFailedReads) {
    Cache c;
    c.pm.Store(3, 30, ptTableIndex);
    std::string msg;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(NativeErrorOf([&] { c.pm.GetPage(A, 3, ptTableRecord, true); }, &msg), 20153);
        EXPECT_EQ(msg, "Invalid page type. Possible data corruption. Expecting type 10, but found 12 - Native error: 20153");
        EXPECT_EQ(c.pm.SharedPages().Find(3), nullptr);  // not left half-made in the cache
    }
    EXPECT_EQ(c.pm.reads, 2);
    c.pm.GetPage(A, 3, ptAnyPage, true).Reset();
    // Cached now, and still refused under a wrong type.
    EXPECT_EQ(NativeErrorOf([&] { c.pm.GetPage(A, 3, ptTableRecord, true); }), 20153);
    ASSERT_NE(c.pm.SharedPages().Find(3), nullptr);
    EXPECT_EQ(c.pm.SharedPages().Find(3)->UseCount(), 0);
    c.pm.GetPage(A, 3, ptTableIndex, true).Reset();
    EXPECT_EQ(c.pm.reads, 3);
    c.pm.Store(8, 80, ptTableIndex);
    c.pm.SetIgnoreCRCErrors(true);
    c.pm.GetPage(A, 8, ptTableRecord, true).Reset();
    c.pm.SetIgnoreCRCErrors(false);

    EXPECT_EQ(NativeErrorOf([&] { c.pm.GetPage(A, 99, ptTableRecord, true); }, &msg), 20299);
    EXPECT_EQ(msg, "Error reading database file page. Page No: 99, type 10 - Native error: 20299");
    EXPECT_EQ(c.pm.SharedPages().Find(99), nullptr);
    c.pm.Store(7, 70);
    c.pm.throwOnRead = true;
    EXPECT_EQ(NativeErrorOf([&] { c.pm.GetPage(A, 7, ptTableRecord, true); }), 30446);
    EXPECT_EQ(c.pm.SharedPages().Find(7), nullptr);
    c.pm.throwOnRead = false;
    EXPECT_EQ(Value(c.pm.GetPage(A, 7, ptTableRecord, true).Page()), 70);
    EXPECT_EQ(c.pm.SharedPages().Find(7)->UseCount(), 0);
}

// A page the session has changed (a page it added, or a read page it put
// back changed) answers a request of another type as a page read from the
// storage does, and stays the session's change.
TEST(PageCache, ChangedPagesAreHeldToTheTypeAskedFor) {
    Cache c;
    c.pm.Store(5, 50, ptTableRecord);
    ChangePage(c.pm, A, 5, 51);
    const int32_t added = c.pm.AddPage(A, ptTableIndex)->PageNo();
    struct Case {
        int32_t no;
        uint16_t stored, wrong;
    };
    for (const Case& k : {Case{5, ptTableRecord, ptTableIndex}, Case{added, ptTableIndex, ptTableBlob}}) {
        SCOPED_TRACE(k.no);
        TVOZPage* own = c.pm.SessionDirtyPages(A)->Find(k.no);
        ASSERT_NE(own, nullptr);
        std::string msg;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(NativeErrorOf([&] { c.pm.GetPage(A, k.no, k.wrong, true); }, &msg), 20153);
            EXPECT_EQ(msg, "Invalid page type. Possible data corruption. Expecting type " + std::to_string(k.wrong) +
                               ", but found " + std::to_string(k.stored) + " - Native error: 20153");
        }
        EXPECT_EQ(c.pm.SessionDirtyPages(A)->Find(k.no), own) << "still the session's change";
        EXPECT_EQ(own->UseCount(), 0);
        EXPECT_TRUE(own->IsDirty());
        EXPECT_EQ(c.pm.GetPage(A, k.no, k.stored, true).Page(), own);
        EXPECT_EQ(c.pm.GetPage(A, k.no, ptAnyPage, true).Page(), own);
        c.pm.SetIgnoreCRCErrors(true);
        EXPECT_EQ(c.pm.GetPage(A, k.no, k.wrong, true).Page(), own);
        c.pm.SetIgnoreCRCErrors(false);
    }
    c.pm.CheckInvariants();
    c.pm.ApplyChanges(A);
    EXPECT_EQ(c.pm.Stored(5), 51);
}

TEST(PageCache, ChangesArePrivateUntilApplied) {
    Cache c;
    c.pm.Store(4, 40);
    TVOZPage* a = ChangePage(c.pm, A, 4, 41);
    EXPECT_EQ(c.pm.SharedPages().Find(4), nullptr);
    EXPECT_EQ(c.pm.SessionDirtyPages(A)->Find(4), a);
    EXPECT_EQ(a->ParentList(), c.pm.SessionDirtyPages(A));

    // B sees the last committed contents, read from the storage.
    TVOZPageHandle b = c.pm.GetPage(B, 4, ptTableRecord, true);
    EXPECT_NE(b.Page(), a);
    EXPECT_EQ(Value(b.Page()), 40);
    EXPECT_EQ(c.pm.reads, 2);
    b.Reset();
    // A sees its own change, without a read.
    TVOZPageHandle own = c.pm.GetPage(A, 4, ptTableRecord, true);
    EXPECT_EQ(own.Page(), a);
    EXPECT_EQ(c.pm.reads, 2);
    own.Reset();

    c.pm.ApplyChanges(A);
    EXPECT_EQ(c.pm.Stored(4), 41);
    EXPECT_EQ(c.pm.SessionDirtyPages(A)->Count(), 0);
    // B's old copy gave way to the committed page.
    TVOZPageHandle after = c.pm.GetPage(B, 4, ptTableRecord, true);
    EXPECT_EQ(after.Page(), a);
    EXPECT_EQ(Value(after.Page()), 41);
    EXPECT_FALSE(after->IsDirty());
    EXPECT_EQ(c.pm.reads, 2);
}

TEST(PageCache, CopyHeldDuringAnotherSessionsCommitGoesStale) {
    Cache c;
    TVOZPageHandle old = c.CommitWhileBHoldsOldCopy();
    TVOZPage* a = c.pm.SharedPages().Find(4);
    EXPECT_TRUE(old->IsStale());
    EXPECT_EQ(Value(old.Page()), 40);  // B's holder may finish with what it has
    // ... but B cannot commit while it does.
    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { c.pm.ApplyChanges(B); }, &msg), 20152);

    // Every new look-up finds the committed page.
    TVOZPageHandle fresh = c.pm.GetPage(B, 4, ptTableRecord, true);
    EXPECT_EQ(fresh.Page(), a);
    EXPECT_EQ(Value(fresh.Page()), 41);
    fresh.Reset();
    old.Reset();  // freed now (the sanitizer sees any leak)
    EXPECT_EQ(c.pm.SharedPages().Find(4), a);
    c.pm.ApplyChanges(B);

    // A change made to a stale copy would write an old page over the
    // committed one: that session's commit is refused.
    ChangePage(c.pm, A, 4, 42);
    TVOZPageHandle b2held = c.pm.GetPage(B, 4, ptTableRecord, true);  // reads 41 from the storage
    TVOZPage* b2 = b2held.Page();
    c.pm.ApplyChanges(A);
    Change(b2, 99);
    b2held.Reset();
    EXPECT_TRUE(b2->IsStale());
    EXPECT_EQ(c.pm.SessionDirtyPages(B)->Find(4), b2);
    c.pm.written.clear();
    EXPECT_EQ(NativeErrorOf([&] { c.pm.ApplyChanges(B); }, &msg), 30507);
    EXPECT_EQ(msg, "Cannot commit changes. Page 4 was changed by another session - Native error: 30507");
    EXPECT_TRUE(c.pm.written.empty());
    EXPECT_EQ(c.pm.Stored(4), 42);
    c.pm.CancelChanges(B);
    EXPECT_EQ(Value(c.pm.GetPage(B, 4, ptTableRecord, true).Page()), 42);
}

TEST(PageCache, StaleCopyChangedTwiceInOneSession) {
    Cache c;
    TVOZPageHandle old = c.CommitWhileBHoldsOldCopy();
    // B changes both the committed page and, through an older holder, its
    // stale copy: one changed page stays, marked as resting on an old copy.
    TVOZPage* fresh = ChangePage(c.pm, B, 4, 50);
    Change(old.Page(), 60);
    old.Reset();
    ASSERT_EQ(c.pm.SessionDirtyPages(B)->Count(), 1);
    EXPECT_EQ(c.pm.SessionDirtyPages(B)->Find(4), fresh);
    EXPECT_TRUE(fresh->IsStale());
    EXPECT_EQ(NativeErrorOf([&] { c.pm.ApplyChanges(B); }), 30507);
    c.pm.CancelChanges(B);
    EXPECT_EQ(c.pm.Stored(4), 41);
}

TEST(PageCache, ChangeOfAnOldCopyCannotOverwriteACommit) {
    // B changed page 4 from the contents it had before A changed (or
    // released) it; once A has committed, B's page would write those old
    // contents over A's work.
    struct Case {
        const char* what;
        std::function<void(MapPageManager&)> commitByA;
        std::optional<uint8_t> stored;  // page 4 in the storage afterwards
    };
    const Case cases[] = {
        {"changed", [](MapPageManager& pm) {
             ChangePage(pm, A, 4, 41);
         }, 41},
        {"released", [](MapPageManager& pm) { pm.RemovePage(A, 4); }, std::nullopt},
    };
    for (const auto& c : cases) {
        Cache cache;
        MapPageManager& pm = cache.pm;
        pm.Store(4, 40);
        pm.Store(5, 50);
        TVOZPage* b = ChangePage(pm, B, 4, 60);
        TVOZPage* b5 = ChangePage(pm, B, 5, 61);
        c.commitByA(pm);
        pm.ApplyChanges(A);
        EXPECT_TRUE(b->IsStale()) << c.what;
        EXPECT_FALSE(b5->IsStale()) << c.what;
        pm.written.clear();
        EXPECT_EQ(NativeErrorOf([&] { pm.ApplyChanges(B); }), 30507) << c.what;
        EXPECT_TRUE(pm.written.empty()) << c.what;
        EXPECT_EQ(pm.storage.count(4) ? std::optional<uint8_t>(pm.Stored(4)) : std::nullopt, c.stored) << c.what;
        pm.CancelChanges(B);
    }

    // A number the storage hands out again while another session still has
    // its old page changed: that change is void as well.
    Cache cache;
    MapPageManager& pm = cache.pm;
    pm.Store(4, 40);
    TVOZPage* b = ChangePage(pm, B, 4, 60);
    pm.freeNumbers = {4};
    pm.AddPage(A, ptTableBlob).Reset();
    EXPECT_TRUE(b->IsStale());
    // ... and a number the session itself has changed is refused.
    pm.freeNumbers = {4};
    EXPECT_EQ(NativeErrorOf([&] { pm.AddPage(A, ptTableBlob); }), 20064);
    EXPECT_EQ(pm.SessionDirtyPages(A)->Count(), 1);
    pm.CancelChanges(A);
    pm.CancelChanges(B);
}

TEST(PageCache, AddPageTakesOverAReusedNumber) {
    Cache c;
    struct Fixed : rtl::RandomSource {
        uint64_t Next() override { return 0x3FFFFFFEu + 5 * 0x3FFFFFFFull; }
    } fixed;
    rtl::ScopedRandom random(fixed);
    c.pm.Store(6, 60);
    TVOZPageHandle held = c.pm.GetPage(B, 6, ptTableRecord, true);
    c.pm.Store(8, 80);
    c.pm.GetPage(B, 8, ptTableRecord, true).Reset();  // cached, unused

    // The storage hands out 8, then 6 again (both released elsewhere).
    c.pm.freeNumbers = {6, 8};
    TVOZPageHandle n8 = c.pm.AddPage(A, ptTableBlob);
    EXPECT_EQ(n8->PageNo(), 8);
    EXPECT_EQ(c.pm.SharedPages().Find(8), nullptr);  // the unused copy is freed
    TVOZPageHandle n6 = c.pm.AddPage(A, ptTableBlob);
    EXPECT_EQ(n6->PageNo(), 6);
    EXPECT_TRUE(held->IsStale());  // the held copy is left to its holder
    EXPECT_EQ(c.pm.SharedPages().Find(6), nullptr);
    held.Reset();  // and freed with its last use

    EXPECT_TRUE(n6->IsDirty());
    EXPECT_EQ(n6->UseCount(), 1);
    EXPECT_FALSE(n6->Reloaded());
    EXPECT_EQ(n6->HeaderPageType(), ptTableBlob);
    EXPECT_EQ(n6->HeaderState(), 0x3FFFFFFE);
    EXPECT_EQ(std::memcmp(n6->PageHeader(), "VOZP", 4), 0);
    EXPECT_EQ(c.pm.SessionDirtyPages(A)->Find(6), n6.Page());
    n6.Reset();
    n8.Reset();
    c.pm.ApplyChanges(A);
    EXPECT_EQ(c.pm.written, (std::vector<int32_t>{6, 8}));

    c.pm.failAdd = true;
    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { c.pm.AddPage(A, ptTableBlob); }, &msg), 20064);
    EXPECT_EQ(msg, "Invalid page number - Native error: 20064");
}

TEST(PageCache, CancelGivesEverythingBack) {
    Cache c;
    c.pm.Store(0, 1);
    c.pm.Store(1, 2);
    ChangePage(c.pm, A, 0, 9);
    EXPECT_EQ(c.pm.AddPage(A, ptTableRecord)->PageNo(), 2);
    c.pm.RemovePage(A, 1);

    c.pm.CancelChanges(A);
    EXPECT_EQ(c.pm.removed, (std::vector<int32_t>{2}));  // the new number goes back, the removal is forgotten
    EXPECT_EQ(c.pm.Stored(0), 1);
    EXPECT_EQ(c.pm.Stored(1), 2);
    EXPECT_EQ(c.pm.SessionDirtyPages(A)->Count(), 0);
    EXPECT_EQ(Value(c.pm.GetPage(A, 0, ptTableRecord, true).Page()), 1);
    c.pm.CancelChanges(77);  // unknown session: nothing
    c.pm.ApplyChanges(77);
    EXPECT_TRUE(c.pm.written.empty());
}

// A new page whose number cannot be recorded for the session's roll-back
// is no change of the session: no entry of its list names the freed page,
// the number goes back to the storage, and the session's commit or
// roll-back goes on as if the call had not been made.
TEST(PageCache, AddPageThatCannotRecordItsNumberLeavesNothingBehind) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "then committed" : "then rolled back");
        Cache c;
        c.pm.Store(0, 1);
        ChangePage(c.pm, A, 0, 9);
        c.pm.OnRecordAddedPage = [](int32_t) { throw EVOZException(1, "out of memory"); };
        EXPECT_EQ(NativeErrorOf([&] { c.pm.AddPage(A, ptTableRecord); }), 1);
        c.pm.OnRecordAddedPage = nullptr;
        ASSERT_EQ(c.pm.added, (std::vector<int32_t>{1}));
        EXPECT_EQ(c.pm.SessionDirtyPages(A)->Find(1), nullptr);
        EXPECT_EQ(c.pm.SessionDirtyPages(A)->Count(), 1);
        EXPECT_EQ(c.pm.removed, (std::vector<int32_t>{1}));
        c.pm.CheckInvariants();

        TVOZPageHandle again = c.pm.AddPage(A, ptTableRecord);
        EXPECT_EQ(again->PageNo(), 1);
        Change(again.Page(), 7);
        again.Reset();
        if (commit) {
            c.pm.ApplyChanges(A);
            EXPECT_EQ(c.pm.written, (std::vector<int32_t>{0, 1}));
            EXPECT_EQ(c.pm.Stored(1), 7);
        } else {
            c.pm.CancelChanges(A);
            EXPECT_EQ(c.pm.removed, (std::vector<int32_t>{1, 1}));
            EXPECT_TRUE(c.pm.written.empty());
        }
        EXPECT_EQ(c.pm.SessionDirtyPages(A)->Count(), 0);
        c.pm.CheckInvariants();
    }
}

TEST(PageCache, ApplyRemovesThenWritesInPageOrder) {
    Cache c;
    for (int32_t n = 0; n < 6; ++n) c.pm.Store(n, static_cast<uint8_t>(n));
    for (int32_t n : {5, 1, 3}) {
        ChangePage(c.pm, A, n, static_cast<uint8_t>(100 + n));
    }
    c.pm.GetPage(B, 2, ptTableRecord, true).Reset();  // a cached copy of a page A removes
    c.pm.RemovePage(A, 2);
    c.pm.RemovePage(A, 3);  // removed after being changed
    c.pm.ApplyChanges(A);
    EXPECT_EQ(c.pm.removed, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(c.pm.written, (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(c.pm.SharedPages().Find(2), nullptr);
    EXPECT_EQ(c.pm.storage.count(3), 0u);
    EXPECT_EQ(c.pm.Stored(1), 101);
    EXPECT_EQ(c.pm.Stored(5), 105);
    EXPECT_EQ(c.pm.SharedPages().Find(5)->HeaderState(), 1);
}

TEST(PageCache, ApplyAndCancelRefusePagesInUse) {
    Cache c;
    c.pm.Store(1, 1);
    c.pm.Store(2, 2);
    TVOZPage* p1 = ChangePage(c.pm, A, 1, 11);
    TVOZPageHandle p2 = c.pm.GetPage(A, 2, ptTableRecord, true);  // a shared page still held
    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { c.pm.ApplyChanges(A); }, &msg), 20152);
    EXPECT_EQ(msg, "Some session pages not released - Native error: 20152");
    EXPECT_TRUE(c.pm.written.empty());
    p2.Reset();

    TVOZPageHandle p1held = c.pm.GetPage(A, 1, ptTableRecord, true);  // a changed page still held
    EXPECT_EQ(NativeErrorOf([&] { c.pm.ApplyChanges(A); }, &msg), 20086);
    EXPECT_EQ(msg, "Cannot write used page - Native error: 20086");
    EXPECT_EQ(NativeErrorOf([&] { c.pm.CancelChanges(A); }, &msg), 20088);
    EXPECT_EQ(msg, "Cannot remove used page - Native error: 20088");
    p1held.Reset();
    EXPECT_EQ(c.pm.SessionDirtyPages(A)->Count(), 1);  // nothing was lost on the way

    p1->SetIsDirty(false);
    EXPECT_EQ(NativeErrorOf([&] { c.pm.ApplyChanges(A); }, &msg), 20085);
    EXPECT_EQ(msg, "Invalid page - Native error: 20085");
    EXPECT_EQ(NativeErrorOf([&] { c.pm.CancelChanges(A); }, &msg), 20087);
    EXPECT_EQ(msg, "Invalid index page - Native error: 20087");
    p1->SetIsDirty(true);

    EXPECT_EQ(NativeErrorOf([&] { c.pm.CheckUncommittedPages(); }, &msg), 20097);
    EXPECT_EQ(msg, "Cannot free non-commited pages - Native error: 20097");
    // The destructor drops the uncommitted page without leaking it.
}

TEST(PageCache, EvictsOldestUnusedPagesFirst) {
    Cache c(3);
    for (int32_t n = 1; n <= 8; ++n) c.pm.Store(n, static_cast<uint8_t>(n));
    auto touch = [&](int32_t n) { c.pm.GetPage(A, n, ptTableRecord, true).Reset(); };
    auto cached = [&] {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < c.pm.SharedPages().Count(); ++i) v.push_back(c.pm.SharedPages().Items(i)->PageNo());
        return v;
    };
    touch(1), touch(2), touch(3);
    touch(4);  // one too many: the oldest goes
    EXPECT_EQ(cached(), (std::vector<int32_t>{2, 3, 4}));
    touch(2);  // renewed
    touch(5);
    EXPECT_EQ(cached(), (std::vector<int32_t>{2, 4, 5}));

    // Pages in use stay, even beyond the capacity.
    TVOZPageHandle held2 = c.pm.GetPage(A, 2, ptTableRecord, true);
    TVOZPageHandle held4 = c.pm.GetPage(A, 4, ptTableRecord, true);
    touch(6);
    EXPECT_EQ(cached(), (std::vector<int32_t>{2, 4, 6}));
    TVOZPageHandle held7 = c.pm.GetPage(A, 7, ptTableRecord, true);
    EXPECT_EQ(cached(), (std::vector<int32_t>{2, 4, 6, 7}));  // 6 is the only unused page ... and not the oldest
    held7.Reset();  // now 6 is the oldest unused one
    EXPECT_EQ(cached(), (std::vector<int32_t>{2, 4, 7}));
    held2.Reset();
    held4.Reset();
    const int reads = c.pm.reads;
    touch(1);  // evicted long ago: read again
    EXPECT_EQ(c.pm.reads, reads + 1);

    // A commit files its pages only while there is room.
    const int32_t no = c.pm.AddPage(B, ptTableRecord)->PageNo();
    c.pm.ApplyChanges(B);
    EXPECT_EQ(c.pm.written, (std::vector<int32_t>{no}));
    EXPECT_EQ(c.pm.SharedPages().Count(), 3);
    EXPECT_EQ(c.pm.SharedPages().Find(no), nullptr);
}

TEST(PageCache, HeaderlessPagesAndBuffers) {
    rtl::ScopedFreeMemory memory(1000LL * 65536);
    MapPageManager pm(0, 32);
    pm.Store(0, 7);
    {
        TVOZPageHandle p = pm.GetPage(A, 0, ptTableRecord, true);  // no header: no type check
        EXPECT_EQ(p->PageData(), p->PageBuffer());
        EXPECT_EQ(p->PageDataSize(), 32);
    }
    EXPECT_EQ(pm.AddPage(A, ptTableRecord)->PageBuffer()[0], 0);
    pm.CancelChanges(A);

    std::string msg;
    TVOZPage bare(&pm);
    EXPECT_EQ(NativeErrorOf([&] { bare.EnlargePageBuffer(64); }, &msg), 20038);
    EXPECT_EQ(msg, "Invalid page buffer. Buffer is Nil - Native error: 20038");
    uint8_t borrowed[32];
    for (int i = 0; i < 32; ++i) borrowed[i] = static_cast<uint8_t>(i);
    bare.SetPageBuffer(borrowed, false);
    EXPECT_EQ(NativeErrorOf([&] { bare.EnlargePageBuffer(31); }, &msg), 20039);
    EXPECT_EQ(msg, "Invalid page modification - Native error: 20039");
    bare.EnlargePageBuffer(48);  // copied into a buffer of its own
    EXPECT_TRUE(bare.OwnBuffer());
    EXPECT_NE(bare.PageBuffer(), borrowed);
    EXPECT_EQ(bare.PageBuffer()[31], 31);
    bare.EnlargePageBuffer(64);
    EXPECT_EQ(bare.PageBuffer()[31], 31);
}

TEST(PageCache, PageTableStateTags) {
    rtl::ScopedFreeMemory memory(1000LL * 65536);
    MapPageManager pm;
    TVOZPage p(&pm);
    int32_t state = 123;
    EXPECT_FALSE(p.GetTableState(SYSTEM_SESSION_ID, state));
    p.SetTableState(3, 17);
    EXPECT_TRUE(p.GetTableState(3, state));
    EXPECT_EQ(state, 17);
    EXPECT_FALSE(p.GetTableState(SYSTEM_SESSION_ID, state));  // a slot, but never assigned
    EXPECT_FALSE(p.GetTableState(4, state));
}

// Multi-user: a shared page is compared with the storage again unless the
// table-state tracking vouches for it.
TEST(PageCache, MultiUserSynchronisation) {
    Cache c;
    TVOZDiskTablePagesCacheManager tracker;
    c.pm.tracker = &tracker;
    c.pm.SetMultiUser(true);
    const int32_t T = 12;
    c.pm.Store(3, 30, ptTableRecord, 5);
    auto read = [&](bool sync) {
        return Value(c.pm.GetPage(A, 3, ptTableRecord, sync).Page());
    };
    EXPECT_EQ(read(true), 30);
    EXPECT_EQ(c.pm.reads, 1);
    // Unchanged State in the storage: the cached page is kept.
    EXPECT_EQ(read(true), 30);
    EXPECT_EQ(c.pm.reads, 1);
    // Another process changed the page: its State moved, the page is read again.
    c.pm.Store(3, 31, ptTableRecord, 6);
    EXPECT_EQ(read(false), 30);  // unless the caller forbids it
    EXPECT_EQ(read(true), 31);
    EXPECT_EQ(c.pm.reads, 2);
    // A page released in the storage keeps its bytes and takes the deleted State.
    c.pm.storage.erase(3);
    EXPECT_EQ(c.pm.GetPage(A, 3, ptTableRecord, true)->HeaderState(), DELETED_PAGE_STATE);
    c.pm.Store(3, 32, ptTableRecord, 7);
    EXPECT_EQ(read(true), 32);
    // A page whose new contents fail their check is not kept: the next
    // look-up reads it again instead of taking the failed bytes for it.
    c.pm.Store(3, 34, ptTableRecord, 9);
    c.pm.throwOnRead = true;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(NativeErrorOf([&] { c.pm.GetPage(A, 3, ptTableRecord, true); }), 30446);
        EXPECT_EQ(c.pm.SharedPages().Find(3), nullptr);
    }
    c.pm.throwOnRead = false;
    c.pm.Store(3, 32, ptTableRecord, 7);
    EXPECT_EQ(read(true), 32);

    // Under a table lock with the table's counter read, a page tagged with
    // that counter is trusted without looking at the storage ...
    tracker.TableIsSLocked(A, T);
    tracker.SetIsMostUpdatedLoaded(A, T, 500);
    tracker.BeginWorkWithTable(A, T);
    EXPECT_EQ(read(true), 32);  // checked once more, and tagged
    const int reads = c.pm.reads;
    c.pm.Store(3, 33, ptTableRecord, 8);
    EXPECT_EQ(read(true), 32);
    EXPECT_EQ(c.pm.reads, reads);
    // ... until the table's counter differs in a later lock period.
    tracker.TableIsSUnlocked(A, T);
    tracker.TableIsSLocked(A, T);
    tracker.SetIsMostUpdatedLoaded(A, T, 501);
    EXPECT_EQ(read(true), 33);
    int32_t tag = 0, tagTable = 0;
    EXPECT_TRUE(c.pm.SharedPages().Find(3)->GetTableState(A, tag, tagTable));
    EXPECT_EQ(tag, 501);
    EXPECT_EQ(tagTable, T);
    // Another table whose counter happens to have the same value vouches
    // for nothing: the page is compared with the storage again.
    const int32_t U = 13;
    tracker.TableIsSLocked(A, U);
    tracker.SetIsMostUpdatedLoaded(A, U, 501);
    tracker.BeginWorkWithTable(A, U);
    c.pm.Store(3, 35, ptTableRecord, 10);
    EXPECT_EQ(read(true), 35);
    tracker.EndWorkWithTable(A, U);
    tracker.EndWorkWithTable(A, T);
}

}  // namespace
