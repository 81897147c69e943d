// A prepared query run again and again keeps its tokens and its parse: its
// answers and errors must stay those of a query made afresh for every run,
// whatever the values do between runs (another value, another type, NULL
// and back) and whatever happens to its tables (DDL here or through
// another connection).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/components/session/VOZSession.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CodePage.h"
#include "tests/engine/sql/query/PreparedQueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {
namespace {

struct TPreparedCase {
    const char16_t* Text;
    std::vector<std::vector<TSet>> Runs;
};

TEST_F(PreparedQueryTest, EveryRunAnswersAsAFreshQueryWhateverTheValuesDo) {
    const TSet n = Null(db::ftInteger), ns = Null(db::ftString);
    const std::vector<TPreparedCase> cases = {
        // Another value, another type, NULL (two-valued against a column)
        // and back.
        {u"SELECT ID, NAME FROM T WHERE ID = :P",
         {{Int(1)}, {Int(3)}, {Int(99)}, {n}, {Int(2)}, {Float(2.0)}, {Text("4")}, {n}, {n}, {Int(4)}}},
        {u"SELECT ID FROM T WHERE NAME = :P ORDER BY ID",
         {{Text("one")}, {Text("two")}, {ns}, {Wide(u"three")}, {Int(5)}, {ns}, {Text("one")}}},
        {u"SELECT ID FROM T WHERE V > :A OR NAME <> :B ORDER BY ID",
         {{Float(2), Text("one")}, {Float(4), Text("two")}, {n, Text("two")}, {Float(0), ns}, {Float(9), Text("x")}}},
        // Values that decide how the text reads: a prefix pattern or not,
        // TOP.
        {u"SELECT ID FROM T WHERE NAME LIKE :P ORDER BY ID",
         {{Text("t%")}, {Text("o%")}, {Text("t_o")}, {ns}, {Text("%e")}, {Text("th%")}}},
        {u"SELECT TOP :N ID FROM T ORDER BY ID", {{Int(1)}, {Int(3)}, {Int(2)}, {n}, {Int(4)}}},
        // A value of each kind as a column of the answer.
        {u"SELECT :P AS X FROM T WHERE ID = 1",
         {{Int(7)}, {Text("seven")}, {Float(7.5)}, {Date(45000)}, {Bool(true)}, {n}, {Int(8)}, {Text("eight")}}},
        {u"SELECT ID FROM T WHERE (V > 2) = :P ORDER BY ID", {{Bool(true)}, {Bool(false)}, {Int(1)}, {Bool(true)}}},
        // Placeholders in a subquery, correlated or not, and a derived
        // table.
        {u"SELECT ID FROM T WHERE ID IN (SELECT ID FROM T WHERE V < :P) ORDER BY ID",
         {{Float(3)}, {Float(5)}, {n}, {Float(2)}}},
        {u"SELECT ID, (SELECT COUNT(*) FROM T U WHERE U.V > :P) AS C FROM T WHERE ID < 3 ORDER BY ID",
         {{Float(0)}, {Float(2)}, {n}, {Float(4)}}},
        {u"SELECT ID, (SELECT COUNT(*) FROM T U WHERE U.ID < T.ID AND U.V > :P) AS C FROM T ORDER BY ID",
         {{Float(0)}, {Float(2)}, {n}, {Float(1)}}},
        {u"SELECT X.ID FROM (SELECT ID, V FROM T WHERE ID >= :A) X WHERE X.V < :B ORDER BY X.ID",
         {{Int(2), Float(5)}, {Int(1), Float(2)}, {Int(3), n}, {Int(1), Float(9)}}},
        // One table, plain columns: the kept parse plans each run from a
        // copy of its WHERE alone, which must come back whole for the next
        // run whatever the plan made of the copy (parts pushed to the
        // index, an alias replaced, a window, DISTINCT).
        {u"SELECT * FROM T WHERE ID BETWEEN :A AND :B AND V IS NOT NULL ORDER BY NAME DESC",
         {{Int(1), Int(3)}, {Int(2), Int(4)}, {n, Int(4)}, {Int(3), Int(3)}, {Int(1), Int(4)}}},
        {u"SELECT ID AS K, NAME FROM T WHERE K > :P AND NAME <> 'two'", {{Int(0)}, {Int(2)}, {Int(4)}, {Int(1)}}},
        // An order on a column not shown (a hidden link each run adds), and
        // on names two columns swap: a kept root is set back from both.
        {u"SELECT ID FROM T WHERE ID >= :P ORDER BY NAME DESC", {{Int(1)}, {Int(3)}, {n}, {Int(2)}, {Int(1)}}},
        {u"SELECT NAME AS ID, ID AS NAME FROM T WHERE ID >= :P ORDER BY ID DESC, NAME",
         {{Int(1)}, {Int(2)}, {Int(4)}, {Int(1)}}},
        {u"SELECT DISTINCT V FROM T X WHERE X.ID IN (:A, :B, 4)", {{Int(1), Int(2)}, {Int(3), n}, {Int(1), Int(1)}}},
        {u"SELECT TOP 2 ID FROM T WHERE ID >= :P OR ID = 1 ORDER BY ID DESC", {{Int(3)}, {Int(9)}, {Int(2)}, {n}}},
        // Runs of one kind of value after another: from the fourth on the
        // leaf takes the filter the last run left, its values put in anew
        // (texts longer and shorter, an index range moving, a literal and
        // NOT, OR, IS NULL beside them).
        {u"SELECT ID, NAME FROM T WHERE NAME >= :A AND NOT (NAME = :B) OR V IS NULL ORDER BY ID",
         {{Text("o"), Text("one")}, {Text("t"), Text("two")}, {Text("a much longer text than any"), Text("x")},
          {Text(""), Text("three")}, {Text("th"), Text("one")}, {Wide(u"o"), Text("two")}, {Text("o"), Text("one")}}},
        {u"SELECT ID FROM T WHERE ID >= :A AND ID < :B AND NAME <> 'two' ORDER BY ID",
         {{Int(1), Int(3)}, {Int(2), Int(5)}, {Int(3), Int(4)}, {Int(0), Int(9)}, {Int(4), Int(4)}, {Int(1), Int(2)}}},
        // Values of the size the kept one holds, of another type or NULL
        // between them (a four-byte text after four-byte integers).
        {u"SELECT ID, NAME FROM T WHERE ID = :P",
         {{Int(1)}, {Int(2)}, {Int(3)}, {Int(4)}, {Text("002")}, {Int(3)}, {n}, {Int(1)}, {Text("abc")}, {Int(2)}}},
        // Next to them, what a run takes more of and so runs from a copy:
        // a computed item, a grouping.
        {u"SELECT ID * 2 AS D, V FROM T WHERE ID < :P ORDER BY D", {{Int(3)}, {Int(9)}, {Int(2)}}},
        {u"SELECT V, COUNT(*) AS C FROM T WHERE ID <> :P GROUP BY V", {{Int(3)}, {Int(1)}, {n}, {Int(2)}}},
    };
    for (const TPreparedCase& c : cases) {
        TVOZQuery& q = NewQuery(c.Text, false);
        q.Prepare();
        for (size_t run = 0; run < c.Runs.size(); ++run) {
            SCOPED_TRACE(rtl::WideToCp1256(c.Text) + " run " + std::to_string(run + 1));
            SetParams(q, c.Runs[run]);
            EXPECT_EQ(Answer(q), FreshAnswer(c.Text, c.Runs[run]));
        }
        EXPECT_TRUE(q.Prepared());
    }
}

// The names a result shows and the column each name gives, plain, under
// aliases that swap, recase or repeat them, or with a column kept only for
// the order, hold at every run of a prepared query, whose result table is
// kept between runs: each case lists its shown names with their values in
// the row of ID 1.
TEST_F(PreparedQueryTest, ShownNamesHoldAtEveryRun) {
    using TShown = std::vector<std::pair<std::string, std::string>>;
    const std::vector<std::pair<const char16_t*, TShown>> cases = {
        {u"SELECT ID, NAME FROM T WHERE ID = :P", {{"ID", "1"}, {"NAME", "one"}}},
        {u"SELECT NAME, ID FROM T WHERE ID = :P", {{"NAME", "one"}, {"ID", "1"}}},
        {u"SELECT ID AS NAME, NAME AS ID FROM T WHERE ID = :P", {{"NAME", "1"}, {"ID", "one"}}},
        {u"SELECT ID AS id, NAME FROM T WHERE ID = :P", {{"id", "1"}, {"NAME", "one"}}},
        {u"SELECT ID AS X, NAME AS X FROM T WHERE ID = :P", {{"X", "1"}, {"X_1", "one"}}},
        {u"SELECT ID, ID, NAME AS ID FROM T WHERE ID = :P", {{"ID", "1"}, {"ID_1", "1"}, {"ID_2", "one"}}},
        {u"SELECT ID AS NAME, NAME FROM T WHERE ID = :P", {{"NAME", "1"}, {"NAME_1", "one"}}},
        {u"SELECT V AS NAME, NAME, ID FROM T WHERE ID = :P", {{"NAME", "1.5"}, {"NAME_1", "one"}, {"ID", "1"}}},
        {u"SELECT ID FROM T WHERE ID <= :P ORDER BY NAME", {{"ID", "1"}}},
        {u"SELECT DISTINCT NAME AS N FROM T WHERE ID <= :P", {{"N", "one"}}},
        {u"SELECT B.ID, B.NAME FROM T A, T B WHERE B.ID = A.ID AND A.ID = :P", {{"ID", "1"}, {"NAME", "one"}}},
    };
    for (const auto& [text, shown] : cases) {
        std::string names;
        for (const auto& [name, value] : shown) names += name + ",";
        TVOZQuery& q = NewQuery(text, false);
        q.Prepare();
        for (const int32_t value : {1, 3, 99, 1}) {
            SCOPED_TRACE(rtl::WideToCp1256(text) + " with " + std::to_string(value));
            SetParams(q, {Int(value)});
            const std::vector<std::string> answer = Answer(q);
            ASSERT_FALSE(answer.empty());
            EXPECT_EQ(answer.front(), names);
            EXPECT_EQ(answer, FreshAnswer(text, {Int(value)}));
            if (value != 1) continue;
            q.Open();
            for (const auto& [name, expected] : shown) EXPECT_EQ(q.FieldByName(name).AsString(), expected) << name;
            q.Close();
        }
    }
}

TEST_F(PreparedQueryTest, LookUpsAnswerAsSqlite) {
    Sqlite sqlite;
    sqlite.Exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), V DOUBLE)");
    sqlite.Exec("INSERT INTO T VALUES (1, 'one', 1.5), (2, 'two', 2.5), (3, 'three', NULL), (4, NULL, 4.5)");
    TVOZQuery& byId = NewQuery(u"SELECT ID, NAME, V FROM T WHERE ID = :P", false);
    byId.Prepare();
    for (int32_t id : {1, 4, 2, 99, 3, 1}) {
        byId.ParamByName("P").SetAsInteger(id);
        byId.Open();
        EXPECT_EQ(DataSetRows(byId), sqlite.Rows("SELECT ID, NAME, V FROM T WHERE ID = " + std::to_string(id)));
        byId.Close();
    }
    TVOZQuery& range = NewQuery(u"SELECT ID, V FROM T WHERE V >= :L AND ID < :H ORDER BY ID", false);
    range.Prepare();
    for (const auto& [low, high] : std::vector<std::pair<double, int32_t>>{{1, 5}, {2, 4}, {0, 2}, {4.5, 9}}) {
        range.ParamByName("L").SetAsFloat(low);
        range.ParamByName("H").SetAsInteger(high);
        range.Open();
        EXPECT_EQ(DataSetRows(range), sqlite.Rows("SELECT ID, V FROM T WHERE V >= " + NumberText(low) +
                                                  " AND ID < " + std::to_string(high) + " ORDER BY ID"));
        range.Close();
    }
}

