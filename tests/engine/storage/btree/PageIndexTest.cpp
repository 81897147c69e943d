// The record page index and the BLOB page index of a disk table.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "../MemoryPages.h"
#include "engine/storage/VOZBTreePage.h"
#include "platform/rtl/Random.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::NativeErrorOf;

namespace {

constexpr int32_t Session = 1;

// It also counts the pages the trees give back.
class PagesInMemory : public voztest::MemoryPages {
public:
    explicit PagesInMemory(uint16_t pageSize) : MemoryPages(pageSize, 1000) {}  // apart from the numbers the tests list
    void RemovePage(int32_t SessionID, int32_t PageNo) override {
        TVOZPageManager::RemovePage(SessionID, PageNo);
        ++removed;
    }
    int32_t InUse() const { return added - removed; }

    int32_t removed = 0;
};

// Raises unless the tree under the index's root is sound.
void CheckTree(TVOZBTreePageIndex& index, TVOZPageManager& pm, TVOZBTreeKeyRef& key) {
    TVOZBTreePage views(&pm, &key);
    TVOZBTreePageHold root(views);
    views.GetIndexPage(Session, index.RootPageNo(), root.Ptr());
    TVOZKeyPath path;
    root->CheckIntegrity(Session, path);
}

// Every listed page with its value, walked with the next-page steps.
std::map<int32_t, int32_t> Listing(TVOZBTreeRecordPageIndex& index) {
    std::map<int32_t, int32_t> pages;
    TVOZKeyPath path;
    if (!index.GetFirstPosition(Session, path)) return pages;
    do pages[index.GetPageNo(Session, path)] = index.GetPageRecordCount(Session, path);
    while (index.GetNextPosition(Session, path));
    return pages;
}

struct RecordIndexFixture {
    explicit RecordIndexFixture(int32_t maxRecords, uint16_t pageSize = 4096) : pm(pageSize), index(&pm) {
        index.SetMaxRecordsOnPage(maxRecords);
        index.CreateIndex(Session);
    }
    PagesInMemory pm;
    TVOZBTreeRecordPageIndex index;
    TVOZPageKeyRef key;
};

// ---------------------------------------------------------------------------
// Record page index

TEST(RecordPageIndex, OffersTheHighestPageWithRoomThenTheLowest) {
    RecordIndexFixture f(3);
    f.index.AddRecord(Session, 7, 1);
    f.index.AddRecord(Session, 9, 3);
    f.index.AddRecord(Session, 12, 3);
    int32_t page = -1;
    ASSERT_TRUE(f.index.FindPageForNewRecord(Session, page));
    EXPECT_EQ(page, 7);  // 12 and 9 are full

    f.index.DeleteRecord(Session, 12, -1);
    ASSERT_TRUE(f.index.FindPageForNewRecord(Session, page));
    EXPECT_EQ(page, 12);

    f.index.AddRecord(Session, 12, 1);
    f.index.AddRecord(Session, 7, 2);
    EXPECT_FALSE(f.index.FindPageForNewRecord(Session, page));
    ExpectError([&] { f.index.AddRecord(Session, 7, 1); }, 20106,
                "Cannot add data item to page. Page is full - Native error: 20106");
}

TEST(RecordPageIndex, APageIsListedFromItsFirstRecordUntilItsLast) {
    RecordIndexFixture f(3);
    f.index.AddRecord(Session, 9, 3);
    f.index.AddRecord(Session, 20, 1);
    EXPECT_EQ(Listing(f.index), (std::map<int32_t, int32_t>{{9, 3}, {20, 1}}));
    f.index.DeleteRecord(Session, 20, -1);
    EXPECT_EQ(Listing(f.index), (std::map<int32_t, int32_t>{{9, 3}}));
    ExpectError([&] { f.index.DeleteRecord(Session, 20, -1); }, 20111, "Invalid page number - Native error: 20111");

    // A new count of 0 takes the page out at once.
    f.index.DeleteRecord(Session, 9, 0);
    EXPECT_TRUE(Listing(f.index).empty());
    int32_t page = -1;
    EXPECT_FALSE(f.index.FindPageForNewRecord(Session, page));
    EXPECT_FALSE(f.index.GetFirstRecordPage(Session, page));
}

TEST(RecordPageIndex, RecordNumbersToPagesAndBack) {
    RecordIndexFixture f(3);
    f.index.AddRecord(Session, 7, 3);
    f.index.AddRecord(Session, 9, 1);
    f.index.AddRecord(Session, 12, 2);
    struct Case {
        int64_t recNo;
        int32_t page, rank;
    };
    const Case cases[] = {{0, 7, 0}, {2, 7, 2}, {3, 9, 0}, {4, 12, 0}, {5, 12, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recNo);
        int32_t page = -1, rank = -1;
        f.index.GetRecordByRecNo(Session, c.recNo, page, rank);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(rank, c.rank);
        int64_t back = -1;
        f.index.GetRecNoByRecord(Session, c.page, c.rank, back);
        EXPECT_EQ(back, c.recNo);
    }
    int32_t page, rank;
    ExpectError([&] { f.index.GetRecordByRecNo(Session, 6, page, rank); }, 20113,
                "Cannot set RecNo greater than RecordCount - Native error: 20113");
    EXPECT_EQ(NativeErrorOf([&] { f.index.GetRecordByRecNo(Session, -1, page, rank); }), 20113);
    int64_t recNo;
    ExpectError([&] { f.index.GetRecNoByRecord(Session, 8, 0, recNo); }, 20114,
                "Invalid page number - Native error: 20114");
    EXPECT_EQ(NativeErrorOf([&] { f.index.GetRecNoByRecord(Session, 13, 0, recNo); }), 20114);
}

TEST(RecordPageIndex, ValidateComparesTheSumOfTheCounts) {
    RecordIndexFixture f(3);
    f.index.Validate(Session, 0);
    f.index.AddRecord(Session, 7, 3);
    f.index.AddRecord(Session, 9, 1);
    f.index.AddRecord(Session, 12, 2);
    f.index.Validate(Session, 6);
    ExpectError([&] { f.index.Validate(Session, 7); }, 20292,
                "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=6, "
                "MostUpdated.RecordCount=7 - Native error: 20292");
}

TEST(RecordPageIndex, NeighbourPages) {
    RecordIndexFixture f(3);
    for (int32_t p : {7, 9, 12}) f.index.AddRecord(Session, p, 1);
    int32_t page = -1;
    ASSERT_TRUE(f.index.GetFirstRecordPage(Session, page));
    EXPECT_EQ(page, 7);
    ASSERT_TRUE(f.index.GetLastRecordPage(Session, page));
    EXPECT_EQ(page, 12);
    ASSERT_TRUE(f.index.GetNextRecordPage(Session, 7, page));
    EXPECT_EQ(page, 9);
    EXPECT_FALSE(f.index.GetNextRecordPage(Session, 12, page));
    ASSERT_TRUE(f.index.GetPriorRecordPage(Session, 9, page));
    EXPECT_EQ(page, 7);
    EXPECT_FALSE(f.index.GetPriorRecordPage(Session, 7, page));
    ExpectError([&] { f.index.GetNextRecordPage(Session, 8, page); }, 20104, "Invalid page number - Native error: 20104");
    ExpectError([&] { f.index.GetPriorRecordPage(Session, 8, page); }, 20105,
                "Invalid page number - Native error: 20105");
}

TEST(RecordPageIndex, OperationsWithoutATree) {
    PagesInMemory pm(4096);
    TVOZBTreeRecordPageIndex index(&pm);
    EXPECT_EQ(index.RootPageNo(), -1);
    TVOZKeyPath path;
    int32_t page;
    const std::pair<int32_t, std::function<void()>> cases[] = {
        {20115, [&] { index.GetFirstPosition(Session, path); }},
        {20116, [&] { index.GetLastPosition(Session, path); }},
        {20117, [&] { index.GetPosition(Session, 7, path); }},
        {20118, [&] { index.AddRecord(Session, 7, 1); }},
        {20110, [&] { index.DeleteRecord(Session, 7, -1); }},
        {20116, [&] { index.FindPageForNewRecord(Session, page); }},
        {20099, [&] { index.GetNextPosition(Session, path); }},
        {20101, [&] { index.GetPriorPosition(Session, path); }},
        {20107, [&] { index.GetPageValue(Session, path); }},
        {20108, [&] { index.SetPageValue(Session, path, 1); }},
        {20103, [&] { index.GetPageNo(Session, path); }},
    };
    for (const auto& [code, call] : cases) EXPECT_EQ(NativeErrorOf(call), code);
    index.EmptyIndex(Session);  // nothing to empty or drop
    index.DropIndex(Session);
    EXPECT_EQ(pm.added, 0);
}

TEST(RecordPageIndex, APathOffItsLeafIsRefused) {
    RecordIndexFixture f(3);
    f.index.AddRecord(Session, 7, 1);
    TVOZKeyPath path;
    ASSERT_TRUE(f.index.GetPosition(Session, 7, path));
    path.Items[0].EntryNo = 1;  // behind the only entry
    EXPECT_EQ(NativeErrorOf([&] { f.index.GetPageValue(Session, path); }), 20107);
    EXPECT_EQ(NativeErrorOf([&] { f.index.SetPageValue(Session, path, 2); }), 20108);
    EXPECT_EQ(NativeErrorOf([&] { f.index.GetPageNo(Session, path); }), 20103);
}

TEST(RecordPageIndex, ValuesStayWithinSixteenBits) {
    RecordIndexFixture f(70000);
    f.index.AddRecord(Session, 7, 65535);
    ExpectError([&] { f.index.AddRecord(Session, 7, 1); }, 20098,
                "Invalid page index value. PageNo=7, Value=65535, Change=1 - Native error: 20098");
    EXPECT_EQ(NativeErrorOf([&] { f.index.AddRecord(Session, 8, 65536); }), 20098);
    EXPECT_EQ(NativeErrorOf([&] { f.index.AddRecord(Session, 8, 0); }), 20098);
    EXPECT_EQ(NativeErrorOf([&] { f.index.DeleteRecord(Session, 7, 65536); }), 20098);
    EXPECT_EQ(Listing(f.index), (std::map<int32_t, int32_t>{{7, 65535}}));
}

// Page size 256: 33 leaf entries and 24 node entries to a page, so a few
// hundred pages make a tree of three levels.
TEST(RecordPageIndex, WalksAndNumbersOverATreeOfManyLevels) {
    RecordIndexFixture f(5, 256);
    std::map<int32_t, int32_t> model;
    std::mt19937 rng(7);
    for (int32_t i = 0; i < 900; ++i) {
        const int32_t page = static_cast<int32_t>(rng() % 1500) * 2 + 1;
        if (model.count(page)) continue;
        const int32_t count = 1 + static_cast<int32_t>(rng() % 5);
        f.index.AddRecord(Session, page, count);
        model[page] = count;
    }
    // Some pages lose records, some all of them.
    for (auto it = model.begin(); it != model.end();) {
        const uint32_t r = rng() % 4;
        if (r == 0) {
            f.index.DeleteRecord(Session, it->first, 0);
            it = model.erase(it);
            continue;
        }
        if (r == 1 && it->second > 1) {
            f.index.DeleteRecord(Session, it->first, -1);
            --it->second;
        }
        ++it;
    }
    CheckTree(f.index, f.pm, f.key);
    EXPECT_EQ(Listing(f.index), model);

    // Backwards through the prior steps.
    std::vector<int32_t> backwards;
    int32_t page = -1;
    ASSERT_TRUE(f.index.GetLastRecordPage(Session, page));
    do backwards.push_back(page);
    while (f.index.GetPriorRecordPage(Session, page, page));
    std::vector<int32_t> expected;
    for (auto it = model.rbegin(); it != model.rend(); ++it) expected.push_back(it->first);
    EXPECT_EQ(backwards, expected);

    int64_t recNo = 0;
    for (const auto& [p, count] : model) {
        for (int32_t rank = 0; rank < count; rank += 2) {
            int32_t gotPage = -1, gotRank = -1;
            f.index.GetRecordByRecNo(Session, recNo + rank, gotPage, gotRank);
            ASSERT_EQ(gotPage, p);
            ASSERT_EQ(gotRank, rank);
            int64_t back = -1;
            f.index.GetRecNoByRecord(Session, p, rank, back);
            ASSERT_EQ(back, recNo + rank);
        }
        recNo += count;
    }
    f.index.Validate(Session, recNo);
    EXPECT_EQ(NativeErrorOf([&] { f.index.Validate(Session, recNo - 1); }), 20292);
}

// A table of records on pages, as the record manager keeps it: a record
// goes to the page the index offers, else to a page from the free space
// (lowest number first, as the free-space maps hand them out); a page
// whose last record goes is given back.
struct Table {
    explicit Table(TVOZBTreeRecordPageIndex& i, bool spots = false, bool whereRoom = false)
        : index(i), useSpots(spots), addWhereRoom(whereRoom) {}
    int32_t Insert() {
        if (addWhereRoom) {
            int32_t placed = -1;
            index.AddRecordWhereRoom(Session, [&](int32_t found) {
                placed = found != -1 ? found : FreePage();
                EXPECT_LT(pages[placed], index.MaxRecordsOnPage());
                ++pages[placed];
                return placed;
            });
            return placed;
        }
        int32_t page = -1;
        TVOZPageIndexSpot spot;
        if (!index.FindPageForNewRecord(Session, page, useSpots ? &spot : nullptr)) page = FreePage();
        EXPECT_LT(pages[page], index.MaxRecordsOnPage());
        ++pages[page];
        index.AddRecord(Session, page, 1, useSpots ? &spot : nullptr);
        return page;
    }
    void Delete(int32_t page) {
        const int32_t left = --pages[page];
        if (left == 0) {
            pages.erase(page);
            freePages.insert(page);
        }
        index.DeleteRecord(Session, page, left);
    }
    int32_t FreePage() {
        if (freePages.empty()) return fileEnd++;
        const int32_t page = *freePages.begin();
        freePages.erase(freePages.begin());
        return page;
    }
    int64_t Records() const {
        int64_t n = 0;
        for (const auto& p : pages) n += p.second;
        return n;
    }
    TVOZBTreeRecordPageIndex& index;
    // Whether AddRecord is told where the search found the page, and
    // whether search and add are the one call AddRecordWhereRoom.
    bool useSpots;
    bool addWhereRoom;
    std::map<int32_t, int32_t> pages;
    std::set<int32_t> freePages;
    int32_t fileEnd = 1;
};

// A record added where the search for room found its page, or by the one
// call that searches and adds, changes the tree's pages byte for byte as
// one added after a search of the tree for the page: at the end, at the
// start and in the middle, over leaves that split and pages that come and
// go.
TEST(RecordPageIndex, AddingWhereTheSearchFoundThePageStoresTheSameBytes) {
    struct Outcome {
        std::map<int32_t, std::vector<uint8_t>> storage;
        std::map<int32_t, int32_t> pages;
    };
    const auto run = [](bool spots, bool whereRoom) {
        // The same changed pages draw the same random page states.
        rtl::SeededRandom seeded(3);
        rtl::ScopedRandom scope(seeded);
        RecordIndexFixture f(4, 256);
        Table t(f.index, spots, whereRoom);
        std::mt19937 rng(11);
        for (int32_t step = 0; step < 8000; ++step) {
            const uint32_t r = rng() % 10;
            if (r < 7 || t.pages.empty()) {
                t.Insert();
                continue;
            }
            // From the last page, the first one or any.
            auto it = t.pages.begin();
            if (r == 7)
                it = std::prev(t.pages.end());
            else if (r == 9)
                std::advance(it, static_cast<long>(rng() % t.pages.size()));
            t.Delete(it->first);
        }
        f.index.Validate(Session, t.Records());
        CheckTree(f.index, f.pm, f.key);
        f.pm.ApplyChanges(Session);
        return Outcome{f.pm.storage, t.pages};
    };
    const Outcome told = run(true, false), searched = run(false, false), whereRoom = run(false, true);
    EXPECT_GT(told.storage.size(), 20u);  // a tree of many leaves
    EXPECT_EQ(told.pages, searched.pages);
    EXPECT_TRUE(told.storage == searched.storage);
    EXPECT_EQ(whereRoom.pages, searched.pages);
    EXPECT_TRUE(whereRoom.storage == searched.storage);
}

// A place that does not list the page (made up, or gone stale) is not
// taken for it: the page's own entry is raised.
TEST(RecordPageIndex, APlaceThatDoesNotListThePageIsSearchedPast) {
    RecordIndexFixture f(4, 256);
    Table t(f.index);
    for (int32_t i = 0; i < 4 * 200 - 2; ++i) t.Insert();  // the last page holds 2
    TVOZKeyPath first, last;
    ASSERT_TRUE(f.index.GetFirstPosition(Session, first));
    ASSERT_TRUE(f.index.GetLastPosition(Session, last));
    ASSERT_GT(last.Count, 1);
    const int32_t lastPage = f.index.GetPageNo(Session, last);
    const TVOZKeyPathItem& leaf = last.Items[last.Count - 1];
    const TVOZPageIndexSpot spots[] = {
        {leaf.PageNo, leaf.EntryNo - 1},              // the entry before
        {leaf.PageNo, leaf.EntryCount},               // past the leaf's end
        {leaf.PageNo, -5},                            // before its start
        {first.Items[first.Count - 1].PageNo, 0},     // another leaf
        {f.index.RootPageNo(), leaf.EntryNo},         // a node
    };
    int32_t expected = 2;
    for (const TVOZPageIndexSpot& spot : spots) {
        SCOPED_TRACE(spot.LeafPageNo * 1000 + spot.EntryNo);
        if (expected == 4) {
            f.index.DeleteRecord(Session, lastPage, 2);
            expected = 2;
        }
        f.index.AddRecord(Session, lastPage, 1, &spot);
        ++expected;
        EXPECT_EQ(f.index.GetPageRecordCount(Session, last), expected);
        EXPECT_EQ(Listing(f.index).size(), 200u);
    }
    f.index.Validate(Session, 4 * 199 + expected);
}

// The pages got, counted.
class CountingPages : public PagesInMemory {
public:
    using PagesInMemory::PagesInMemory;
    TVOZPageHandle GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) override {
        ++gets;
        return PagesInMemory::GetPage(SessionID, PageNo, PageType, SynchronizeAllowed);
    }
    int32_t gets = 0;
};

