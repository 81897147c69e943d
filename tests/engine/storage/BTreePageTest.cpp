// Index page layout, entry moves between pages, and key paths.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "MemoryPages.h"
#include "engine/storage/VOZBTreePage.h"
#include "platform/rtl/Endian.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;

namespace {

using Bytes = std::vector<uint8_t>;

using MemoryPageManager = voztest::MemoryPages;

// A key reference of fixed sizes, for layouts alone.
class FixedKeyRef : public TVOZBTreeKeyRef {
public:
    FixedKeyRef(int32_t keySize, uint16_t referenceSize) {
        FShortKeySize = FFullKeySize = keySize;
        FReferenceSize = referenceSize;
    }
    int32_t CompareShortKeys(const uint8_t* a, const uint8_t* b, bool, int32_t, const uint8_t*,
                             const uint8_t*) override {
        return CompareFullKeys(a, b);
    }
    int32_t CompareFullKeys(const uint8_t* a, const uint8_t* b) override {
        return CompareReferences(a, b, FShortKeySize);
    }
};

constexpr int32_t Session = 1;

struct PageFixture {
    explicit PageFixture(uint16_t pageSize = 4096, int32_t keySize = 5, uint16_t referenceSize = 6)
        : pm(pageSize), key(keySize, referenceSize), root(&pm, &key) {}
    MemoryPageManager pm;
    FixedKeyRef key;
    TVOZBTreePage root;
};

// Fills entry i of a page with bytes that tell (page tag, i) apart.
void FillEntries(TVOZBTreePage& p, uint8_t tag, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* e = p.GetPKey(i);
        for (int32_t b = 0; b < p.EntrySize(); ++b) e[b] = static_cast<uint8_t>(tag + i * 7 + b);
    }
    p.SetEntryCount(static_cast<uint16_t>(count));
}
Bytes Entry(const TVOZBTreePage& p, int32_t i) { return Bytes(p.GetPKey(i), p.GetPKey(i) + p.EntrySize()); }

