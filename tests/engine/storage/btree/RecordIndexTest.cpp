// The record index: stepping in index order, the closest record, record
// numbers, unique keys and the entries of record changes.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/storage/btree/RecordIndexFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz_btree_test;
using voz_test::NativeErrorOf;

namespace {

// A cursor's side of the fetches: where it stands and its record buffer.
struct Walker {
    explicit Walker(IndexFixture& f) : f(f), buffer(f.table.NewRecord()) {
        info.FirstPosition = true;
        info.RecordBuffer = buffer.data();
    }
    TVOZGetRecordResult Step(TVOZGetRecordMode mode, TVOZIndexPositionCache* cache = nullptr, int32_t state = 0) {
        info.GetRecordMode = mode;
        info.RecordBuffer = buffer.data();
        f.index->GetRecordBuffer(Session, info, cache, state);
        return info.GetRecordResult;
    }
    // Keys of the records met until the end, in the order met.
    std::vector<int32_t> Run(TVOZGetRecordMode mode, TVOZIndexPositionCache* cache = nullptr) {
        std::vector<int32_t> keys;
        while (Step(mode, cache) == grrOK) keys.push_back(rtl::LoadI32(buffer.data() + f.KeyOffset()));
        return keys;
    }
    IndexFixture& f;
    Bytes buffer;
    TVOZNavigationInfo info;
};

TEST(RecordIndex, StepsThroughKeysInOrderAndBackFromTheEnd) {
    IndexFixture f({2, 1, 3, 2});
    Walker w(f);
    EXPECT_EQ(w.Run(grmNext), (std::vector<int32_t>{1, 2, 2, 3}));
    EXPECT_EQ(w.info.GetRecordResult, grrEOF);
    EXPECT_TRUE(w.info.LastPosition);
    EXPECT_FALSE(w.info.FirstPosition);
    // Going back from behind the last record starts with key 3.
    EXPECT_EQ(w.Run(grmPrior), (std::vector<int32_t>{3, 2, 2, 1}));
    EXPECT_EQ(w.info.GetRecordResult, grrBOF);
    EXPECT_TRUE(w.info.FirstPosition);
    EXPECT_FALSE(w.info.LastPosition);
    // Before the first record there is nothing before it.
    EXPECT_EQ(w.Step(grmPrior), grrBOF);
}

TEST(RecordIndex, EqualKeysComeInRecordIdOrderAndTheFirstFetchDoesNotStep) {
    IndexFixture f({2, 1, 3, 2});
    Walker w(f);
    ASSERT_EQ(w.Step(grmNext), grrOK);
    EXPECT_EQ(w.info.RecordID, f.Id(2));  // key 1, no step from the first position
    ASSERT_EQ(w.Step(grmNext), grrOK);
    EXPECT_EQ(w.info.RecordID, f.Id(1));
    ASSERT_EQ(w.Step(grmNext), grrOK);
    EXPECT_EQ(w.info.RecordID, f.Id(4));
}

TEST(RecordIndex, EmptyIndexAndCurrentModeAndMissingTree) {
    IndexFixture f;
    Walker w(f);
    EXPECT_EQ(w.Step(grmNext), grrEOF);
    EXPECT_TRUE(w.info.LastPosition);
    EXPECT_EQ(NativeErrorOf([&] { w.Step(grmCurrent); }), 20053);
    // A record the index does not hold has no place to step from.
    w.info = TVOZNavigationInfo{};
    w.info.RecordID = f.Id(99);
    EXPECT_EQ(w.Step(grmNext), grrError);
    f.index->DropIndex(Session);
    EXPECT_EQ(NativeErrorOf([&] { w.Step(grmNext); }), 20123);
}

TEST(RecordIndex, ManyLevelsWalkEveryEntryBothWays) {
    // Small pages: a tree of several levels, walked through the level links.
    IndexFixture f({}, false, 512);
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < 1500; ++i) keys.push_back((i * 7919) % 1000);
    for (int32_t k : keys) f.Add(k);
    Tree tree(f.pm, *f.index->KeyRef(), f.def->RootPageNo());
    ASSERT_GE(tree.Depth(), 3);
    std::vector<int32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    Walker w(f);
    TVOZIndexPositionCache cache;
    EXPECT_EQ(w.Run(grmNext, &cache), sorted);
    std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(w.Run(grmPrior), sorted);
}

