// A statement's ordered result of a few rows comes in exactly the order
// the result table's index gives a large one: the same collation of
// Persian and Latin text, case, NULLs, DESC, and rows of equal keys in the
// order they were read. The large result passes the bound of rows kept in
// memory and is read through its index; the small one is a part of it.
// A DISTINCT result, small or large, holds the rows an ordered DISTINCT
// (made distinct by its table's unique index) holds, each where its first
// row was read.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/sql/query/QueryTestSupport.h"

namespace voz_query_test {

namespace {

constexpr int32_t kOrderRows = 5000;  // more than a result kept in memory
constexpr int32_t kSmallRows = 300;

const char16_t* const kTexts[] = {u"آب",  u"اب", u"آبی", u"ب",   u"پ",   u"Abc", u"abc", u"ABC",
                                  u"b",   u"",   u"آب ", u"ی",   u"zz",  u"گ",   u"ك",   u"ک"};

// The rows of ID below Hi of a whole result, in its order.
std::vector<std::string> SmallPart(const std::vector<std::string>& Whole, int32_t Hi = kSmallRows) {
    std::vector<std::string> part;
    for (const std::string& row : Whole)
        if (std::stoi(row.substr(0, row.find('|'))) < Hi) part.push_back(row);
    return part;
}

}  // namespace

class OrderedResult : public QueryTest {
protected:
    // The rows of an open data set from the last back, reversed.
    static std::vector<std::string> RowsBackwards(db::TDataSet& DataSet) {
        std::vector<std::string> rows;
        for (DataSet.Last(); !DataSet.Bof(); DataSet.Prior()) rows.push_back(RowText(DataSet));
        std::reverse(rows.begin(), rows.end());
        return rows;
    }

