// The expression object: Locate and record-match conditions, evaluation
// results, the tree operations, and the index scan operations the storage
// engine calls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/btree/VOZScanConditions.h"
#include "tests/engine/sql/expr/ExprTestCursor.h"
#include "tests/engine/sql/expr/ExprTestValues.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

// A table (ID INTEGER, NAME VARCHAR(10), DAY DATE, TITLE WIDE VARCHAR(10))
// with one record buffer, and its index definitions.
class ExpressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        cursor.AddField("ID", aftInteger);
        cursor.AddField("NAME", aftString, 10);
        cursor.AddField("DAY", aftDate);
        cursor.AddField("TITLE", aftWideString, 10);
        cursor.Layout();
        buffer = cursor.AllocateRecordBuffer();
        cursor.SetCurrentRecordBuffer(buffer);
        for (int32_t i = 0; i < 4; ++i) SetNullFlag(true, i, buffer);
    }
    void TearDown() override {
        cursor.SetCurrentRecordBuffer(nullptr);
        cursor.FreeRecordBuffer(buffer);
    }
    void Set(int32_t fieldNo, TVOZExprNodePtr value) { cursor.SetFieldValue(value->Value(), fieldNo, true, buffer); }
    TVOZExprNodePtr Field(const std::string& name) { return std::make_unique<TVOZExprNodeField>(&cursor, name, ""); }
    TVOZIndexDef* AddIndex(int32_t id, std::vector<std::string> columns, std::vector<std::string> order = {},
                           std::vector<std::string> caseRule = {}) {
        TVOZIndexDef* def = indexDefs.AddCreated();
        def->SetName("IDX" + std::to_string(id));
        def->SetObjectID(id);
        order.resize(columns.size());
        caseRule.resize(columns.size());
        def->AssignByNames(columns, order, caseRule);
        return def;
    }

    // 5 < ID AND NAME = 'ab', each on its index (IDX1 on ID, IDX2 on
    // NAME), its conditions made and refilled with ID 7, then 8: the
    // second refill takes the first one's walk. Id and Name are the
    // constants a case changes.
    struct TRefilledPair {
        TVOZExprNodeConst* Id = nullptr;
        TVOZExprNodeConst* Name = nullptr;
        std::unique_ptr<TVOZSQLExpression> E;
        TVOZScanSearchConditionArray Conditions;
        std::vector<uint8_t> Shape, Values;
        // The conjuncts' shape now, as a refill asks it.
        void AskShape() {
            Shape.clear();
            ASSERT_TRUE(E->AppendScanConditionsKeyParts(Shape, Values));
        }
    };
    void RefillPairTwice(TRefilledPair& R) {
        indexDefs.Clear();
        AddIndex(1, {"ID"});
        AddIndex(2, {"NAME"});
        cursor.DefinitionsStamp = 41;
        TVOZExprNodePtr five = Int(5), ab = Str("ab");
        R.Id = five->AsConst();
        R.Name = ab->AsConst();
        R.E = std::make_unique<TVOZSQLExpression>(
            Bool(doAND, Cmp(doLT, std::move(five), Field("ID")), Cmp(doEQ, Field("NAME"), std::move(ab))));
        R.E->Root()->PatchWideStrings();
        R.AskShape();
        R.E->CreateIndexScanConditions(indexDefs, R.Conditions, 0);
        ASSERT_EQ(R.Conditions.Count(), 2);
        for (int32_t value : {7, 8}) {
            R.Id->Value().SetDataAsSignedInt32(value);
            R.AskShape();
            ASSERT_TRUE(R.E->RefillIndexScanConditions(indexDefs, R.Conditions, 0));
            EXPECT_EQ(IdKey(*R.Conditions.Items[0]), value);
        }
    }
    // The ID and the NAME a condition's key holds.
    int32_t IdKey(const TVOZScanSearchCondition& C) {
        TVOZExprNodeField reader(&cursor, "ID", "");
        reader.AssignCursorBuffer(C.KeyRecordBuffer, false);
        return reader.GetDataValue().GetDataAsSignedInt32();
    }
    std::string NameKey(const TVOZScanSearchCondition& C) {
        TVOZExprNodeField reader(&cursor, "NAME", "");
        reader.AssignCursorBuffer(C.KeyRecordBuffer, false);
        return reader.GetDataValue().GetDataAsAnsiString();
    }

    ExprTestCursor cursor;
    uint8_t* buffer = nullptr;
    TVOZIndexDefs indexDefs;
};