// Keys that come in ascending order go to the end of the last leaf. After
// a roll-back that takes the last leaves away, after deletes that merge
// them into their neighbours, and between keys that land elsewhere, every
// key still lands where a descent from the root puts it.
TEST(RecordIndex, AscendingKeysLandInOrderAfterRollBacksAndMerges) {
    IndexFixture f({}, false, 256);
    std::map<int32_t, TVOZPageItemID> ids;
    const auto add = [&](int32_t k) { ids[k] = f.Add(k); };
    const auto keys = [&] {
        f.index->CheckIntegrity(Session);
        Walker w(f);
        return w.Run(grmNext);
    };
    const auto upTo = [](int32_t first, int32_t last) {
        std::vector<int32_t> v;
        for (int32_t k = first; k <= last; ++k) v.push_back(k);
        return v;
    };
    for (int32_t k = 1; k <= 60; ++k) add(k);
    f.pm.ApplyChanges(Session);
    Tree tree(f.pm, *f.index->KeyRef(), f.def->RootPageNo());
    ASSERT_GE(tree.Depth(), 2);
    // Rows whose pages, new last leaves among them, are taken back.
    for (int32_t k = 61; k <= 160; ++k) add(k);
    f.pm.CancelChanges(Session);
    for (int32_t k = 61; k <= 70; ++k) add(k);
    EXPECT_EQ(keys(), upTo(1, 70));

    // The last keys go, and the last leaves with them; the next key past
    // the end goes to the leaf that is last now.
    for (int32_t k = 70; k > 30; --k) f.index->DeleteRecord(Session, f.table.Records.at(ids[k]).data(), ids[k]);
    EXPECT_EQ(keys(), upTo(1, 30));
    add(500);
    for (int32_t k = 31; k <= 90; ++k) add(k);
    // A key that is not past the end, then ascending ones again.
    add(-5);
    for (int32_t k = 91; k <= 100; ++k) add(k);
    std::vector<int32_t> expected = upTo(1, 100);
    expected.insert(expected.begin(), -5);
    expected.push_back(500);
    EXPECT_EQ(keys(), expected);
    f.pm.ApplyChanges(Session);
    EXPECT_EQ(keys(), expected);
}

// Keys that land inside the tree (runs of a few values growing at their
// ends) go where a descent from the root puts them while the nodes the
// inserts passed change behind their back: a roll-back takes new nodes
// away, another index object on the same tree splits them, deletes shrink
// the tree to its root leaf. The tree stays equal to an ordered model.
TEST(RecordIndex, KeysInsideTheTreeLandInOrderWhileItsNodesChangeBehindTheirBack) {
    IndexFixture f({}, false, 256);
    std::multimap<int32_t, TVOZPageItemID> model;
    int32_t next = 0;
    const auto add = [&](TVOZBTreeRecordIndex& index, int32_t count) {
        for (int32_t i = 0; i < count; ++i, ++next) {
            const int32_t k = (next * 7) % 13;
            const TVOZPageItemID id{static_cast<int32_t>(f.table.Records.size()) + 1, 0};
            f.table.Records[id] = f.Record(k);
            index.InsertRecord(Session, f.table.Records[id].data(), id);
            model.emplace(k, id);
        }
    };
    const auto check = [&](const char* step) -> int32_t {
        SCOPED_TRACE(step);
        EXPECT_NO_THROW(f.index->CheckIntegrity(Session));
        Tree tree(f.pm, *f.index->KeyRef(), f.def->RootPageNo());
        std::vector<Bytes> expected;
        for (const auto& [k, id] : model) expected.push_back(Stored(id));
        EXPECT_EQ(tree.Walk(true), expected);
        return tree.Depth();
    };

    add(*f.index, 400);
    EXPECT_GE(check("filled"), 3);
    f.pm.ApplyChanges(Session);

    // Nodes made in a change that is rolled back.
    const auto committed = model;
    const size_t records = f.table.Records.size();
    add(*f.index, 600);
    f.pm.CancelChanges(Session);
    model = committed;
    while (f.table.Records.size() > records) f.table.Records.erase(std::prev(f.table.Records.end()));
    add(*f.index, 200);
    check("after a roll-back");

    // Another index object on the same tree, as another cursor's.
    TVOZBTreeRecordIndex other(&f.host);
    other.OpenIndex(*f.def);
    add(other, 500);
    add(*f.index, 200);
    check("after another object's inserts");

    // Deletes down to the root leaf, then inserts again.
    while (model.size() > 3) {
        const auto at = std::next(model.begin(), static_cast<std::ptrdiff_t>(model.size() / 2));
        f.index->DeleteRecord(Session, f.table.Records.at(at->second).data(), at->second);
        model.erase(at);
    }
    EXPECT_EQ(check("shrunk"), 1);
    add(*f.index, 300);
    check("filled again");
    f.pm.ApplyChanges(Session);
}

// Within one change, every page already changed: the last leaves merge
// away and the tree shrinks, and the next key past the end goes to the
// leaf that is last now.
TEST(RecordIndex, AKeyPastTheEndFindsTheLastLeafAfterTheTreeShrank) {
    IndexFixture f({}, false, 256);
    std::vector<TVOZPageItemID> ids;
    for (int32_t k = 1; k <= 120; ++k) ids.push_back(f.Add(k));
    for (int32_t k = 120; k > 3; --k) {
        const TVOZPageItemID id = ids[static_cast<size_t>(k - 1)];
        f.index->DeleteRecord(Session, f.table.Records.at(id).data(), id);
    }
    f.Add(500);
    f.Add(501);
    f.index->CheckIntegrity(Session);
    Walker w(f);
    EXPECT_EQ(w.Run(grmNext), (std::vector<int32_t>{1, 2, 3, 500, 501}));
}