TEST(BTreePage, NewRootAndInitialisedPagesHaveTheirDocumentedBytes) {
    PageFixture f;
    TVOZBTreePageHold a(f.root), b(f.root);
    f.root.AddIndexPage(Session, a.Ptr());
    f.root.AddIndexPage(Session, b.Ptr());
    a->InitAsRoot();
    const Bytes rootHeader(a->Page()->PageData(), a->Page()->PageData() + 18);
    EXPECT_EQ(rootHeader, (Bytes{1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a->Page()->HeaderPageType(), ptTableIndex);
    const Bytes initHeader(b->Page()->PageData(), b->Page()->PageData() + 18);
    EXPECT_EQ(initHeader, (Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a->EntryCount(), 0);
    EXPECT_EQ(a->EntriesOffset(), 18);
    a->SetLeftPageNo(0x01020304);
    a->SetRightPageNo(-2);
    a->SetPagePrefixSize(3);
    a->SetEntryCount(0x0102);
    const uint8_t* h = a->Page()->PageData();
    EXPECT_EQ(rtl::LoadI32(h + 2), 0x01020304);
    EXPECT_EQ(rtl::LoadI32(h + 6), -2);
    EXPECT_EQ(rtl::LoadU16(h + 14), 0x0102);
    EXPECT_EQ(a->EntriesOffset(), 21);
}

// Page size 4096 (data 4056), short key 5 bytes: leaf entries of 11 bytes,
// node entries of 9; 367 leaf entries fit and the 368th does not.
TEST(BTreePage, EntrySizesAndCapacity) {
    PageFixture f;
    TVOZBTreePageHold p(f.root);
    f.root.AddIndexPage(Session, p.Ptr());
    p->InitAsRoot();
    EXPECT_EQ(p->ReferenceSize(), 6);
    EXPECT_EQ(p->EntrySize(), 11);
    p->SetHasSuffixes(true);
    EXPECT_EQ(p->EntrySize(), 17);
    p->SetHasSuffixes(false);
    p->SetIsLeaf(false);
    EXPECT_EQ(p->ReferenceSize(), 4);
    EXPECT_EQ(p->EntrySize(), 9);
    p->SetIsLeaf(true);
    EXPECT_EQ(p->GetPKey(366), p->Page()->PageData() + 18 + 366 * 11);
    EXPECT_EQ(p->GetPReference(366), p->GetPKey(366) + 5);
    EXPECT_EQ(NativeErrorOf([&] { p->GetPKey(367); }), 20004);
    EXPECT_EQ(NativeErrorOf([&] { p->GetPKey(-1); }), 20004);
    // Grown for an insert, the page takes one more entry until it splits.
    p->EnlargePageBuffer(4096 + 11);
    EXPECT_NO_THROW(p->GetPKey(367));
    const uint8_t key[5] = {1, 2, 3, 4, 5}, ref[6] = {9, 8, 7, 6, 5, 4};
    p->UpdateKey(367, key);
    p->UpdateReference(367, ref);
    EXPECT_EQ(Bytes(p->GetPKey(367), p->GetPKey(367) + 11), (Bytes{1, 2, 3, 4, 5, 9, 8, 7, 6, 5, 4}));
}

TEST(BTreePage, EntriesMoveBetweenPages) {
    PageFixture f(512);
    TVOZBTreePageHold a(f.root), b(f.root);
    f.root.AddIndexPage(Session, a.Ptr());
    f.root.AddIndexPage(Session, b.Ptr());
    a->InitAsRoot();
    a->SetLeftPageNo(4);
    a->SetRightPageNo(9);
    FillEntries(*a, 100, 10);
    std::vector<Bytes> src;
    for (int32_t i = 0; i < 10; ++i) src.push_back(Entry(*a, i));

    b->CopyFrom(*a, 6, 4);  // header, links included, then entries 6..9
    EXPECT_TRUE(b->IsRoot());
    EXPECT_EQ(b->LeftPageNo(), 4);
    EXPECT_EQ(b->RightPageNo(), 9);
    ASSERT_EQ(b->EntryCount(), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Entry(*b, i), src[static_cast<size_t>(6 + i)]);

    b->InsertFrom(*a, 0, 2);  // 0 1 6 7 8 9
    b->AppendFrom(*a, 3, 1);  // 0 1 6 7 8 9 3
    const int expected[] = {0, 1, 6, 7, 8, 9, 3};
    ASSERT_EQ(b->EntryCount(), 7);
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(Entry(*b, i), src[static_cast<size_t>(expected[i])]) << i;

    // Entries the source does not have, or that do not fit, are refused and
    // leave the page as it was.
    EXPECT_EQ(NativeErrorOf([&] { b->AppendFrom(*a, 8, 3); }), 20004);
    EXPECT_EQ(NativeErrorOf([&] { b->InsertFrom(*a, -1, 2); }), 20004);
    EXPECT_EQ(NativeErrorOf([&] { b->CopyFrom(*a, 0, 11); }), 20004);
    const int32_t fit = (512 - 40 - 18) / 11;
    FillEntries(*a, 1, fit);
    EXPECT_EQ(NativeErrorOf([&] { b->AppendFrom(*a, 0, fit - 6); }), 20004);
    EXPECT_EQ(b->EntryCount(), 7);
    a->SetIsLeaf(false);  // node entries are of another size
    EXPECT_EQ(NativeErrorOf([&] { b->AppendFrom(*a, 0, 1); }), 20004);
    a->SetIsLeaf(true);
    // A source grown past the page (inside an insert) cannot be copied
    // whole: the refusal leaves this page's header and entries as they were.
    a->EnlargePageBuffer(512 + 11);
    FillEntries(*a, 50, fit + 1);
    const Bytes before(b->Page()->PageData(), b->Page()->PageData() + 512 - 40);
    EXPECT_EQ(NativeErrorOf([&] { b->CopyFrom(*a, 0, fit + 1); }), 20004);
    EXPECT_EQ(Bytes(b->Page()->PageData(), b->Page()->PageData() + 512 - 40), before);
    b->CopyFrom(*a, 1, fit);
    EXPECT_EQ(b->EntryCount(), fit);
    EXPECT_EQ(Entry(*b, fit - 1), Entry(*a, fit));
}

// An entry placed at any position of a leaf or a node moves those behind
// it and lands whole, whatever the sizes of its key and reference (each
// size up to two words and beyond is copied its own way); a missing key
// places zeros.
TEST(BTreePage, EntriesInsertedAtEveryPlaceLandWhole) {
    struct Case { int32_t KeySize; bool Leaf; };
    const Case cases[] = {{1, true},  {3, true},  {4, true},  {5, true},  {7, true},   {8, true},  {12, true},
                          {16, true}, {17, true}, {40, true}, {5, false}, {12, false}, {1, false}};
    std::mt19937 random(1405);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.KeySize) + (c.Leaf ? " leaf" : " node"));
        PageFixture f(4096, c.KeySize);
        TVOZBTreePageHold p(f.root);
        f.root.AddIndexPage(Session, p.Ptr());
        p->InitAsRoot();
        p->SetIsLeaf(c.Leaf);
        const auto keySize = static_cast<size_t>(p->KeyPrefixSize());
        const auto referenceSize = static_cast<size_t>(p->ReferenceSize());
        ASSERT_EQ(keySize, static_cast<size_t>(c.KeySize));
        std::vector<Bytes> model;
        for (int32_t n = 0; n < 40; ++n) {
            Bytes key(keySize), reference(referenceSize);
            for (uint8_t& b : key) b = static_cast<uint8_t>(random());
            for (uint8_t& b : reference) b = static_cast<uint8_t>(random());
            const bool noKey = n % 9 == 4;
            // The front, the end (as ascending keys go) and places between.
            const auto count = static_cast<int32_t>(model.size());
            const int32_t at = n % 3 == 0 ? count : n % 3 == 1 ? 0 : static_cast<int32_t>(random() % (count + 1));
            TVOZBTreePageController& entries =
                c.Leaf ? static_cast<TVOZBTreePageController&>(p->LeafController()) : p->NodeController();
            entries.InsertEntry(noKey ? nullptr : key.data(), reference.data(), at);
            Bytes entry = noKey ? Bytes(keySize, 0) : key;
            entry.insert(entry.end(), reference.begin(), reference.end());
            model.insert(model.begin() + at, entry);
            ASSERT_EQ(static_cast<size_t>(p->EntryCount()), model.size());
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(Entry(*p, static_cast<int32_t>(i)), model[i]) << n << " " << i;
        }
    }
}

