// A prepared INSERT run again and again stores each run's values, whatever
// the values, their types and names do between runs, and meets its table as
// it is at every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "tests/engine/sql/query/PreparedQueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {
namespace {

TEST_F(PreparedQueryTest, PreparedInsertsStoreEachRunsValues) {
    TVOZQuery& insert = NewQuery(u"INSERT INTO T (ID, NAME, V) VALUES (:I, :N, :V)", false);
    insert.Prepare();
    const std::vector<std::vector<TSet>> runs = {{Int(10), Text("ten"), Float(10.5)},
                                                 {Int(11), Text("eleven"), Float(11.5)},
                                                 {Int(12), Null(db::ftString), Float(12)},
                                                 {Int(13), Wide(u"thirteen"), Null(db::ftFloat)},
                                                 {Int(14), Text("14"), Int(14)},
                                                 // each value of the size of the last, one of another type
                                                 {Int(17), Text("xy"), Text("7.5")},
                                                 {Int(15), Text("fifteen"), Float(15.5)}};
    for (const auto& values : runs) {
        SetParams(insert, values);
        insert.ExecSQL();
        EXPECT_EQ(insert.RowsAffected(), 1);
    }
    // A refused run (its key is there already) leaves the next run its own
    // values; rows of literals and placeholders mixed take each run's values.
    SetParams(insert, {Int(15), Text("again"), Float(1)});
    EXPECT_ANY_THROW(insert.ExecSQL());
    SetParams(insert, {Int(16), Text("sixteen"), Float(16.5)});
    insert.ExecSQL();
    TVOZQuery& mixed = NewQuery(u"INSERT INTO T (ID, NAME, V) VALUES (:I, 'lit', 2), (:J, :N, NULL)", false);
    mixed.Prepare();
    for (const auto& values : std::vector<std::vector<TSet>>{{Int(20), Int(21), Text("a")}, {Int(22), Int(23), Text("b")}}) {
        SetParams(mixed, values);
        mixed.ExecSQL();
        EXPECT_EQ(mixed.RowsAffected(), 2);
    }
    EXPECT_EQ(TableRows("T"),
              (std::vector<std::string>{"1|one|1.5", "2|two|2.5", "3|three|NULL", "4|NULL|4.5", "10|ten|10.5",
                                        "11|eleven|11.5", "12|NULL|12", "13|thirteen|NULL", "14|14|14", "17|xy|7.5",
                                        "15|fifteen|15.5", "16|sixteen|16.5", "20|lit|2", "21|a|NULL", "22|lit|2",
                                        "23|b|NULL"}));
}

// The names of the parameters are handed to the statement again only when
// the query's list changed them: each run of a prepared INSERT, whatever
// was renamed, swapped, rebuilt or retyped between runs, stores what an
// INSERT made for that run stores, or refuses as it refuses.
TEST_F(PreparedQueryTest, ParametersRenamedBetweenRunsAreHandedUnderTheirNewNames) {
    Exec(u"CREATE TABLE P1 (ID INTEGER, NAME VARCHAR(20), PRIMARY KEY (ID))");
    Exec(u"CREATE TABLE P2 (ID INTEGER, NAME VARCHAR(20), PRIMARY KEY (ID))");
    const std::u16string text = u"INSERT INTO %s (ID, NAME) VALUES (:I, :N)";
    const auto textFor = [&](const char16_t* table) {
        std::u16string t = text;
        return t.replace(t.find(u"%s"), 2, table);
    };
    TVOZQuery& prepared = NewQuery(textFor(u"P1"), false);
    prepared.Prepare();
    TVOZQuery fresh;
    fresh.SetDatabaseName("D");
    fresh.SQL().SetText(textFor(u"P2"));
    // Each step changes both lists alike, then sets the values by place.
    const std::vector<std::pair<std::function<void(db::TParams&)>, std::vector<TSet>>> steps = {
        {[](db::TParams&) {}, {Int(1), Text("one")}},
        {[](db::TParams& p) { p[1].SetName("M"); }, {Int(2), Text("two")}},
        {[](db::TParams& p) { p[1].SetName("N"); }, {Int(3), Text("three")}},
        {[](db::TParams& p) {
             p[0].SetName("N");
             p[1].SetName("I");
         },
         {Text("four"), Int(4)}},
        {[](db::TParams&) {}, {Text("five"), Int(5)}},
        {[](db::TParams& p) {
             p.Clear();
             p.CreateParam(db::ftUnknown, "I", db::ptInput);
             p.CreateParam(db::ftUnknown, "N", db::ptInput);
         },
         {Int(6), Text("six")}},
        {[](db::TParams& p) { p.Delete(1); }, {Int(7)}},
        {[](db::TParams& p) { p.CreateParam(db::ftUnknown, "n", db::ptInput); }, {Int(8), Wide(u"eight")}},
        {[](db::TParams&) {}, {Int(9), Text("nine")}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        for (TVOZQuery* q : {&prepared, &fresh}) {
            steps[i].first(q->Params());
            SetParams(*q, steps[i].second);
        }
        const auto outcome = [](TVOZQuery& q) -> std::string {
            try {
                q.ExecSQL();
                return "affected " + std::to_string(q.RowsAffected());
            } catch (const rtl::Exception& e) {
                return std::string("error: ") + e.what();
            }
        };
        EXPECT_EQ(outcome(prepared), outcome(fresh));
        fresh.UnPrepare();
        EXPECT_EQ(TableRows("P1"), TableRows("P2"));
    }
    EXPECT_EQ(TableRows("P1"), (std::vector<std::string>{"1|one", "3|three", "4|four", "5|five", "6|six", "8|eight",
                                                          "9|nine"}));
}

// A number handed as the same kind as at the last run goes over the bytes
// the processor holds for it: every run of a prepared INSERT must still
// store what an INSERT made for that run stores, through runs of one kind
// with new values (extremes, signs), NULL and back, and a kind changed
// under the same parameter.
TEST_F(PreparedQueryTest, NumbersHandedAgainStoreEachRunsValue) {
    Exec(u"CREATE TABLE N1 (K INTEGER, I INTEGER, L LARGEINT, F FLOAT, PRIMARY KEY (K))");
    Exec(u"CREATE TABLE N2 (K INTEGER, I INTEGER, L LARGEINT, F FLOAT, PRIMARY KEY (K))");
    TVOZQuery& prepared = NewQuery(u"INSERT INTO N1 VALUES (:K, :I, :L, :F)", false);
    prepared.Prepare();
    const TSet ni = Null(db::ftInteger), nl = Null(db::ftLargeint), nf = Null(db::ftFloat);
    const std::vector<std::vector<TSet>> runs = {
        {Int(7), Large(INT64_C(5000000000)), Float(0.25)},
        {Int(-1), Large(INT64_MIN), Float(-1e300)},
        {Int(INT32_MAX), Large(INT64_MAX), Float(3)},
        {ni, nl, nf},
        {Int(INT32_MIN), Large(-2), Float(1e-300)},
        // another kind under the same parameter, then the first kind again
        {Large(9), Int(8), Int(6)},
        {Float(2), Float(4), Large(12)},
        {Int(3), Large(INT64_C(-7000000000)), Float(0.5)},
        {Int(4), Large(1), Float(0.75)},
    };
    int32_t key = 0;
    for (const auto& values : runs) {
        SCOPED_TRACE(++key);
        std::vector<TSet> keyed = {Int(key)};
        keyed.insert(keyed.end(), values.begin(), values.end());
        SetParams(prepared, keyed);
        prepared.ExecSQL();
        TVOZQuery fresh;
        fresh.SetDatabaseName("D");
        fresh.SQL().SetText(u"INSERT INTO N2 VALUES (:K, :I, :L, :F)");
        SetParams(fresh, keyed);
        fresh.ExecSQL();
        EXPECT_EQ(TableRows("N1"), TableRows("N2"));
    }
    EXPECT_EQ(TableRows("N1").size(), runs.size());
}

TEST_F(PreparedQueryTest, PreparedInsertsMeetTheTableAsItIsAtEveryRun) {
    // A prepared INSERT finds its fields once for an open table and keeps
    // them while the table stays open: every change of the table here or
    // through another connection, and every change of a value's type or
    // NULL-ness, must give what an INSERT made afresh gives (the rows
    // stored, or the error). Each run is rolled back, so both meet the
    // same table.
    Db->Close();
    Db->SetMultiUser(true);
    Db->Open();
    TVOZDatabase other;
    OpenOther(other);
    const auto otherExec = [](const std::u16string& Text) { ExecOther(Text); };
    const auto setByName = [](TVOZQuery& Q, const std::vector<TSet>& Values) {
        const char* names[] = {"I", "N", "V"};
        for (size_t i = 0; i < Values.size(); ++i) Values[i](Q.ParamByName(names[i]));
    };
    // The rows after the INSERT (or its error), the run rolled back.
    const auto outcome = [&](TVOZQuery& Q, const std::vector<TSet>& Values) {
        setByName(Q, Values);
        Db->StartTransaction();
        std::vector<std::string> rows;
        try {
            Q.ExecSQL();
            rows = TableRows("T");
            rows.insert(rows.begin(), "affected " + std::to_string(Q.RowsAffected()));
        } catch (const rtl::Exception& e) {
            rows = {std::string("error: ") + e.what()};
        }
        Db->Rollback();
        return rows;
    };
    const std::vector<std::u16string> texts = {u"INSERT INTO T VALUES (:I, :N, :V)",
                                               u"INSERT INTO T (V, ID, NAME) VALUES (:V, :I, :N)"};
    std::vector<std::unique_ptr<TVOZQuery>> prepared;
    for (const std::u16string& text : texts) {
        prepared.push_back(std::make_unique<TVOZQuery>());
        prepared.back()->SetDatabaseName("D");
        prepared.back()->SQL().SetText(text);
        prepared.back()->Prepare();
    }
    const std::vector<std::function<void()>> changes = {
        [] {},
        [&] { Exec(u"ALTER TABLE T ADD (EXTRA INTEGER)"); },
        [&] { Exec(u"ALTER TABLE T DROP COLUMN EXTRA"); },
        [&] { otherExec(u"ALTER TABLE T ADD (EXTRA SMALLINT)"); },
        [&] { otherExec(u"ALTER TABLE T DROP COLUMN NAME"); },
        [&] {
            Exec(u"DROP TABLE T");
            Exec(u"CREATE TABLE T (ID SMALLINT, V VARCHAR(4), NAME INTEGER, PRIMARY KEY (ID))");
        },
        [&] {
            otherExec(u"DROP TABLE T");
            otherExec(u"CREATE TABLE T (NAME VARCHAR(10), ID INTEGER, V FLOAT, PRIMARY KEY (ID))");
        },
        [&] { Exec(u"INSERT INTO T VALUES ('x', 5, 5.5)"); },
    };
    const TSet ni = Null(db::ftInteger), ns = Null(db::ftString), nf = Null(db::ftFloat);
    const std::vector<std::vector<TSet>> values = {
        {Int(30), Text("30"), Float(30.5)}, {Int(31), Text("thirty-one"), Int(31)},
        {Int(40000), Text("7"), Float(2)},  {Text("32"), ns, nf},
        {ni, Text("9"), Float(3)},          {Float(33.0), Wide(u"33"), Text("1.5")},
        {Int(34), Int(34), Float(34.5)},    {Int(5), Text("dup"), Float(1)},
        {Float(1e12), Text("big"), Float(1)}, {Int(35), Text("35"), Float(35.5)},
    };
    // Values of one shape end every step and begin the next, so that the
    // parse read before a change runs after it.
    const std::vector<TSet> steady = {Int(36), Text("36"), Float(36.5)};
    int32_t step = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE("change " + std::to_string(++step));
        change();
        for (size_t t = 0; t < texts.size(); ++t) {
            std::vector<std::vector<TSet>> runs = {steady};
            runs.insert(runs.end(), values.begin(), values.end());
            runs.push_back(steady);
            for (size_t v = 0; v < runs.size(); ++v) {
                SCOPED_TRACE(rtl::WideToCp1256(texts[t]) + " run " + std::to_string(v + 1));
                TVOZQuery fresh;
                fresh.SetDatabaseName("D");
                fresh.SQL().SetText(texts[t]);
                EXPECT_EQ(outcome(*prepared[t], runs[v]), outcome(fresh, runs[v]));
            }
        }
    }
    prepared.clear();
    other.Close();
}

}  // namespace
}  // namespace voz_query_test
