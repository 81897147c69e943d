// Index scan conditions drawn from filters, and the index position cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::NativeErrorOf;

namespace {

// A conjunct "Field = Value".
struct FakeNode : TVOZExpressionNode {
    FakeNode(std::u16string f, uint8_t v) : Field(std::move(f)), Value(v) {}
    std::u16string Field;
    uint8_t Value;
};

// A filter that is an AND of equalities; its conjuncts are borrowed nodes,
// as the SQL engine's expression would hold them.
class FakeExpression : public TVOZExpression {
public:
    // The node pointers are borrowed from the test, which must keep them alive. Nodes is the live
    // conjunct list: RemoveExtractedNodes takes entries out of it and AddNode puts them back.
    explicit FakeExpression(std::vector<FakeNode*> nodes) : Nodes(std::move(nodes)) {}

    bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
    TVOZVariant* GetValue(bool) override { return nullptr; }
    bool GetResult() override { return false; }
    bool IsEmpty() const override { return Nodes.empty(); }

    // For each conjunct in list order, every index whose first column names the conjunct's field
    // gets an equality condition on that one value. The expression and the node are recorded as
    // its parents. With indexes 100 (A), 200 (A, B, C) and 300 (C, B), conjuncts A=5 and B=7 give
    // conditions on 100 and 200 only, because no index starts with B. The third argument is
    // ignored.
    void CreateIndexScanConditions(const TVOZIndexDefs& IndexDefs, TVOZScanSearchConditionArray& ScanConditions,
                                   int32_t) override {
        for (FakeNode* node : Nodes) {
            for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
                const TVOZIndexDef* def = IndexDefs.GetIndexDef(i);
                // An index with no columns is skipped before its column 0 is read.
                if (def->GetColumnCount() == 0 || def->GetIndexColumn(0)->FieldName() != node->Field) continue;
                TVOZScanSearchCondition c;
                c.CreatedFromExpression = true;
                c.IndexID = def->ObjectID();
                // Eight bytes leave room for ExtendMultiFieldIndexCondition to write one byte per
                // extra key field at position KeyFieldCount.
                c.AllocKeyRecordBuffer(8)[0] = node->Value;
                c.KeyFieldCount = 1;
                c.Condition = scEqual;
                // The two parent lists are kept in step, so entry j pairs an expression with its
                // node. RemoveExtractedNodes depends on that pairing.
                c.ParentExpressions.push_back(this);
                c.ParentExpressionNodes.push_back(node);
                ScanConditions.AddCondition(c);
            }
        }
    }

    // Looks up the index column at position KeyFieldCount, the next one the key does not cover. It
    // takes the first conjunct on that field not already in the condition and appends its value to
    // the key. For key {5} on (A, B, C) the next column is B, so B=7 makes the key {5, 7} with
    // KeyFieldCount 2. Returns false once the key spans every column or no conjunct fits.
    bool ExtendMultiFieldIndexCondition(TVOZScanSearchCondition& c, const TVOZIndexDef& def) override {
        ++ExtendCalls;
        // Claims success without touching the condition, so only the caller's own column limit can
        // end the extension loop.
        if (AlwaysClaimsExtension) return true;
        if (c.KeyFieldCount >= def.GetColumnCount()) return false;
        const std::u16string& field = def.GetIndexColumn(c.KeyFieldCount)->FieldName();
        for (FakeNode* node : Nodes) {
            if (node->Field != field) continue;
            // Nodes are compared by pointer, so a conjunct already used in this key is not taken a
            // second time.
            if (std::find(c.ParentExpressionNodes.begin(), c.ParentExpressionNodes.end(), node) !=
                c.ParentExpressionNodes.end())
                continue;
            c.KeyRecordBuffer[c.KeyFieldCount] = node->Value;
            ++c.KeyFieldCount;
            c.ParentExpressions.push_back(this);
            c.ParentExpressionNodes.push_back(node);
            return true;
        }
        return false;
    }