    void SetUp() override {
        QueryTest::SetUp();
        TVOZTable o;
        o.SetDatabaseName("D");
        o.SetTableName("O");
        o.AdvFieldDefs().Add("ID", aftInteger);
        o.AdvFieldDefs().Add("S", aftString, 30);
        o.AdvFieldDefs().Add("N", aftInteger);
        o.AdvIndexDefs().Add("PK_O", "ID", db::ixPrimary);
        o.CreateTable();
        Db->StartTransaction();
        o.Open();
        // Read by ID, each key of S and N comes many times, in no order of
        // its own.
        for (int32_t id = 1; id <= kOrderRows; ++id) {
            o.Append();
            o.FieldByName("ID").SetAsInteger(id);
            const int32_t t = id * 7 % 17;
            if (t < 16) o.FieldByName("S").SetAsWideString(kTexts[t]);
            if (id % 11 != 0) o.FieldByName("N").SetAsInteger(id * 5 % 13);
            o.Post();
        }
        o.Close();
        Db->Commit();
    }
};

TEST_F(OrderedResult, ASmallResultComesInTheOrderTheIndexGivesALargeOne) {
    // "ID, S": the rows come in the order read.
    for (const char* order : {"S", "S DESC", "N DESC, S", "S, N DESC", "N, S DESC, ID", "ID, S"}) {
        SCOPED_TRACE(order);
        TVOZQuery& q =
            NewQuery(rtl::Cp1256ToWide(std::string("SELECT ID, S, N FROM O WHERE ID < :HI ORDER BY ") + order), false);
        q.Prepare();
        std::vector<std::string> whole;
        // Run after run of the prepared statement, whose result table is
        // kept between them: large, small, large, small, none, two rows.
        constexpr int32_t kLarge = kOrderRows + 1;
        for (const int32_t hi : {kLarge, kSmallRows, kLarge, kSmallRows, 1, 3}) {
            SCOPED_TRACE(hi);
            q.ParamByName("HI").SetAsInteger(hi);
            q.Open();
            const std::vector<std::string> rows = Rows(q);
            EXPECT_EQ(RowsBackwards(q), rows);
            EXPECT_EQ(q.RecordCount(), static_cast<int64_t>(rows.size()));
            q.Close();
            if (hi == kLarge && whole.empty()) whole = rows;
            EXPECT_EQ(rows, hi == kLarge ? whole : SmallPart(whole, hi));
        }
        ASSERT_EQ(whole.size(), static_cast<size_t>(kOrderRows));
    }
}

TEST_F(OrderedResult, APreparedOrderFollowsAColumnThatChangedItsType) {
    const std::u16string sql = u"SELECT ID, S, N FROM O WHERE ID < :HI ORDER BY N DESC, S";
    TVOZQuery& q = NewQuery(sql, false);
    q.Prepare();
    const auto run = [&](TVOZQuery& Q, int32_t Hi) {
        Q.ParamByName("HI").SetAsInteger(Hi);
        Q.Open();
        std::vector<std::string> rows = Rows(Q);
        Q.Close();
        return rows;
    };
    const std::vector<std::string> before = run(q, kSmallRows);
    // N becomes a text of the Persian and Latin values of S.
    Exec(u"ALTER TABLE O DROP COLUMN N");
    Exec(u"ALTER TABLE O ADD (N VARCHAR(8))");
    Exec(u"UPDATE O SET N = S WHERE ID > 100 AND ID < 2000");
    const std::vector<std::string> after = run(q, kSmallRows);
    EXPECT_NE(after, before);
    TVOZQuery whole;
    whole.SetDatabaseName("D");
    whole.SQL().SetText(sql);
    EXPECT_EQ(after, SmallPart(run(whole, kOrderRows + 1)));
}

TEST_F(OrderedResult, ADistinctResultHoldsEachKeyOnceWhereItsFirstRowWasRead) {
    TVOZQuery& q = NewQuery(u"SELECT DISTINCT S, N FROM O WHERE ID < :HI", false);
    q.Prepare();
    // Three rows: two of keys each their own, which stay where they are.
    for (const int32_t hi : {kSmallRows, kOrderRows + 1, 40, kOrderRows + 1, kSmallRows, 1, 3}) {
        SCOPED_TRACE(hi);
        q.ParamByName("HI").SetAsInteger(hi);
        q.Open();
        std::vector<std::string> rows = Rows(q);
        EXPECT_EQ(RowsBackwards(q), rows);
        q.Close();
        // Where each key's first row was read.
        std::map<std::string, int32_t> first;
        TVOZQuery byId;
        byId.SetDatabaseName("D");
        byId.SQL().SetText(u"SELECT ID, S, N FROM O WHERE ID < " + rtl::Cp1256ToWide(std::to_string(hi)) +
                           u" ORDER BY ID");
        byId.Open();
        for (const std::string& row : Rows(byId)) {
            const size_t bar = row.find('|');
            first.emplace(row.substr(bar + 1), std::stoi(row.substr(0, bar)));
        }
        byId.Close();
        for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(first.at(rows[i - 1]), first.at(rows[i])) << rows[i];
        TVOZQuery ordered;
        ordered.SetDatabaseName("D");
        ordered.SQL().SetText(u"SELECT DISTINCT S, N FROM O WHERE ID < " + rtl::Cp1256ToWide(std::to_string(hi)) +
                              u" ORDER BY S, N");
        ordered.Open();
        std::vector<std::string> expected = Rows(ordered);
        ordered.Close();
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
    }
}

// A DISTINCT result of a few rows (sorted by insertion, which marks the
// first row of each key as it places it) holds each key once where its
// first row was read, NULL among them: N repeats every 13 rows.
TEST_F(OrderedResult, AFewRowsOfRepeatedKeysKeepEachKeysFirstRow) {
    TVOZQuery& q = NewQuery(u"SELECT DISTINCT N FROM O WHERE ID >= :LO AND ID < :HI", false);
    q.Prepare();
    const struct {
        int32_t Lo, Hi;
    } ranges[] = {{1, 17}, {5, 21}, {9, 12}, {1, 2}, {20, 36}, {1, 17}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r.Lo) + ".." + std::to_string(r.Hi));
        q.ParamByName("LO").SetAsInteger(r.Lo);
        q.ParamByName("HI").SetAsInteger(r.Hi);
        q.Open();
        const std::vector<std::string> rows = Rows(q);
        q.Close();
        std::vector<std::string> expected;
        for (int32_t id = r.Lo; id < r.Hi; ++id) {
            const std::string n = id % 11 == 0 ? "NULL" : std::to_string(id * 5 % 13);
            if (std::find(expected.begin(), expected.end(), n) == expected.end()) expected.push_back(n);
        }
        EXPECT_EQ(rows, expected);
    }
}

