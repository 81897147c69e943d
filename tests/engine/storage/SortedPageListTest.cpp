#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/EngineErrors.h"
#include "tests/engine/storage/MapPageManager.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZPage.h"
#include "platform/rtl/SysMemory.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voz_test::MapPageManager;

namespace {

TEST(SortedPageList, OrderByNumberAndAge) {
    rtl::ScopedFreeMemory memory(1000LL * 65536);
    MapPageManager pm;
    std::vector<std::unique_ptr<TVOZPage>> pages;
    TVOZSortedPageList list;
    for (int32_t n : {30, 10, 50, 20, 40}) {
        pages.push_back(std::make_unique<TVOZPage>(&pm));
        pages.back()->SetPageNo(n);
        list.Insert(pages.back().get());
    }
    for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Items(i)->PageNo(), 10 * (i + 1));
    EXPECT_EQ(list.Find(40)->PageNo(), 40);
    EXPECT_EQ(list.Find(41), nullptr);
    list.UpdateLRU(list.Find(30));

    auto walk = [&] {
        std::vector<int32_t> v;
        for (TVOZPage* p = list.FirstByLRU(); p; p = list.NextByLRU()) v.push_back(p->PageNo());
        return v;
    };
    EXPECT_EQ(walk(), (std::vector<int32_t>{10, 50, 20, 40, 30}));

    // Taking out or renewing the page just visited does not disturb the walk.
    std::vector<int32_t> seen;
    bool renewed = false;
    for (TVOZPage* p = list.FirstByLRU(); p; p = list.NextByLRU()) {
        seen.push_back(p->PageNo());
        if (p->PageNo() == 50) list.Delete(50);
        if (p->PageNo() == 20 && !renewed) {
            list.UpdateLRU(p);  // young again: met once more at the end
            renewed = true;
        }
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 50, 20, 40, 30, 20}));
    EXPECT_EQ(walk(), (std::vector<int32_t>{10, 40, 30, 20}));
    EXPECT_GT(TVOZSortedPageList::StampOf(list.Find(20)), TVOZSortedPageList::StampOf(list.Find(30)));

    std::string msg;
    EXPECT_EQ(NativeErrorOf([&] { list.Delete(50); }, &msg), 20166);
    EXPECT_EQ(msg, "TSortedPageList.Delete - element not found, key = 50, itemCount = 4 - Native error: 20166");
    TVOZPage stranger(&pm);
    stranger.SetPageNo(10);  // same number, another page
    EXPECT_EQ(NativeErrorOf([&] { list.UpdateLRU(&stranger); }, &msg), 20167);
    EXPECT_EQ(msg, "Page not found - Native error: 20167");
    list.Clear();
    EXPECT_EQ(list.FirstByLRU(), nullptr);
    EXPECT_EQ(NativeErrorOf([&] { list.Delete(10); }, &msg), 20165);
    EXPECT_EQ(msg, "TSortedPageList.Delete - no elements in array! - Native error: 20165");
}