TEST_F(PreparedQueryTest, RangeRunsWithTheSameValuesMeetTheTableAsChangedBetweenRuns) {
    // A prepared range query run again with the same values must find the
    // range's ends in the index as it is now: rows put in before the range
    // move its entries (and split its pages), rows at its ends come and go,
    // the range empties and fills again.
    Sqlite sqlite;
    sqlite.Exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), V DOUBLE)");
    const auto both = [&](const std::string& Sql) {
        sqlite.Exec(Sql);
        Exec(std::u16string(Sql.begin(), Sql.end()));
    };
    const auto rows = [](int32_t From, int32_t To) {
        std::string values;
        for (int32_t id = From; id <= To; ++id)
            values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(id) + ", 'n" +
                      std::to_string(10000 - id) + "', " + std::to_string(id % 3) + ")";
        return "INSERT INTO T VALUES " + values;
    };
    both("DELETE FROM T");
    both("CREATE INDEX BYNAME ON T (NAME)");
    both(rows(100, 140));
    const std::vector<std::string> changes = {
        "DELETE FROM T WHERE ID > 200",  // nothing
        rows(1, 99),                     // before the range: its entries move
        "DELETE FROM T WHERE ID IN (110, 120)",
        "INSERT INTO T VALUES (110, 'x', 7), (120, 'y', 8)",
        "UPDATE T SET ID = 150 WHERE ID = 115",  // out of the range
        "DELETE FROM T WHERE ID BETWEEN 105 AND 125",
        rows(105, 109),
        rows(200, 900),  // after the range
        "DELETE FROM T WHERE ID < 100",
        // Statements that change the table while they walk a range of it.
        "UPDATE T SET V = V + 1 WHERE ID >= 100 AND ID < 130",
        "DELETE FROM T WHERE ID >= 128 AND ID < 133",
        "UPDATE T SET ID = ID + 1000 WHERE ID >= 134 AND ID < 140",
        "UPDATE T SET ID = ID - 1000 WHERE ID >= 1100 AND ID < 1200",
    };
    TVOZQuery ordered, distinct, prefix;
    for (TVOZQuery* q : {&ordered, &distinct, &prefix}) q->SetDatabaseName("D");
    ordered.SQL().SetText(u"SELECT ID, NAME FROM T WHERE ID >= :L AND ID < :H ORDER BY NAME DESC");
    distinct.SQL().SetText(u"SELECT DISTINCT V FROM T WHERE ID >= :L AND ID < :H");
    ordered.Prepare();
    distinct.Prepare();
    // A text's start: a range whose ends compare only that start.
    prefix.SQL().SetText(u"SELECT ID, NAME FROM T WHERE NAME LIKE :P ORDER BY ID");
    prefix.Prepare();
    const auto run = [](TVOZQuery& Q, int32_t Low, int32_t High, bool Sort) {
        Q.ParamByName("L").SetAsInteger(Low);
        Q.ParamByName("H").SetAsInteger(High);
        Q.Open();
        std::vector<std::string> answer = DataSetRows(Q);
        Q.Close();
        if (Sort) std::sort(answer.begin(), answer.end());
        return answer;
    };
    int32_t step = 0;
    for (const std::string& change : changes) {
        SCOPED_TRACE("after " + change.substr(0, 40) + " (change " + std::to_string(++step) + ")");
        both(change);
        for (const auto& [low, high] : std::vector<std::pair<int32_t, int32_t>>{{110, 121}, {110, 121}, {99, 106}}) {
            const std::string where = " FROM T WHERE ID >= " + std::to_string(low) + " AND ID < " + std::to_string(high);
            EXPECT_EQ(run(ordered, low, high, false), sqlite.Rows("SELECT ID, NAME" + where + " ORDER BY NAME DESC"));
            std::vector<std::string> values = sqlite.Rows("SELECT DISTINCT V" + where);
            std::sort(values.begin(), values.end());
            EXPECT_EQ(run(distinct, low, high, true), values);
        }
        for (const char* start : {"n987", "n99", "n987", "x"}) {
            prefix.ParamByName("P").SetAsString(std::string(start) + "%");
            prefix.Open();
            EXPECT_EQ(DataSetRows(prefix), sqlite.Rows("SELECT ID, NAME FROM T WHERE NAME LIKE '" + std::string(start) +
                                                       "%' ORDER BY ID"));
            prefix.Close();
        }
    }
    ordered.UnPrepare();
    distinct.UnPrepare();
    prefix.UnPrepare();
}