    // Only the items at positions no and endNo are looked at. Within them, only parent entries
    // that belong to this expression remove their paired node, so each filter gives up just its
    // own conjuncts.
    void RemoveExtractedNodes(const TVOZScanSearchConditionArray& a, int32_t no, int32_t endNo) override {
        for (int32_t i = 0; i < a.Count(); ++i) {
            if (i != no && i != endNo) continue;
            const TVOZScanSearchCondition& c = *a.Items[i];
            for (size_t j = 0; j < c.ParentExpressions.size(); ++j) {
                if (c.ParentExpressions[j] != this) continue;
                auto it = std::find(Nodes.begin(), Nodes.end(), c.ParentExpressionNodes[j]);
                // A node that is already gone is ignored, so removing twice does nothing more.
                if (it != Nodes.end()) Nodes.erase(it);
            }
        }
    }

    // Conjuncts come back through this call. The cast holds because only FakeNode objects were
    // ever handed out as parents.
    void AddNode(TVOZExpressionNode* Node) override { Nodes.push_back(static_cast<FakeNode*>(Node)); }

    std::vector<FakeNode*> Nodes;
    // When set, ExtendMultiFieldIndexCondition reports success without extending anything.
    bool AlwaysClaimsExtension = false;
    // Counts every ExtendMultiFieldIndexCondition call, including the claimed ones.
    int ExtendCalls = 0;
};

// An expression that implements none of the scan operations.
class PlainExpression : public TVOZExpression {
public:
    bool ParseForDefaultValueExpression(const std::u16string&) override { return false; }
    TVOZVariant* GetValue(bool) override { return nullptr; }
    bool GetResult() override { return false; }
    bool IsEmpty() const override { return false; }
};

// Columns are named in the given order, so column 0 is the one CreateIndexScanConditions matches
// against.
TVOZIndexDef* AddIndex(TVOZIndexDefs& defs, int32_t objectId, std::vector<std::u16string> columns) {
    TVOZIndexDef* def = defs.AddCreated();
    def->SetObjectID(objectId);
    def->SetColumnCount(static_cast<int32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) def->GetIndexColumn(static_cast<int32_t>(i))->SetFieldName(columns[i]);
    return def;
}

// A given index condition on the index's first column.
void AddIndexCondition(TVOZScanSearchConditionArray& a, int32_t indexId, uint8_t value) {
    // A given condition has no parent expressions and is not marked as created from one. Its
    // eight-byte key leaves room to be extended.
    TVOZScanSearchCondition c;
    c.IndexID = indexId;
    c.Condition = scGreaterEqual;
    c.AllocKeyRecordBuffer(8)[0] = value;
    c.KeyFieldCount = 1;
    a.AddCondition(c);
}

std::vector<int32_t> IndexIDs(const TVOZScanSearchConditionArray& a) {
    std::vector<int32_t> ids;
    // -99 marks a slot that was reset to null, kept apart from the -1 IndexID of expression items.
    for (const auto& item : a.Items) ids.push_back(item ? item->IndexID : -99);
    return ids;
}

// ---------------------------------------------------------------------------
// One condition

TEST(ScanSearchCondition, StartsEmpty) {
    // A fresh condition has no key, no index (-1), no comparison and no parents.
    TVOZScanSearchCondition c;
    EXPECT_EQ(c.Expression, nullptr);
    EXPECT_EQ(c.Condition, scNone);
    EXPECT_EQ(c.KeyRecordBuffer, nullptr);
    EXPECT_EQ(c.KeyRecordBufferSize, 0);
    EXPECT_EQ(c.KeyFieldCount, 0);
    EXPECT_EQ(c.IndexID, -1);
    EXPECT_FALSE(c.CreatedFromExpression);
    EXPECT_FALSE(c.PartialCompare);
    EXPECT_TRUE(c.ParentExpressions.empty());
    EXPECT_TRUE(c.ParentExpressionNodes.empty());
    EXPECT_FALSE(c.ExternalKeyRecordBuffer());
}

