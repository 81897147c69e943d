// The shape of trees: how a root splits, how pages merge and the tree
// shrinks, the key size a page size allows, and damaged trees that must
// raise engine errors instead of looping, recursing or merging a page
// into itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/storage/btree/BTreeFixture.h"
#include "engine/foundation/VOZMemory.h"
#include "tests/support/EngineErrors.h"

using namespace voz_btree_test;
using voz_test::NativeErrorOf;

namespace {

// Keys of a fixed size ordered as unsigned bytes; references of a fixed
// size as the trees compare them.
class BytesKeyRef : public TVOZBTreeKeyRef {
public:
    BytesKeyRef(int32_t keySize, uint16_t referenceSize) {
        FShortKeySize = FFullKeySize = keySize;
        FReferenceSize = referenceSize;
    }
    int32_t CompareShortKeys(const uint8_t* a, const uint8_t* b, bool, int32_t, const uint8_t*,
                             const uint8_t*) override {
        return CompareFullKeys(a, b);
    }
    int32_t CompareFullKeys(const uint8_t* a, const uint8_t* b) override {
        const int c = std::memcmp(a, b, static_cast<size_t>(FShortKeySize));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
};

// Key v of a BytesKeyRef: big-endian, so that byte order is number order.
Bytes BigEndianKey(int32_t size, uint32_t v) {
    Bytes b(static_cast<size_t>(size), 0);
    for (int32_t i = 0; i < 4 && i < size; ++i) b[static_cast<size_t>(size - 1 - i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}
// Reference v: a record id at size 6, else big-endian bytes (compared as
// unsigned bytes).
Bytes Ref(uint16_t size, uint32_t v) {
    if (size == TVOZPageItemID::StoredSize) return Stored({static_cast<int32_t>(v >> 16), static_cast<uint16_t>(v)});
    Bytes b(size, 0);
    for (uint16_t i = 0; i < size && i < 4; ++i) b[size - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

// No page of the manager is lent out.
void ExpectNothingHeld(const MemoryPageManager& pm) {
    const TVOZSortedPageList& shared = pm.SharedPages();
    for (int32_t i = 0; i < shared.Count(); ++i) EXPECT_EQ(shared.Items(i)->UseCount(), 0) << shared.Items(i)->PageNo();
    if (const TVOZSortedPageList* dirty = pm.SessionDirtyPages(Session)) {
        for (int32_t i = 0; i < dirty->Count(); ++i) EXPECT_EQ(dirty->Items(i)->UseCount(), 0) << dirty->Items(i)->PageNo();
    }
}

// Page size 102 (data 62): leaf entries of 5 + 6 bytes, four to a page;
// the fifth overflows.
TEST(BTreeShape, ARootOfFiveEntriesSplitsInTwoAndThree) {
    MemoryPageManager pm(102);
    BytesKeyRef key(5, 6);
    Tree tree(pm, key);
    for (uint32_t v : {50u, 10u, 40u, 20u}) tree.Insert(BigEndianKey(5, v).data(), Ref(6, v).data());
    tree.WithRoot([&](TVOZBTreePage& r) {
        EXPECT_TRUE(r.IsLeaf());
        EXPECT_EQ(r.EntryCount(), 4);
        return 0;
    });
    TVOZKeyPath path;
    tree.WithRoot([&](TVOZBTreePage& r) {
        r.InsertLeafEntry(Session, BigEndianKey(5, 30).data(), Ref(6, 30).data(), path);
        EXPECT_EQ(r.PageNo(), tree.rootNo);
        EXPECT_TRUE(r.IsRoot());
        EXPECT_FALSE(r.IsLeaf());
        if (r.EntryCount() != 2) {
            ADD_FAILURE() << r.EntryCount() << " root entries";
            return 0;
        }
        EXPECT_EQ(Bytes(r.GetPKey(0), r.GetPKey(0) + 5), Bytes(5, 0));  // no key in the first entry
        EXPECT_EQ(Bytes(r.GetPKey(1), r.GetPKey(1) + 5), BigEndianKey(5, 30));
        const int32_t a = r.NodeController().ChildPageNo(0), b = r.NodeController().ChildPageNo(1);
        TVOZBTreePageHold left(r), right(r);
        r.GetIndexPage(Session, a, left.Ptr());
        r.GetIndexPage(Session, b, right.Ptr());
        EXPECT_TRUE(left->IsLeaf());
        EXPECT_FALSE(left->IsRoot());
        EXPECT_EQ(left->EntryCount(), 2);
        EXPECT_EQ(right->EntryCount(), 3);
        EXPECT_EQ(left->LeftPageNo(), -1);
        EXPECT_EQ(left->RightPageNo(), b);
        EXPECT_EQ(right->LeftPageNo(), a);
        EXPECT_EQ(right->RightPageNo(), -1);
        EXPECT_EQ(right->KeyPrefixSize(), 5);
        return 0;
    });
    EXPECT_EQ(tree.Walk(true), (std::vector<Bytes>{Ref(6, 10), Ref(6, 20), Ref(6, 30), Ref(6, 40), Ref(6, 50)}));
    tree.Check();
    ExpectNothingHeld(pm);
}

// The entry counts of the leaves, from the first to the last.
std::vector<int32_t> LeafCounts(Tree& tree) {
    TVOZKeyPath start;
    std::vector<int32_t> counts;
    if (!tree.WithRoot([&](TVOZBTreePage& r) { return r.GetFirstPosition(Session, start); })) return counts;
    for (int32_t no = start.Items[static_cast<size_t>(start.Count - 1)].PageNo; no != -1;) {
        TVOZBTreePageHold leaf(tree.owner);
        tree.owner.GetIndexPage(Session, no, leaf.Ptr());
        counts.push_back(leaf->EntryCount());
        no = leaf->RightPageNo();
    }
    return counts;
}

// Keys that come in ascending order land past the last entry of the last
// leaf: its split leaves it full and starts the next leaf with the new
// entry, so the tree ends up full (the root's own split, in the middle,
// aside). Nodes above fill the same way, several levels deep. An overflow
// anywhere else still splits in the middle, with room on both sides for
// the keys to come.
TEST(BTreeShape, AscendingKeysFillTheirLeavesOtherKeysSplitInTheMiddle) {
    MemoryPageManager pm(102);
    BytesKeyRef key(5, 6);
    Tree tree(pm, key);
    const uint32_t n = 200;
    for (uint32_t v = 1; v <= n; ++v) tree.Insert(BigEndianKey(5, v * 10).data(), Ref(6, v).data());
    tree.Check();
    EXPECT_GE(tree.Depth(), 3);
    std::vector<int32_t> counts = LeafCounts(tree);
    ASSERT_GE(counts.size(), 3u);
    // The root split left 2 and 3; every later leaf but the last is full.
    EXPECT_EQ(counts.front(), 2);
    for (size_t i = 1; i + 1 < counts.size(); ++i) EXPECT_EQ(counts[i], 4) << "leaf " << i;
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), int32_t(n));
    // Half-full leaves would take twice the pages.
    EXPECT_LE(counts.size(), size_t(n / 4 + 2));

    // A key between two full leaves overflows the one it lands in, which
    // splits in the middle: 2 and 3.
    const std::vector<int32_t> before = counts;
    tree.Insert(BigEndianKey(5, 105).data(), Ref(6, 1000).data());
    tree.Check();
    counts = LeafCounts(tree);
    ASSERT_EQ(counts.size(), before.size() + 1);
    size_t split = 0;
    while (split < before.size() && counts[split] == before[split]) ++split;
    ASSERT_LT(split + 1, counts.size());
    EXPECT_EQ(counts[split], 2);
    EXPECT_EQ(counts[split + 1], 3);

    // Every key is there once, in order.
    std::vector<Bytes> expected;
    for (uint32_t v = 1; v <= n; ++v) {
        expected.push_back(Ref(6, v));
        if (v == 10) expected.push_back(Ref(6, 1000));
    }
    EXPECT_EQ(tree.Walk(true), expected);
    ExpectNothingHeld(pm);
}

// Keys in random order land inside the tree, but for the few that are
// greater than all before them, and the pages they overflow split in the
// middle: the leaves end at least half full.
TEST(BTreeShape, KeysInRandomOrderKeepLeavesAtLeastHalfFull) {
    MemoryPageManager pm(102);
    BytesKeyRef key(5, 6);
    Tree tree(pm, key);
    std::vector<uint32_t> values(300);
    std::iota(values.begin(), values.end(), 1u);
    std::shuffle(values.begin(), values.end(), std::mt19937(7));
    for (uint32_t v : values) tree.Insert(BigEndianKey(5, v).data(), Ref(6, v).data());
    tree.Check();
    const std::vector<int32_t> counts = LeafCounts(tree);
    for (size_t i = 0; i < counts.size(); ++i) EXPECT_GE(counts[i], 2) << "leaf " << i;
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 300);
    ExpectNothingHeld(pm);
}

// A few keys, each taking entries with ascending references in turn (an
// index on a column of few values, rows added in the order of their
// ids): every insert lands after the last entry of its key's run, inside
// the tree. A leaf that holds only that run before the new entry gets no
// more entries there: it keeps them all, and its fill is for good. The
// leaves end nearly full, where splits in the middle leave half of each
// run's leaves empty.
TEST(BTreeShape, RunsOfEqualKeysGrowingAtTheirEndsKeepTheirLeavesFull) {
    MemoryPageManager pm(512);  // data 472: 42 entries of 11 bytes
    BytesKeyRef key(5, 6);
    Tree tree(pm, key);
    const uint32_t keys = 7, perKey = 300;
    for (uint32_t r = 1; r <= perKey; ++r)
        for (uint32_t k = 0; k < keys; ++k) tree.Insert(BigEndianKey(5, (k * 5) % keys).data(), Ref(6, r).data());
    tree.Check();
    const std::vector<int32_t> counts = LeafCounts(tree);
    ASSERT_EQ(std::accumulate(counts.begin(), counts.end(), 0), int32_t(keys * perKey));
    // A run's last leaf, the leaves where two runs meet and the leaves of
    // the root's split may be part full; about two a key.
    const int32_t full = 42;
    int32_t partFull = 0;
    for (int32_t c : counts) partFull += c < full - 1;
    EXPECT_LE(partFull, int32_t(2 * keys + 2)) << counts.size() << " leaves";
    EXPECT_LE(counts.size(), size_t(keys * perKey / full + 2 * keys + 2));

    std::vector<Bytes> expected;
    for (uint32_t k = 0; k < keys; ++k)
        for (uint32_t r = 1; r <= perKey; ++r) expected.push_back(Ref(6, r));
    EXPECT_EQ(tree.Walk(true), expected);
    ExpectNothingHeld(pm);
}

// The insert that overflows a page grows its buffer until the page
// splits; after the split every page of the tree, in the cache or not,
// holds a buffer of a page's size again, of the cache's pool where it has
// one: the heap does not keep a block per split.
TEST(BTreeShape, SplitPagesGoBackToBuffersOfAPagesSize) {
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "pooled buffers" : "heap buffers");
        MemoryPageManager pm(512);
        if (pooled) pm.UseBufferPool();
        BytesKeyRef key(5, 6);
        Tree tree(pm, key);
        std::vector<uint32_t> values(2000);
        std::iota(values.begin(), values.end(), 1u);
        std::shuffle(values.begin(), values.end(), std::mt19937(11));
        for (uint32_t v : values) tree.Insert(BigEndianKey(5, v).data(), Ref(6, v).data());
        tree.Check();
        ASSERT_GT(pm.storage.size(), 40u);  // splits at every level
        for (const auto& [no, bytes] : pm.storage) {
            TVOZPageHandle page = pm.GetPage(Session, no, ptAnyPage, true);
            SCOPED_TRACE(no);
            ASSERT_TRUE(page->OwnBuffer());
            if (pooled)
                EXPECT_TRUE(pm.BufferPool()->Owns(page->PageBuffer()));
            else
                EXPECT_EQ(MemoryManager().GetMemoryBufferSize(page->PageBuffer()), 512);
        }
        ExpectNothingHeld(pm);
    }
}

// Page size 4096 (data 4056), short key 5: leaf entries of 11 bytes.
TEST(BTreeShape, CapacityRules) {
    struct Case {
        int32_t Count;
        bool CanAdd, Overflow, Underflow;
    };
    // 367 fit and the 368th overflows; below half of 4038 bytes (183
    // entries or fewer) a page underflows.
    const Case cases[] = {{0, true, false, true},       {183, true, false, true},   {184, true, false, false},
                          {366, true, false, false},    {367, false, false, false}, {368, false, true, false}};
    MemoryPageManager pm(4096);
    BytesKeyRef key(5, 6);
    TVOZBTreePage owner(&pm, &key);
    TVOZBTreePageHold a(owner), b(owner);
    owner.AddIndexPage(Session, a.Ptr());
    owner.AddIndexPage(Session, b.Ptr());
    a->InitAsRoot();
    b->InitAsRoot();
    a->EnlargePageBuffer(4096 + 11);
    for (const Case& c : cases) {
        a->SetEntryCount(static_cast<uint16_t>(c.Count));
        EXPECT_EQ(a->Controller().CanAddEntry(), c.CanAdd) << c.Count;
        EXPECT_EQ(a->Controller().IsOverflow(), c.Overflow) << c.Count;
        EXPECT_EQ(a->Controller().CanUnderflow(), c.Underflow) << c.Count;
    }
    // Two pages merge when their entries fit one page with a byte to spare.
    a->SetEntryCount(200);
    b->SetEntryCount(167);
    EXPECT_TRUE(a->Controller().CanMergeWithPage(*b));
    b->SetEntryCount(168);
    EXPECT_FALSE(a->Controller().CanMergeWithPage(*b));
    // A page without entries always goes.
    b->SetEntryCount(367);
    a->SetEntryCount(0);
    EXPECT_TRUE(a->Controller().CanMergeWithPage(*b));
    a->SetEntryCount(0);
    b->SetEntryCount(0);
}

// A run of equal keys over several leaves: every entry of it is found, the
// children of the run being tried one after the other.
TEST(BTreeShape, ARunOfEqualKeysAcrossLeavesIsSearchedChildByChild) {
    MemoryPageManager pm(102);
    BytesKeyRef key(5, 6);
    Tree tree(pm, key);
    tree.Insert(BigEndianKey(5, 1).data(), Ref(6, 100).data());
    for (uint32_t r = 1; r <= 20; ++r) tree.Insert(BigEndianKey(5, 7).data(), Ref(6, r * 2).data());
    tree.Insert(BigEndianKey(5, 9).data(), Ref(6, 100).data());
    tree.Insert(BigEndianKey(5, 7).data(), Ref(6, 13).data());  // between (7, 12) and (7, 14)
    ASSERT_GE(tree.Depth(), 3);
    std::vector<Bytes> expected{Ref(6, 100)};
    for (uint32_t r = 1; r <= 20; ++r) {
        expected.push_back(Ref(6, r * 2));
        if (r == 6) expected.push_back(Ref(6, 13));
    }
    expected.push_back(Ref(6, 100));
    EXPECT_EQ(tree.Walk(true), expected);
    tree.Check();
    for (uint32_t r = 1; r <= 21; ++r) {
        const uint32_t ref = r == 21 ? 13 : r * 2;
        TVOZKeyPath path;
        ASSERT_TRUE(tree.WithRoot([&](TVOZBTreePage& root) { return root.FindEntry(Session, BigEndianKey(5, 7).data(), Ref(6, ref).data(), path); })) << ref;
        const TVOZKeyPathItem leaf = path.Items[static_cast<size_t>(path.Count - 1)];
        EXPECT_EQ(path.Items[0].PageNo, tree.rootNo);
        TVOZBTreePageHold page(tree.owner);
        tree.owner.GetIndexPage(Session, leaf.PageNo, page.Ptr());
        EXPECT_EQ(Bytes(page->GetPReference(leaf.EntryNo), page->GetPReference(leaf.EntryNo) + 6), Ref(6, ref));
        EXPECT_EQ(leaf.EntryCount, page->EntryCount());
    }
    TVOZKeyPath path;
    EXPECT_FALSE(tree.WithRoot([&](TVOZBTreePage& root) { return root.FindEntry(Session, BigEndianKey(5, 7).data(), Ref(6, 15).data(), path); }));
    EXPECT_EQ(path.Count, 0);
    ExpectNothingHeld(pm);
}

// The largest key a page size allows gives trees that split, merge and
// shrink soundly down to their four entries a page; a byte more is refused.
TEST(BTreeShape, KeysThatLeaveFewerThanFourEntriesToAPageAreRefused) {
    struct Case {
        uint16_t PageSize;
        uint16_t ReferenceSize;
        int32_t MaxKey;
    };
    // (data − 18) div 4, less the larger of the leaf and node reference.
    const Case cases[] = {{102, 6, 5}, {98, 2, 6}, {4096, 6, 1003}, {256, 2, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.PageSize);
        EXPECT_EQ(TVOZBTreePage::MaxShortKeySize(c.PageSize - 40, c.ReferenceSize), c.MaxKey);
        MemoryPageManager pm(c.PageSize);
        BytesKeyRef tooLong(c.MaxKey + 1, c.ReferenceSize);
        TVOZBTreePage owner(&pm, &tooLong);
        TVOZBTreePageHold root(owner);
        owner.AddIndexPage(Session, root.Ptr());
        std::string message;
        EXPECT_EQ(NativeErrorOf([&] { root->InitAsRoot(); }, &message), 20036);
        EXPECT_NE(message.find("Index key too long for the page size. Key size = " + std::to_string(c.MaxKey + 1) +
                               " bytes, at most " + std::to_string(c.MaxKey) + " bytes allowed"),
                  std::string::npos)
            << message;
    }
    for (const Case& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(c.PageSize);
        MemoryPageManager pm(c.PageSize);
        BytesKeyRef key(c.MaxKey, c.ReferenceSize);
        Tree tree(pm, key);
        std::mt19937 rng(7);
        std::vector<uint32_t> values(400);
        for (uint32_t i = 0; i < values.size(); ++i) values[i] = i;
        std::shuffle(values.begin(), values.end(), rng);
        for (uint32_t v : values) tree.Insert(BigEndianKey(c.MaxKey, v / 3).data(), Ref(c.ReferenceSize, v).data());
        tree.Check();
        EXPECT_GE(tree.Depth(), 4);
        std::vector<Bytes> expected;
        std::vector<uint32_t> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (uint32_t v : sorted) expected.push_back(Ref(c.ReferenceSize, v));
        const std::vector<Bytes> walked = tree.Walk(true);
        EXPECT_EQ(walked.size(), expected.size());
        for (size_t i = 0; i < walked.size() && i < expected.size(); ++i)
            if (walked[i] != expected[i]) {
                ADD_FAILURE() << "differs at " << i;
                break;
            }
        std::shuffle(values.begin(), values.end(), rng);
        for (size_t i = 0; i < values.size(); ++i) {
            ASSERT_TRUE(tree.Delete(BigEndianKey(c.MaxKey, values[i] / 3).data(), Ref(c.ReferenceSize, values[i]).data()));
            if (i % 50 == 0) tree.Check();
        }
        EXPECT_EQ(tree.CountPages(), 1);
        ExpectNothingHeld(pm);
        pm.ApplyChanges(Session);
        EXPECT_EQ(pm.storage.size(), 1u);
    }
}

// A leaf that underflows merges into its left neighbour when both fit one
// page; the root left with one child takes the child's place and the
// child's page is freed.
TEST(BTreeShape, MergesShrinkTheTreeBackToARootLeaf) {
    MemoryPageManager pm(102);
    BytesKeyRef key(5, 6);
    Tree tree(pm, key);
    for (uint32_t v = 1; v <= 5; ++v) tree.Insert(BigEndianKey(5, v).data(), Ref(6, v).data());
    pm.ApplyChanges(Session);
    EXPECT_EQ(pm.storage.size(), 3u);  // the root over leaves of 2 and 3
    // The right leaf (3, 4, 5) underflows at one entry and joins the left one.
    ASSERT_TRUE(tree.Delete(BigEndianKey(5, 4).data(), Ref(6, 4).data()));
    EXPECT_EQ(tree.CountPages(), 3);
    ASSERT_TRUE(tree.Delete(BigEndianKey(5, 5).data(), Ref(6, 5).data()));
    EXPECT_FALSE(tree.Delete(BigEndianKey(5, 5).data(), Ref(6, 5).data()));
    tree.WithRoot([&](TVOZBTreePage& r) {
        EXPECT_TRUE(r.IsRoot());
        EXPECT_TRUE(r.IsLeaf());
        EXPECT_EQ(r.EntryCount(), 3);
        EXPECT_EQ(r.LeftPageNo(), -1);
        EXPECT_EQ(r.RightPageNo(), -1);
        return 0;
    });
    EXPECT_EQ(tree.Walk(true), (std::vector<Bytes>{Ref(6, 1), Ref(6, 2), Ref(6, 3)}));
    ExpectNothingHeld(pm);
    pm.ApplyChanges(Session);
    EXPECT_EQ(pm.storage.size(), 1u);
}

// A root over leaves, of which the last one's child link is turned to the
// root itself.
struct DamagedTree {
    DamagedTree() : pm(102), key(5, 6), tree(pm, key) {
        for (uint32_t v = 1; v <= 12; ++v) tree.Insert(BigEndianKey(5, v * 10).data(), Ref(6, v).data());
        tree.WithRoot([&](TVOZBTreePage& r) {
            EXPECT_FALSE(r.IsLeaf());
            last = r.EntryCount() - 1;
            Bytes self(4);
            rtl::StoreI32(self.data(), r.PageNo());
            r.UpdateReference(last, self.data());
            r.SetIsDirty(true);
            return 0;
        });
    }
    MemoryPageManager pm;
    BytesKeyRef key;
    Tree tree;
    int32_t last = 0;
};

TEST(BTreeShape, ANodeThatLeadsBackToItselfRaisesAndPutsEveryPageBack) {
    struct Case {
        std::string Name;
        std::function<void(Tree&)> Run;
        int32_t Code;
    };
    const Case cases[] = {
        {"last key", [](Tree& t) { t.WithRoot([](TVOZBTreePage& r) { Bytes k(5); r.GetLastKey(Session, k.data()); return 0; }); }, 20035},
        {"last position", [](Tree& t) { t.WithRoot([](TVOZBTreePage& r) { TVOZKeyPath p; return r.GetLastPosition(Session, p); }); }, 20003},
        {"find", [](Tree& t) { t.WithRoot([](TVOZBTreePage& r) { TVOZKeyPath p; return r.FindEntry(Session, BigEndianKey(5, 120).data(), Ref(6, 12).data(), p); }); }, 20003},
        {"last greater", [](Tree& t) { t.WithRoot([](TVOZBTreePage& r) { TVOZKeyPath p; return r.FindByCondition(Session, false, BigEndianKey(5, 5).data(), scGreater, p); }); }, 20003},
        {"insert", [](Tree& t) { t.Insert(BigEndianKey(5, 999).data(), Ref(6, 999).data()); }, 20003},
        {"delete", [](Tree& t) { t.Delete(BigEndianKey(5, 999).data(), Ref(6, 999).data()); }, 20003},
        {"check", [](Tree& t) { t.Check(); }, 20034},  // its neighbour's link gives it away first
        {"free", [](Tree& t) { t.WithRoot([](TVOZBTreePage& r) { r.FreeAllPages(Session, true); return 0; }); }, 20035},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        DamagedTree d;
        EXPECT_EQ(NativeErrorOf([&] { c.Run(d.tree); }), c.Code);
        ExpectNothingHeld(d.pm);
    }
}

// A leaf whose link names itself is neither merged into itself nor split
// through itself.
TEST(BTreeShape, APageLinkedToItselfIsNotMergedOrSplitThroughItself) {
    struct Case {
        std::string Name;
        bool Left;  // which link of the right leaf names the leaf itself
        std::function<void(Tree&)> Run;
    };
    const Case cases[] = {
        {"merge", true, [](Tree& t) {
             ASSERT_TRUE(t.Delete(BigEndianKey(5, 5).data(), Ref(6, 5).data()));
             t.Delete(BigEndianKey(5, 4).data(), Ref(6, 4).data());
         }},
        {"split", false, [](Tree& t) {
             t.Insert(BigEndianKey(5, 6).data(), Ref(6, 6).data());
             t.Insert(BigEndianKey(5, 7).data(), Ref(6, 7).data());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MemoryPageManager pm(102);
        BytesKeyRef key(5, 6);
        Tree tree(pm, key);
        for (uint32_t v = 1; v <= 5; ++v) tree.Insert(BigEndianKey(5, v).data(), Ref(6, v).data());
        tree.WithRoot([&](TVOZBTreePage& r) {
            TVOZBTreePageHold right(r);
            r.GetIndexPage(Session, r.NodeController().ChildPageNo(1), right.Ptr());
            if (c.Left)
                right->SetLeftPageNo(right->PageNo());
            else
                right->SetRightPageNo(right->PageNo());
            right->SetIsDirty(true);
            return 0;
        });
        EXPECT_EQ(NativeErrorOf([&] { c.Run(tree); }), 20035);
        ExpectNothingHeld(pm);
    }
}

TEST(BTreeShape, LevelWalksStopAtACycle) {
    struct Case {
        std::vector<int32_t> Pages;
        bool Cycle;
    };
    std::vector<int32_t> tail(300);
    for (int32_t i = 0; i < 300; ++i) tail[static_cast<size_t>(i)] = 1000 + i;
    std::vector<int32_t> loop = tail;
    for (int32_t round = 0; round < 3; ++round)
        for (int32_t i = 200; i < 300; ++i) loop.push_back(1000 + i);  // back to page 1200, again and again
    const Case cases[] = {
        {{1, 2, 3, -1}, false}, {{5, 5}, true}, {{1, 2, 1, 2, 1, 2, 1, 2}, true}, {tail, false},
    };
    for (const Case& c : cases) {
        TVOZBTreeLinkWalk walk;
        bool raised = false;
        for (size_t i = 0; i < c.Pages.size() && !raised; ++i)
            raised = NativeErrorOf([&] { walk.Step(c.Pages[i]); }) == 20035;
        EXPECT_EQ(raised, c.Cycle) << c.Pages.size();
    }
    // A cycle of 100 pages behind a tail of 200: found within a few rounds.
    TVOZBTreeLinkWalk walk;
    size_t i = 0;
    for (; i < loop.size(); ++i)
        if (NativeErrorOf([&] { walk.Step(loop[i]); }) == 20035) break;
    EXPECT_LT(i, loop.size());
    EXPECT_GE(i, 300u);
}

TEST(BTreeShape, BitmapNumbersPastThe32BitRangeGoBothWays) {
    TVOZKeyPath path;
    const int32_t entries[] = {98, 3, 0, 97, 5};
    for (int32_t e : entries) path.AddItem(-1, e, 99);
    const int64_t n = path.GetBitmapRecNoByIndexPosition(99);
    EXPECT_EQ(n, 99LL * 100000000 + 4LL * 1000000 + 1LL * 10000 + 98LL * 100 + 6);
    TVOZKeyPath back;
    back.FillItemsByBitmapRecNo(n, 99);
    ASSERT_EQ(back.Count, 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(back.Items[static_cast<size_t>(i)].EntryNo, entries[i]);
    // 40 binary digits name a path deeper than a path can be.
    EXPECT_EQ(NativeErrorOf([&] { back.FillItemsByBitmapRecNo((int64_t(1) << 40) - 1, 1); }), 20005);
    EXPECT_NO_THROW(back.FillItemsByBitmapRecNo((int64_t(1) << 32) - 1, 1));
    EXPECT_EQ(back.Count, 32);
}

}  // namespace