TEST_F(ExpressionTest, LocateBuildsTwoValuedEqualities) {
    TVOZSQLExpression single;
    single.ParseForLocate(&cursor, u"id", rtl::Variant(int32_t{7}), false, false);
    ASSERT_TRUE(dynamic_cast<TVOZExprNodeComparison*>(single.Root()));
    EXPECT_FALSE(static_cast<TVOZExprNodeComparison*>(single.Root())->ThreeValueLogic());

    TVOZSQLExpression one;
    one.ParseForLocate(&cursor, u"ID", rtl::Variant::Array({rtl::Variant(int32_t{7})}), false, false);
    ASSERT_TRUE(dynamic_cast<TVOZExprNodeBoolean*>(one.Root()));
    EXPECT_EQ(one.Root()->ChildCount(), 1);

    TVOZSQLExpression two;
    two.ParseForLocate(&cursor, u" ID ; name",
                       rtl::Variant::Array({rtl::Variant(int32_t{7}), rtl::Variant(std::string("Ali"))}), false,
                       false);
    Set(0, Int(7));
    Set(1, Str("Ali"));
    EXPECT_TRUE(two.GetResult());
    Set(1, Str("Reza"));
    EXPECT_FALSE(two.GetResult());

    // A NULL key finds the records whose column is NULL.
    TVOZSQLExpression nullKey;
    nullKey.ParseForLocate(&cursor, u"NAME", rtl::Variant::Null(), false, false);
    EXPECT_FALSE(nullKey.GetResult());
    SetNullFlag(true, 1, buffer);
    EXPECT_TRUE(nullKey.GetResult());

    TVOZSQLExpression mismatch;
    ExpectError([&] { mismatch.ParseForLocate(&cursor, u"ID;NAME", rtl::Variant(int32_t{1}), false, false); }, 30112,
                "Count of FieldNames (2) not equal counts of KeyValues (1) - Native error: 30112");
    ExpectError([&] { mismatch.ParseForLocate(&cursor, u"NOPE", rtl::Variant(int32_t{1}), false, false); }, 30115,
                "Field 'NOPE' not found - Native error: 30115");
}

TEST_F(ExpressionTest, LocateReadsNumbersForDatesAsDays) {
    Set(2, Date(2020, 1, 5));
    const double days = rtl::EncodeDate(2020, 1, 5);
    for (const rtl::Variant& key : {rtl::Variant(static_cast<int32_t>(days)), rtl::Variant(days)}) {
        TVOZSQLExpression locate;
        locate.ParseForLocate(&cursor, u"DAY", key, false, false);
        EXPECT_TRUE(locate.GetResult());
    }
}

TEST_F(ExpressionTest, RecordMatchConditionCopiesItsValue) {
    TVOZExprNodePtr five = Int(5);
    TVOZSQLExpression match;
    match.ParseForIsAnyRecordMatchCondition(&cursor, u"ID", doGE, five->Value());
    five.reset();  // the condition keeps its own copy
    Set(0, Int(5));
    EXPECT_TRUE(match.GetResult());
    Set(0, Int(4));
    EXPECT_FALSE(match.GetResult());
    SetNullFlag(true, 0, buffer);  // two-valued: NULL is lowest
    EXPECT_FALSE(match.GetResult());
}

TEST_F(ExpressionTest, ValuesAndResults) {
    TVOZSQLExpression empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetValue(true), nullptr);
    EXPECT_EQ(empty.GetDataType(), aftUnknown);
    ExpectError([&] { empty.GetResult(); }, 30110, "Value is Null - Native error: 30110");
    ExpectError([&] {
        std::string t, f;
        empty.GetFieldInfo(t, f);
    }, 30198, "Node is not a field - Native error: 30198");

    TVOZSQLExpression nullCondition(Bool(doAND, Truth(1), Truth(-1)));
    EXPECT_TRUE(nullCondition.GetValue(true)->IsNull());
    EXPECT_FALSE(nullCondition.GetResult());
    EXPECT_FALSE(nullCondition.GetValue(false)->IsNull());

    TVOZSQLExpression field(std::make_unique<TVOZExprNodeField>(&cursor, "NAME", "T"));
    EXPECT_TRUE(field.IsField());
    EXPECT_TRUE(field.IsFieldsExpression());
    std::string table, name;
    field.GetFieldInfo(table, name);
    EXPECT_EQ(table, "T");
    EXPECT_EQ(name, "NAME");

    TVOZSQLExpression emptyAnd(std::make_unique<TVOZExprNodeBoolean>(doAND, false, false, u""));
    EXPECT_TRUE(emptyAnd.IsEmpty());
}

