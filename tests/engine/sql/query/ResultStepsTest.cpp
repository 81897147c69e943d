// The rows a data set steps to, in every order of moves, are the rows of a
// whole read: over a query's result (kept in a temporary table) and over a
// table in its own order, both read a batch at a time by steps forward. A
// prepared join run again with other parameters shows only the new run's
// rows, however far the last run's rows were read. Answers against SQLite.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {

namespace {

constexpr int32_t kStepRows = 700;  // rows of J: several pages, several batches
constexpr int32_t kStepGroups = 40;  // rows of K

}  // namespace

class ResultSteps : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        TVOZTable j;
        j.SetDatabaseName("D");
        j.SetTableName("J");
        j.AdvFieldDefs().Add("ID", aftInteger);
        j.AdvFieldDefs().Add("G", aftInteger);
        j.AdvFieldDefs().Add("S", aftString, 30);
        j.CreateTable();
        TVOZTable k;
        k.SetDatabaseName("D");
        k.SetTableName("K");
        k.AdvFieldDefs().Add("ID", aftInteger);
        k.AdvFieldDefs().Add("NAME", aftString, 20);
        k.AdvIndexDefs().Add("PK_K", "ID", db::ixPrimary);
        k.CreateTable();
        Oracle.Exec("CREATE TABLE J (ID INTEGER, G INTEGER, S TEXT)");
        Oracle.Exec("CREATE TABLE K (ID INTEGER, NAME TEXT)");
        Oracle.Exec("BEGIN");
        Db->StartTransaction();
        j.Open();
        for (int32_t id = 1; id <= kStepRows; ++id) {
            const int32_t g = id * 7 % kStepGroups;
            const std::string s = "s" + std::to_string(id * 13 % 101);
            j.Append();
            j.FieldByName("ID").SetAsInteger(id);
            j.FieldByName("G").SetAsInteger(g);
            j.FieldByName("S").SetAsString(s);
            j.Post();
            Oracle.Exec("INSERT INTO J VALUES (" + std::to_string(id) + ", " + std::to_string(g) + ", '" + s + "')");
        }
        j.Close();
        k.Open();
        for (int32_t id = 0; id < kStepGroups; ++id) {
            k.Append();
            k.FieldByName("ID").SetAsInteger(id);
            k.FieldByName("NAME").SetAsString("k" + std::to_string(id));
            k.Post();
            Oracle.Exec("INSERT INTO K VALUES (" + std::to_string(id) + ", 'k" + std::to_string(id) + "')");
        }
        k.Close();
        Db->Commit();
        Oracle.Exec("COMMIT");
    }

    // Moves the data set through a fixed mix of steps and jumps; every row
    // it stands on must be the row of that place in Whole.
    static void ExpectMovesShow(db::TDataSet& DataSet, const std::vector<std::string>& Whole) {
        ASSERT_GT(Whole.size(), 100u);
        const auto place = static_cast<int64_t>(Whole.size());
        int64_t at = 0;
        DataSet.First();
        const auto expect = [&](const char* Move) {
            EXPECT_EQ(RowText(DataSet), Whole[static_cast<size_t>(at)]) << Move << " at " << at;
        };
        expect("First");
        for (int32_t i = 0; i < 5; ++i, ++at) DataSet.Next();
        expect("Next");
        DataSet.Prior();
        --at;
        expect("Prior");
        for (int32_t i = 0; i < 3; ++i, ++at) DataSet.Next();
        expect("Next after Prior");
        DataSet.MoveBy(60);
        at += 60;
        expect("MoveBy");
        const db::TBookmark mark = DataSet.GetBookmark();
        const int64_t marked = at;
        DataSet.MoveBy(-40);
        at -= 40;
        expect("MoveBy back");
        DataSet.Next();
        ++at;
        expect("Next after MoveBy back");
        DataSet.GotoBookmark(mark);
        at = marked;
        expect("GotoBookmark");
        DataSet.Next();
        ++at;
        expect("Next after GotoBookmark");
        DataSet.Last();
        at = place - 1;
        expect("Last");
        DataSet.Next();
        EXPECT_TRUE(DataSet.Eof());
        DataSet.First();
        at = 0;
        std::vector<std::string> again;
        for (; !DataSet.Eof(); DataSet.Next()) again.push_back(RowText(DataSet));
        EXPECT_EQ(again, Whole);
    }

    Sqlite Oracle;
};

TEST_F(ResultSteps, EveryMoveShowsTheRowOfItsPlaceInAResultAndInATable) {
    const std::string join = "SELECT J.ID, J.S, K.NAME FROM J JOIN K ON J.G = K.ID WHERE J.ID >= 3 ORDER BY J.ID";
    TVOZQuery& q = NewQuery(rtl::Cp1256ToWide(join), false);
    q.Open();
    const std::vector<std::string> whole = Oracle.Rows(join);
    EXPECT_EQ(DataSetRows(q), whole);
    ExpectMovesShow(q, whole);
    q.Close();

    TVOZTable j;
    j.SetDatabaseName("D");
    j.SetTableName("J");
    j.Open();
    const std::vector<std::string> table = Oracle.Rows("SELECT ID, G, S FROM J ORDER BY rowid");
    EXPECT_EQ(DataSetRows(j), table);
    ExpectMovesShow(j, table);
    j.Close();
}

TEST_F(ResultSteps, APreparedJoinRunAgainShowsOnlyTheNewRunsRows) {
    const std::string join = "SELECT J.ID, J.S, K.NAME FROM J JOIN K ON J.G = K.ID WHERE J.ID >= :LO AND J.G <> :NOT";
    TVOZQuery& q = NewQuery(rtl::Cp1256ToWide(join), false);
    q.Prepare();
    struct Run {
        int32_t Low, Not, Steps;  // Steps: the rows read before the next run
    };
    for (const Run run : {Run{1, 3, 4}, Run{300, 5, 70}, Run{2, 0, 0}, Run{650, 9, 2}, Run{1, 3, 1000}}) {
        SCOPED_TRACE("from " + std::to_string(run.Low));
        q.ParamByName("LO").SetAsInteger(run.Low);
        q.ParamByName("NOT").SetAsInteger(run.Not);
        q.Open();
        std::vector<std::string> rows;
        for (int32_t i = 0; i < run.Steps && !q.Eof(); ++i, q.Next()) rows.push_back(RowText(q));
        std::vector<std::string> expected = Oracle.Rows(
            "SELECT J.ID, J.S, K.NAME FROM J JOIN K ON J.G = K.ID WHERE J.ID >= " + std::to_string(run.Low) +
            " AND J.G <> " + std::to_string(run.Not));
        // The join gives its rows in no promised order: the read rows are
        // compared as a set with SQLite's.
        std::vector<std::string> all = rows;
        for (; !q.Eof(); q.Next()) all.push_back(RowText(q));
        std::sort(all.begin(), all.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all, expected);
        q.Close();
    }
}

}  // namespace voz_query_test