// The youngest page renewed keeps its place in the age chain without
// relinking, but still takes a new stamp, and a walk that stands on it
// meets it once more at the end, as when any other page is renewed; an
// older page renewed moves to the young end.
TEST(SortedPageList, RenewingTheYoungestKeepsTheWalk) {
    rtl::ScopedFreeMemory memory(1000LL * 65536);
    MapPageManager pm;
    struct Case {
        const char* Name;
        int32_t Renewed;
        // The walk renews the page when it stands on it; else before it.
        bool WhileWalking;
        std::vector<int32_t> Seen;
    };
    const Case cases[] = {
        {"youngest, before the walk", 40, false, {10, 30, 20, 40}},
        {"youngest, walk on it", 40, true, {10, 30, 20, 40, 40}},
        {"older, before the walk", 30, false, {10, 20, 40, 30}},
        {"older, walk on it", 30, true, {10, 30, 20, 40, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::unique_ptr<TVOZPage>> pages;
        TVOZSortedPageList list;
        for (int32_t n : {10, 30, 20, 40}) {
            pages.push_back(std::make_unique<TVOZPage>(&pm));
            pages.back()->SetPageNo(n);
            list.Insert(pages.back().get());
        }
        TVOZPage* renewed = list.Find(c.Renewed);
        const int64_t before = TVOZSortedPageList::StampOf(renewed);
        if (!c.WhileWalking) list.Renew(renewed);
        std::vector<int32_t> seen;
        bool done = !c.WhileWalking;
        for (TVOZPage* p = list.FirstByLRU(); p; p = list.NextByLRU()) {
            seen.push_back(p->PageNo());
            if (p == renewed && !done) {
                list.Renew(p);
                done = true;
            }
        }
        EXPECT_EQ(seen, c.Seen);
        EXPECT_EQ(TVOZSortedPageList::StampOf(renewed), list.LRUCount());
        EXPECT_GT(TVOZSortedPageList::StampOf(renewed), before);
        list.CheckInvariants();
    }
}

// Look-ups answer what the list holds after every insert, delete and
// clear, for numbers asked for again and again and for numbers that share
// their low bits (and so meet in the list's table).
TEST(SortedPageList, FindAnswersWhatTheListHolds) {
    rtl::ScopedFreeMemory memory(1000LL * 65536);
    MapPageManager pm;
    std::map<int32_t, std::unique_ptr<TVOZPage>> held;
    TVOZSortedPageList list;
    std::mt19937 rng(5);
    const auto number = [&] { return static_cast<int32_t>(rng() % 40) * 64 + static_cast<int32_t>(rng() % 3); };
    for (int step = 0; step < 20000; ++step) {
        const int32_t n = number();
        switch (rng() % 8) {
            case 0:
            case 1:
                if (!held.count(n)) {
                    auto page = std::make_unique<TVOZPage>(&pm);
                    page->SetPageNo(n);
                    list.Insert(page.get());
                    held[n] = std::move(page);
                }
                break;
            case 2:
                if (held.count(n)) {
                    list.Delete(n);
                    held.erase(n);
                }
                break;
            case 3:
                if (step % 500 == 3) {
                    list.Clear();
                    held.clear();
                }
                break;
            default:
                break;
        }
        const auto it = held.find(n);
        ASSERT_EQ(list.Find(n), it == held.end() ? nullptr : it->second.get()) << step;
        const int32_t other = number();
        const auto jt = held.find(other);
        ASSERT_EQ(list.Find(other), jt == held.end() ? nullptr : jt->second.get()) << step;
    }
    list.CheckInvariants();
    ASSERT_EQ(list.Count(), static_cast<int32_t>(held.size()));
}

// The ascending order answers what the list holds after every change, for
// the ways a cache changes between two walks in order: a scan that adds
// pages at the top and lets the lowest go, a commit that takes its pages
// out lowest first, look-ups at random numbers with evictions, and a bulk
// change whose pages come as ascending runs of several B-trees interleaved
// and are then filed, lowest first, into a second list (the cache a commit
// fills) that must keep its order as it grows.
TEST(SortedPageList, AscendingOrderFollowsEveryChange) {
    rtl::ScopedFreeMemory memory(1000LL * 65536);
    MapPageManager pm;
    enum Pattern { Scan, Commit, Random, Runs };
    for (const Pattern pattern : {Scan, Commit, Random, Runs}) {
        SCOPED_TRACE(pattern);
        std::map<int32_t, std::unique_ptr<TVOZPage>> held;
        TVOZSortedPageList list;
        std::mt19937 rng(11 + pattern);
        const auto expectOrder = [&](int step) {
            ASSERT_EQ(list.Count(), static_cast<int32_t>(held.size())) << step;
            int32_t i = 0;
            for (const auto& [no, page] : held) ASSERT_EQ(list.Items(i++), page.get()) << step << " at " << i;
            list.CheckInvariants();
        };
        const auto insert = [&](int32_t n) {
            if (held.count(n)) return;
            auto page = std::make_unique<TVOZPage>(&pm);
            page->SetPageNo(n);
            list.Insert(page.get());
            held[n] = std::move(page);
        };
        const auto erase = [&](int32_t n) {
            list.Delete(n);
            held.erase(n);
        };
        for (int step = 0; step < 3000; ++step) {
            switch (pattern) {
                case Scan:
                    insert(step);
                    if (held.size() > 40) erase(held.begin()->first);
                    if (step % 7 == 0) expectOrder(step);
                    break;
                case Commit:
                    for (int k = 0; k < 50; ++k) insert(static_cast<int32_t>(rng() % 5000));
                    while (!held.empty()) {
                        ASSERT_EQ(list.Items(0), held.begin()->second.get()) << step;
                        erase(held.begin()->first);
                    }
                    ASSERT_EQ(list.Count(), 0);
                    step += 100;
                    break;
                case Random: {
                    const int32_t n = static_cast<int32_t>(rng() % 300) * 64 + static_cast<int32_t>(rng() % 2);
                    if (rng() % 3 != 0)
                        insert(n);
                    else if (held.count(n))
                        erase(n);
                    if (held.size() > 100) erase(std::next(held.begin(), rng() % held.size())->first);
                    if (rng() % 5 == 0) expectOrder(step);
                    break;
                }
                case Runs: {
                    // Each tree grows at its own right edge, in a band of
                    // numbers of its own; a new page goes to a random tree.
                    int32_t next[4] = {0, 20000, 40000, 60000};
                    for (int k = 0; k < 4000; ++k) {
                        int32_t& no = next[rng() % 4];
                        insert(no);
                        no += 1 + static_cast<int32_t>(rng() % 3);
                        if (k % 997 == 0) expectOrder(k);
                    }
                    expectOrder(step);
                    TVOZSortedPageList filed;
                    std::vector<std::unique_ptr<TVOZPage>> moved;
                    while (!held.empty()) {
                        TVOZPage* lowest = list.Items(0);
                        ASSERT_EQ(lowest, held.begin()->second.get()) << step;
                        list.Delete(lowest->PageNo());
                        filed.Insert(lowest);
                        moved.push_back(std::move(held.begin()->second));
                        if (moved.size() % 1001 == 0) {
                            for (size_t i = 0; i < moved.size(); ++i)
                                ASSERT_EQ(filed.Items(static_cast<int32_t>(i)), moved[i].get()) << i;
                            filed.CheckInvariants();
                        }
                        held.erase(held.begin());
                    }
                    ASSERT_EQ(filed.Count(), static_cast<int32_t>(moved.size()));
                    for (size_t i = 0; i < moved.size(); ++i)
                        ASSERT_EQ(filed.Items(static_cast<int32_t>(i)), moved[i].get()) << i;
                    // A page below the highest breaks the kept order; the
                    // next walk in order sorts afresh.
                    filed.Delete(moved[moved.size() / 2]->PageNo());
                    filed.Insert(moved[moved.size() / 2].get());
                    for (size_t i = 0; i < moved.size(); ++i)
                        ASSERT_EQ(filed.Items(static_cast<int32_t>(i)), moved[i].get()) << i;
                    filed.CheckInvariants();
                    filed.Clear();
                    step = 3000;
                    break;
                }
            }
        }
        expectOrder(-1);
        list.Clear();
        held.clear();
        expectOrder(-2);
    }
}

// Taking out every page a rule refuses, in one walk of the list's table:
// exactly those pages go, each handed out once, the rest are found, kept
// in order and by age, whether the list kept its order before or not, for
// numbers that crowd the table (probe runs across its end) and for rules
// that keep all, none or some of them.
TEST(SortedPageList, TakeOutUnlessTakesExactlyTheRefusedPages) {
    rtl::ScopedFreeMemory memory(1000LL * 65536);
    MapPageManager pm;
    std::mt19937 rng(23);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::map<int32_t, std::unique_ptr<TVOZPage>> held;
        TVOZSortedPageList list;
        const int pages = 1 + static_cast<int>(rng() % 300);
        while (static_cast<int>(held.size()) < pages) {
            // Numbers sharing their low bits meet in the table.
            const auto n = static_cast<int32_t>(rng() % 200) * 256 + static_cast<int32_t>(rng() % 4);
            if (held.count(n)) continue;
            auto page = std::make_unique<TVOZPage>(&pm);
            page->SetPageNo(n);
            list.Insert(page.get());
            held[n] = std::move(page);
        }
        // Half the rounds start from a kept order.
        if (round % 2 == 0) {
            ASSERT_NE(list.Items(0), nullptr);
        }
        const uint32_t keepOneIn = round % 5;  // 0: keep none
        const auto keep = [&](const TVOZPage* Page) {
            return keepOneIn != 0 && static_cast<uint32_t>(Page->PageNo()) % (keepOneIn + 1) == 0;
        };
        std::map<int32_t, int> gone;
        list.TakeOutUnless(keep, [&](TVOZPage* Page) {
            ASSERT_EQ(list.Find(Page->PageNo()), nullptr);
            ++gone[Page->PageNo()];
        });
        list.CheckInvariants();
        std::vector<int32_t> kept;
        for (const auto& [no, page] : held) {
            if (keep(page.get())) {
                kept.push_back(no);
                EXPECT_EQ(list.Find(no), page.get());
                EXPECT_EQ(gone.count(no), 0u);
            } else {
                EXPECT_EQ(list.Find(no), nullptr);
                EXPECT_EQ(gone[no], 1) << no;
            }
        }
        ASSERT_EQ(list.Count(), static_cast<int32_t>(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(list.Items(static_cast<int32_t>(i))->PageNo(), kept[i]);
        int32_t aged = 0;
        for (TVOZPage* p = list.FirstByLRU(); p; p = list.NextByLRU()) ++aged;
        EXPECT_EQ(aged, list.Count());
    }
}

}  // namespace