// A tree of the even keys 0 .. 798 on small pages, with an ordered model
// of its entries: inserts through either index object go to both, and
// Check compares the tree with the model.
struct ModelTree {
    ModelTree() : f({}, false, 256) {
        for (int32_t k = 0; k < 800; k += 2) Add(*f.index, k);
        f.pm.ApplyChanges(Session);
    }
    void Add(TVOZBTreeRecordIndex& index, int32_t k) {
        const TVOZPageItemID id{static_cast<int32_t>(f.table.Records.size()) + 1, 0};
        f.table.Records[id] = f.Record(k);
        index.InsertRecord(Session, f.table.Records[id].data(), id);
        model.emplace(k, id);
    }
    void Delete(TVOZBTreeRecordIndex& index, int32_t k) {
        const auto at = model.find(k);
        ASSERT_NE(at, model.end());
        index.DeleteRecord(Session, f.table.Records.at(at->second).data(), at->second);
        model.erase(at);
    }
    void Check(const char* step) {
        SCOPED_TRACE(step);
        EXPECT_NO_THROW(f.index->CheckIntegrity(Session));
        Tree tree(f.pm, *f.index->KeyRef(), f.def->RootPageNo());
        std::vector<Bytes> expected;
        for (const auto& [k, id] : model) expected.push_back(Stored(id));
        EXPECT_EQ(tree.Walk(true), expected);
    }
    IndexFixture f;
    std::multimap<int32_t, TVOZPageItemID> model;
};