TEST_F(PreparedQueryTest, TableChangesBetweenRunsAreSeenHereAndThroughAnotherConnection) {
    // Both connections share the file.
    Db->Close();
    Db->SetMultiUser(true);
    Db->Open();
    TVOZDatabase other;
    OpenOther(other);
    const auto otherExec = [](const std::u16string& Text) { ExecOther(Text); };

    const std::u16string text = u"SELECT * FROM T WHERE ID = :P OR NAME = :Q ORDER BY ID";
    TVOZQuery& q = NewQuery(text, false);
    q.Prepare();
    const std::vector<std::function<void()>> changes = {
        [] {},
        [&] { Exec(u"ALTER TABLE T ADD (EXTRA INTEGER)"); },
        [&] { Exec(u"UPDATE T SET EXTRA = ID * 10"); },
        [&] { Exec(u"CREATE INDEX BYNAME ON T (NAME)"); },
        [&] { otherExec(u"ALTER TABLE T DROP COLUMN V"); },
        [&] { otherExec(u"DROP INDEX T.BYNAME"); },
        [&] { otherExec(u"CREATE INDEX BYEXTRA ON T (EXTRA)"); },
        [&] { otherExec(u"DROP TABLE T"); },
        [&] { otherExec(u"CREATE TABLE T (ID INTEGER, NAME VARCHAR(10), PRIMARY KEY (ID))"); },
        [&] { otherExec(u"INSERT INTO T VALUES (2, 'two')"); },
    };
    int32_t step = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE("change " + std::to_string(++step));
        change();
        for (const std::vector<TSet>& values : {std::vector<TSet>{Int(2), Text("one")},
                                                std::vector<TSet>{Null(db::ftInteger), Text("three")}}) {
            SetParams(q, values);
            EXPECT_EQ(Answer(q), FreshAnswer(text, values));
        }
    }
    q.UnPrepare();
    other.Close();
}

