// What walks over a tree may keep between runs: the count of tree changes
// their answers are kept under, and a binding to the same cursor kept while
// the tree, the cursor and its definitions stand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/btree/VOZScanConditions.h"
#include "tests/engine/sql/expr/ExprTestCursor.h"
#include "tests/engine/sql/expr/ExprTestValues.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

// Every change of a tree's shape counts, wherever it is made; a node an
// index scan takes out and gives back to the same expression does not
// change which nodes the tree holds, nor do binding and evaluation.
TEST(ExpressionShapeChanges, CountEveryChangeOfAShapeAndNoRoundTripOfAScan) {
    struct TCase {
        const char* What;
        std::function<void(TVOZSQLExpression& E, TVOZScanSearchConditionArray& Conditions)> Do;
        bool Counts;
    };
    const TCase cases[] = {
        {"a child added", [](TVOZSQLExpression& E, TVOZScanSearchConditionArray&) { E.Root()->AddChild(Int(1)); },
         true},
        {"a child taken out",
         [](TVOZSQLExpression& E, TVOZScanSearchConditionArray&) { E.Root()->ExtractChild(0); }, true},
        {"the tree freed", [](TVOZSQLExpression& E, TVOZScanSearchConditionArray&) { E.Clear(); }, true},
        {"a column marked as the enclosing query's",
         [](TVOZSQLExpression& E, TVOZScanSearchConditionArray&) {
             E.Root()->Child(0)->Child(0)->AsField()->SetGetFromParent(true);
         },
         true},
        {"a column marked as it was",
         [](TVOZSQLExpression& E, TVOZScanSearchConditionArray&) {
             E.Root()->Child(0)->Child(0)->AsField()->SetGetFromParent(false);
         },
         false},
        {"a conjunct lent to a scan and given back",
         [](TVOZSQLExpression& E, TVOZScanSearchConditionArray& Conditions) {
             TVOZExprNode* lent = E.Root()->Child(0);
             E.RemoveExtractedNodes(Conditions, 0, -1);
             ASSERT_EQ(E.ExtractedNodeCount(), 1);
             E.AddNode(static_cast<TVOZExpressionNode*>(lent));
         },
         false},
        {"the root taken away while a conjunct is lent",
         [](TVOZSQLExpression& E, TVOZScanSearchConditionArray& Conditions) {
             E.RemoveExtractedNodes(Conditions, 0, -1);
             TVOZExprNodePtr root = E.ExtractRoot();
         },
         true},
        {"bound to its cursor again",
         [](TVOZSQLExpression& E, TVOZScanSearchConditionArray&) {
             E.AssignCursor(E.Root()->Child(0)->Child(0)->AsField()->Cursor(), nullptr, nullptr);
         },
         false},
    };
    for (const TCase& c : cases) {
        ExprTestCursor cursor;
        cursor.AddField("ID", aftInteger);
        cursor.AddField("NAME", aftString, 10);
        cursor.Layout();
        uint8_t* buffer = cursor.AllocateRecordBuffer();
        cursor.SetCurrentRecordBuffer(buffer);
        TVOZIndexDefs indexDefs;
        TVOZIndexDef* def = indexDefs.AddCreated();
        def->SetName("IDX1");
        def->SetObjectID(1);
        def->AssignByNames({"ID"}, {""}, {""});
        {
            TVOZSQLExpression e(Bool(doAND, Cmp(doEQ, std::make_unique<TVOZExprNodeField>(&cursor, "ID", ""), Int(5)),
                                     Cmp(doEQ, std::make_unique<TVOZExprNodeField>(&cursor, "NAME", ""), Str("a"))));
            TVOZScanSearchConditionArray conditions;
            e.CreateIndexScanConditions(indexDefs, conditions, 0);
            ASSERT_GE(conditions.Count(), 1) << c.What;
            const uint64_t before = TVOZExprNode::ShapeChanges();
            c.Do(e, conditions);
            EXPECT_EQ(TVOZExprNode::ShapeChanges() != before, c.Counts) << c.What;
        }
        cursor.SetCurrentRecordBuffer(nullptr);
        cursor.FreeRecordBuffer(buffer);
    }
}