TEST(BTreePage, PagesGoThroughThePageManagerAndCorruptOnesAreRefused) {
    PageFixture f(256);
    int32_t no;
    {
        TVOZBTreePageHold p(f.root);
        f.root.AddIndexPage(Session, p.Ptr());
        no = p->Page()->PageNo();
        p->InitAsRoot();
        FillEntries(*p, 3, 5);
        p->SetIsDirty(true);
    }
    f.pm.ApplyChanges(Session);
    ASSERT_TRUE(f.pm.storage.count(no));
    {
        TVOZBTreePageHold p(f.root);
        f.root.GetIndexPage(Session, no, p.Ptr());
        EXPECT_TRUE(p->IsRoot());
        EXPECT_EQ(p->EntryCount(), 5);
        EXPECT_EQ(p->Page()->UseCount(), 1);
    }
    // Headers that no writer makes: each is refused when the page is got,
    // and the page is given back.
    struct Damage {
        int Offset;
        Bytes Value;
    } damages[] = {
        {14, {21, 0}},      // more entries than the page holds
        {16, {0xF0, 0}},    // a page prefix past the page
        {12, {4, 0}},       // keys of another size than the tree's
        {1, {2}},           // a leaf flag that is neither 0 nor 1
        {11, {7}},          // the same for suffixes
    };
    const Bytes good = f.pm.storage[no];
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.Offset);
        Bytes image = good;
        std::memcpy(image.data() + 40 + d.Offset, d.Value.data(), d.Value.size());
        f.pm.storage[no] = image;
        f.pm.RemovePageIfExists(const_cast<TVOZSortedPageList*>(&f.pm.SharedPages()), no);
        TVOZBTreePageHold p(f.root);
        voz_test::ExpectError([&] { f.root.GetIndexPage(Session, no, p.Ptr()); }, 20004,
                              "Invalid index page. Possible data corruption. PageNo: " + std::to_string(no) +
                                  " - Native error: 20004");
        EXPECT_FALSE(p.Ptr());
        TVOZPage* cached = f.pm.SharedPages().Find(no);
        if (cached) {
            EXPECT_EQ(cached->UseCount(), 0);
        }
    }
    // An empty page may carry any key size (a page only initialised).
    Bytes empty = good;
    empty[40 + 14] = 0;
    empty[40 + 12] = 0;
    f.pm.storage[no] = empty;
    f.pm.RemovePageIfExists(const_cast<TVOZSortedPageList*>(&f.pm.SharedPages()), no);
    TVOZBTreePageHold p(f.root);
    EXPECT_NO_THROW(f.root.GetIndexPage(Session, no, p.Ptr()));
    // A page of another type is the page manager's refusal.
    TVOZBTreePageHold q(f.root);
    f.pm.storage[77] = good;
    f.pm.storage[77][8] = static_cast<uint8_t>(ptTableRecord);
    EXPECT_EQ(NativeErrorOf([&] { f.root.GetIndexPage(Session, 77, q.Ptr()); }), 20153);
    EXPECT_FALSE(q.Ptr());
}