// The names of a prepared query are resolved against the table as it is
// at each run: a column dropped, added back under another type or shared
// with a joined table answers as a query made for that run does, and an
// ambiguous name is refused at every run.
TEST_F(PreparedQueryTest, NamesAreResolvedAgainstTheTableOfEachRun) {
    Exec(u"CREATE TABLE N2 (ID INTEGER, NAME VARCHAR(10), PRIMARY KEY (ID))");
    Exec(u"INSERT INTO N2 VALUES (1, 'one')");
    struct TStep {
        const char* Name;
        std::function<void()> Change;
    };
    const TStep steps[] = {
        {"as made", [] {}},
        {"same again", [] {}},
        {"name dropped", [&] { Exec(u"ALTER TABLE T DROP COLUMN NAME"); }},
        {"name back as a number", [&] { Exec(u"ALTER TABLE T ADD (NAME INTEGER)"); }},
        {"name set", [&] { Exec(u"UPDATE T SET NAME = ID * 10"); }},
        {"table made anew", [&] {
             Exec(u"DROP TABLE T");
             Exec(u"CREATE TABLE T (NAME VARCHAR(10), ID INTEGER, PRIMARY KEY (ID))");
             Exec(u"INSERT INTO T VALUES ('one', 1), ('two', 2)");
         }},
    };
    const std::u16string texts[] = {
        u"SELECT NAME, ID FROM T WHERE ID >= :P ORDER BY ID",
        u"SELECT T.NAME FROM T WHERE NAME IS NOT NULL AND ID >= :P ORDER BY T.NAME",
        u"SELECT NAME FROM T, N2 WHERE T.ID = N2.ID AND T.ID >= :P",
        u"SELECT ID + 1 AS NAME, NAME FROM T WHERE ID >= :P",
        u"SELECT TOP 1 NAME FROM T WHERE ID >= :P ORDER BY ID",
    };
    std::vector<std::unique_ptr<TVOZQuery>> prepared;
    for (const std::u16string& text : texts) {
        prepared.push_back(std::make_unique<TVOZQuery>());
        prepared.back()->SetDatabaseName("D");
        prepared.back()->SQL().SetText(text);
        prepared.back()->Prepare();
    }
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change();
        for (size_t i = 0; i < prepared.size(); ++i) {
            SCOPED_TRACE(rtl::WideToCp1256(texts[i]));
            // A live result takes the select list through other operators.
            for (const bool live : {false, true, false}) {
                SCOPED_TRACE(live ? "live" : "read-only");
                prepared[i]->SetRequestLive(live);
                SetParams(*prepared[i], {Int(1)});
                TVOZQuery fresh;
                fresh.SetDatabaseName("D");
                fresh.SetRequestLive(live);
                fresh.SQL().SetText(texts[i]);
                SetParams(fresh, {Int(1)});
                EXPECT_EQ(Answer(*prepared[i]), Answer(fresh));
            }
        }
    }
    // The join's NAME is in both tables at every run.
    const std::vector<std::string> joined = FreshAnswer(texts[2], {Int(1)});
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_NE(joined[0].find("NAME"), std::string::npos);
    for (const auto& q : prepared) q->UnPrepare();
}

TEST_F(PreparedQueryTest, TextErrorsComeAtEveryRunNotAtPrepare) {
    for (const char16_t* text : {u"SELECT ID FROM T WHERE", u"SELECT ID FROM T WHERE NAME = 'one",
                                 u"SELECT ID FROM T WHERE ID = :P)", u"SELECT ID FROM T WHERE ID = :P ORDER"}) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        TVOZQuery& q = NewQuery(text, false);
        const std::vector<TSet> values = q.ParamCount() > 0 ? std::vector<TSet>{Int(1)} : std::vector<TSet>{};
        SetParams(q, values);
        ASSERT_NO_THROW(q.Prepare());
        const std::vector<std::string> expected = FreshAnswer(text, values);
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(expected[0].rfind("error: ", 0), 0u);
        EXPECT_EQ(Answer(q), expected);
        EXPECT_EQ(Answer(q), expected);
    }
}

