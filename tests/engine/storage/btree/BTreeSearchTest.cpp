// Searches on one page: the binary search, the leaf's first and last
// matches of a condition, and the children a node looks at.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/storage/btree/BTreeFixture.h"
#include "tests/support/EngineErrors.h"

using namespace voz_btree_test;
using voz_test::NativeErrorOf;

namespace {

Bytes WordRef(uint16_t v) {
    Bytes b(2);
    rtl::StoreU16(b.data(), v);
    return b;
}

// A root leaf of a page index holding the keys 10, 20, 20, 20, 30 in
// entries 0-4, with the references 0-4.
struct LeafFixture {
    // A two-byte reference holding v, laid out by rtl::StoreU16; the fixtures give entry i the
    // reference WordRef(i), so a reference that is found names its own entry.
    LeafFixture() : pm(4096), tree(pm, key) {
        // Equal keys are ordered by reference, so the three 20s take entries 1-3 in insert order.
        // A 4096-byte page holds all five on the root leaf, so every expected position below is an
        // entry number of that one page.
        const int32_t keys[] = {10, 20, 20, 20, 30};
        for (uint16_t i = 0; i < 5; ++i) tree.Insert(IntKey(keys[i]).data(), WordRef(i).data());
    }
    // Members are built in declaration order, so pm and key exist before tree's constructor takes
    // them; moving tree above them would hand it unbuilt objects.
    MemoryPageManager pm;
    TVOZPageKeyRef key;
    Tree tree;
};

// Indexed by the condition's numeric value, so the names follow the enum starting at scNone; it
// only labels failure messages.
const char* Name(TVOZSearchCondition c) {
    static const char* const names[] = {"scNone", "scEqual", "scLower", "scGreater", "scLowerEqual", "scGreaterEqual"};
    return names[c];
}

TEST(BTreeSearch, FirstAndLastMatchOnALeaf) {
    struct Case {
        bool First;
        TVOZSearchCondition Operator;
        int32_t Key;
        // The expected entry of the root leaf; any negative value means FindByCondition must
        // return false and leave the path empty.
        int32_t Entry;  // -1: no match
    };
    // For example, first scGreater 20 skips the run in entries 1-3 and lands on 30 at entry 4.
    // Last scLower 25 ends the run at entry 3. scNone ignores the key and gives entry 0 or 4.
    const Case cases[] = {
        {true, scEqual, 20, 1},        {false, scEqual, 20, 3},       {true, scGreater, 20, 4},
        {false, scLower, 20, 0},       {true, scGreaterEqual, 25, 4}, {true, scLowerEqual, 5, -1},
        {false, scLowerEqual, 5, -1},  {true, scGreater, 30, -1},     {false, scGreater, 30, -1},
        {true, scEqual, 25, -1},       {false, scEqual, 25, -1},      {true, scLower, 10, -1},
        {false, scLower, 10, -1},      {true, scLower, 25, 0},        {false, scLower, 25, 3},
        {true, scLowerEqual, 20, 0},   {false, scLowerEqual, 20, 3},  {false, scLowerEqual, 40, 4},
        {true, scGreaterEqual, 20, 1}, {false, scGreaterEqual, 20, 4}, {true, scGreaterEqual, 31, -1},
        {false, scGreaterEqual, 31, -1}, {false, scGreater, 5, 4},    {true, scGreater, 5, 0},
        {true, scNone, 0, 0},          {false, scNone, 0, 4},
    };
    LeafFixture f;
    for (const Case& c : cases) {
        TVOZKeyPath path;
        const Bytes key = IntKey(c.Key);
        const bool found =
            f.tree.WithRoot([&](TVOZBTreePage& r) { return r.FindByCondition(Session, c.First, key.data(), c.Operator, path); });
        SCOPED_TRACE(std::string(c.First ? "first " : "last ") + Name(c.Operator) + " " + std::to_string(c.Key));
        EXPECT_EQ(found, c.Entry >= 0);
        if (c.Entry < 0) {
            EXPECT_EQ(path.Count, 0);
            continue;
        }
        // The root is a leaf, so a hit is a path of one item: the root's page, the entry and the
        // page's entry count.
        ASSERT_EQ(path.Count, 1);
        EXPECT_EQ(path.Items[0].PageNo, f.tree.rootNo);
        EXPECT_EQ(path.Items[0].EntryNo, c.Entry);
        EXPECT_EQ(path.Items[0].EntryCount, 5);
    }
}

TEST(BTreeSearch, PageSearchPositions) {
    LeafFixture f;
    struct Case {
        int32_t Key;
        TVOZKeySearchType Type;
        int32_t Position;
        TVOZKeyPathPosition PositionType;
    };
    // A search past the last entry makes the next one look at the last
    // entry first: each search after one past the end must still find
    // its own place.
    const Case cases[] = {
        {40, kstAny, 5, kppBeforeKey}, {5, kstAny, 0, kppBeforeKey},   {25, kstFirst, 4, kppBeforeKey},
        {20, kstFirst, 1, kppOnKey},   {20, kstLast, 3, kppOnKey},     {10, kstLast, 0, kppOnKey},
        {30, kstFirst, 4, kppOnKey},   {31, kstAny, 5, kppBeforeKey},  {30, kstAny, 4, kppOnKey},
        {41, kstAny, 5, kppBeforeKey}, {42, kstFirst, 5, kppBeforeKey}, {29, kstLast, 4, kppBeforeKey},
        {50, kstLast, 5, kppBeforeKey}, {20, kstFirst, 1, kppOnKey},
    };
    // Cases run in the order listed against one page, so a case that goes past the end also sets
    // up the next one.
    f.tree.WithRoot([&](TVOZBTreePage& r) {
        for (const Case& c : cases) {
            TVOZKeyPathPosition pt = kppUnknown;
            const Bytes key = IntKey(c.Key);
            // The result is an insert position: 5 is one past the last entry. kstFirst and kstLast
            // pick the ends of a run of equal keys, so 20 gives 1 or 3 with kppOnKey. A missing
            // key such as 25 gives the following entry, 4, with kppBeforeKey.
            EXPECT_EQ(r.Controller().GetKeyPosition(true, Session, key.data(), nullptr, 0, &pt, c.Type), c.Position)
                << c.Key;
            EXPECT_EQ(pt, c.PositionType) << c.Key;
        }
        return 0;
    });
    // Exact entries are found by key and reference, or by the reference alone.
    f.tree.WithRoot([&](TVOZBTreePage& r) {
        // Set to -2 so the test can see the call overwrite it; a miss writes -1. Key 20 with
        // reference 4 misses because entry 4 holds key 30.
        int32_t entry = -2;
        EXPECT_TRUE(r.LeafController().FindEntryOnPage(Session, IntKey(20).data(), WordRef(3).data(), entry));
        EXPECT_EQ(entry, 3);
        EXPECT_FALSE(r.LeafController().FindEntryOnPage(Session, IntKey(20).data(), WordRef(4).data(), entry));
        EXPECT_EQ(entry, -1);
        // With a null key the page is matched by reference alone, so reference 4 finds entry 4
        // whatever its key.
        EXPECT_TRUE(r.LeafController().FindEntryOnPage(Session, nullptr, WordRef(4).data(), entry));
        EXPECT_EQ(entry, 4);
        EXPECT_FALSE(r.LeafController().FindEntryOnPage(Session, nullptr, WordRef(9).data(), entry));
        return 0;
    });
}

// Equal keys are ordered by their record ids: (7, (1,2)) belongs between
// (7, (1,1)) and (7, (1,3)).
TEST(BTreeSearch, EqualKeysAreOrderedByReference) {
    MemoryPageManager pm(4096);
    TVOZPageKeyRef key;
    // Six-byte references hold record ids; the ids are inserted out of order so that the walk
    // shows they were sorted.
    key.SetReferenceSize(6);
    Tree tree(pm, key);
    for (TVOZPageItemID id : {TVOZPageItemID{2, 0}, TVOZPageItemID{1, 1}, TVOZPageItemID{1, 3}})
        tree.Insert(IntKey(7).data(), Stored(id).data());
    EXPECT_EQ(tree.Walk(true), (std::vector<Bytes>{Stored({1, 1}), Stored({1, 3}), Stored({2, 0})}));
    tree.WithRoot([&](TVOZBTreePage& r) {
        // Past the end by the reference alone, then back inside the run.
        const struct {
            TVOZPageItemID Id;
            int32_t Position;
        } cases[] = {{{1, 2}, 1}, {{2, 1}, 3}, {{1, 2}, 1}, {{3, 0}, 3}, {{0, 9}, 0}};
        for (const auto& c : cases) {
            TVOZKeyPathPosition pt = kppUnknown;
            EXPECT_EQ(r.Controller().GetKeyPosition(true, Session, IntKey(7).data(), Stored(c.Id).data(), 0, &pt, kstAny),
                      c.Position);
            EXPECT_EQ(pt, kppBeforeKey);
        }
        return 0;
    });
}

// A node with the separators -, 50, 80 over children 0-2.
TEST(BTreeSearch, ChildrenANodeLooksAt) {
    MemoryPageManager pm(4096);
    TVOZPageKeyRef key;
    TVOZBTreePage owner(&pm, &key);
    TVOZBTreePageHold node(owner);
    // The node is built by hand: a new page made root, turned into a node, with entries pointing
    // at child pages 100-102.
    owner.AddIndexPage(Session, node.Ptr());
    node->InitAsRoot();
    node->SetIsLeaf(false);
    Bytes child(4);
    for (int32_t i = 0; i < 3; ++i) {
        rtl::StoreI32(child.data(), 100 + i);
        // Entry 0 takes a null key, which the page stores as zeros, as the next check shows.
        node->NodeController().InsertEntry(i == 0 ? nullptr : IntKey(i == 1 ? 50 : 80).data(), child.data(), i);
    }
    EXPECT_EQ(Bytes(node->GetPKey(0), node->GetPKey(0) + 4), Bytes(4, 0));
    EXPECT_EQ(node->NodeController().ChildPageNo(2), 102);
    struct Case {
        TVOZSearchCondition Condition;
        int32_t Key;
        int32_t Start, End;
    };
    const Case cases[] = {
        {scEqual, 50, 0, 1},   {scEqual, 60, 1, 1},        {scLower, 50, 0, 0},        {scGreaterEqual, 80, 1, 2},
        {scEqual, 10, 0, 0},   {scEqual, 90, 2, 2},        {scEqual, 80, 1, 2},        {scGreater, 50, 1, 2},
        {scGreater, 30, 0, 2}, {scLowerEqual, 50, 0, 1},   {scLowerEqual, 49, 0, 0},   {scLower, 90, 0, 2},
        {scGreaterEqual, 10, 0, 2}, {scNone, 50, 0, 2},
    };
    for (const Case& c : cases) {
        int32_t start = -9, end = -9;
        node->NodeController().GetChildPagesToCheck(Session, IntKey(c.Key).data(), c.Condition, start, end);
        EXPECT_EQ(start, c.Start) << Name(c.Condition) << " " << c.Key;
        EXPECT_EQ(end, c.End) << Name(c.Condition) << " " << c.Key;
    }
    int32_t start = -9, end = -9;
    // A null key gives the full range 0-2 whatever the condition.
    node->NodeController().GetChildPagesToCheck(Session, nullptr, scEqual, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
}

TEST(BTreeSearch, EmptyRootAndNodeOperationsOnALeaf) {
    MemoryPageManager pm(4096);
    TVOZPageKeyRef key;
    Tree tree(pm, key);
    tree.WithRoot([&](TVOZBTreePage& r) {
        TVOZKeyPath path;
        EXPECT_TRUE(r.IsRoot());
        EXPECT_TRUE(r.IsLeaf());
        // On an empty root leaf every lookup returns false and leaves the path empty.
        EXPECT_FALSE(r.FindByCondition(Session, true, IntKey(1).data(), scNone, path));
        EXPECT_FALSE(r.GetFirstPosition(Session, path));
        EXPECT_FALSE(r.GetLastPosition(Session, path));
        EXPECT_FALSE(r.FindEntry(Session, IntKey(1).data(), WordRef(1).data(), path));
        EXPECT_FALSE(r.DeleteLeafEntry(Session, IntKey(1).data(), WordRef(1).data(), path));
        EXPECT_EQ(path.Count, 0);
        std::string message;
        // Node operations on a leaf and a delete from an empty page raise engine errors. The test
        // checks each code and, for two of them, the message text.
        EXPECT_EQ(NativeErrorOf([&] { r.InsertNodeEntry(Session, IntKey(1).data(), WordRef(1).data(), path); }, &message), 20020);
        EXPECT_EQ(message, "Internal index error - Native error: 20020");
        EXPECT_EQ(NativeErrorOf([&] { r.DeleteNodeEntry(Session, path, true); }), 20024);
        EXPECT_EQ(NativeErrorOf([&] { r.Controller().DeleteEntry(0); }, &message), 20025);
        EXPECT_EQ(message, "Index error: page is empty - Native error: 20025");
        return 0;
    });
    // The commit at the end fails if a page taken during the test was not put back.
    pm.ApplyChanges(Session);
}

}  // namespace