// A table that grows page after page finds its newest page on the last
// leaf without a descent from the root. The leaf noted for that is
// dropped whenever it may have gone: a roll-back that takes the newer
// leaves away, and deletes that merge the last leaves into their
// neighbours; every search still offers the page a descent finds.
TEST(RecordPageIndex, TheLastLeafIsFoundWithoutADescentWhileItStaysTheLast) {
    CountingPages pm(256);
    TVOZBTreeRecordPageIndex index(&pm);
    index.SetMaxRecordsOnPage(4);
    index.CreateIndex(Session);
    Table t(index, true);
    for (int32_t i = 0; i < 4 * 300 + 1; ++i) t.Insert();  // the last page holds 1
    TVOZKeyPath last;
    ASSERT_TRUE(index.GetLastPosition(Session, last));
    ASSERT_GE(last.Count, 2) << "a tree of nodes and leaves";
    pm.ApplyChanges(Session);
    const std::map<int32_t, int32_t> committed = t.pages;
    const int32_t end = t.fileEnd;

    // Through the intended path: once noted, the leaf is lent from its
    // note without asking the cache for its number (the first change of a
    // committed leaf makes the note again). Debug builds descend besides,
    // to check the note.
#ifdef NDEBUG
    const int32_t gets = 0;
#else
    const int32_t gets = last.Count;
#endif
    t.Insert();
    t.Insert();
    int32_t page = -1;
    pm.gets = 0;
    ASSERT_TRUE(index.FindPageForNewRecord(Session, page));
    EXPECT_EQ(page, t.pages.rbegin()->first);
    EXPECT_EQ(pm.gets, gets);

    // Pages, new last leaves among them, that a roll-back takes back.
    for (int32_t i = 0; i < 4 * 200; ++i) t.Insert();
    pm.CancelChanges(Session);
    t.pages = committed;
    t.fileEnd = end;
    ASSERT_TRUE(index.FindPageForNewRecord(Session, page));
    EXPECT_EQ(page, t.pages.rbegin()->first);
    for (int32_t i = 0; i < 40; ++i) t.Insert();
    EXPECT_EQ(Listing(index), t.pages);

    // The last pages go, and the last leaves merge away.
    while (t.pages.size() > 150) {
        const int32_t lastPage = t.pages.rbegin()->first;
        while (t.pages.count(lastPage)) t.Delete(lastPage);
    }
    t.freePages.clear();
    for (int32_t i = 0; i < 4 * 50; ++i) t.Insert();
    EXPECT_EQ(Listing(index), t.pages);
    index.Validate(Session, t.Records());
    TVOZPageKeyRef key;
    CheckTree(index, pm, key);
}