TEST_F(PreparedQueryTest, PlaceholdersAreBoundAgainInTheOrderOfTheText) {
    TVOZQuery& owner = NewQuery(u"", false);
    TVOZSQLProcessor processor(&owner);
    processor.PrepareStatement(u"SELECT ID FROM T WHERE ID = :A OR ID = :B ORDER BY ID");
    // The list as it stands, run.
    const auto runAsIs = [&] {
        try {
            TVOZCursor* cursor = processor.OpenQuery();
            std::vector<std::string> rows;
            TVOZTable* result = static_cast<TVOZTable*>(processor.CurrentStatement()->GetResultDataset());
            EXPECT_TRUE(cursor);
            for (result->First(); !result->Eof(); result->Next()) rows.push_back(result->Fields()[0].AsString());
            return rows;
        } catch (const EVOZException& e) {
            return std::vector<std::string>{std::to_string(e.NativeError) + " " + e.what()};
        }
    };
    const auto run = [&](std::vector<std::pair<const char16_t*, int32_t>> Values) {
        processor.FSQLParams->Clear();
        for (const auto& [name, value] : Values) {
            TVOZSQLParam* p = processor.FSQLParams->AddCreated();
            p->SetName(name);
            p->SetNull(bftSignedInt32);
            p->SetDataAsSignedInt32(value);
        }
        return runAsIs();
    };
    EXPECT_EQ(run({{u"A", 1}, {u"B", 3}}), (std::vector<std::string>{"1", "3"}));
    const std::vector<std::string> missingB = run({{u"A", 1}});
    ASSERT_EQ(missingB.size(), 1u);
    EXPECT_EQ(missingB[0].rfind("30358 ", 0), 0u) << missingB[0];
    EXPECT_NE(missingB[0].find("'B'"), std::string::npos) << missingB[0];
    const std::vector<std::string> missingBoth = run({});
    ASSERT_EQ(missingBoth.size(), 1u);
    EXPECT_NE(missingBoth[0].find("'A'"), std::string::npos) << missingBoth[0];
    EXPECT_EQ(run({{u"B", 4}, {u"A", 2}}), (std::vector<std::string>{"2", "4"}));
    // The same list changed in place: new values, then names, go to the
    // placeholders as a new list's would.
    TVOZSQLParams& list = *processor.FSQLParams;
    list.GetValue(0)->SetDataAsSignedInt32(3);
    EXPECT_EQ(runAsIs(), (std::vector<std::string>{"2", "3"}));
    list.GetValue(0)->SetName(u"C");
    const std::vector<std::string> renamed = runAsIs();
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_NE(renamed[0].find("'B'"), std::string::npos) << renamed[0];
    list.GetValue(1)->SetName(u"b");
    list.GetValue(0)->SetName(u"A");
    list.GetValue(0)->SetDataAsSignedInt32(1);
    EXPECT_EQ(runAsIs(), (std::vector<std::string>{"1", "2"}));
}

// A kept SELECT runs itself only where its plan takes nothing from it but
// a copy of WHERE; any other (a plan that took a computed item, a grouping,
// a subquery's statement or a derived table from it) would find it
// changed at the next run.
TEST_F(PreparedQueryTest, OnlyASelectWhosePlanTakesNothingButWhereRunsItsKeptParse) {
    Exec(u"CREATE TABLE N2 (ID INTEGER, NAME VARCHAR(10), PRIMARY KEY (ID))");
    const std::pair<const char16_t*, bool> cases[] = {
        {u"SELECT ID FROM T WHERE ID = :P", true},
        {u"SELECT * FROM T", true},
        {u"SELECT DISTINCT TOP 3 X.V AS W FROM T X WHERE X.ID > 1 ORDER BY W", true},
        {u"SELECT ID + 1 FROM T", false},
        {u"SELECT ID, ID FROM T", false},
        {u"SELECT COUNT(*) FROM T", false},
        {u"SELECT V FROM T GROUP BY V", false},
        {u"SELECT ID FROM T WHERE ID IN (SELECT ID FROM N2)", false},
        {u"SELECT ID FROM (SELECT ID FROM T) X", false},
        {u"SELECT T.ID FROM T, N2 WHERE T.ID = N2.ID", false},
        {u"SELECT T.ID FROM T JOIN N2 ON T.ID = N2.ID", false},
        {u"SELECT ID FROM T UNION SELECT ID FROM N2", false},
        {u"SELECT ID INTO T3 FROM T", false},
        {u"INSERT INTO N2 SELECT ID, NAME FROM T", false},
    };
    TVOZQuery& owner = NewQuery(u"", false);
    for (const auto& [text, inPlace] : cases) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        TVOZSQLProcessor processor(&owner);
        TVOZLexer lexer(text, processor.FSQLParams.get(), true);
        ASSERT_TRUE(processor.ParseNextCommand(lexer));
        EXPECT_EQ(processor.CurrentStatement()->TakeRunValues(), inPlace);
    }
}

// A prepared SELECT that runs its kept parse shows, at every run, the rows
// as they are then (its result is a snapshot made by that run), also when
// it is unprepared and prepared again or its text given anew.
TEST_F(PreparedQueryTest, EachRunOfAKeptParseShowsTheRowsOfItsOwnTime) {
    const std::u16string text = u"SELECT ID, NAME FROM T WHERE ID >= :P ORDER BY ID DESC";
    TVOZQuery& q = NewQuery(text, false);
    q.Prepare();
    const std::vector<std::pair<const char16_t*, std::function<void(TVOZQuery&)>>> steps = {
        {u"INSERT INTO T VALUES (7, 'seven', 7)", [](TVOZQuery&) {}},
        {u"UPDATE T SET NAME = 'TWO' WHERE ID = 2", [](TVOZQuery&) {}},
        {u"DELETE FROM T WHERE ID = 3", [](TVOZQuery& Q) {
             Q.UnPrepare();
             Q.Prepare();
         }},
        {u"INSERT INTO T VALUES (3, 'three again', 3)", [&](TVOZQuery& Q) { Q.SQL().SetText(text); }},
        {u"UPDATE T SET ID = ID + 10 WHERE ID > 3", [](TVOZQuery& Q) { Q.SetRequestLive(true); }},
        {u"DELETE FROM T WHERE ID > 12", [](TVOZQuery& Q) { Q.SetRequestLive(false); }},
    };
    for (const auto& [change, then] : steps) {
        SCOPED_TRACE(rtl::WideToCp1256(change));
        // A run before the change has its result kept for the next.
        SetParams(q, {Int(1)});
        EXPECT_EQ(Answer(q), FreshAnswer(text, {Int(1)}));
        Exec(change);
        then(q);
        for (int32_t low : {1, 4, 1}) {
            SetParams(q, {Int(low)});
            EXPECT_EQ(Answer(q), FreshAnswer(text, {Int(low)}));
        }
    }
}

