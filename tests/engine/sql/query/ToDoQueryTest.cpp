// The program's to-do query over a table with a row for each of its cases,
// live and read-only, against SQLite's answer to the same text.
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {

namespace {

struct TToDo {
    int32_t Id, State, Type;
    const char* WDate;
    int32_t DayNum, MonthDay, Manage;
};

// Each row tests one branch of the condition (or falls outside all).
const TToDo ToDoRows[] = {
    {1, 1, 1, "1403/05/12", 0, 0, 0},  // once, today
    {2, 1, 1, "1403/05/11", 0, 0, 0},  // once, another day
    {3, 1, 2, "1400/01/01", 0, 0, 0},  // daily
    {4, 1, 3, "", 3, 0, 0},            // weekly, today's weekday
    {5, 1, 3, "", 4, 0, 0},            // weekly, another weekday
    {6, 1, 4, "", 0, 12, 0},           // monthly, today's day
    {7, 0, 2, "", 0, 0, 0},            // daily but switched off
    {8, 1, 2, "", 0, 0, 1},            // daily but managed
    {9, 1, 4, "", 0, 13, 0},           // monthly, another day
};

const char16_t* ToDoText =
    u"Select * From tbToDo\r\n"
    u"Where (TState = 1)\r\n"
    u"and (((TType = 1) and (WDate = '1403/05/12'))\r\n"
    u"or (TType = 2)\r\n"
    u"or ((TType = 3) and (DayNum = 3))\r\n"
    u"or ((TType = 4) and (MonthDay = 12)))\r\n"
    u"and (ManageIns = 0)";

}  // namespace

class ToDoQueryTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName("tbToDo");
        t.AdvFieldDefs().Add("ID", aftInteger);
        t.AdvFieldDefs().Add("TState", aftInteger);
        t.AdvFieldDefs().Add("TType", aftInteger);
        t.AdvFieldDefs().Add("WDate", aftWideString, 10);
        t.AdvFieldDefs().Add("DayNum", aftInteger);
        t.AdvFieldDefs().Add("MonthDay", aftInteger);
        t.AdvFieldDefs().Add("ManageIns", aftInteger);
        t.AdvIndexDefs().Add("PK_ToDo", "ID", db::ixPrimary);
        t.CreateTable();
        t.Open();
        Oracle.Exec(
            "CREATE TABLE tbToDo (ID INTEGER PRIMARY KEY, TState INTEGER, TType INTEGER, WDate TEXT, DayNum INTEGER,"
            " MonthDay INTEGER, ManageIns INTEGER)");
        for (const TToDo& r : ToDoRows) {
            t.Append();
            t.FieldByName("ID").SetAsInteger(r.Id);
            t.FieldByName("TState").SetAsInteger(r.State);
            t.FieldByName("TType").SetAsInteger(r.Type);
            if (*r.WDate) t.FieldByName("WDate").SetAsString(r.WDate);
            t.FieldByName("DayNum").SetAsInteger(r.DayNum);
            t.FieldByName("MonthDay").SetAsInteger(r.MonthDay);
            t.FieldByName("ManageIns").SetAsInteger(r.Manage);
            t.Post();
            Oracle.Exec("INSERT INTO tbToDo VALUES (" + std::to_string(r.Id) + "," + std::to_string(r.State) + "," +
                        std::to_string(r.Type) + "," + (*r.WDate ? "'" + std::string(r.WDate) + "'" : "NULL") + "," +
                        std::to_string(r.DayNum) + "," + std::to_string(r.MonthDay) + "," +
                        std::to_string(r.Manage) + ")");
        }
    }
    Sqlite Oracle;
};

TEST_F(ToDoQueryTest, GivesSqlitesRowsLiveAndReadOnly) {
    const std::vector<std::string> expected = Oracle.Rows(rtl::WideToCp1256(ToDoText));
    ASSERT_EQ(expected.size(), 4u);
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "read-only");
        TVOZQuery& q = NewQuery(ToDoText, live);
        q.Open();
        EXPECT_EQ(q.ReadOnly(), !live);
        EXPECT_EQ(q.RecordCount(), 4);
        EXPECT_EQ(Sorted(DataSetRows(q)), Sorted(expected));
        q.Close();
    }
}

}  // namespace voz_query_test