TEST(ScanSearchCondition, AssignMakesTheCopyOwnACopyOfTheKey) {
    // This baseline lets the end of the test show that every buffer taken from the memory manager
    // went back.
    const int64_t before = MemoryManager().TotalMemAllocated();
    uint8_t lent[6] = {1, 2, 3, 4, 5, 6};
    FakeNode n1(u"A", 1), n2(u"B", 2);
    FakeExpression e({&n1, &n2});
    {
        // The true argument marks the key buffer as lent, so the condition does not own it.
        TVOZScanSearchCondition source(true);
        source.KeyRecordBuffer = lent;
        source.KeyRecordBufferSize = sizeof lent;
        source.KeyFieldCount = 2;
        source.IndexID = 7;
        source.Condition = scLowerEqual;
        source.Expression = &e;
        source.CreatedFromExpression = true;
        source.PartialCompare = true;
        source.ParentExpressions = {&e, &e};
        source.ParentExpressionNodes = {&n1, &n2};

        TVOZScanSearchCondition copy(true);  // its own external flag does not survive
        copy.Assign(source);
        ASSERT_NE(copy.KeyRecordBuffer, nullptr);
        // Assign allocates a buffer of KeyRecordBufferSize bytes from the memory manager and
        // copies the bytes into it, even when the source only borrows its buffer.
        EXPECT_NE(copy.KeyRecordBuffer, lent);
        EXPECT_FALSE(copy.ExternalKeyRecordBuffer());
        EXPECT_EQ(MemoryManager().GetMemoryBufferSize(copy.KeyRecordBuffer), 6);
        EXPECT_EQ(std::memcmp(copy.KeyRecordBuffer, lent, sizeof lent), 0);
        EXPECT_EQ(copy.KeyRecordBufferSize, 6);
        EXPECT_EQ(copy.KeyFieldCount, 2);
        EXPECT_EQ(copy.IndexID, 7);
        EXPECT_EQ(copy.Condition, scLowerEqual);
        EXPECT_EQ(copy.Expression, &e);
        EXPECT_TRUE(copy.CreatedFromExpression);
        EXPECT_TRUE(copy.PartialCompare);
        EXPECT_EQ(copy.ParentExpressions, source.ParentExpressions);
        EXPECT_EQ(copy.ParentExpressionNodes, source.ParentExpressionNodes);

        // The copy's lists and key are its own.
        lent[0] = 99;
        source.ParentExpressions.clear();
        EXPECT_EQ(copy.KeyRecordBuffer[0], 1);
        EXPECT_EQ(copy.ParentExpressions.size(), 2u);

        // Assigning a condition without key frees the owned one.
        TVOZScanSearchCondition keyless;
        copy.Assign(keyless);
        EXPECT_EQ(copy.KeyRecordBuffer, nullptr);
        EXPECT_EQ(copy.KeyRecordBufferSize, 0);

        // After lent[0] became 99, this assign copies a key that starts with 99. The self-assign
        // after it must keep that key rather than free it before copying.
        copy.Assign(source);
        copy.Assign(copy);  // a condition assigned to itself keeps its key
        EXPECT_EQ(copy.KeyRecordBuffer[0], 99);
    }
    // The lent buffer was never given to the memory manager, every copy
    // was given back.
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), before);
}

TEST(ScanSearchCondition, ClearLeavesALentBufferAlone) {
    uint8_t lent[4] = {};
    // A lent buffer is left in place by ClearKeyRecordBuffer. An owned one is freed and set to
    // null, and clearing again is harmless.
    TVOZScanSearchCondition c(true);
    c.KeyRecordBuffer = lent;
    c.KeyRecordBufferSize = 4;
    c.ClearKeyRecordBuffer();
    EXPECT_EQ(c.KeyRecordBuffer, lent);

    TVOZScanSearchCondition owned;
    owned.AllocKeyRecordBuffer(16);
    owned.ClearKeyRecordBuffer();
    EXPECT_EQ(owned.KeyRecordBuffer, nullptr);
    owned.ClearKeyRecordBuffer();  // nothing left to free
}

// ---------------------------------------------------------------------------
// The array

TEST(ScanSearchConditionArray, AddConditionNeedsAnExpressionOrAnIndex) {
    // The expression item plus the given index condition make count = 2 in the error text.
    TVOZScanSearchConditionArray a;
    PlainExpression e;
    a.AddExpression(&e);
    AddIndexCondition(a, 5, 0);
    TVOZScanSearchCondition neither;
    neither.Condition = scEqual;
    // A condition with no expression and IndexID -1 is refused with error 10388, and the array is
    // left unchanged.
    ExpectError([&] { a.AddCondition(neither); }, 10388,
                "Invalid scan condition - indexID = -1, count = 2 - Native error: 10388");
    EXPECT_EQ(a.Count(), 2);

    // The array keeps a copy; the caller's object stays the caller's.
    TVOZScanSearchCondition mine;
    mine.Expression = &e;
    TVOZScanSearchCondition* added = a.AddCondition(mine);
    EXPECT_NE(added, &mine);
    EXPECT_EQ(added->Expression, &e);
    EXPECT_EQ(a.Count(), 3);

    // AddExpression adds an item that holds only the expression. Every other field keeps its
    // default.
    const TVOZScanSearchCondition& item = *a.Items[0];
    EXPECT_EQ(item.Expression, &e);
    EXPECT_EQ(item.Condition, scNone);
    EXPECT_EQ(item.KeyRecordBuffer, nullptr);
    EXPECT_EQ(item.KeyFieldCount, 0);
    EXPECT_EQ(item.IndexID, -1);
}

