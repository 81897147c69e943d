// The record index's searches by condition over trees of three levels
// whose runs of equal keys cross leaves and nodes: the descent that
// follows each node's first child to try must find what the general
// search finds (debug builds check both against each other at every
// search), fall back to it where a later child holds the answer, and say
// "nothing" only where nothing meets the condition.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/engine/storage/btree/RecordIndexFixture.h"

using namespace voz_btree_test;

// Named: the suite's files are compiled as one.
namespace record_index_descent_test {

std::unique_ptr<TVOZScanSearchCondition> Cond(const IndexFixture& f, TVOZSearchCondition op, int32_t k) {
    auto c = std::make_unique<TVOZScanSearchCondition>();
    c->Condition = op;
    c->KeyFieldCount = 1;
    c->IndexID = 7;
    const Bytes record = f.Record(k);
    std::memcpy(c->AllocKeyRecordBuffer(static_cast<int32_t>(record.size())), record.data(), record.size());
    return c;
}

bool Meets(int32_t key, TVOZSearchCondition op, int32_t k) {
    switch (op) {
        case scEqual: return key == k;
        case scLower: return key < k;
        case scLowerEqual: return key <= k;
        case scGreater: return key > k;
        case scGreaterEqual: return key >= k;
        default: return true;
    }
}

// The first keys a scan from the condition alone meets, at most Limit.
std::vector<int32_t> Scan(IndexFixture& f, bool forward, const TVOZScanSearchCondition& start, size_t limit) {
    auto info = f.index->CreateSearchInfo();
    std::vector<int32_t> keys;
    TVOZPageItemID id;
    for (bool restart = true; keys.size() < limit; restart = false) {
        if (!f.index->FindRecord(voz_btree_test::Session, restart, forward, &start, nullptr, nullptr, id,
                                 info.get()))
            break;
        keys.push_back(f.KeyOf(id));
    }
    f.index->FreeSearchInfo(info);
    return keys;
}

// What those scans must meet: the keys that meet the condition, in order.
std::vector<int32_t> Expected(std::vector<int32_t> keys, bool forward, TVOZSearchCondition op, int32_t k,
                              size_t limit) {
    std::vector<int32_t> out;
    std::sort(keys.begin(), keys.end());
    if (!forward) std::reverse(keys.begin(), keys.end());
    for (int32_t key : keys)
        if (Meets(key, op, k) && out.size() < limit) out.push_back(key);
    return out;
}

struct TreeCase {
    const char* Name;
    int32_t Count;
    int32_t RunLength;  // key i / RunLength: runs of equal keys
};

TEST(RecordIndexDescent, SearchesByConditionFindWhatTheIndexHolds) {
    // 512-byte pages hold a few dozen entries: thousands of entries make
    // three levels, and runs longer than a leaf tie with separators.
    const TreeCase trees[] = {
        {"unique keys", 3000, 1},
        {"runs shorter than a leaf", 3000, 7},
        {"runs across leaves", 3000, 90},
        {"runs across nodes", 4000, 1500},
    };
    const TVOZSearchCondition ops[] = {scEqual, scLower, scLowerEqual, scGreater, scGreaterEqual};
    constexpr size_t Limit = 5;
    for (const TreeCase& tree : trees) {
        IndexFixture f({}, false, 512);
        std::vector<int32_t> keys;
        // Every third key is left out of the sequence, so that some keys
        // searched for lie between runs.
        for (int32_t i = 0; i < tree.Count; ++i) {
            const int32_t key = (i / tree.RunLength) * 3;
            keys.push_back(key);
            f.Add(key);
        }
        const int32_t top = keys.back();
        const std::vector<int32_t> searched = {-5, 0, 1, 3, top / 2, top / 2 + 1, top - 3, top, top + 1};
        for (TVOZSearchCondition op : ops)
            for (int32_t k : searched)
                for (bool forward : {true, false}) {
                    const auto start = Cond(f, op, k);
                    EXPECT_EQ(Scan(f, forward, *start, Limit), Expected(keys, forward, op, k, Limit))
                        << tree.Name << " op " << op << " key " << k << (forward ? " forward" : " backward");
                }
    }
}

// A search between two that change the tree: the nodes a descent read
// through its memos are voided by the splits and merges in between.
TEST(RecordIndexDescent, SearchesBetweenChangesFindTheChangedTree) {
    IndexFixture f({}, false, 512);
    std::vector<int32_t> keys;
    std::vector<TVOZPageItemID> ids;
    const auto check = [&](const char* when) {
        for (int32_t k : {0, 10, 11, 500}) {
            const auto eq = Cond(f, scEqual, k);
            EXPECT_EQ(Scan(f, true, *eq, 3), Expected(keys, true, scEqual, k, 3)) << when << " key " << k;
            const auto ge = Cond(f, scGreaterEqual, k);
            EXPECT_EQ(Scan(f, false, *ge, 3), Expected(keys, false, scGreaterEqual, k, 3)) << when << " key " << k;
        }
    };
    for (int32_t i = 0; i < 1500; ++i) {
        keys.push_back(i % 600);
        ids.push_back(f.Add(i % 600));
        if (i % 250 == 0) check("growing");
    }
    for (size_t i = 0; i + 1 < ids.size(); i += 2) {
        f.index->DeleteRecord(voz_btree_test::Session, f.table.Records.at(ids[i]).data(), ids[i]);
        keys.erase(std::find(keys.begin(), keys.end(), f.KeyOf(ids[i])));
        f.table.Records.erase(ids[i]);
        if (i % 300 == 0) check("shrinking");
    }
    check("shrunk");
}

// Look-ups that come back to leaves take them, and the nodes above them,
// from the index's memos without asking the cache; once the cache has let
// its pages go the memos no longer hold, and the look-ups read the pages
// again and still find their records.
TEST(RecordIndexDescent, LookUpsComeBackToTheirLeavesUntilTheCacheLetsThemGo) {
    IndexFixture f({}, true, 512);
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < 2000; ++i) {
        keys.push_back(i);
        f.Add(i);
    }
    f.pm.ApplyChanges(voz_btree_test::Session);
    const int32_t looked[] = {3, 1500, 700, 1999, 4};
    const auto lookUps = [&](const char* when) {
        for (int32_t k : looked) {
            const auto eq = Cond(f, scEqual, k);
            // One step: the first entry and the range's end, two descents.
            EXPECT_EQ(Scan(f, true, *eq, 1), std::vector<int32_t>{k}) << when << " key " << k;
        }
    };
    lookUps("first");
#ifdef NDEBUG
    // (Debug builds run the general search beside each descent, which asks.)
    const int64_t afterFirst = f.pm.gets;
    lookUps("again");
    lookUps("once more");
    EXPECT_EQ(f.pm.gets, afterFirst) << "look-ups coming back to their leaves ask the cache nothing";
#else
    lookUps("again");
#endif
    const int64_t beforeLettingGo = f.pm.gets;
    // The pages go: a memo that still recalled one would read freed memory.
    f.pm.ForgetCleanPages();
    lookUps("after the cache let go");
    EXPECT_GT(f.pm.gets, beforeLettingGo) << "pages the cache let go are read again";
    lookUps("back again");
}

}  // namespace record_index_descent_test