TEST_F(ExpressionTest, WithoutAGrammarTextIsRefusedNotIgnored) {
    // The runtime installs the grammar; take it away for this case.
    struct NoGrammar {
        TVOZExpressionGrammar* saved = SetExpressionGrammar(nullptr);
        ~NoGrammar() { SetExpressionGrammar(saved); }
    } noGrammar;
    TVOZSQLExpression filter;
    ExpectError([&] { filter.ParseForFilter(&cursor, u"  ", false, false); }, 30119,
                "Blank SQL command - Native error: 30119");
    ExpectError([&] { filter.ParseForFilter(&cursor, u"ID = 1", false, false); }, 30200,
                "SQL expression parser is not available - Native error: 30200");
    EXPECT_FALSE(filter.ParseForDefaultValueExpression(u"NOW"));
    TVOZVariant text;
    text.SetDataAsAnsiString("NOW");
    EXPECT_FALSE(SQLIsNonConstantExpression(text));
}

TEST_F(ExpressionTest, AndListsAreFlattenedAndMerged) {
    // AND(a, AND(b, c), d) becomes AND(a, d, b, c).
    auto inner = Bool(doAND, Cmp(doEQ, Int(2), Int(2)), Cmp(doEQ, Int(3), Int(3)));
    TVOZExprNode* b = inner->Child(0);
    TVOZExprNode* c = inner->Child(1);
    auto root = Bool(doAND, Cmp(doEQ, Int(1), Int(1)), std::move(inner), Cmp(doEQ, Int(4), Int(4)));
    TVOZExprNode* a = root->Child(0);
    TVOZExprNode* d = root->Child(2);
    TVOZSQLExpression e(std::move(root));
    e.MoveAndNodesToRoot();
    ASSERT_EQ(e.Root()->ChildCount(), 4);
    EXPECT_EQ(e.Root()->Child(0), a);
    EXPECT_EQ(e.Root()->Child(1), d);
    EXPECT_EQ(e.Root()->Child(2), b);
    EXPECT_EQ(e.Root()->Child(3), c);

    TVOZSQLExpression first(Cmp(doEQ, Int(1), Int(1)));
    TVOZSQLExpression second(Bool(doAND, Cmp(doEQ, Int(2), Int(2)), Cmp(doEQ, Int(3), Int(4))));
    first.AddAndMoveNodesFromExpression(second);
    EXPECT_TRUE(second.IsEmpty());
    ASSERT_EQ(first.Root()->Operator(), doAND);
    EXPECT_EQ(first.Root()->ChildCount(), 3);
    EXPECT_FALSE(first.GetResult());

    TVOZSQLExpression target;
    TVOZSQLExpression source(Cmp(doEQ, Int(1), Int(1)));
    target.AddAndMoveNodesFromExpression(source);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_TRUE(target.GetResult());
}

TEST_F(ExpressionTest, WhichComparisonsAnIndexServes) {
    TVOZIndexDef* byId = AddIndex(1, {"ID"});
    TVOZIndexDef* byName = AddIndex(2, {"NAME"});
    TVOZIndexDef* byNameNoCase = AddIndex(3, {"NAME"}, {}, {"NO_CASE"});
    TVOZIndexDef* byTitle = AddIndex(4, {"TITLE"});
    TVOZIndexDef* tempOfSession7 = AddIndex(5, {"ID"});
    tempOfSession7->SetTemporary(true);
    tempOfSession7->SetSessionID(7);
    // The index's column names the field whatever its case; a longer or
    // shorter name, or one of Persian letters, names another.
    TVOZIndexDef* byIdLower = AddIndex(6, {"id"});
    TVOZIndexDef* byIds = AddIndex(7, {"IDS"});
    TVOZIndexDef* byI = AddIndex(8, {"I"});
    TVOZIndexDef* byPersian = AddIndex(9, {"\xD4\xE4\xC7\xD3\xE5"});
    struct Row {
        const char* what;
        TVOZExprNodePtr node;
        TVOZIndexDef* index;
        bool usable;
    };
    Row rows[] = {
        {"ID = 5", Cmp(doEQ, Field("ID"), Int(5)), byId, true},
        {"5 < ID", Cmp(doLT, Int(5), Field("ID")), byId, true},
        {"ID <> 5", Cmp(doNE, Field("ID"), Int(5)), byId, false},
        {"ID = 5 on the NAME index", Cmp(doEQ, Field("ID"), Int(5)), byName, false},
        {"ID = ID", Cmp(doEQ, Field("ID"), Field("ID")), byId, false},
        {"ID > '9' compares as text", Cmp(doGT, Field("ID"), Str("9")), byId, false},
        {"ID = 5.5", Cmp(doEQ, Field("ID"), Dbl(5.5)), byId, false},
        {"ID = 64-bit 5", Cmp(doEQ, Field("ID"), Int64(5)), byId, true},
        {"ID = 64-bit 2^40", Cmp(doEQ, Field("ID"), Int64(1LL << 40)), byId, false},
        {"ID = NULL", Cmp(doEQ, Field("ID"), Null()), byId, true},
        {"NAME = 'a' with case", Cmp(doEQ, Field("NAME"), Str("a"), false, false), byName, true},
        {"NAME = 'a' without case on a case index", Cmp(doEQ, Field("NAME"), Str("a"), false, true), byName, false},
        {"NAME = 'a' without case", Cmp(doEQ, Field("NAME"), Str("a"), false, true), byNameNoCase, true},
        {"NAME prefix", Cmp(doEQ, Field("NAME"), Str("a"), false, false, true), byName, false},
        {"NAME = a text that fills the column", Cmp(doEQ, Field("NAME"), Str("0123456789")), byName, true},
        {"NAME = a text longer than the column", Cmp(doEQ, Field("NAME"), Str("0123456789x")), byName, false},
        {"TITLE = 'x'", Cmp(doEQ, Field("TITLE"), Str("x")), byTitle, true},
        {"temporary index of another session", Cmp(doEQ, Field("ID"), Int(5)), tempOfSession7, false},
        {"ID IS NULL", Bool(doISNULL, Field("ID")), byId, true},
        {"ID IS NOT NULL", Bool(doISNOTNULL, Field("ID")), byId, true},
        {"ID IN (1)", Bool(doIN, Field("ID"), Int(1)), byId, false},
        {"ID = 5 on an index of id", Cmp(doEQ, Field("ID"), Int(5)), byIdLower, true},
        {"ID = 5 on an index of IDS", Cmp(doEQ, Field("ID"), Int(5)), byIds, false},
        {"ID = 5 on an index of I", Cmp(doEQ, Field("ID"), Int(5)), byI, false},
        {"ID = 5 on an index of a Persian name", Cmp(doEQ, Field("ID"), Int(5)), byPersian, false},
    };
    for (Row& r : rows) {
        r.node->PatchWideStrings();
        EXPECT_EQ(r.node->CanUseIndex(0, scNone, *r.index, 3), r.usable) << r.what;
    }
    auto own = Cmp(doEQ, Field("ID"), Int(5));
    EXPECT_TRUE(own->CanUseIndex(0, scNone, *tempOfSession7, 7));
}