// The few rows of a result are put in order in memory as they come: rows
// that come in the very opposite order, partly so, or with repeated keys
// read in the order asked, equal keys in the order their rows came, and a
// DISTINCT result keeps the first row of each key, in the order they came.
// Each case's rows come in the order of their IDs (one prepared query,
// run for each case).
TEST_F(OrderedResult, AFewRowsReadInTheirOrderHoweverTheyCame) {
    Exec(u"CREATE TABLE P (C INTEGER, ID INTEGER, S VARCHAR(8))");
    struct TCase {
        const char* What;
        std::vector<std::string> S;  // by ID, from 1
    };
    const std::vector<TCase> cases = {
        {"opposite", {"d", "c", "b", "a"}},
        {"opposite, then rising", {"d", "b", "a", "c", "e"}},
        {"opposite up to a repeat", {"c", "b", "b", "a"}},
        {"opposite up to a repeat of its first", {"c", "b", "c", "a"}},
        {"opposite and long", {"p", "o", "n", "m", "l", "k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a"}},
        {"rising", {"a", "b", "c", "d"}},
        {"first two equal", {"b", "b", "a", "c", "b"}},
        {"all equal", {"x", "x", "x"}},
        {"two rows, falling", {"b", "a"}},
        {"one row", {"a"}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        std::u16string values;
        for (size_t i = 0; i < cases[c].S.size(); ++i)
            values += (values.empty() ? u"(" : u", (") + rtl::Cp1256ToWide(std::to_string(c)) + u", " +
                      rtl::Cp1256ToWide(std::to_string(i + 1)) + u", '" + rtl::Cp1256ToWide(cases[c].S[i]) + u"')";
        Exec(u"INSERT INTO P VALUES " + values);
    }
    // What each text reads of a case's rows: ID|S, or S alone.
    using TRows = std::vector<std::pair<int32_t, std::string>>;
    const auto ordered = [](TRows Taken, bool Descending) {
        std::stable_sort(Taken.begin(), Taken.end(), [&](const auto& A, const auto& B) {
            return Descending ? B.second < A.second : A.second < B.second;
        });
        std::vector<std::string> out;
        for (const auto& [id, s] : Taken) out.push_back(std::to_string(id) + "|" + s);
        return out;
    };
    const auto distinct = [](const TRows& Taken) {
        std::vector<std::string> out;
        for (const auto& row : Taken)
            if (std::find(out.begin(), out.end(), row.second) == out.end()) out.push_back(row.second);
        return out;
    };
    struct TText {
        const char16_t* Sql;
        std::function<std::vector<std::string>(const TRows&)> Expected;
    };
    const TText texts[] = {
        {u"SELECT ID, S FROM P WHERE C = :C ORDER BY S", [&](const TRows& R) { return ordered(R, false); }},
        {u"SELECT ID, S FROM P WHERE C = :C ORDER BY S DESC", [&](const TRows& R) { return ordered(R, true); }},
        {u"SELECT DISTINCT S FROM P WHERE C = :C", distinct},
    };
    for (const TText& text : texts) {
        SCOPED_TRACE(rtl::WideToCp1256(text.Sql));
        TVOZQuery& q = NewQuery(text.Sql, false);
        q.Prepare();
        for (size_t c = 0; c < cases.size(); ++c) {
            SCOPED_TRACE(cases[c].What);
            TRows rows;
            for (size_t i = 0; i < cases[c].S.size(); ++i)
                rows.emplace_back(static_cast<int32_t>(i + 1), cases[c].S[i]);
            q.ParamByName("C").SetAsInteger(static_cast<int32_t>(c));
            q.Open();
            EXPECT_EQ(Rows(q), text.Expected(rows));
            q.Close();
        }
    }
}

// Each column of a gathered row goes into the result as it stands in the
// table, NULL or not, in the select list's order (not the table's), from
// every row of a run and of the prepared statement's next runs.
TEST_F(OrderedResult, AGatheredRowTakesEveryColumnAsItStandsInTheTable) {
    struct TCase {
        const char16_t* Text;
        int32_t Bound;
        std::vector<std::string> Expected;
    };
    const char16_t* const byId = u"SELECT V, NAME, ID FROM T WHERE ID >= :B ORDER BY ID DESC";
    // Ordered by a column the list does not show; NULL first.
    const char16_t* const byV = u"SELECT NAME AS N, ID FROM T WHERE ID <= :B ORDER BY V";
    const char16_t* const distinct = u"SELECT DISTINCT V, NAME FROM T WHERE ID >= :B";
    const TCase cases[] = {
        {byId, 1, {"4.5|NULL|4", "NULL|three|3", "2.5|two|2", "1.5|one|1"}},
        {byId, 3, {"4.5|NULL|4", "NULL|three|3"}},
        {byId, 2, {"4.5|NULL|4", "NULL|three|3", "2.5|two|2"}},
        {byV, 4, {"three|3", "one|1", "two|2", "NULL|4"}},
        {byV, 3, {"three|3", "one|1", "two|2"}},
        {distinct, 1, {"1.5|one", "2.5|two", "NULL|three", "4.5|NULL"}},
        {distinct, 2, {"2.5|two", "NULL|three", "4.5|NULL"}},
    };
    const char16_t* prepared = nullptr;
    for (const TCase& c : cases) {
        SCOPED_TRACE(rtl::WideToCp1256(c.Text) + " " + std::to_string(c.Bound));
        if (prepared != c.Text) {
            NewQuery(c.Text, false).Prepare();
            prepared = c.Text;
        }
        Query->ParamByName("B").SetAsInteger(c.Bound);
        Query->Open();
        EXPECT_EQ(Rows(*Query), c.Expected);
        Query->Close();
    }
}

}  // namespace voz_query_test