TEST(RecordPageIndex, RoomMadeByDeletesInTheMiddleIsUsedAgain) {
    RecordIndexFixture f(4, 256);
    Table t(f.index);
    for (int32_t i = 0; i < 4 * 600; ++i) t.Insert();
    ASSERT_EQ(t.fileEnd, 601);  // every page full

    // A record goes from a page in the middle of the table: the next
    // record takes its place.
    t.Delete(300);
    EXPECT_EQ(t.Insert(), 300);

    // Every other record goes: as many new ones fit without a new page.
    std::vector<int32_t> victims;
    for (const auto& [page, count] : t.pages)
        for (int32_t k = 0; k < count; k += 2) victims.push_back(page);
    for (int32_t page : victims) t.Delete(page);
    for (size_t i = 0; i < victims.size(); ++i) t.Insert();
    EXPECT_EQ(t.fileEnd, 601);
    EXPECT_TRUE(t.freePages.empty());
    f.index.Validate(Session, t.Records());
    CheckTree(f.index, f.pm, f.key);
}

TEST(RecordPageIndex, ATableEmptiedByDeletesRefillsItsPages) {
    RecordIndexFixture f(4, 256);
    Table t(f.index);
    for (int32_t i = 0; i < 4 * 500; ++i) t.Insert();
    const int32_t treePages = f.pm.InUse();
    // Emptied from the front, a few rounds over.
    for (int round = 0; round < 3; ++round) {
        while (!t.pages.empty()) t.Delete(t.pages.begin()->first);
        EXPECT_EQ(f.pm.InUse(), 1);  // the root alone
        for (int32_t i = 0; i < 4 * 500; ++i) t.Insert();
        EXPECT_EQ(t.fileEnd, 501);
        EXPECT_LE(f.pm.InUse(), treePages + 2);
    }
    f.index.Validate(Session, t.Records());
}