TEST_F(ExpressionTest, ScanConditionsFromConjuncts) {
    AddIndex(1, {"ID"});
    AddIndex(2, {"ID"}, {"DESC"});
    // 5 < ID AND NAME LIKE 'x%' AND ID IS NOT NULL: the LIKE offers nothing.
    auto like = std::make_unique<TVOZExprNodeBoolean>(doLIKE, false, false, u"");
    like->AddChild(Field("NAME"));
    like->AddChild(Str("x%"));
    TVOZSQLExpression e(Bool(doAND, Cmp(doLT, Int(5), Field("ID")), std::move(like), Bool(doISNOTNULL, Field("ID"))));
    TVOZScanSearchConditionArray conditions;
    e.CreateIndexScanConditions(indexDefs, conditions, 0);
    ASSERT_EQ(conditions.Count(), 4);
    const TVOZSearchCondition expected[] = {scGreater, scLower, scGreater, scLower};
    for (int32_t i = 0; i < 4; ++i) {
        const TVOZScanSearchCondition& c = *conditions.Items[static_cast<size_t>(i)];
        EXPECT_EQ(c.Condition, expected[i]) << i;
        EXPECT_EQ(c.IndexID, i % 2 == 0 ? 1 : 2) << i;
        EXPECT_EQ(c.KeyFieldCount, 1);
        EXPECT_TRUE(c.CreatedFromExpression);
        ASSERT_EQ(c.ParentExpressions.size(), 1u);
        EXPECT_EQ(c.ParentExpressions[0], &e);
        EXPECT_EQ(c.ParentExpressionNodes[0], e.Root()->Child(i < 2 ? 0 : 2));
        // The comparison with a number refuses NULL keys; IS NOT NULL
        // looks past the NULL key it holds.
        EXPECT_EQ(c.ThreeValuedLogic, i < 2) << i;
        EXPECT_EQ(CheckNullFlag(0, c.KeyRecordBuffer), i >= 2) << i;
    }
    TVOZExprNodeField reader(&cursor, "ID", "");
    reader.AssignCursorBuffer(conditions.Items[0]->KeyRecordBuffer, false);
    EXPECT_EQ(reader.GetDataValue().GetDataAsSignedInt32(), 5);

    // An OR offers nothing at all.
    TVOZSQLExpression either(Bool(doOR, Cmp(doEQ, Field("ID"), Int(1)), Cmp(doEQ, Field("ID"), Int(2))));
    TVOZScanSearchConditionArray none;
    either.CreateIndexScanConditions(indexDefs, none, 0);
    EXPECT_EQ(none.Count(), 0);
}