// An insert goes to the leaf of the insert before it, without a descent,
// when its key lies between two of that leaf's entries or past either end
// of the tree: runs inside the tree, keys coming down at the start. Every key lands where a descent puts it (debug builds check each
// one against a descent), and keys in any order keep the tree in order.
TEST(RecordIndex, InsertsNextToTheLastOneGoToItsLeafAndLandInOrder) {
    struct Case {
        const char* name;
        int32_t (*key)(int32_t);
        bool toNotedLeaf;  // most of the 200 inserts
    };
    const Case cases[] = {
        {"odd keys rising inside the tree", [](int32_t i) { return 201 + 2 * (i % 150); }, true},
        {"odd keys falling inside the tree", [](int32_t i) { return 599 - 2 * (i % 150); }, true},
        // The run grows at the end of its leaf, where the next leaf's part
        // may begin: each takes the descent.
        {"one key over and over", [](int32_t) { return 334; }, false},
        {"keys falling below the first", [](int32_t i) { return -1 - i; }, true},
        {"keys rising past the last", [](int32_t i) { return 1000 + i; }, true},
        {"keys jumping about", [](int32_t i) { return (i * 7919) % 811 - 5; }, false},
        {"two runs taking turns", [](int32_t i) { return i % 2 ? 101 + i : 701 - i; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTree t;
        const uint64_t before = t.f.index->NotedLeafInserts();
        for (int32_t i = 0; i < 200; ++i) t.Add(*t.f.index, c.key(i));
        if (c.toNotedLeaf) {
            EXPECT_GT(t.f.index->NotedLeafInserts() - before, 100u);
        }
        t.Check("inserted");
        t.f.pm.ApplyChanges(Session);
        t.Check("applied");
    }
}

// Keys jumping about inside the tree descend from the root at every
// insert; the leaves the change has written already come back from the
// index's memos, without a look-up in the cache. Without the memos every
// insert of the second round would look its leaf up.
TEST(RecordIndex, DescentsTakeTheLeavesTheyChangedBackFromTheirMemos) {
    IndexFixture f;  // pages of 4 KB: few splits
    for (int32_t k = 0; k < 8000; k += 2) f.Add(k);
    f.pm.ApplyChanges(Session);
    // Each key far from the one before: on another leaf.
    const auto round = [&] {
        for (int32_t i = 0; i < 300; ++i) f.Add(1 + 2 * ((i * 1009) % 4000));
    };
    round();
    const int64_t gets = f.pm.gets;
    round();
    EXPECT_LT(f.pm.gets - gets, 30);
    f.index->CheckIntegrity(Session);
}

// Whatever happens between two rounds of inserts inside the tree (whose
// leaves come from the memos), each insert of the second still lands where
// a descent through the cache puts it: a memo serves only while the cache
// would lend that very page.
TEST(RecordIndex, DescentsThroughMemosLandInOrderWhateverHappensBetween) {
    struct Case {
        const char* name;
        std::function<void(ModelTree& t, TVOZBTreeRecordIndex& other)> act;
    };
    const auto round = [](ModelTree& t, int32_t from) {
        for (int32_t i = from; i < from + 300; ++i) t.Add(*t.f.index, 1 + 2 * ((i * 7919) % 400));
    };
    std::multimap<int32_t, TVOZPageItemID> committed;
    const Case cases[] = {
        {"nothing", [](ModelTree&, TVOZBTreeRecordIndex&) {}},
        {"a key past the end", [](ModelTree& t, TVOZBTreeRecordIndex&) { t.Add(*t.f.index, 5000); }},
        {"leaves split by a run of one key",
         [](ModelTree& t, TVOZBTreeRecordIndex&) {
             for (int32_t i = 0; i < 80; ++i) t.Add(*t.f.index, 401);
         }},
        {"deletes that merge leaves",
         [](ModelTree& t, TVOZBTreeRecordIndex&) {
             for (int32_t k = 100; k < 500; k += 2) t.Delete(*t.f.index, k);
         }},
        {"a roll-back",
         [&](ModelTree& t, TVOZBTreeRecordIndex&) {
             t.f.pm.CancelChanges(Session);
             t.model = committed;
         }},
        {"a commit", [](ModelTree& t, TVOZBTreeRecordIndex&) { t.f.pm.ApplyChanges(Session); }},
        {"another index object's inserts",
         [](ModelTree& t, TVOZBTreeRecordIndex& other) {
             for (int32_t i = 0; i < 200; ++i) t.Add(other, 3 + 4 * ((i * 31) % 200));
         }},
        {"the cache lets go of the tree",
         [](ModelTree& t, TVOZBTreeRecordIndex&) {
             t.f.pm.ApplyChanges(Session);
             t.f.pm.ForgetCleanPages();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTree t;
        committed = t.model;
        TVOZBTreeRecordIndex other(&t.f.host);
        other.OpenIndex(*t.f.def);
        round(t, 0);
        t.Check("first round");
        round(t, 0);
        c.act(t, other);
        t.Check("between the rounds");
        round(t, 600);
        t.Check("second round");
        t.f.pm.ApplyChanges(Session);
        t.Check("applied");
    }
}

// An index page is checked when its bytes come from the storage, whatever
// the index noted of it before (its noted leaf, its nodes): once the cache
// has let the tree go, pages damaged in the storage are refused at the next
// insert, be it one that would have gone to the noted leaf.
TEST(RecordIndex, APageReadAgainIsCheckedWhateverTheIndexNotedOfIt) {
    IndexFixture f;
    for (int32_t k = 1; k <= 600; ++k) f.Add(k);
    const uint64_t before = f.index->NotedLeafInserts();
    f.Add(601);
    ASSERT_GT(f.index->NotedLeafInserts(), before);
    f.pm.ApplyChanges(Session);
    f.pm.ForgetCleanPages();
    ASSERT_GT(f.pm.storage.size(), 2u);
    for (auto& [no, bytes] : f.pm.storage) {
        bytes[diskpage::HeaderSize + btreepage::EntryCount] = 0xFF;
        bytes[diskpage::HeaderSize + btreepage::EntryCount + 1] = 0xFF;
    }
    EXPECT_EQ(NativeErrorOf([&] { f.Add(602); }), 20004);
}

// The leaf of the last insert changes behind the index's back: another
// index object on the same tree (another cursor's) inserts next to the
// noted entry, deletes there, splits the leaf with a run of equal keys; a
// roll-back takes the noted leaf's new entries away; the tree shrinks to
// its root. Each next insert still lands where a descent puts it.
TEST(RecordIndex, TheLeafOfTheLastInsertChangedBehindItsBack) {
    ModelTree t;
    TVOZBTreeRecordIndex other(&t.f.host);
    other.OpenIndex(*t.f.def);
    const auto run = [&](int32_t from, int32_t count) {
        for (int32_t k = from; k < from + 2 * count; k += 2) t.Add(*t.f.index, k);
    };
    // The first inserts split the full leaf and find their leaf by descent.
    const uint64_t before = t.f.index->NotedLeafInserts();
    run(201, 6);
    EXPECT_GT(t.f.index->NotedLeafInserts(), before);

    t.Add(other, 207);
    t.Add(other, 208);
    run(209, 2);
    t.Check("after another object's inserts in the leaf");

    t.Delete(other, 214);
    t.Delete(other, 212);
    run(213, 2);
    t.Check("after another object's deletes in the leaf");

    for (int32_t i = 0; i < 60; ++i) t.Add(other, 218);
    run(217, 4);
    t.Check("after another object split the leaf");

    // Taken back: the entries made since the last apply, the noted leaf's
    // among them, and the pages split off since.
    t.f.pm.ApplyChanges(Session);
    const auto applied = t.model;
    const size_t records = t.f.table.Records.size();
    run(301, 3);
    for (int32_t i = 0; i < 60; ++i) t.Add(*t.f.index, 306);
    t.f.pm.CancelChanges(Session);
    t.model = applied;
    while (t.f.table.Records.size() > records) t.f.table.Records.erase(std::prev(t.f.table.Records.end()));
    run(303, 3);
    t.Check("after a roll-back");

    // Down to the root leaf, then runs again.
    while (t.model.size() > 4) t.Delete(other, std::next(t.model.begin(), 2)->first);
    run(401, 3);
    run(-9, 3);
    t.Check("after the tree shrank");
    for (int32_t i = 0; i < 300; ++i) t.Add(*t.f.index, 500 - i);
    t.Check("refilled falling");
}

TEST(RecordIndex, PositionCacheIsUsedOnlyWhileItMatches) {
    IndexFixture f({1, 2, 3});
    Walker w(f);
    TVOZIndexPositionCache cache;
    ASSERT_EQ(w.Step(grmNext, &cache, 5), grrOK);
    EXPECT_EQ(cache.IndexID, 7);
    EXPECT_EQ(cache.TableState, 5);
    EXPECT_EQ(cache.RecordID, f.Id(1));
    // A cached path that claims to be the record of key 3 is believed while
    // the table state matches ...
    TVOZIndexPositionCache lying;
    ASSERT_TRUE(f.index->GetLastPosition(Session, lying.Position));
    lying.IndexID = 7;
    lying.RecordID = f.Id(1);
    lying.TableState = 5;
    Walker a(f);
    a.info.FirstPosition = false;
    a.info.RecordID = f.Id(1);
    f.table.SetInt(a.buffer, 0, 1);
    EXPECT_EQ(a.Step(grmNext, &lying, 5), grrEOF);
    // ... and ignored once the table moved on.
    Walker b(f);
    b.info.FirstPosition = false;
    b.info.RecordID = f.Id(1);
    f.table.SetInt(b.buffer, 0, 1);
    ASSERT_TRUE(f.index->GetLastPosition(Session, lying.Position));
    lying.RecordID = f.Id(1);
    ASSERT_EQ(b.Step(grmNext, &lying, 6), grrOK);
    EXPECT_EQ(b.info.RecordID, f.Id(2));
}

TEST(RecordIndex, ClosestRecordOfAKeyThatIsGone) {
    IndexFixture f({1, 2, 2, 3});
    struct Case {
        int32_t Key;
        TVOZGetRecordMode Mode;
        TVOZGetRecordResult Result;
        int32_t FoundKey;
    };
    const Case cases[] = {
        {2, grmNext, grrOK, 3}, {2, grmPrior, grrOK, 1}, {3, grmNext, grrEOF, 0},
        {1, grmPrior, grrBOF, 0}, {0, grmNext, grrOK, 1}, {9, grmPrior, grrOK, 3},
    };
    for (const Case& c : cases) {
        Walker w(f);
        w.info.FirstPosition = false;
        f.table.SetInt(w.buffer, 0, c.Key);
        w.info.GetRecordMode = c.Mode;
        f.index->GetClosestRecordBuffer(Session, w.info, nullptr, 0);
        EXPECT_EQ(w.info.GetRecordResult, c.Result) << c.Key;
        if (c.Result == grrOK) {
            EXPECT_EQ(f.KeyOf(w.info.RecordID), c.FoundKey) << c.Key;
        } else {
            EXPECT_EQ(w.info.LastPosition, c.Result == grrEOF);
            EXPECT_EQ(w.info.FirstPosition, c.Result == grrBOF);
        }
    }
}

TEST(RecordIndex, RecordNumbersBothWays) {
    IndexFixture f({1, 2, 2, 3});
    const Bytes r1 = f.table.Records.at(f.Id(1));
    EXPECT_EQ(f.index->GetRecNoByRecordID(Session, f.Id(1), r1.data()), 1);
    EXPECT_EQ(f.index->GetRecNoByRecordID(Session, f.Id(3), f.table.Records.at(f.Id(3)).data()), 3);
    EXPECT_EQ(f.index->GetRecNoByRecordID(Session, f.Id(4), f.table.Records.at(f.Id(4)).data()), 4);
    const Bytes missing = f.Record(2);
    EXPECT_EQ(f.index->GetRecNoByRecordID(Session, f.Id(77), missing.data()), -1);
    EXPECT_EQ(f.index->GetRecordIDByRecNo(Session, 1), f.Id(1));
    EXPECT_EQ(f.index->GetRecordIDByRecNo(Session, 4), f.Id(4));
    struct Bad {
        int64_t RecNo;
        int32_t Code;
    };
    // Record numbers count from 1; 0 and below are refused like one past the end.
    for (const Bad& b : {Bad{5, 20075}, Bad{0, 20075}, Bad{-1, 20075}, Bad{INT64_MIN, 20075}}) {
        std::string message;
        EXPECT_EQ(NativeErrorOf([&] { f.index->GetRecordIDByRecNo(Session, b.RecNo); }, &message), b.Code) << b.RecNo;
        EXPECT_EQ(message, "Cannot set RecNo greater than RecordCount - Native error: 20075");
    }
    IndexFixture empty;
    std::string message;
    for (int64_t recNo : {int64_t{1}, int64_t{0}, int64_t{-3}}) {
        EXPECT_EQ(NativeErrorOf([&] { empty.index->GetRecordIDByRecNo(Session, recNo); }, &message), 20074);
        EXPECT_EQ(message, "Cannot retrieve record from empty index - Native error: 20074");
    }
}

TEST(RecordIndex, RecordNumbersAcrossManyLeaves) {
    IndexFixture f({}, false, 512);
    for (int32_t i = 0; i < 1200; ++i) f.Add((i * 37) % 600);
    // Index order: by key, equal keys by record id.
    std::vector<std::pair<int32_t, int32_t>> order;
    for (const auto& [id, rec] : f.table.Records) order.emplace_back(f.KeyOf(id), id.PageNo);
    std::sort(order.begin(), order.end());
    for (size_t n = 0; n < order.size(); n += 41) {
        const TVOZPageItemID id = f.Id(order[n].second);
        EXPECT_EQ(f.index->GetRecordIDByRecNo(Session, static_cast<int64_t>(n) + 1), id);
        EXPECT_EQ(f.index->GetRecNoByRecordID(Session, id, f.table.Records.at(id).data()), static_cast<int64_t>(n) + 1);
    }
    EXPECT_EQ(f.index->GetRecordIDByRecNo(Session, 1200), f.Id(order.back().second));
    EXPECT_EQ(NativeErrorOf([&] { f.index->GetRecordIDByRecNo(Session, 1201); }), 20075);
}

TEST(RecordIndex, PositionsFromBitmapNumbersLeadToTheirRecords) {
    IndexFixture f({}, false, 512);
    for (int32_t i = 0; i < 900; ++i) f.Add(i);
    const int32_t fanOut = f.index->GetMaxEntriesPerPage();
    EXPECT_EQ(fanOut, f.pm.PageDataSize() / (f.index->KeyRef()->ShortKeySize() + 4));
    TVOZKeyPath path;
    ASSERT_TRUE(f.index->GetFirstPosition(Session, path));
    int32_t n = 0;
    do {
        TVOZKeyPath rebuilt;
        rebuilt.FillItemsByBitmapRecNo(path.GetBitmapRecNoByIndexPosition(fanOut), fanOut);
        TVOZPageItemID id;
        f.index->GetRecordIDByIndexPosition(Session, rebuilt, id);
        EXPECT_EQ(f.KeyOf(id), n);
        ++n;
    } while (f.index->GetNextPosition(Session, path));
    EXPECT_EQ(n, 900);
    // A path that leads past the entries of a page is no position.
    TVOZKeyPath bad;
    bad.FillItemsByBitmapRecNo(fanOut, fanOut);
    TVOZPageItemID id;
    EXPECT_EQ(NativeErrorOf([&] { f.index->GetRecordIDByIndexPosition(Session, bad, id); }), 20068);
    EXPECT_EQ(NativeErrorOf([&] { f.index->GetRecordIDByIndexPosition(Session, TVOZKeyPath{}, id); }), 20068);
}

TEST(RecordIndex, PositionErrors) {
    IndexFixture f({1, 2});
    TVOZKeyPath empty, p;
    ASSERT_TRUE(f.index->GetFirstPosition(Session, p));
    EXPECT_EQ(NativeErrorOf([&] { f.index->GetNextPosition(Session, empty); }), 20069);
    EXPECT_EQ(NativeErrorOf([&] { f.index->GetPriorPosition(Session, empty); }), 20069);
    TVOZPageItemID id;
    EXPECT_EQ(NativeErrorOf([&] { f.index->GetRecordID(Session, empty, id); }), 20068);
    EXPECT_EQ(NativeErrorOf([&] { f.index->CompareRecordPositionsInIndex(nullptr, &p); }), 10384);
    EXPECT_EQ(NativeErrorOf([&] { f.index->CompareRecordPositionsInIndex(&p, nullptr); }), 10385);
    TVOZKeyPath last;
    ASSERT_TRUE(f.index->GetLastPosition(Session, last));
    EXPECT_EQ(f.index->CompareRecordPositionsInIndex(&p, &last), -1);
    EXPECT_EQ(f.index->CompareRecordPositionsInIndex(&last, &p), 1);
    // Off the ends the path stays where it was.
    EXPECT_FALSE(f.index->GetPriorPosition(Session, p));
    EXPECT_FALSE(f.index->GetNextPosition(Session, last));
    EXPECT_EQ(f.index->CompareRecordPositionsInIndex(&p, &last), -1);
}

TEST(RecordIndex, UniqueIndexRefusesASecondKeyButNotTheSameRow) {
    IndexFixture f({1, 2, 3}, true);
    const Bytes two = f.Record(2), four = f.Record(4);
    EXPECT_FALSE(f.index->CanInsertRecord(Session, two.data()));
    EXPECT_TRUE(f.index->CanInsertRecord(Session, four.data()));
    const Bytes& row2 = f.table.Records.at(f.Id(2));
    const Bytes row2Edited = f.Record(2, 99);
    EXPECT_TRUE(f.index->CanUpdateRecord(Session, row2.data(), row2Edited.data()));
    const Bytes toThree = f.Record(3), toFive = f.Record(5);
    EXPECT_FALSE(f.index->CanUpdateRecord(Session, row2.data(), toThree.data()));
    EXPECT_TRUE(f.index->CanUpdateRecord(Session, row2.data(), toFive.data()));
    // NULL equals NULL in a key: a second all-NULL key is a duplicate.
    const Bytes nulls = f.table.NewRecord();
    EXPECT_TRUE(f.index->CanInsertRecord(Session, nulls.data()));
    f.index->InsertRecord(Session, nulls.data(), f.Id(50));
    EXPECT_FALSE(f.index->CanInsertRecord(Session, nulls.data()));
    // The compare count is left as it was found: all columns.
    EXPECT_EQ(f.index->KeyRef()->CompareFieldCount(), f.index->KeyRef()->GetPartCount());

    IndexFixture plain({1, 2, 3});
    EXPECT_TRUE(plain.index->CanInsertRecord(Session, two.data()));
    f.index->DropIndex(Session);
    EXPECT_EQ(NativeErrorOf([&] { f.index->CanInsertRecord(Session, two.data()); }), 20126);
}

TEST(RecordIndex, RecordChangesMoveTheirEntries) {
    IndexFixture f({1, 2, 3});
    const Bytes old2 = f.table.Records.at(f.Id(2));
    const Bytes new2 = f.Record(9);
    // Before the new values are stored the old entry goes; after, the new one comes.
    f.index->UpdateRecord(Session, old2.data(), new2.data(), f.Id(2), true);
    f.table.Records[f.Id(2)] = new2;
    f.index->UpdateRecord(Session, old2.data(), new2.data(), f.Id(2), false);
    Walker w(f);
    EXPECT_EQ(w.Run(grmNext), (std::vector<int32_t>{1, 3, 9}));
    // An update that keeps the key leaves the entry alone.
    const Bytes same = f.Record(9, 5);
    f.index->UpdateRecord(Session, new2.data(), same.data(), f.Id(2), true);
    EXPECT_EQ(f.index->GetRecNoByRecordID(Session, f.Id(2), new2.data()), 3);
    // Entries that are not there.
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { f.index->UpdateRecord(Session, old2.data(), new2.data(), f.Id(2), true); },
                            &message),
              20250);
    EXPECT_EQ(message, "Index error: cannot delete entry. Entry not found - Native error: 20250");
    EXPECT_EQ(NativeErrorOf([&] { f.index->DeleteRecord(Session, old2.data(), f.Id(2)); }, &message), 20027);
    EXPECT_EQ(message, "Index error: cannot delete entry. Entry not found - Native error: 20027");
    f.index->DeleteRecord(Session, new2.data(), f.Id(2));
    Walker v(f);
    EXPECT_EQ(v.Run(grmNext), (std::vector<int32_t>{1, 3}));
}

TEST(RecordIndex, BuildFromRecordsEmptyAndDrop) {
    IndexFixture source({5, 4, 6});
    // A second index over the same table, filled from its records.
    auto def = MakeIndex({{"K", true}});
    def->SetObjectID(8);
    TVOZBTreeRecordIndex descending(&source.host);
    const TVOZRecordEnumerator records = [&](const TVOZRecordVisitor& visit) {
        for (const auto& [id, rec] : source.table.Records) visit(rec.data(), id);
    };
    source.pm.ApplyChanges(Session);
    const size_t pagesBefore = source.pm.storage.size();
    descending.CreateIndex(Session, *def, &records);
    EXPECT_NE(def->RootPageNo(), -1);
    EXPECT_EQ(descending.IndexDef()->RootPageNo(), def->RootPageNo());
    EXPECT_EQ(descending.GetRecordIDByRecNo(Session, 1), source.Id(3));  // key 6 first
    EXPECT_EQ(descending.GetRecordIDByRecNo(Session, 3), source.Id(2));  // key 4 last
    // Reopened from its definition, the same tree answers.
    TVOZBTreeRecordIndex reopened(&source.host);
    reopened.OpenIndex(*def);
    EXPECT_EQ(reopened.GetRecordIDByRecNo(Session, 2), source.Id(1));
    // Emptied: the root stays, with no entries.
    descending.EmptyIndex(Session);
    EXPECT_EQ(descending.IndexDef()->RootPageNo(), def->RootPageNo());
    EXPECT_EQ(NativeErrorOf([&] { descending.GetRecordIDByRecNo(Session, 1); }), 20074);
    // Rebuilt from the records, then dropped: every page goes back.
    descending.RebuildTemporaryIndex(Session, records);
    EXPECT_EQ(descending.GetRecordIDByRecNo(Session, 1), source.Id(3));
    descending.DropIndex(Session);
    source.pm.ApplyChanges(Session);
    EXPECT_EQ(source.pm.storage.size(), pagesBefore);
    EXPECT_EQ(descending.IndexDef()->RootPageNo(), -1);
    EXPECT_EQ(NativeErrorOf([&] { descending.DropIndex(Session); }), 20119);
    EXPECT_EQ(NativeErrorOf([&] { descending.EmptyIndex(Session); }), 20120);
    TVOZKeyPath p;
    EXPECT_EQ(NativeErrorOf([&] { descending.GetFirstPosition(Session, p); }), 20121);
    EXPECT_EQ(NativeErrorOf([&] { descending.GetLastPosition(Session, p); }), 20122);
    const Bytes r = source.Record(1);
    EXPECT_EQ(NativeErrorOf([&] { descending.GetIndexPosition(Session, source.Id(1), r.data(), p); }), 20124);
    EXPECT_EQ(NativeErrorOf([&] { descending.InsertRecord(Session, r.data(), source.Id(1)); }), 20127);
}

// Two keys compared are made in buffers of the index's full key size: on
// the stack up to a size, on the heap past it. Either way a key must be
// compared whole, to its last character, and on the columns asked.
TEST(RecordIndex, CompareRecordBuffersOfShortAndLongKeys) {
    struct Case {
        const char* Name;
        int32_t Chars;  // the text column's size
    };
    for (const Case& c : {Case{"short", 8}, Case{"medium", 60}, Case{"long", 300}}) {
        RecordTable table;
        table.Add("W", bftWideVarchar, c.Chars);
        table.Add("N", bftSignedInt32);
        MemoryPageManager pm(4096);
        IndexHost host(pm, table);
        auto def = MakeIndex({{"W"}, {"N"}});
        def->SetObjectID(7);
        TVOZBTreeRecordIndex index(&host);
        index.CreateIndex(Session, *def, nullptr);
        const std::u16string base(static_cast<size_t>(c.Chars - 1), u'k');
        const auto record = [&](const std::u16string& text, int32_t n) {
            Bytes r = table.NewRecord();
            table.SetWide(r, 0, text);
            table.SetInt(r, 1, n);
            return r;
        };
        const Bytes a = record(base, 1), same = record(base, 1), lastDiffers = record(base.substr(1) + u'm', 1),
                    otherNumber = record(base, 2);
        EXPECT_EQ(index.CompareRecordBuffersByIndex(a.data(), same.data(), 2), 0) << c.Name;
        EXPECT_LT(index.CompareRecordBuffersByIndex(a.data(), lastDiffers.data(), 2), 0) << c.Name;
        EXPECT_GT(index.CompareRecordBuffersByIndex(lastDiffers.data(), a.data(), 1), 0) << c.Name;
        EXPECT_LT(index.CompareRecordBuffersByIndex(a.data(), otherNumber.data(), 2), 0) << c.Name;
        EXPECT_EQ(index.CompareRecordBuffersByIndex(a.data(), otherNumber.data(), 1), 0) << c.Name;
    }
}

TEST(RecordIndex, CompareRecordBuffersAndConditions) {
    IndexFixture f({}, false, 4096, true);
    const Bytes a = f.Record(1, 5), b = f.Record(1, 7), c = f.Record(2, 0);
    EXPECT_LT(f.index->CompareRecordBuffersByIndex(a.data(), b.data(), 2), 0);
    EXPECT_EQ(f.index->CompareRecordBuffersByIndex(a.data(), b.data(), 1), 0);
    EXPECT_GT(f.index->CompareRecordBuffersByIndex(c.data(), b.data(), 1), 0);
    EXPECT_EQ(f.index->KeyRef()->CompareFieldCount(), 2);
    TVOZScanSearchCondition c1, c2;
    const std::map<TVOZSearchCondition, int32_t> expected = {{scNone, 0},       {scEqual, 0},         {scLower, 1},
                                                             {scLowerEqual, 1}, {scGreater, -1}, {scGreaterEqual, -1}};
    for (const auto& [op, result] : expected) {
        c1.Condition = op;
        EXPECT_EQ(f.index->CompareConditions(c1, c2), result) << int(op);
    }
}

}  // namespace