// A table (ID INTEGER, NAME VARCHAR(10)) whose cursor tells a definitions
// stamp, so that a binding to it may be kept, and a second one with the
// same columns the other way round.
class KeptBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (ExprTestCursor* c : {&cursor, &other}) c->DefinitionsStamp = 7;
        cursor.AddField("ID", aftInteger);
        cursor.AddField("NAME", aftString, 10);
        other.AddField("NAME", aftString, 10);
        other.AddField("ID", aftInteger);
        for (ExprTestCursor* c : {&cursor, &other}) {
            c->Layout();
            uint8_t* buffer = c->AllocateRecordBuffer();
            c->SetCurrentRecordBuffer(buffer);
            buffers.push_back(buffer);
        }
    }
    void TearDown() override {
        cursor.SetCurrentRecordBuffer(nullptr);
        other.SetCurrentRecordBuffer(nullptr);
        cursor.FreeRecordBuffer(buffers[0]);
        other.FreeRecordBuffer(buffers[1]);
        for (uint8_t* b : spare) cursor.FreeRecordBuffer(b);
    }
    // Writes a row into the cursor's current record.
    static void Put(ExprTestCursor& c, int32_t id, const std::string& name) {
        TVOZVariant v;
        v.Clear(bftSignedInt32);
        v.SetDataAsSignedInt32(id);
        c.SetFieldValue(v, c.FieldDefs()->GetDefNumberByName("ID"), true, c.CurrentRecordBuffer());
        v.Clear(bftVarchar);
        v.SetDataAsAnsiString(name);
        c.SetFieldValue(v, c.FieldDefs()->GetDefNumberByName("NAME"), true, c.CurrentRecordBuffer());
    }
    static TVOZExprNodePtr Unbound(const std::string& name) {
        return std::make_unique<TVOZExprNodeField>(nullptr, name, "");
    }

    ExprTestCursor cursor, other;
    std::vector<uint8_t*> buffers, spare;
};