// The walk a refill keeps is taken again only under the shape it was noted
// under: the shape goes to another and back, through keys written from the
// kept body and keys written afresh, and every refill that succeeds leaves
// the conditions a fresh expression draws with the same values.
TEST_F(ExpressionTest, ARefillAfterTheShapeMovedAndCameBackAnswersAsAFreshDraw) {
    indexDefs.Clear();
    AddIndex(1, {"ID"});
    AddIndex(2, {"NAME"});
    cursor.DefinitionsStamp = 41;
    struct TStep {
        const char* What;
        std::function<void(TVOZVariant& Id)> Set;
    };
    const TStep steps[] = {
        {"a number", [](TVOZVariant& Id) { Id.SetDataAsSignedInt32(7); }},
        {"the same again", [](TVOZVariant& Id) { Id.SetDataAsSignedInt32(8); }},
        {"NULL", [](TVOZVariant& Id) { Id.SetNull(bftSignedInt32); }},
        {"a number back", [](TVOZVariant& Id) { Id.SetDataAsSignedInt32(9); }},
        {"a wider number", [](TVOZVariant& Id) {
             Id.Clear(bftSignedInt64);
             Id.SetDataAsSignedInt64(10);
         }},
        {"the narrow number back", [](TVOZVariant& Id) {
             Id.Clear(bftSignedInt32);
             Id.SetDataAsSignedInt32(11);
         }},
        {"NULL again", [](TVOZVariant& Id) { Id.SetNull(bftSignedInt32); }},
        {"a number at last", [](TVOZVariant& Id) { Id.SetDataAsSignedInt32(12); }},
    };
    const auto make = [this](TVOZExprNodeConst** Id) {
        TVOZExprNodePtr five = Int(5);
        *Id = five->AsConst();
        auto e = std::make_unique<TVOZSQLExpression>(
            Bool(doAND, Cmp(doLT, std::move(five), Field("ID")), Cmp(doEQ, Field("NAME"), Str("ab"))));
        e->Root()->PatchWideStrings();
        return e;
    };
    TVOZExprNodeConst* id = nullptr;
    std::unique_ptr<TVOZSQLExpression> kept = make(&id);
    TVOZScanSearchConditionArray conditions;
    std::vector<uint8_t> shape, values;
    ASSERT_TRUE(kept->AppendScanConditionsKeyParts(shape, values));
    kept->CreateIndexScanConditions(indexDefs, conditions, 0);
    // Twice through, so that each step follows every other kind of shape.
    for (int round = 0; round < 2; ++round)
        for (const TStep& step : steps) {
            SCOPED_TRACE(step.What);
            step.Set(id->Value());
            shape.clear();
            ASSERT_TRUE(kept->AppendScanConditionsKeyParts(shape, values));
            if (!kept->RefillIndexScanConditions(indexDefs, conditions, 0)) {
                // The caller draws them afresh then.
                conditions.Items.clear();
                kept->CreateIndexScanConditions(indexDefs, conditions, 0);
            }
            TVOZExprNodeConst* freshId = nullptr;
            std::unique_ptr<TVOZSQLExpression> fresh = make(&freshId);
            step.Set(freshId->Value());
            TVOZScanSearchConditionArray drawn;
            std::vector<uint8_t> freshShape, freshValues;
            ASSERT_TRUE(fresh->AppendScanConditionsKeyParts(freshShape, freshValues));
            fresh->CreateIndexScanConditions(indexDefs, drawn, 0);
            ASSERT_EQ(conditions.Count(), drawn.Count());
            for (int32_t i = 0; i < drawn.Count(); ++i) {
                const TVOZScanSearchCondition& a = *conditions.Items[static_cast<size_t>(i)];
                const TVOZScanSearchCondition& b = *drawn.Items[static_cast<size_t>(i)];
                EXPECT_EQ(a.Condition, b.Condition) << i;
                EXPECT_EQ(a.IndexID, b.IndexID) << i;
                EXPECT_EQ(a.ThreeValuedLogic, b.ThreeValuedLogic) << i;
                // The key's column as a reader of it sees it.
                const bool isID = b.IndexID == 1;
                TVOZExprNodeField ra(&cursor, isID ? "ID" : "NAME", ""), rb(&cursor, isID ? "ID" : "NAME", "");
                ra.AssignCursorBuffer(a.KeyRecordBuffer, false);
                rb.AssignCursorBuffer(b.KeyRecordBuffer, false);
                const TVOZVariant &va = ra.GetDataValue(), &vb = rb.GetDataValue();
                ASSERT_EQ(va.IsNull(), vb.IsNull()) << i;
                if (vb.IsNull()) continue;
                if (isID)
                    EXPECT_EQ(va.GetDataAsSignedInt32(), vb.GetDataAsSignedInt32()) << i;
                else
                    EXPECT_EQ(va.GetDataAsAnsiString(), vb.GetDataAsAnsiString()) << i;
            }
        }
}