// A table a statement's leaf takes from the database's keep leaves its
// place there empty until the leaf gives it back; statements meanwhile (a
// live result holding its table, prepared INSERTs and look-ups) open and
// keep tables of their own there, and every run sees the rows as they are.
TEST_F(PreparedQueryTest, StatementsMeetingAtAKeptTableSeeTheRowsAsTheyAre) {
    const std::u16string lookText = u"SELECT ID, NAME FROM T WHERE ID = :P";
    TVOZQuery& look = NewQuery(lookText, false);
    look.Prepare();
    TVOZQuery insert;
    insert.SetDatabaseName("D");
    insert.SQL().SetText(u"INSERT INTO T (ID, NAME) VALUES (:I, :N)");
    insert.Prepare();
    TVOZQuery live;
    live.SetDatabaseName("D");
    live.SetRequestLive(true);
    live.SQL().SetText(u"SELECT ID FROM T WHERE ID < 3");
    for (int32_t id = 10; id < 16; ++id) {
        SCOPED_TRACE(id);
        if (id == 11 || id == 14) live.Open();
        SetParams(insert, {Int(id), Text("new")});
        insert.ExecSQL();
        SetParams(look, {Int(id)});
        EXPECT_EQ(Answer(look), FreshAnswer(lookText, {Int(id)}));
        SetParams(look, {Int(id - 1)});
        EXPECT_EQ(Answer(look), FreshAnswer(lookText, {Int(id - 1)}));
        if (id == 12 || id == 14) {
            EXPECT_EQ(DataSetRows(live).size(), 2u);
            live.Close();
        }
    }
    EXPECT_EQ(TableRows("T").size(), 10u);
}