TEST(ScanSearchConditionArray, DeleteRefusesNumbersOutsideAndEmptySlots) {
    TVOZScanSearchConditionArray a;
    for (int32_t id : {10, 20, 30}) AddIndexCondition(a, id, 0);
    // Positions below 0 or at Count() or beyond raise 10413.
    ExpectError([&] { a.Delete(3); }, 10413, "Invalid item number - ItemNo = 3, ItemCount = 3 - Native error: 10413");
    ExpectError([&] { a.Delete(-1); }, 10413,
                "Invalid item number - ItemNo = -1, ItemCount = 3 - Native error: 10413");
    a.Items[1].reset();
    // A null slot inside the range raises 10414 instead of being deleted.
    ExpectError([&] { a.Delete(1); }, 10414, "Nil pointer occured - Native error: 10414");
    EXPECT_EQ(a.Count(), 3);
    // Delete(0) removes the first item and shifts the rest down, so the null slot moves to
    // position 0.
    a.Delete(0);
    EXPECT_EQ(IndexIDs(a), (std::vector<int32_t>{-99, 30}));
}

// Layout items: 'E' an expression item, 'g' a given index condition, 'c' a
// condition created from an expression; each is tagged with its position.
struct RemoveCase {
    const char* layout;
    // Positions of the chosen conditions, where -1 means none; newNo and newEndNo are the same
    // items after renumbering.
    int32_t no, endNo;
    std::vector<int32_t> kept;  // tags (original positions) left
    int32_t newNo, newEndNo;
};

// Expression items ('E') and given conditions ('g') always stay. A created condition ('c') stays
// only if it sits at no or endNo. In "Eccc" with no = 2, items 1 and 3 go and no falls from 2 to
// 1. In "EcEcgc" with 5, 5, both numbers name one item, which moves to 3.
TEST(ScanSearchConditionArray, RemoveUnusedKeepsTheChosenAndRenumbersThem) {
    const RemoveCase cases[] = {
        {"Eccc", 2, -1, {0, 2}, 1, -1},
        {"Eccc", 3, 1, {0, 1, 3}, 2, 1},
        {"Egcc", -1, -1, {0, 1}, -1, -1},
        {"Ecgc", 3, 2, {0, 2, 3}, 2, 1},
        {"EcEcgc", 5, 5, {0, 2, 4, 5}, 3, 3},
    };
    PlainExpression e;
    for (const RemoveCase& rc : cases) {
        SCOPED_TRACE(std::string(rc.layout) + " " + std::to_string(rc.no) + "," + std::to_string(rc.endNo));
        TVOZScanSearchConditionArray a;
        for (int32_t i = 0; rc.layout[i]; ++i) {
            TVOZScanSearchCondition c;
            // The position doubles as IndexID, so each survivor shows its original place. It also
            // gives every item an index, which lets AddCondition accept it.
            c.IndexID = i;
            c.Expression = rc.layout[i] == 'E' ? &e : nullptr;
            c.CreatedFromExpression = rc.layout[i] == 'c';
            a.AddCondition(c);
        }
        int32_t no = rc.no, endNo = rc.endNo;
        a.RemoveUnusedConditionsCreatedFromExpressions(no, endNo);
        EXPECT_EQ(IndexIDs(a), rc.kept);
        EXPECT_EQ(no, rc.newNo);
        EXPECT_EQ(endNo, rc.newEndNo);
    }
}

// ---------------------------------------------------------------------------
// Conditions drawn from filters

class ScanFromFilters : public ::testing::Test {
protected:
    ScanFromFilters() {
        // Index 100 starts with A only, 200 covers A, B, C, and 300 starts with C. Nodes b and b2
        // are both on B, with values 7 and 8.
        AddIndex(defs, 100, {u"A"});
        AddIndex(defs, 200, {u"A", u"B", u"C"});
        AddIndex(defs, 300, {u"C", u"B"});
    }
    TVOZIndexDefs defs;
    FakeNode a{u"A", 5}, b{u"B", 7}, c{u"C", 9}, b2{u"B", 8};
};