TEST(RecordPageIndex, PagesWithRoomAreFoundAfterTheIndexIsOpenedAgain) {
    RecordIndexFixture f(4, 256);
    Table t(f.index);
    for (int32_t i = 0; i < 4 * 600; ++i) t.Insert();
    t.Delete(250);
    t.Delete(251);

    // The same tree, opened anew: nothing is known of its pages yet.
    TVOZBTreeRecordPageIndex reopened(&f.pm);
    reopened.SetMaxRecordsOnPage(4);
    reopened.OpenIndex(f.index.RootPageNo());
    Table again(reopened);
    again.pages = t.pages;
    again.fileEnd = t.fileEnd;
    std::set<int32_t> used;
    for (int i = 0; i < 2; ++i) used.insert(again.Insert());
    // The search reads only a few leaves at a time: pages may be added
    // before it reaches the ones with room, but it reaches them.
    for (int i = 0; i < 40 && !(used.count(250) && used.count(251)); ++i) used.insert(again.Insert());
    EXPECT_TRUE(used.count(250));
    EXPECT_TRUE(used.count(251));
    EXPECT_LE(again.fileEnd, 601 + 40);
}

TEST(RecordPageIndex, EmptyAndDropGiveThePagesBack) {
    RecordIndexFixture f(2, 256);
    for (int32_t p = 1; p <= 400; ++p) f.index.AddRecord(Session, p, 1);
    EXPECT_GT(f.pm.InUse(), 10);
    const int32_t root = f.index.RootPageNo();
    f.index.EmptyIndex(Session);
    EXPECT_EQ(f.pm.InUse(), 1);
    EXPECT_EQ(f.index.RootPageNo(), root);
    EXPECT_TRUE(Listing(f.index).empty());
    f.index.AddRecord(Session, 5, 1);
    EXPECT_EQ(Listing(f.index), (std::map<int32_t, int32_t>{{5, 1}}));
    f.index.DropIndex(Session);
    EXPECT_EQ(f.pm.InUse(), 0);
    EXPECT_EQ(f.index.RootPageNo(), -1);
}

