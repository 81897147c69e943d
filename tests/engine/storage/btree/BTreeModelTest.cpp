// Trees changed at random against an ordered multiset of (key, record id):
// after every few hundred inserts and deletes the tree must pass its
// integrity check, its leaves must hold the model's entries in order in
// both directions, searches must find what the model finds, the root must
// keep its page number and no page may be lost or kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/Collation.h"
#include "tests/engine/storage/btree/BTreeFixture.h"

using namespace voz_btree_test;

namespace {

// One indexed value per column, NULL as nullopt.
using IntValue = std::optional<int32_t>;
using TextValue = std::optional<std::u16string>;

struct Row {
    std::vector<IntValue> Ints;
    TextValue Text;
    TVOZPageItemID Id;
};

int CompareNullsFirst(bool nullA, bool nullB) { return nullA == nullB ? 0 : nullA ? -1 : 1; }

// A kind of index: its table, its columns, random rows, and the order of
// two rows' keys as the index must have it, computed independently of the
// engine's key code.
struct Schema {
    std::string Name;
    std::function<void(RecordTable&)> DefineFields;
    std::vector<Col> Columns;
    std::function<Row(std::mt19937&)> RandomRow;
    std::function<int(const Row&, const Row&)> CompareKeys;
    std::function<void(const RecordTable&, const Row&, Bytes&)> Fill;
};

int CompareInts(const IntValue& a, const IntValue& b) {
    if (!a || !b) return CompareNullsFirst(!a, !b);
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

IntValue RandomInt(std::mt19937& rng, int32_t range) {
    if (rng() % 10 == 0) return std::nullopt;  // one in ten NULL
    return static_cast<int32_t>(rng() % static_cast<uint32_t>(range)) - range / 4;
}

Schema OneInt() {
    Schema s;
    s.Name = "Int32";
    s.DefineFields = [](RecordTable& t) { t.Add("A", bftSignedInt32); };
    s.Columns = {{"A"}};
    s.RandomRow = [](std::mt19937& rng) { return Row{{RandomInt(rng, 400)}, std::nullopt, {}}; };
    s.CompareKeys = [](const Row& a, const Row& b) { return CompareInts(a.Ints[0], b.Ints[0]); };
    s.Fill = [](const RecordTable& t, const Row& r, Bytes& rec) {
        if (r.Ints[0]) t.SetInt(rec, 0, *r.Ints[0]);
    };
    return s;
}

Schema TwoInts() {
    Schema s;
    s.Name = "Int32 ascending, Int32 descending";
    s.DefineFields = [](RecordTable& t) {
        t.Add("A", bftSignedInt32);
        t.Add("B", bftSignedInt32);
    };
    s.Columns = {{"A"}, {"B", true}};
    s.RandomRow = [](std::mt19937& rng) { return Row{{RandomInt(rng, 60), RandomInt(rng, 30)}, std::nullopt, {}}; };
    s.CompareKeys = [](const Row& a, const Row& b) {
        if (int c = CompareInts(a.Ints[0], b.Ints[0])) return c;
        return -CompareInts(a.Ints[1], b.Ints[1]);  // NULL last in a descending column
    };
    s.Fill = [](const RecordTable& t, const Row& r, Bytes& rec) {
        for (int32_t i = 0; i < 2; ++i)
            if (r.Ints[static_cast<size_t>(i)]) t.SetInt(rec, i, *r.Ints[static_cast<size_t>(i)]);
    };
    return s;
}

// Values of up to 12 characters indexed by their first 8 bytes (4
// characters), compared without regard to case: many keys tie on their
// prefixes and are ordered by the records themselves.
Schema CutWideText() {
    Schema s;
    s.Name = "case-insensitive wide text cut to 8 bytes";
    s.DefineFields = [](RecordTable& t) { t.Add("W", bftWideVarchar, 12); };
    s.Columns = {{"W", false, true, 8}};
    s.RandomRow = [](std::mt19937& rng) {
        if (rng() % 10 == 0) return Row{{}, std::nullopt, {}};
        static const char16_t letters[] = u"aAbBcC\u0628\u067E";
        std::u16string v = rng() % 2 ? u"abCd" : u"ABcD";  // a shared prefix, cut away
        if (rng() % 3 != 0) v = v.substr(0, rng() % 4);
        const size_t extra = rng() % 5;
        for (size_t i = 0; i < extra; ++i) v += letters[rng() % 8];
        return Row{{}, v, {}};
    };
    s.CompareKeys = [](const Row& a, const Row& b) {
        if (!a.Text || !b.Text) return CompareNullsFirst(!a.Text, !b.Text);
        const int c = rtl::CompareWide(*a.Text, *b.Text, true);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    s.Fill = [](const RecordTable& t, const Row& r, Bytes& rec) {
        if (r.Text) t.SetWide(rec, 0, *r.Text);
    };
    return s;
}

struct ModelTest : ::testing::TestWithParam<Schema (*)()> {};

TEST_P(ModelTest, RandomInsertsAndDeletesKeepTheTreeEqualToTheModel) {
    const Schema schema = GetParam()();
    SCOPED_TRACE(schema.Name);
    std::mt19937 rng(20240611);
    MemoryPageManager pm(512);  // small pages: many splits and merges
    RecordTable table;
    schema.DefineFields(table);
    TVOZRecordKeyRef key;
    key.Assign(*MakeIndex(schema.Columns), &table);
    key.SetReferenceSize(6);

    const size_t pagesBefore = pm.storage.size();
    Tree tree(pm, key);
    pm.ApplyChanges(Session);
    const int32_t rootNo = tree.rootNo;

    const auto order = [&](const Row& a, const Row& b) {
        if (int c = schema.CompareKeys(a, b)) return c < 0;
        return a.Id < b.Id;
    };
    std::set<Row, decltype(order)> model(order);
    std::vector<Row> live;  // the model's rows, for picking one at random
    Bytes shortKey(static_cast<size_t>(key.ShortKeySize()));
    // The key of a row, made from its record as the table holds it.
    const auto keyOf = [&](const Row& r) {
        std::fill(shortKey.begin(), shortKey.end(), 0);
        key.MakeShortKeyFromRecordBuffer(table.Records.at(r.Id).data(), shortKey.data());
        return shortKey.data();
    };

    // A row kept in the table but never indexed: deleting it finds nothing.
    Row ghost = schema.RandomRow(rng);
    ghost.Id = {999999, 1};
    table.Records[ghost.Id] = table.NewRecord();
    schema.Fill(table, ghost, table.Records[ghost.Id]);

    int32_t maxDepth = 0;
    int lastOp = -1;  // the checkpoint that checks everything
    const auto checkpoint = [&](int op) {
        SCOPED_TRACE("after operation " + std::to_string(op));
        ASSERT_NO_THROW(tree.Check());
        ASSERT_EQ(tree.rootNo, rootNo);
        tree.WithRoot([&](TVOZBTreePage& r) {
            EXPECT_TRUE(r.IsRoot());
            EXPECT_EQ(r.LeftPageNo(), -1);
            EXPECT_EQ(r.RightPageNo(), -1);
            return 0;
        });
        maxDepth = std::max(maxDepth, tree.Depth());
        // Every page got was put back (the commit refuses otherwise), and
        // the file holds the tree's pages and no others.
        ASSERT_NO_THROW(pm.ApplyChanges(Session));
        ASSERT_EQ(pm.storage.size(), pagesBefore + static_cast<size_t>(tree.CountPages()));
        // The leaves and searches in full at every fourth checkpoint.
        if (op % 2000 != 0 && !model.empty() && op != lastOp) return;
        std::vector<Bytes> expected;
        for (const Row& r : model) expected.push_back(Stored(r.Id));
        ASSERT_EQ(tree.Walk(true), expected);
        std::reverse(expected.begin(), expected.end());
        ASSERT_EQ(tree.Walk(false), expected);

        // Searches find what the model finds.
        const std::vector<Row> rows(model.begin(), model.end());
        for (int probe = 0; probe < 8 && !rows.empty(); ++probe) {
            const Row& target = rows[rng() % rows.size()];
            TVOZKeyPath path;
            ASSERT_TRUE(tree.WithRoot([&](TVOZBTreePage& r) { return r.FindEntry(Session, keyOf(target), Stored(target.Id).data(), path); }));
            const TVOZKeyPathItem leaf = path.Items[static_cast<size_t>(path.Count - 1)];
            TVOZBTreePageHold page(tree.owner);
            tree.owner.GetIndexPage(Session, leaf.PageNo, page.Ptr());
            EXPECT_EQ(Bytes(page->GetPReference(leaf.EntryNo), page->GetPReference(leaf.EntryNo) + 6), Stored(target.Id));

            const auto less = [&](const Row& a, const Row& b) { return schema.CompareKeys(a, b) < 0; };
            const auto lo = std::lower_bound(rows.begin(), rows.end(), target, less);
            const auto hi = std::upper_bound(rows.begin(), rows.end(), target, less);
            const auto idx = [&](auto it) { return static_cast<int64_t>(it - rows.begin()); };
            const int64_t n = static_cast<int64_t>(rows.size());
            struct Expect {
                bool First;
                TVOZSearchCondition Op;
                int64_t Row;  // -1: none
            };
            const Expect expects[] = {
                {true, scEqual, idx(lo)},
                {false, scEqual, idx(hi) - 1},
                {true, scGreater, idx(hi) < n ? idx(hi) : -1},
                {false, scGreater, idx(hi) < n ? n - 1 : -1},
                {true, scLower, idx(lo) > 0 ? 0 : -1},
                {false, scLower, idx(lo) - 1},
                {true, scGreaterEqual, idx(lo)},
                {false, scLowerEqual, idx(hi) - 1},
            };
            for (const Expect& e : expects) {
                TVOZKeyPath found;
                const bool any = tree.WithRoot(
                    [&](TVOZBTreePage& r) { return r.FindByCondition(Session, e.First, keyOf(target), e.Op, found); });
                ASSERT_EQ(any, e.Row >= 0) << e.Op << " " << e.First;
                if (!any) continue;
                const TVOZKeyPathItem at = found.Items[static_cast<size_t>(found.Count - 1)];
                TVOZBTreePageHold hit(tree.owner);
                tree.owner.GetIndexPage(Session, at.PageNo, hit.Ptr());
                const uint8_t* ref = hit->GetPReference(at.EntryNo);
                // Among equal keys the first or last by record id.
                EXPECT_EQ(Bytes(ref, ref + 6), Stored(rows[static_cast<size_t>(e.Row)].Id)) << e.Op << " " << e.First;
                if (Bytes(ref, ref + 6) != Stored(rows[static_cast<size_t>(e.Row)].Id)) {
                    auto str = [](const Row& x) { std::string o; if (!x.Text) return std::string("NULL"); for (char16_t c : *x.Text) o += c < 128 ? char(c) : '?'; return o + "#" + std::to_string(x.Id.PageNo) + "/" + std::to_string(x.Id.PageItemNo); };
                    TVOZPageItemID got = TVOZPageItemID::LoadFrom(ref);
                    std::string gs;
                    for (const Row& x : rows) if (x.Id == got) gs = str(x);
                    ADD_FAILURE() << "target " << str(target) << " got " << gs << " expected " << str(rows[static_cast<size_t>(e.Row)]) << " path " << found.Count << " page " << at.PageNo << " entry " << at.EntryNo;
                }
            }
        }
    };

    int op = 0;
    for (int32_t i = 0; i < 20000; ++i) {
        Row r = schema.RandomRow(rng);
        r.Id = {1 + i / 7, static_cast<uint16_t>(i % 7)};
        Bytes rec = table.NewRecord();
        schema.Fill(table, r, rec);
        table.Records[r.Id] = rec;
        tree.Insert(keyOf(r), Stored(r.Id).data());
        model.insert(r);
        live.push_back(r);
        if (++op % 500 == 0) checkpoint(op);
        if (HasFatalFailure()) return;
    }
    EXPECT_GE(maxDepth, 3);
    const size_t toDelete = live.size() * 6 / 10;
    for (size_t d = 0; d < toDelete; ++d) {
        const size_t at = rng() % live.size();
        const Row r = live[at];
        live[at] = live.back();
        live.pop_back();
        ASSERT_TRUE(tree.Delete(keyOf(r), Stored(r.Id).data()));
        model.erase(r);
        table.Records.erase(r.Id);
        if (d % 997 == 0) {
            ASSERT_FALSE(tree.Delete(keyOf(ghost), Stored(ghost.Id).data()));
        }
        if (++op % 500 == 0) checkpoint(op);
        if (HasFatalFailure()) return;
    }
    lastOp = op;
    checkpoint(op);

    // The rest, down to an empty root leaf.
    for (const Row& r : live) ASSERT_TRUE(tree.Delete(keyOf(r), Stored(r.Id).data()));
    model.clear();
    checkpoint(op);
    EXPECT_EQ(tree.CountPages(), 1);
    tree.WithRoot([&](TVOZBTreePage& r) {
        EXPECT_TRUE(r.IsLeaf());
        EXPECT_EQ(r.EntryCount(), 0);
        return 0;
    });

    // Filled again, then freed whole: the file is back to what it was.
    for (int32_t i = 0; i < 3000; ++i) {
        Row row = schema.RandomRow(rng);
        row.Id = {100000 + i, 0};
        Bytes rec = table.NewRecord();
        schema.Fill(table, row, rec);
        table.Records[row.Id] = rec;
        tree.Insert(keyOf(row), Stored(row.Id).data());
    }
    ASSERT_NO_THROW(tree.Check());
    ASSERT_GT(tree.CountPages(), 20);
    tree.WithRoot([&](TVOZBTreePage& r) {
        r.FreeAllPages(Session, false);
        return 0;
    });
    pm.ApplyChanges(Session);
    EXPECT_EQ(pm.storage.size(), pagesBefore);
}

// Named by the key, so that the test names stay the same from run to run.
INSTANTIATE_TEST_SUITE_P(BTree, ModelTest, ::testing::Values(&OneInt, &TwoInts, &CutWideText),
                         [](const ::testing::TestParamInfo<Schema (*)()>& info) -> std::string {
                             if (info.param == &OneInt) return "OneInt";
                             if (info.param == &TwoInts) return "TwoInts";
                             return "CutWideText";
                         });

}  // namespace