// A prepared SELECT of one table's plain columns keeps its plan for its
// next run. Every run still answers as a query made for it, with the rows
// of its own time (changed here or through another session); a change
// of the table's definitions, a live result or a new preparation builds
// the plan afresh, and a plan that left the table in an index of its own
// is not kept.
TEST_F(PreparedQueryTest, AKeptPlanServesTheNextRunsUntilItsTableOrSettingsChange) {
    Db->Close();
    Db->SetMultiUser(true);
    Db->Open();
    // The other connection is a session of its own.
    TVOZSession session;
    session.SetSessionName("OTHER");
    TVOZDatabase other;
    OpenOther(other, "OTHER");
    const auto otherExec = [](const std::u16string& Text) { ExecOther(Text, "OTHER"); };

    const std::u16string text = u"SELECT ID, NAME FROM T WHERE ID >= :P ORDER BY NAME";
    TVOZQuery& q = NewQuery(text, false);
    q.Prepare();
    // The runs the kept plan served, after a run with the value P; whether
    // the run changed the shape of an expression tree.
    bool shapeChanged = false;
    const auto run = [&](int32_t P) {
        SetParams(q, {Int(P)});
        const uint64_t shapes = TVOZExprNode::ShapeChanges();
        q.Open();
        const auto* statement = dynamic_cast<const TVOZSQLUnion*>(q.StmtHandle()->CurrentStatement());
        const int32_t takes = statement ? statement->KeptPlanTakes() : -2;
        std::string names;
        for (int32_t i = 0; i < q.FieldCount(); ++i) names += q.Fields()[i].FieldName() + ",";
        std::vector<std::string> answer = DataSetRows(q);
        answer.insert(answer.begin(), names);
        q.Close();
        shapeChanged = TVOZExprNode::ShapeChanges() != shapes;
        EXPECT_EQ(answer, FreshAnswer(text, {Int(P)}));
        return takes;
    };
    struct TStep {
        const char* Name;
        std::function<void()> Change;
        // The kept plan's runs after each of three runs (-1: none kept).
        std::vector<int32_t> Takes;
    };
    const std::vector<TStep> steps = {
        // A plan is kept from the second run on.
        {"prepared", [] {}, {-1, 0, 1}},
        {"nothing changed", [] {}, {2, 3, 4}},
        {"rows changed here", [&] { Exec(u"UPDATE T SET NAME = 'ONE' WHERE ID = 1"); }, {}},
        {"rows changed through another session",
         [&] { otherExec(u"INSERT INTO T VALUES (5, 'five', 5)"); }, {}},
        {"a column added", [&] { Exec(u"ALTER TABLE T ADD (EXTRA INTEGER)"); }, {0, 1, 2}},
        {"an index that gives the order", [&] { Exec(u"CREATE INDEX BYNAME ON T (NAME)"); }, {0, 0, 0}},
        {"the index dropped", [&] { Exec(u"DROP INDEX T.BYNAME"); }, {0, 1, 2}},
        {"the table made again", [&] {
             Exec(u"DROP TABLE T");
             Exec(u"CREATE TABLE T (ID INTEGER, NAME VARCHAR(10), PRIMARY KEY (ID))");
             Exec(u"INSERT INTO T VALUES (2, 'two')");
             Exec(u"INSERT INTO T VALUES (3, 'three')");
         }, {0, 1, 2}},
        {"prepared again for a live result", [&] {
             q.UnPrepare();
             q.SetRequestLive(true);
             q.Prepare();
         }, {-1, -1, -1}},
        {"prepared again for a read-only one", [&] {
             q.UnPrepare();
             q.SetRequestLive(false);
             q.Prepare();
         }, {-1, 0, 1}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change();
        std::vector<int32_t> takes;
        for (int32_t low : {1, 3, 2}) takes.push_back(run(low));
        // A commit in multi-user mode closes the tables kept open (another
        // process may have changed them): whether the plan serves the runs
        // after rows changed is not this test's concern.
        if (!step.Takes.empty()) {
            EXPECT_EQ(takes, step.Takes);
        }
        // A run that takes the kept plan changes no tree: the answers
        // walked out of its trees are taken again (and checked in debug
        // builds) instead of walked afresh.
        if (!step.Takes.empty() && step.Takes.back() > 0) {
            EXPECT_FALSE(shapeChanged);
        }
    }
    q.UnPrepare();
    other.Close();
}

// An ordered result with a BLOB column is not sorted in memory, one
// without is: what a plan worked out about its columns goes with the plan
// it made, whatever columns the table had for the runs before.
TEST_F(PreparedQueryTest, AnOrderedKeptPlanAnswersWithAndWithoutABlobColumnRunAfterRun) {
    const std::u16string text = u"SELECT * FROM T WHERE ID >= :P ORDER BY ID DESC";
    TVOZQuery& q = NewQuery(text, false);
    q.Prepare();
    const std::vector<std::pair<const char*, std::vector<std::u16string>>> steps{
        {"as made", {}},
        {"a MEMO column added", {u"ALTER TABLE T ADD (M MEMO)", u"UPDATE T SET M = NAME WHERE ID > 1"}},
        {"made again without it",
         {u"DROP TABLE T", u"CREATE TABLE T (ID INTEGER, NAME VARCHAR(10), PRIMARY KEY (ID))",
          u"INSERT INTO T VALUES (2, 'two')", u"INSERT INTO T VALUES (3, 'three')"}},
        {"made again with it", {u"ALTER TABLE T ADD (M MEMO)", u"UPDATE T SET M = 'm' WHERE ID = 3"}},
    };
    for (const auto& [name, changes] : steps) {
        SCOPED_TRACE(name);
        for (const std::u16string& change : changes) Exec(change);
        for (int32_t low : {1, 3, 2, 1}) {
            SetParams(q, {Int(low)});
            EXPECT_EQ(Answer(q), FreshAnswer(text, {Int(low)}));
        }
    }
    q.UnPrepare();
}

// The record buffers a run's result was read into serve the next run
// while its rows keep their size; rows made longer (a column added, one
// made again wider, here or through another connection) are read whole
// into buffers of their size, by the prepared query as by a query made for
// the run.
// A prepared range refills its kept scan conditions with each run's values
// while the conjuncts, the indexes and the values' types stay: an index
// made or dropped between runs, a value that no longer fits its column (a
// text too long, a text not in the case of UPPER), NULL and another type
// each answer as a query made for that run.
TEST_F(PreparedQueryTest, AKeptRangeMeetsTheIndexesAndValuesOfEachRun) {
    const std::u16string byName = u"SELECT ID, NAME FROM T WHERE NAME >= :A AND ID < :B ORDER BY ID";
    const std::u16string byUpper = u"SELECT ID FROM T WHERE UPPER(NAME) = :A AND ID > :B ORDER BY ID";
    struct TStep {
        const char16_t* Statement;
        std::vector<TSet> Values;
    };
    const TSet ns = Null(db::ftString);
    const std::vector<TStep> steps = {
        {nullptr, {Text("o"), Int(9)}},
        {nullptr, {Text("t"), Int(4)}},
        {nullptr, {Text("a"), Int(3)}},
        {u"CREATE INDEX IXNAME ON T (NAME)", {}},
        {nullptr, {Text("o"), Int(9)}},
        {nullptr, {Text("th"), Int(4)}},
        {nullptr, {Text("a text longer than the column holds"), Int(9)}},
        {nullptr, {Text("two"), Int(9)}},
        {nullptr, {ns, Int(9)}},
        {nullptr, {Text("one"), Int(2)}},
        {nullptr, {Text("one"), Large(9)}},
        {u"DROP INDEX T.IXNAME", {}},
        {nullptr, {Text("one"), Int(9)}},
        {nullptr, {Text("t"), Int(9)}},
        {u"CREATE INDEX IXUNAME ON T (NAME NOCASE)", {}},
        {nullptr, {Text("ONE"), Int(0)}},
        {nullptr, {Text("TWO"), Int(0)}},
        {nullptr, {Text("two"), Int(0)}},
        {nullptr, {Text("THREE"), Int(0)}},
        {nullptr, {Text("A TEXT LONGER THAN THE COLUMN HOLDS"), Int(0)}},
        {nullptr, {Text("TWO"), Int(1)}},
    };
    for (const std::u16string& text : {byName, byUpper}) {
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(text);
        q.Prepare();
        for (size_t s = 0; s < steps.size(); ++s) {
            SCOPED_TRACE(rtl::WideToCp1256(text) + " step " + std::to_string(s + 1));
            if (steps[s].Statement) {
                q.Close();
                Exec(steps[s].Statement);
                continue;
            }
            SetParams(q, steps[s].Values);
            EXPECT_EQ(Answer(q), FreshAnswer(text, steps[s].Values));
        }
        Exec(u"DROP INDEX T.IXUNAME");
    }
}

TEST_F(PreparedQueryTest, RecordBuffersServeTheNextRunOnlyForRowsOfTheirSize) {
    Db->Close();
    Db->SetMultiUser(true);
    Db->Open();
    TVOZDatabase other;
    OpenOther(other);
    const std::u16string text = u"SELECT * FROM T WHERE ID = :P";
    TVOZQuery& q = NewQuery(text, false);
    q.Prepare();
    std::vector<const void*> buffers;
    const auto run = [&](int32_t P) {
        SetParams(q, {Int(P)});
        q.Open();
        EXPECT_FALSE(q.Eof());
        buffers.push_back(q.ActiveBuffer());
        std::vector<std::string> answer = DataSetRows(q);
        q.Close();
        EXPECT_EQ(answer, DataSetRowsOfFresh(text, P));
        return answer.empty() ? std::string() : answer[0];
    };
    for (int32_t id : {1, 2, 3}) run(id);
    EXPECT_EQ(buffers[1], buffers[0]) << "the buffers of the last run are taken again";
    EXPECT_EQ(buffers[2], buffers[0]);
    const std::string wide(300, 'w');
    const std::u16string fill = u"UPDATE T SET W = '" + std::u16string(wide.begin(), wide.end()) + u"' WHERE ID = 2";
    struct TChange {
        std::u16string Text;
        bool Here, Added;
    };
    for (const TChange& change : {TChange{u"ALTER TABLE T ADD (W VARCHAR(400))", true, true},
                                  TChange{u"ALTER TABLE T DROP COLUMN W", true, false},
                                  TChange{u"ALTER TABLE T ADD (W VARCHAR(900))", false, true}}) {
        SCOPED_TRACE(rtl::WideToCp1256(change.Text));
        for (const std::u16string& statement : {change.Text, change.Added ? fill : std::u16string()}) {
            if (statement.empty()) continue;
            if (change.Here) {
                Exec(statement);
            } else {
                ExecOther(statement);
            }
        }
        for (int32_t id : {2, 1, 2}) {
            const std::string row = run(id);
            if (change.Added && id == 2) {
                EXPECT_NE(row.find(wide), std::string::npos) << row;
            }
        }
    }
    q.UnPrepare();
    other.Close();
}

// A statement's result is read by its client through the result table's
// cursor; the table's own component reads nothing until something looks at
// it. Left alone for runs, looked at in place (a field, Eof: no move first)
// at one run, walked at another, at every run it shows that run's own rows
// from the first, whatever the run before left in it: as the component of
// a statement run only once shows them.
TEST_F(PreparedQueryTest, AResultComponentShowsItsOwnRunHoweverTheLastWasRead) {
    Exec(u"CREATE TABLE M (ID INTEGER, NOTE MEMO)");
    Exec(u"INSERT INTO M VALUES (1, 'n1'), (2, NULL), (3, 'n3'), (4, 'n4')");
    enum TLook { Alone, InPlace, Walked };
    const std::pair<int32_t, TLook> runs[] = {{2, Alone},  {1, Alone},   {3, InPlace}, {1, InPlace},
                                              {4, Alone},  {5, InPlace}, {1, Walked},  {3, InPlace}};
    const char16_t* texts[] = {
        u"SELECT ID, NAME FROM T WHERE ID >= :LO",
        // Gathered and ordered, or made distinct, in memory.
        u"SELECT ID, NAME FROM T WHERE ID >= :LO ORDER BY NAME DESC",
        u"SELECT DISTINCT V FROM T WHERE ID >= :LO",
        // Values that go through the data set's own fill.
        u"SELECT ID, NOTE FROM M WHERE ID >= :LO",
    };
    // The component's rows of a statement run once, from the first.
    const auto once = [&](const char16_t* Text, int32_t Lo) {
        TVOZQuery owner;
        owner.SetDatabaseName("D");
        TVOZSQLProcessor processor(&owner);
        processor.PrepareStatement(Text);
        TVOZSQLParam* p = processor.FSQLParams->AddCreated();
        p->SetName(u"LO");
        p->SetNull(bftSignedInt32);
        p->SetDataAsSignedInt32(Lo);
        processor.OpenQuery();
        return Rows(*static_cast<TVOZTable*>(processor.CurrentStatement()->GetResultDataset()));
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        TVOZQuery owner;
        owner.SetDatabaseName("D");
        TVOZSQLProcessor processor(&owner);
        processor.PrepareStatement(text);
        for (const auto& [lo, look] : runs) {
            SCOPED_TRACE(lo);
            processor.FSQLParams->Clear();
            TVOZSQLParam* p = processor.FSQLParams->AddCreated();
            p->SetName(u"LO");
            p->SetNull(bftSignedInt32);
            p->SetDataAsSignedInt32(lo);
            ASSERT_TRUE(processor.OpenQuery());
            auto* result = static_cast<TVOZTable*>(processor.CurrentStatement()->GetResultDataset());
            ASSERT_TRUE(result && result->Active());
            if (look == Alone) continue;
            const std::vector<std::string> expected = once(text, lo);
            if (look == InPlace) {
                EXPECT_EQ(result->Eof(), expected.empty());
                if (!expected.empty()) {
                    EXPECT_EQ(RowText(*result), expected.front());
                }
            }
            EXPECT_EQ(Rows(*result), expected);
        }
    }
}

// A result's first row goes into its table by itself, the rows after it a
// batch at a time (the batch made at the second row, grown, flushed when
// full): a prepared query run for every count of rows around those steps,
// in any order, answers each run's rows whole and in their order.
TEST_F(PreparedQueryTest, EveryCountOfRowsGoesInWholeRunAfterRun) {
    Exec(u"CREATE TABLE B (ID INTEGER, S VARCHAR(12))");
    const auto textOf = [](int32_t Id) { return "s" + std::to_string(Id % 7); };
    std::u16string insert = u"INSERT INTO B VALUES ";
    for (int32_t id = 1; id <= 140; ++id)
        insert += (id > 1 ? u", (" : u"(") + rtl::Cp1256ToWide(std::to_string(id) + ", '" + textOf(id) + "')");
    Exec(insert);
    const std::pair<const char16_t*, bool> texts[] = {
        {u"SELECT ID, S FROM B WHERE ID <= :N", false},
        {u"SELECT ID, S FROM B WHERE ID <= :N ORDER BY S DESC, ID", true},
    };
    for (const auto& [text, ordered] : texts) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        TVOZQuery& q = NewQuery(text, false);
        q.Prepare();
        for (const int32_t n : {1, 2, 0, 4, 5, 3, 64, 65, 1, 129, 130, 2, 140, 1}) {
            SCOPED_TRACE(n);
            std::vector<int32_t> ids(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) ids[static_cast<size_t>(i)] = i + 1;
            if (ordered)
                std::stable_sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) { return textOf(a) > textOf(b); });
            std::vector<std::string> expected = {"ID,S,"};
            for (const int32_t id : ids) expected.push_back(std::to_string(id) + "|" + textOf(id));
            SetParams(q, {Int(n)});
            EXPECT_EQ(Answer(q), expected);
        }
    }
}

}  // namespace
}  // namespace voz_query_test