TEST_F(ScanFromFilters, EachFirstColumnConjunctGivesAConditionThatTheOthersExtend) {
    FakeExpression first({&a, &b});
    FakeExpression second({&c, &b2});
    TVOZScanSearchConditionArray arr;
    arr.AddExpression(&first);
    // This given condition sits between the two filters, so it is not first in the item order.
    AddIndexCondition(arr, 300, 1);  // given: C >= 1 on (C, B)
    arr.AddExpression(&second);
    arr.CreateIndexScanConditionsFromExpressions(defs, 1);

    // The given items, then A on 100, A on 200 (from the first filter) and
    // C on 300 (from the second).
    ASSERT_EQ(IndexIDs(arr), (std::vector<int32_t>{-1, 300, -1, 100, 200, 300}));

    struct Expect {
        int32_t item, keyFieldCount;
        std::vector<uint8_t> key;
        std::vector<TVOZExpression*> parents;
        std::vector<TVOZExpressionNode*> nodes;
    };
    const Expect expected[] = {
        // B is asked of the filters in list order: the first one's B wins.
        {1, 2, {1, 7}, {&first}, {&b}},
        {3, 1, {5}, {&first}, {&a}},
        // A, then B from the first filter, then C from the second.
        {4, 3, {5, 7, 9}, {&first, &first, &second}, {&a, &b, &c}},
        {5, 2, {9, 7}, {&second, &first}, {&c, &b}},
    };
    for (const Expect& x : expected) {
        SCOPED_TRACE(x.item);
        const TVOZScanSearchCondition& cond = *arr.Items[x.item];
        EXPECT_EQ(cond.KeyFieldCount, x.keyFieldCount);
        EXPECT_EQ(std::vector<uint8_t>(cond.KeyRecordBuffer, cond.KeyRecordBuffer + x.key.size()), x.key);
        EXPECT_EQ(cond.ParentExpressions, x.parents);
        EXPECT_EQ(cond.ParentExpressionNodes, x.nodes);
        // Only item 1, the given condition, is not marked as created from an expression.
        EXPECT_EQ(cond.CreatedFromExpression, x.item != 1);
    }
}

TEST_F(ScanFromFilters, NothingToExtendWithoutFiltersOrWithAnUnknownIndex) {
    TVOZScanSearchConditionArray arr;
    AddIndexCondition(arr, 200, 1);
    // With no filters in the array, the given condition on 200 keeps its single key field.
    arr.CreateIndexScanConditionsFromExpressions(defs, 1);
    EXPECT_EQ(arr.Items[0]->KeyFieldCount, 1);

    FakeExpression filter({&a, &b});
    arr.AddExpression(&filter);
    AddIndexCondition(arr, 999, 1);  // an index the definitions do not hold
    arr.CreateIndexScanConditionsFromExpressions(defs, 1);
    // Once a filter is present, the same condition gains B=7 but no C, since the filter holds
    // none. The condition on 999 cannot be matched to a definition and stays at one field.
    EXPECT_EQ(arr.Items[0]->KeyFieldCount, 2);
    EXPECT_EQ(arr.Items[2]->KeyFieldCount, 1);
}

TEST_F(ScanFromFilters, ExtendingEndsWhenTheKeyIsFull) {
    FakeExpression liar({});
    liar.AlwaysClaimsExtension = true;
    TVOZScanSearchConditionArray arr;
    AddIndexCondition(arr, 200, 1);
    // The liar adds nothing, so only the index's three columns can bound the calls.
    arr.TryToExtendMultiFieldIndexCondition(0, defs.GetIndexDef(1), {&liar});
    EXPECT_LE(liar.ExtendCalls, 3);

    // A one-column index is never offered for extension.
    FakeExpression filter({&a});
    // Index 100 has one column, so no extension is attempted.
    arr.TryToExtendMultiFieldIndexCondition(0, defs.GetIndexDef(0), {&filter});
    EXPECT_EQ(filter.ExtendCalls, 0);
}