// ---------------------------------------------------------------------------
// Key paths

TVOZKeyPath Path(std::initializer_list<TVOZKeyPathItem> items) {
    TVOZKeyPath p;
    for (const auto& i : items) p.AddItem(i.PageNo, i.EntryNo, i.EntryCount);
    return p;
}

TEST(KeyPath, LevelsAndCopies) {
    TVOZKeyPath p = Path({{10, 2, 5}, {20, 0, 7}});
    EXPECT_EQ(p.Count, 2);
    EXPECT_EQ(p.ItemNo, 2);
    EXPECT_TRUE(p.PageExists(20));
    EXPECT_FALSE(p.PageExists(30));
    p.DecLevel();
    EXPECT_EQ(p.GetCurrentPageNo(), 20);
    p.DecLevel();
    EXPECT_EQ(p.GetCurrentPageNo(), 10);
    p.SetCurrentPageNo(11);
    p.IncLevel();
    p.IncLevel();
    p.DeleteLastItem();
    EXPECT_EQ(p.Count, 1);
    EXPECT_EQ(p.Items[0].PageNo, 11);
    p.PositionType = kppAfterKey;
    p.IndexState = 42;
    TVOZKeyPath q;
    q.Assign(p);
    EXPECT_EQ(q.Count, 1);
    EXPECT_EQ(q.ItemNo, 1);
    EXPECT_EQ(q.PositionType, kppAfterKey);
    EXPECT_EQ(q.IndexState, 42);
    EXPECT_EQ(q.Items[0].PageNo, 11);
    q.Clear();
    EXPECT_EQ(q.Count, 0);
    EXPECT_EQ(q.ItemNo, 0);
    EXPECT_FALSE(q.PageExists(11));

    // A path holds 32 levels, and no level outside them is addressed.
    TVOZKeyPath deep;
    for (int i = 0; i < MaxKeyPathLevels; ++i) deep.AddItem(i, 0, 1);
    EXPECT_EQ(NativeErrorOf([&] { deep.AddItem(99, 0, 1); }), 20003);
    EXPECT_EQ(deep.Count, MaxKeyPathLevels);
    EXPECT_EQ(NativeErrorOf([&] { deep.GetCurrentPageNo(); }), 20003);
    TVOZKeyPath none;
    EXPECT_EQ(NativeErrorOf([&] { none.DeleteLastItem(); }), 20003);
    none.DecLevel();
    EXPECT_EQ(NativeErrorOf([&] { none.SetCurrentPageNo(1); }), 20003);
}

TEST(KeyPath, CompareOrdersPositionsOfOneTree) {
    const TVOZKeyPath a = Path({{1, 0, 3}, {2, 4, 9}});
    struct {
        TVOZKeyPath Other;
        int Expected;
    } cases[] = {
        {Path({{1, 0, 3}, {2, 4, 9}}), 0},
        {Path({{1, 0, 3}, {2, 5, 9}}), -1},
        {Path({{1, 0, 3}, {2, 3, 9}}), 1},
        {Path({{1, 1, 3}, {2, 0, 9}}), -1},  // a later child decides before the leaf
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.Compare(c.Other), c.Expected);
        EXPECT_EQ(c.Other.Compare(a), -c.Expected);
    }
    EXPECT_EQ(a.Compare(a), 0);
    voz_test::ExpectError([&] { a.Compare(Path({{1, 0, 3}})); }, 20051,
                          "Invalid index key path - Native error: 20051");
    voz_test::ExpectError([&] { a.Compare(Path({{1, 0, 3}, {3, 4, 9}})); }, 20052,
                          "Invalid index key path - Native error: 20052");
}

