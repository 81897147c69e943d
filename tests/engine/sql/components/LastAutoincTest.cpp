// LASTAUTOINC through its own read-only table component: the last value
// the engine gave the column, the column's type, and the documented error
// for a column the table does not have.

#include <gtest/gtest.h>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/session/VOZSession.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/expr/VOZExpression.h"
#include "tests/engine/sql/grammar/GrammarTestSupport.h"

namespace {

using namespace voz;

// Each test gets a fresh table AUTOT in the database MEMORY, with an autoinc column ID and a
// 10-character NAME, and three appended rows; the tests expect 3 as the last value the engine
// handed out after those appends.
class LastAutoinc : public ::testing::Test {
protected:
    void SetUp() override {
        T.SetDatabaseName("MEMORY");
        T.SetTableName("AUTOT");
        T.AdvFieldDefs().Add("ID", aftAutoInc);
        T.AdvFieldDefs().Add("NAME", aftString, 10);
        T.CreateTable();
        T.Open();
        for (const char* name : {"a", "b", "c"}) {
            T.Append();
            T.FieldByName("NAME").SetAsString(name);
            T.Post();
        }
    }
    // The table is closed before it is deleted, and then the default session's connections are
    // dropped.
    void TearDown() override {
        T.Close();
        T.DeleteTable();
        VOZDefaultSession()->DropConnections();
    }
    TVOZTable T;
};

// The expression names the table followed by its database. The root node takes the column's own
// autoinc type, and its value matches what the component reports for ID, which is 3 after the rows
// from SetUp.
TEST_F(LastAutoinc, GivesTheColumnsLastValueAndType) {
    TVOZSQLExpression e;
    ASSERT_EQ(voz_test::ParseText(e, u"LASTAUTOINC(AUTOT MEMORY, ID)", false), 0)
        << voz_test::ParseMessage(u"LASTAUTOINC(AUTOT MEMORY, ID)", false);
    ASSERT_NE(e.Root(), nullptr);
    EXPECT_EQ(e.Root()->GetDataType(), aftAutoInc);
    EXPECT_EQ(T.LastAutoincValue("ID"), 3);
    EXPECT_EQ(e.Root()->GetDataValue().GetDataAsSignedInt64(), 3);
}

// A column the table lacks fails while the text is parsed, with native error 30337 and a message
// that names the column.
TEST_F(LastAutoinc, AColumnTheTableLacksRaises30337) {
    TVOZSQLExpression e;
    EXPECT_EQ(voz_test::ParseText(e, u"LASTAUTOINC(AUTOT MEMORY, NOPE)", false), 30337);
    EXPECT_EQ(voz_test::ParseMessage(u"LASTAUTOINC(AUTOT MEMORY, NOPE)", false),
              "Field 'NOPE' not found - Native error: 30337");
}

}  // namespace