// Kept conditions are refilled with the conjuncts' values of now: under
// the scan shape the last refill walked (the conjuncts and their values'
// types, the index list, the table's definitions) only the values are
// asked again; a change of any of those walks every conjunct and index
// afresh and finds a condition the kept ones lack, or one they hold that
// serves no more.
TEST_F(ExpressionTest, RefillsAskTheValuesAloneWhileTheScanShapeStands) {
    struct TCase {
        const char* What;
        std::function<void(TVOZExprNodeConst& Id, TVOZExprNodeConst& Name)> Change;
        bool Refilled;
    };
    const TCase cases[] = {
        {"other values", [](TVOZExprNodeConst& Id, TVOZExprNodeConst& Name) {
             Id.Value().SetDataAsSignedInt32(6);
             Name.Value().SetDataAsAnsiString("xy");
         }, true},
        {"a text the column cannot hold",
         [](TVOZExprNodeConst&, TVOZExprNodeConst& Name) { Name.Value().SetDataAsAnsiString("0123456789x"); }, false},
        {"an index added to the list", [this](TVOZExprNodeConst&, TVOZExprNodeConst&) { AddIndex(3, {"ID"}); }, false},
        {"an index changed in place, the definitions drawn anew",
         [this](TVOZExprNodeConst&, TVOZExprNodeConst&) {
             indexDefs.GetIndexDef(0)->AssignByNames({"DAY"}, {""}, {""});
             ++cursor.DefinitionsStamp;
         }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TRefilledPair r;
        ASSERT_NO_FATAL_FAILURE(RefillPairTwice(r));
        const std::vector<uint8_t> before = r.Shape;
        c.Change(*r.Id, *r.Name);
        r.AskShape();
        EXPECT_EQ(r.Shape, before) << "the conjuncts' shape stays";
        EXPECT_EQ(r.E->RefillIndexScanConditions(indexDefs, r.Conditions, 0), c.Refilled);
        if (c.Refilled) {
            EXPECT_EQ(IdKey(*r.Conditions.Items[0]), 6);
            EXPECT_EQ(NameKey(*r.Conditions.Items[1]), "xy");
        }
    }
}

// A refill under a walk that holds writes each pair's key into the
// condition its last refill wrote, from what that refill found of it; a
// condition no longer at its place, another one in its place, or one
// changed since is asked of in full again: the right key is written, or
// the refill refuses a condition that is no more the comparison's.
TEST_F(ExpressionTest, RefillsUnderAWalkTakeTheNotedConditionOnlyWhereItStands) {
    using TConditions = TVOZScanSearchConditionArray;
    struct TCase {
        const char* What;
        std::function<void(TConditions& Conditions, TVOZSQLExpression& E)> Change;
        bool Refilled;
    };
    const TCase cases[] = {
        {"nothing changed", [](TConditions&, TVOZSQLExpression&) {}, true},
        {"the two conditions swapped",
         [](TConditions& Conditions, TVOZSQLExpression&) { std::swap(Conditions.Items[0], Conditions.Items[1]); },
         true},
        {"the conditions made afresh",
         [this](TConditions& Conditions, TVOZSQLExpression& E) {
             Conditions.Items.clear();
             E.CreateIndexScanConditions(indexDefs, Conditions, 0);
         },
         true},
        {"a like condition drawn from nothing put first",
         [](TConditions& Conditions, TVOZSQLExpression&) {
             // The ID condition's twin in everything a condition holds but
             // the conjunct it was drawn from.
             auto twin = std::make_unique<TVOZScanSearchCondition>();
             twin->Assign(*Conditions.Items[0]);
             twin->ParentExpressions.clear();
             twin->ParentExpressionNodes.clear();
             Conditions.Items.insert(Conditions.Items.begin(), std::move(twin));
         },
         true},
        {"a condition's search kind changed",
         [](TConditions& Conditions, TVOZSQLExpression&) { Conditions.Items[0]->Condition = scEqual; }, false},
        {"a condition no longer drawn from an expression",
         [](TConditions& Conditions, TVOZSQLExpression&) { Conditions.Items[1]->CreatedFromExpression = false; },
         false},
        {"a condition's NULL rule changed",
         [](TConditions& Conditions, TVOZSQLExpression&) {
             Conditions.Items[0]->ThreeValuedLogic = !Conditions.Items[0]->ThreeValuedLogic;
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TRefilledPair r;
        ASSERT_NO_FATAL_FAILURE(RefillPairTwice(r));
        c.Change(r.Conditions, *r.E);
        r.Id->Value().SetDataAsSignedInt32(6);
        r.Name->Value().SetDataAsAnsiString("xy");
        r.AskShape();
        ASSERT_EQ(r.E->RefillIndexScanConditions(indexDefs, r.Conditions, 0), c.Refilled);
        if (!c.Refilled) continue;
        // Each key is in the condition drawn on its own index, wherever it
        // stands now.
        int32_t seen = 0;
        for (const auto& item : r.Conditions.Items) {
            if (!item || item->ParentExpressions.empty()) continue;
            ++seen;
            if (item->IndexID == 1)
                EXPECT_EQ(IdKey(*item), 6);
            else
                EXPECT_EQ(NameKey(*item), "xy");
        }
        EXPECT_EQ(seen, 2);
    }
}

TEST_F(ExpressionTest, MultiColumnKeysGrowByEqualitiesOnly) {
    // The Lunar look-up: Day = 5 and Month = 1 and Year = 1403 over an
    // index on (Year, Month, Day).
    ExprTestCursor lunar;
    lunar.AddField("DAY", aftInteger);
    lunar.AddField("MONTH", aftInteger);
    lunar.AddField("YEAR", aftInteger);
    lunar.Layout();
    TVOZIndexDef* ymd = AddIndex(9, {"YEAR", "MONTH", "DAY"});
    auto f = [&](const char* n) { return std::make_unique<TVOZExprNodeField>(&lunar, n, ""); };
    TVOZSQLExpression e(Bool(doAND, Cmp(doEQ, f("DAY"), Int(5)), Cmp(doEQ, f("MONTH"), Int(1)),
                             Cmp(doEQ, f("YEAR"), Int(1403))));
    TVOZScanSearchConditionArray conditions;
    e.CreateIndexScanConditions(indexDefs, conditions, 0);
    ASSERT_EQ(conditions.Count(), 1);
    TVOZScanSearchCondition& c = *conditions.Items[0];
    EXPECT_TRUE(e.ExtendMultiFieldIndexCondition(c, *ymd));
    EXPECT_TRUE(e.ExtendMultiFieldIndexCondition(c, *ymd));
    EXPECT_FALSE(e.ExtendMultiFieldIndexCondition(c, *ymd));  // the key is full
    EXPECT_EQ(c.KeyFieldCount, 3);
    EXPECT_EQ(c.ParentExpressionNodes.size(), 3u);

    // After a range on the first column nothing extends the key.
    TVOZSQLExpression range(Bool(doAND, Cmp(doGT, f("YEAR"), Int(1400)), Cmp(doEQ, f("MONTH"), Int(1))));
    TVOZScanSearchConditionArray rangeConditions;
    range.CreateIndexScanConditions(indexDefs, rangeConditions, 0);
    ASSERT_EQ(rangeConditions.Count(), 1);
    EXPECT_FALSE(range.ExtendMultiFieldIndexCondition(*rangeConditions.Items[0], *ymd));
    // Nor does a NULL: it would meet the first column's NULL rule.
    TVOZSQLExpression withNull(
        Bool(doAND, Cmp(doEQ, f("YEAR"), Int(1400)), Cmp(doEQ, f("MONTH"), Null(), false), Bool(doISNULL, f("DAY"))));
    TVOZScanSearchConditionArray nullConditions;
    withNull.CreateIndexScanConditions(indexDefs, nullConditions, 0);
    ASSERT_EQ(nullConditions.Count(), 1);
    EXPECT_FALSE(withNull.ExtendMultiFieldIndexCondition(*nullConditions.Items[0], *ymd));
}

TEST_F(ExpressionTest, ExtractedNodesComeBackOnceWhateverTheConditionNumbers) {
    AddIndex(1, {"ID"});
    // Enough conditions that the chosen numbers pass 255: 300 plain items
    // first, then the ones drawn from the filter.
    TVOZSQLExpression e(Bool(doAND, Cmp(doEQ, Field("ID"), Int(5)), Cmp(doEQ, Field("NAME"), Str("a"))));
    TVOZScanSearchConditionArray conditions;
    TVOZSQLExpression other;
    for (int i = 0; i < 300; ++i) conditions.AddExpression(&other);
    e.CreateIndexScanConditions(indexDefs, conditions, 0);
    ASSERT_EQ(conditions.Count(), 301);
    const int32_t chosen = 300;
    TVOZExprNode* idNode = e.Root()->Child(0);

    // Numbers that alias the chosen one in an 8-bit set take nothing.
    e.RemoveExtractedNodes(conditions, chosen - 256, -1);
    EXPECT_EQ(e.ExtractedNodeCount(), 0);
    // The chosen number as scan and as scan-end condition: taken once.
    e.RemoveExtractedNodes(conditions, chosen, chosen);
    EXPECT_EQ(e.ExtractedNodeCount(), 1);
    EXPECT_EQ(e.Root()->ChildCount(), 1);
    Set(0, Int(6));
    Set(1, Str("a"));
    EXPECT_TRUE(e.GetResult());  // the index range guarantees ID = 5

    // Given back twice (both conditions name it): in the tree once.
    e.AddNode(idNode);
    e.AddNode(idNode);
    EXPECT_EQ(e.ExtractedNodeCount(), 0);
    EXPECT_EQ(e.Root()->ChildCount(), 2);
    EXPECT_FALSE(e.GetResult());
    // A node this expression never took out is not taken in.
    auto stranger = Cmp(doEQ, Int(1), Int(2));
    e.AddNode(static_cast<TVOZExpressionNode*>(stranger.get()));
    EXPECT_EQ(e.Root()->ChildCount(), 2);
}

TEST_F(ExpressionTest, ALoneConditionLeavesAnEmptyExpressionWhileTakenOut) {
    AddIndex(1, {"ID"});
    TVOZSQLExpression e(Cmp(doEQ, Field("ID"), Int(5)));
    TVOZScanSearchConditionArray conditions;
    conditions.AddExpression(&e);
    conditions.CreateIndexScanConditionsFromExpressions(indexDefs, 0);
    ASSERT_EQ(conditions.Count(), 2);
    int32_t scan = 1, scanEnd = -1;
    conditions.RemoveUnusedConditionsCreatedFromExpressions(scan, scanEnd);
    conditions.ExtractChosenConditionsFromExpressions(scan, scanEnd);
    EXPECT_TRUE(e.IsEmpty());
    conditions.ReturnExtractedConditionsToExpressions(scan, scanEnd);
    conditions.ReturnExtractedConditionsToExpressions(scan, scanEnd);
    ASSERT_FALSE(e.IsEmpty());
    Set(0, Int(5));
    EXPECT_TRUE(e.GetResult());
    // Freed with its conditions still naming a node taken out: no leak,
    // no double free (the sanitizer build checks).
    conditions.ExtractChosenConditionsFromExpressions(scan, scanEnd);
    e.Clear();
}

TEST_F(ExpressionTest, EmptinessWithoutChosenConditionsIsToldWithoutTakingThemOut) {
    AddIndex(1, {"ID"});
    AddIndex(2, {"NAME"});
    const auto nameOr = [&] { return Bool(doOR, Cmp(doEQ, Field("NAME"), Str("a")), Cmp(doEQ, Field("ID"), Int(9))); };
    std::vector<std::unique_ptr<TVOZSQLExpression>> cases;
    // A lone comparison; a range of ID; a range and a comparison on
    // another index; a range and an OR; an OR alone.
    cases.push_back(std::make_unique<TVOZSQLExpression>(Cmp(doGE, Field("ID"), Int(5))));
    cases.push_back(std::make_unique<TVOZSQLExpression>(
        Bool(doAND, Cmp(doGE, Field("ID"), Int(5)), Cmp(doLT, Field("ID"), Int(9)))));
    cases.push_back(std::make_unique<TVOZSQLExpression>(
        Bool(doAND, Cmp(doGE, Field("ID"), Int(5)), Cmp(doLT, Field("ID"), Int(9)), Cmp(doEQ, Field("NAME"), Str("a")))));
    cases.push_back(std::make_unique<TVOZSQLExpression>(Bool(doAND, Cmp(doGE, Field("ID"), Int(5)), nameOr())));
    cases.push_back(std::make_unique<TVOZSQLExpression>(nameOr()));
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        TVOZSQLExpression& e = *cases[k];
        TVOZScanSearchConditionArray conditions;
        conditions.AddExpression(&e);
        conditions.CreateIndexScanConditionsFromExpressions(indexDefs, 0);
        const int32_t children = e.Root()->ChildCount();
        // Every choice of a scan condition and an end, none included: the
        // answer of taking them out and asking, and the tree left as it was.
        for (int32_t scan = -1; scan < conditions.Count(); ++scan)
            for (int32_t end = -1; end < conditions.Count(); ++end) {
                const bool told = e.IsEmptyWithout(conditions, scan, end);
                EXPECT_EQ(e.Root()->ChildCount(), children);
                EXPECT_EQ(e.ExtractedNodeCount(), 0);
                conditions.ExtractChosenConditionsFromExpressions(scan, end);
                const bool taken = e.IsEmpty();
                conditions.ReturnExtractedConditionsToExpressions(scan, end);
                EXPECT_EQ(told, taken) << scan << " " << end;
            }
    }
}

TEST_F(ExpressionTest, ServicesMakeSQLExpressions) {
    const TVOZExpressionServices services = SQLExpressionServices();
    std::unique_ptr<TVOZExpression> made = services.CreateExpression();
    ASSERT_TRUE(dynamic_cast<TVOZSQLExpression*>(made.get()));
    TVOZVariant number;
    number.SetDataAsSignedInt32(5);
    EXPECT_FALSE(services.IsNonConstantExpression(number));
}

}  // namespace
}  // namespace voz_test