TEST(KeyPath, ApproximatePositionAndBitmapNumbers) {
    EXPECT_EQ(Path({{1, 0, 4}, {2, 0, 10}}).GetApproxRecNoInPercents(), 0.0);
    EXPECT_EQ(Path({{1, 5, 10}}).GetApproxRecNoInPercents(), 0.5);
    EXPECT_DOUBLE_EQ(Path({{1, 1, 4}, {2, 5, 10}}).GetApproxRecNoInPercents(), 0.25 + 0.5 / 4);
    // Deep, wide trees stay in range; a path without counts says 0.
    TVOZKeyPath deep;
    for (int i = 0; i < MaxKeyPathLevels; ++i) deep.AddItem(i, 65534, 65535);
    const double x = deep.GetApproxRecNoInPercents();
    EXPECT_GT(x, 0.99);
    EXPECT_LT(x, 1.0);
    TVOZKeyPath filled;
    filled.FillItemsByBitmapRecNo(301, 99);
    EXPECT_EQ(filled.GetApproxRecNoInPercents(), 0.0);

    EXPECT_EQ(Path({{1, 2, 5}, {2, 0, 9}}).GetBitmapRecNoByIndexPosition(99), 301);
    EXPECT_EQ(Path({{1, 0, 5}}).GetBitmapRecNoByIndexPosition(99), 1);
    ASSERT_EQ(filled.Count, 2);
    EXPECT_EQ(filled.ItemNo, 0);
    EXPECT_EQ(filled.Items[0].EntryNo, 2);
    EXPECT_EQ(filled.Items[1].EntryNo, 0);
    EXPECT_EQ(filled.Items[0].PageNo, -1);
    EXPECT_EQ(filled.Items[1].EntryCount, 0);

    // Numbers grow in index order and come back to their paths.
    std::mt19937 rng(3);
    for (int n = 0; n < 200; ++n) {
        const int32_t max = 1 + static_cast<int32_t>(rng() % 400);
        TVOZKeyPath p;
        const int levels = 1 + static_cast<int>(rng() % 3);
        for (int l = 0; l < levels; ++l) p.AddItem(l, static_cast<int32_t>(rng() % static_cast<uint32_t>(max)), max);
        const int64_t no = p.GetBitmapRecNoByIndexPosition(max);
        ASSERT_LE(no, INT32_MAX);
        TVOZKeyPath back;
        back.FillItemsByBitmapRecNo(static_cast<int32_t>(no), max);
        ASSERT_EQ(back.Count, p.Count);
        for (int l = 0; l < levels; ++l) ASSERT_EQ(back.Items[static_cast<size_t>(l)].EntryNo, p.Items[static_cast<size_t>(l)].EntryNo);
        TVOZKeyPath next = p;
        next.Items[static_cast<size_t>(levels - 1)].EntryNo = (p.Items[static_cast<size_t>(levels - 1)].EntryNo + 1) % max;
        if (next.Items[static_cast<size_t>(levels - 1)].EntryNo > p.Items[static_cast<size_t>(levels - 1)].EntryNo) {
            ASSERT_GT(next.GetBitmapRecNoByIndexPosition(max), no);
        }
    }

    TVOZKeyPath bad;
    EXPECT_EQ(NativeErrorOf([&] { bad.FillItemsByBitmapRecNo(0, 99); }), 20005);
    EXPECT_EQ(NativeErrorOf([&] { bad.FillItemsByBitmapRecNo(5, 0); }), 20005);
    // A digit 0 (a leaf or node entry -1) is no position, and the path keeps
    // what it held.
    bad.AddItem(4, 1, 2);
    for (int32_t no : {100, 10000, 10001, 200}) {
        SCOPED_TRACE(no);
        voz_test::ExpectError([&] { bad.FillItemsByBitmapRecNo(no, 99); }, 20005,
                              "Invalid index position. Value = " + std::to_string(no) + " - Native error: 20005");
        EXPECT_EQ(bad.Count, 1);
        EXPECT_EQ(bad.Items[0].PageNo, 4);
    }
    EXPECT_EQ(NativeErrorOf([&] { Path({{1, 99, 100}}).GetBitmapRecNoByIndexPosition(99); }), 20005);
    EXPECT_EQ(NativeErrorOf([&] { deep.GetBitmapRecNoByIndexPosition(65535); }), 20005);
    bad.FillItemsByBitmapRecNo(INT32_MAX, 1);  // base 2: 31 levels
    EXPECT_EQ(bad.Count, 31);
}

}  // namespace