TEST_F(ScanFromFilters, TheChosenConjunctsLeaveTheFiltersForTheScanAndComeBack) {
    FakeExpression first({&a, &b, &c});
    FakeExpression other({&b2});
    TVOZScanSearchConditionArray arr;
    arr.AddExpression(&first);
    arr.AddExpression(&other);
    // first yields A on 100, A on 200 and C on 300, all extended from first's own conjuncts.
    // other's B=8 starts no index, so it yields nothing.
    arr.CreateIndexScanConditionsFromExpressions(defs, 1);
    // [first, other, A on 100, A,B,C on 200, C,B on 300]
    ASSERT_EQ(IndexIDs(arr), (std::vector<int32_t>{-1, -1, 100, 200, 300}));

    int32_t no = 3, endNo = -1;
    // Chosen item 3 is the condition on 200. The created conditions on 100 and 300 are dropped,
    // and no becomes 2.
    arr.RemoveUnusedConditionsCreatedFromExpressions(no, endNo);
    ASSERT_EQ(IndexIDs(arr), (std::vector<int32_t>{-1, -1, 200}));
    ASSERT_EQ(no, 2);

    // The condition on 200 holds all three of first's conjuncts, so first is emptied. other's b2
    // was never used and stays.
    arr.ExtractChosenConditionsFromExpressions(no, endNo);
    EXPECT_TRUE(first.Nodes.empty());
    EXPECT_EQ(other.Nodes, std::vector<FakeNode*>{&b2});

    arr.ReturnExtractedConditionsToExpressions(no, endNo);
    // The conjuncts return in their original order.
    EXPECT_EQ(first.Nodes, (std::vector<FakeNode*>{&a, &b, &c}));
    // A second return, or one without an extract, puts nothing in twice.
    arr.ReturnExtractedConditionsToExpressions(no, endNo);
    EXPECT_EQ(first.Nodes.size(), 3u);
    EXPECT_EQ(other.Nodes.size(), 1u);
}

// The base expression implements none of the scan hooks. It adds no conditions, extends nothing,
// and leaves the array at two items through remove, extract and return.
TEST_F(ScanFromFilters, AnExpressionWithoutScanSupportIsLeftWhole) {
    PlainExpression plain;
    TVOZScanSearchConditionArray arr;
    arr.AddExpression(&plain);
    AddIndexCondition(arr, 200, 1);
    arr.CreateIndexScanConditionsFromExpressions(defs, 1);
    EXPECT_EQ(arr.Count(), 2);
    EXPECT_EQ(arr.Items[1]->KeyFieldCount, 1);
    int32_t no = 1, endNo = -1;
    arr.RemoveUnusedConditionsCreatedFromExpressions(no, endNo);
    arr.ExtractChosenConditionsFromExpressions(no, endNo);
    arr.ReturnExtractedConditionsToExpressions(no, endNo);
    EXPECT_EQ(arr.Count(), 2);
}

// ---------------------------------------------------------------------------

TEST(IndexPositionCache, ValidOnlyForTheSameIndexRecordAndState) {
    TVOZIndexPositionCache cache;
    EXPECT_EQ(cache.IndexID, -1);
    EXPECT_EQ(cache.TableState, -1);
    EXPECT_EQ(cache.RecordID, TVOZPageItemID{});
    EXPECT_EQ(cache.Position.Count, 0);
    // An empty cache matches nothing, not even the values of its own default fields.
    EXPECT_FALSE(cache.IsValidFor(-1, TVOZPageItemID{}, -1));

    cache.Position.AddItem(4, 2, 10);
    cache.IndexID = 3;
    cache.RecordID = TVOZPageItemID{12, 5};
    cache.TableState = 8;
    // The cache is valid only when index, record and table state all match. Changing any one of
    // the three makes it invalid.
    EXPECT_TRUE(cache.IsValidFor(3, TVOZPageItemID{12, 5}, 8));
    EXPECT_FALSE(cache.IsValidFor(4, TVOZPageItemID{12, 5}, 8));
    EXPECT_FALSE(cache.IsValidFor(3, TVOZPageItemID{12, 6}, 8));
    EXPECT_FALSE(cache.IsValidFor(3, TVOZPageItemID{12, 5}, 9));
    // Clear empties Position and makes the cache match nothing again.
    cache.Clear();
    EXPECT_FALSE(cache.IsValidFor(3, TVOZPageItemID{12, 5}, 8));
    EXPECT_EQ(cache.Position.Count, 0);
}

}  // namespace