// A damaged level link makes the walks and steps raise, never loop or read
// a node as a leaf.
TEST(RecordPageIndex, DamagedLeafLinksRaise) {
    struct Case {
        const char* what;
        bool right;     // which link of the first leaf is damaged
        int32_t target; // 0: the leaf itself, -1: none, 1: the root
        int32_t walkCode, stepCode;
    };
    const Case cases[] = {
        {"right link to itself", true, 0, 20035, 0},
        {"right link to the root", true, 1, 20109, 0},
        {"right link cut", true, -1, 0, 20100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordIndexFixture f(5, 256);
        for (int32_t p = 1; p <= 200; ++p) f.index.AddRecord(Session, p, 1);
        TVOZKeyPath first;
        ASSERT_TRUE(f.index.GetFirstPosition(Session, first));
        ASSERT_GE(first.Count, 2);
        const TVOZKeyPathItem leafItem = first.Items[first.Count - 1];
        {
            TVOZBTreePage views(&f.pm, &f.key);
            TVOZBTreePageHold leaf(views);
            views.GetIndexPage(Session, leafItem.PageNo, leaf.Ptr());
            const int32_t target = c.target == 0 ? leafItem.PageNo : c.target == 1 ? f.index.RootPageNo() : -1;
            leaf->SetRightPageNo(target);
            leaf->SetIsDirty(true);
        }
        EXPECT_EQ(NativeErrorOf([&] { f.index.Validate(Session, 200); }), c.walkCode == 0 ? 20292 : c.walkCode);
        // Stepping from the leaf's last entry to the next leaf.
        TVOZKeyPath path;
        path.Assign(first);
        path.Items[path.Count - 1].EntryNo = leafItem.EntryCount - 1;
        if (c.stepCode != 0) {
            EXPECT_EQ(NativeErrorOf([&] { f.index.GetNextPosition(Session, path); }), c.stepCode);
        }
    }
}

// ---------------------------------------------------------------------------
// BLOB page index

TEST(BlobPageIndex, APageTakesAValueWhileTheBytesStayBelowTheDataArea) {
    PagesInMemory pm(4096);  // a data area of 4056 bytes
    TVOZBTreeBlobPageIndex index(&pm);
    index.CreateIndex(Session);
    EXPECT_TRUE(index.CanAddNewItem(4000, 53));
    EXPECT_FALSE(index.CanAddNewItem(4000, 54));

    index.AddBlob(Session, 4000, 31);
    int32_t page = -1;
    ASSERT_TRUE(index.FindPageForNewBlob(Session, 53, page));
    EXPECT_EQ(page, 31);
    EXPECT_FALSE(index.FindPageForNewBlob(Session, 54, page));
    EXPECT_EQ(NativeErrorOf([&] { index.AddBlob(Session, 54, 31); }), 20106);
    index.AddBlob(Session, 53, 31);
    EXPECT_EQ(index.GetBlobPageAllocatedSpace(Session, 31), 4053);

    EXPECT_EQ(index.GetBlobPageAllocatedSpace(Session, 32), -1);
    index.DeleteBlob(Session, 4053, 31);
    EXPECT_EQ(index.GetBlobPageAllocatedSpace(Session, 31), -1);
}

TEST(BlobPageIndex, FreeingMoreThanThePageHoldsIsRefused) {
    PagesInMemory pm(4096);
    TVOZBTreeBlobPageIndex index(&pm);
    index.CreateIndex(Session);
    index.AddBlob(Session, 100, 31);
    ExpectError([&] { index.DeleteBlob(Session, 101, 31); }, 20098,
                "Invalid page index value. PageNo=31, Value=100, Change=-101 - Native error: 20098");
    EXPECT_EQ(index.GetBlobPageAllocatedSpace(Session, 31), 100);
}

TEST(BlobPageIndex, SmallValuesFillPagesWithRoomInTheMiddle) {
    PagesInMemory pm(256);  // a data area of 216 bytes: 213 may be allocated
    TVOZBTreeBlobPageIndex index(&pm);
    index.CreateIndex(Session);
    for (int32_t p = 1; p <= 300; ++p) index.AddBlob(Session, 200, p);
    index.DeleteBlob(Session, 150, 140);
    int32_t page = -1;
    ASSERT_TRUE(index.FindPageForNewBlob(Session, 100, page));
    EXPECT_EQ(page, 140);
    index.AddBlob(Session, 100, page);
    // 150 bytes on page 140 now: only it can take 63 more.
    EXPECT_FALSE(index.FindPageForNewBlob(Session, 64, page));
    ASSERT_TRUE(index.FindPageForNewBlob(Session, 63, page));
    EXPECT_EQ(page, 140);
    ASSERT_TRUE(index.FindPageForNewBlob(Session, 13, page));
    EXPECT_EQ(page, 300);  // the highest pages are looked at first
}

}  // namespace