// A filter bound to the same cursor again answers as one bound afresh,
// whatever changed between the bindings: the tree, the cursor, its record,
// its definitions, a column bound elsewhere, the constants' values.
TEST_F(KeptBindingTest, ABindingAgainAnswersAsAFreshOne) {
    struct TCase {
        const char* What;
        // Changes what the next binding finds; answers the cursor to bind.
        std::function<ExprTestCursor*(TVOZSQLExpression& E)> Change;
        // The row the bound filter is asked of, and its answer.
        int32_t Id;
        const char* Name;
        bool Passes;
    };
    const TCase cases[] = {
        {"nothing", [this](TVOZSQLExpression&) { return &cursor; }, 5, "ab", true},
        {"a conjunct added",
         [this](TVOZSQLExpression& E) {
             E.AddNode(Cmp(doEQ, Unbound("NAME"), Str("zz")));
             return &cursor;
         },
         5, "ab", false},
        {"another cursor, its columns the other way round", [this](TVOZSQLExpression&) { return &other; }, 5, "ab",
         true},
        {"the record moved",
         [this](TVOZSQLExpression&) {
             uint8_t* moved = cursor.AllocateRecordBuffer();
             spare.push_back(moved);
             cursor.SetCurrentRecordBuffer(moved);
             return &cursor;
         },
         5, "ab", true},
        {"a column bound to another cursor meanwhile",
         [this](TVOZSQLExpression& E) {
             E.Root()->Child(0)->Child(0)->AssignCursor(&other, nullptr, nullptr);
             return &cursor;
         },
         5, "ab", true},
        {"a new value, wide, for the 8-bit column",
         [this](TVOZSQLExpression& E) {
             TVOZVariant& value = E.Root()->Child(1)->Child(1)->Value();
             value.Clear(bftWideVarchar);
             value.SetDataAsWideString(u"cd");
             return &cursor;
         },
         5, "cd", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        cursor.SetCurrentRecordBuffer(buffers[0]);
        cursor.DefinitionsStamp = 7;
        // ID = 5 AND NAME = N'ab', bound twice as a prepared run does.
        TVOZSQLExpression e(Bool(doAND, Cmp(doEQ, Unbound("ID"), Int(5)), Cmp(doEQ, Unbound("NAME"), Wide(u"ab"))));
        e.AssignCursor(&cursor, nullptr, nullptr);
        e.AssignCursor(&cursor, nullptr, nullptr);
        ExprTestCursor* to = c.Change(e);
        e.AssignCursor(to, nullptr, nullptr);
        Put(*to, c.Id, c.Name);
        EXPECT_EQ(e.GetResult(), c.Passes);
        Put(*to, c.Id + 1, c.Name);
        EXPECT_FALSE(e.GetResult());
        // The wide constant compared with an 8-bit column is 8-bit text.
        const TVOZVariant& name = e.Root()->Child(1)->Child(1)->Value();
        EXPECT_FALSE(name.IsNull());
        EXPECT_EQ(name.DataType(), bftVarchar) << name.DataType();
    }
}

// The scan key's shape written again tells every change that decides
// which conditions a scan draws (a conjunct added, a column bound to
// another cursor, a value of another type or NULL) and only the values
// move for a new value of the same type. The key compared in place where
// it stands, behind other bytes, is the same only when nothing moved, and
// is then read to its end.
TEST_F(KeptBindingTest, AScanKeyWrittenAgainTellsWhatChanged) {
    struct TCase {
        const char* What;
        std::function<void(TVOZSQLExpression& E)> Change;
        bool ShapeMoves;
        bool ValuesMove;
    };
    const TCase cases[] = {
        {"nothing", [](TVOZSQLExpression&) {}, false, false},
        {"a new value", [](TVOZSQLExpression& E) { E.Root()->Child(1)->Child(1)->Value().SetDataAsAnsiString("zz"); },
         false, true},
        {"a value of another type",
         [](TVOZSQLExpression& E) {
             TVOZVariant& value = E.Root()->Child(0)->Child(1)->Value();
             value.Clear(bftSignedInt64);
             value.SetDataAsSignedInt64(5);
         },
         true, true},
        {"a NULL value", [](TVOZSQLExpression& E) { E.Root()->Child(0)->Child(1)->Value().SetNull(bftSignedInt32); },
         true, true},
        {"a column bound to another cursor",
         [this](TVOZSQLExpression& E) { E.Root()->Child(0)->Child(0)->AssignCursor(&other, nullptr, nullptr); }, true,
         false},
        {"a conjunct added", [this](TVOZSQLExpression& E) { E.AddNode(Cmp(doEQ, Unbound("ID"), Int(9))); }, true,
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TVOZSQLExpression e(Bool(doAND, Cmp(doEQ, Unbound("ID"), Int(5)), Cmp(doEQ, Unbound("NAME"), Str("ab"))));
        e.AssignCursor(&cursor, nullptr, nullptr);
        std::vector<uint8_t> shape, values, shapeAgain, valuesAgain;
        // Written twice before the change: the second from what the first
        // kept.
        e.AppendScanConditionsKeyParts(shape, values);
        e.AppendScanConditionsKeyParts(shapeAgain, valuesAgain);
        EXPECT_EQ(shape, shapeAgain);
        EXPECT_EQ(values, valuesAgain);
        c.Change(e);
        std::vector<uint8_t> behind{1, 2, 3};
        behind.insert(behind.end(), shape.begin(), shape.end());
        const uint8_t* shapeAt = behind.data() + 3;
        const uint8_t* valuesAt = values.data();
        const bool same = e.ScanConditionsKeyPartsAre(shapeAt, behind.data() + behind.size(), valuesAt,
                                                      values.data() + values.size());
        EXPECT_EQ(same, !c.ShapeMoves && !c.ValuesMove);
        if (same) {
            EXPECT_EQ(shapeAt, behind.data() + behind.size());
            EXPECT_EQ(valuesAt, values.data() + values.size());
        }
        // A key cut short is never the same.
        shapeAt = behind.data() + 3;
        valuesAt = values.data();
        EXPECT_FALSE(e.ScanConditionsKeyPartsAre(shapeAt, behind.data() + behind.size() - 1, valuesAt,
                                                 values.data() + values.size()));
        shapeAgain.clear();
        e.AppendScanConditionsKeyParts(shapeAgain, valuesAgain);
        EXPECT_EQ(shape != shapeAgain, c.ShapeMoves);
        EXPECT_EQ(values != valuesAgain, c.ValuesMove);
    }
}

}  // namespace
}  // namespace voz_test
