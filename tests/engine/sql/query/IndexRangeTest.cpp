// Conditions that index ranges serve (BETWEEN, IN lists, OR of ranges):
// what the query reads (records fetched from the table's pages) and what it
// answers, against SQLite.
//
// Table R: ID primary; A integer, F double, S text under a case-sensitive
// index and C text under a case-insensitive one, each with duplicates and
// NULLs. BETWEEN compares text without regard to case here, which SQLite
// spells with COLLATE NOCASE; the texts are ASCII letters and digits, where
// both fold case alike.
#include <cstdint>
#include <random>

#include "engine/storage/disk/VOZDiskRecordManager.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {

namespace {

constexpr int kRows = 800;

std::string Quoted(const std::string& Text) { return "'" + Text + "'"; }

}  // namespace

class IndexRange : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName("R");
        t.AdvFieldDefs().Add("ID", aftInteger);
        t.AdvFieldDefs().Add("A", aftInteger);
        t.AdvFieldDefs().Add("F", aftDouble);
        t.AdvFieldDefs().Add("S", aftWideString, 20);
        t.AdvFieldDefs().Add("C", aftWideString, 20);
        t.AdvIndexDefs().Add("PK_R", "ID", db::ixPrimary);
        t.AdvIndexDefs().Add("IA", "A");
        t.AdvIndexDefs().Add("IF", "F");
        t.AdvIndexDefs().Add("IS", "S");
        t.AdvIndexDefs().Add("IC", "C", db::ixCaseInsensitive);
        t.CreateTable();
        Oracle.Exec("CREATE TABLE R (ID INTEGER, A INTEGER, F REAL, S TEXT, C TEXT)");
        Oracle.Exec("BEGIN");
        t.Open();
        Db->StartTransaction();
        std::mt19937 random(20261213);
        const auto pick = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
        for (int32_t id = 1; id <= kRows; ++id) {
            t.Append();
            t.FieldByName("ID").SetAsInteger(id);
            std::string values = std::to_string(id);
            if (pick(8) == 0) {
                values += ", NULL";
            } else {
                const int32_t a = pick(60) - 10;
                t.FieldByName("A").SetAsInteger(a);
                values += ", " + std::to_string(a);
            }
            if (pick(8) == 0) {
                values += ", NULL";
            } else {
                const double f = pick(400) / 4.0 - 20;
                t.FieldByName("F").SetAsFloat(f);
                values += ", " + NumberText(f);
            }
            for (const char* column : {"S", "C"}) {
                if (pick(8) == 0) {
                    values += ", NULL";
                    continue;
                }
                const std::string text = Text(random);
                t.FieldByName(column).SetAsString(text);
                values += ", " + Quoted(text);
            }
            t.Post();
            Oracle.Exec("INSERT INTO R VALUES (" + values + ")");
        }
        Db->Commit();
        t.Close();
        Oracle.Exec("COMMIT");
    }

    // One or two characters of "aAbBcC7", so that texts differ by case
    // alone and repeat.
    static std::string Text(std::mt19937& Random) {
        static const char letters[] = "aAbBcC7";
        std::string text(1, letters[Random() % 7]);
        if (Random() % 3) text += letters[Random() % 7];
        return text;
    }

    // The IDs the query answers, and the records it read.
    std::vector<std::string> Ids(const std::string& Where, int64_t* Reads = nullptr) {
        TVOZQuery& q = NewQuery(rtl::Cp1256ToWide("SELECT ID FROM R WHERE " + Where + " ORDER BY ID"), false);
        const int64_t before = DiskRecordReads();
        q.Open();
        std::vector<std::string> rows = DataSetRows(q);
        if (Reads) *Reads = DiskRecordReads() - before;
        q.Close();
        return rows;
    }

    std::vector<std::string> Expected(const std::string& Where) {
        return Oracle.Rows("SELECT ID FROM R WHERE " + Where + " ORDER BY ID");
    }

    Sqlite Oracle;
};

// BETWEEN through an index reads what the pair of comparisons written out
// reads, and far fewer records than the table holds; a case-sensitive
// index never serves it over text.
TEST_F(IndexRange, BetweenReadsWhatTheWrittenOutRangeReads) {
    struct TCase {
        const char* Between;
        const char* Pair;  // the same range written out, served by the same index
    } cases[] = {
        {"ID BETWEEN 100 AND 109", "ID >= 100 AND ID <= 109"},
        {"A BETWEEN 3 AND 4", "A >= 3 AND A <= 4"},
        {"F BETWEEN 1.5 AND 4", "F >= 1.5 AND F <= 4"},
        {"A BETWEEN -8 AND -7", "A >= -8 AND A <= -7"},
        {"F BETWEEN -2.5 AND -1", "F >= -2.5 AND F <= -1"},
        {"C BETWEEN 'bb' AND 'bb'", "UPPER(C) = 'BB'"},
        {"ID > 50 AND ID BETWEEN 40 AND 60 AND A IS NOT NULL", "ID > 50 AND ID <= 60 AND A IS NOT NULL"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Between);
        int64_t readsBetween = 0, readsPair = 0;
        const std::vector<std::string> between = Ids(c.Between, &readsBetween);
        EXPECT_EQ(between, Ids(c.Pair, &readsPair));
        EXPECT_FALSE(between.empty());
        EXPECT_LE(readsBetween, readsPair);
        EXPECT_LT(readsBetween, kRows / 4);
    }
    // Text under the case-sensitive index: every record is tested, and
    // 'b' finds the B's too.
    int64_t reads = 0;
    const std::vector<std::string> rows = Ids("S BETWEEN 'b' AND 'b'", &reads);
    EXPECT_EQ(rows, Expected("S COLLATE NOCASE BETWEEN 'b' AND 'b'"));
    EXPECT_GE(reads, kRows);
}

// Seeded random ranges, IN lists and OR of ranges over every column, alone
// and with other conditions, against SQLite.
TEST_F(IndexRange, RandomRangesAgreeWithSqlite) {
    std::mt19937 random(39);
    const char* names[] = {"ID", "A", "F", "S", "C"};
    const auto number = [&](int32_t Low, int32_t Count) { return std::to_string(Low + int32_t(random() % Count)); };
    const auto value = [&](int32_t Column) -> std::string {
        if (Column == 0) return number(-5, kRows + 10);
        if (Column == 1) return number(-12, 64);
        if (Column == 2) return number(-22, 104) + (random() % 2 ? ".25" : "");
        return Quoted(Text(random));
    };
    const auto name = [&](int32_t Column, bool Theirs) {
        return std::string(names[Column]) + (Theirs && Column >= 3 ? " COLLATE NOCASE" : "");
    };
    const auto range = [&](int32_t Column, bool Theirs) -> std::string {
        std::string low = value(Column), high = value(Column);
        // The other way round now and then: an empty range.
        if (random() % 6 == 0) std::swap(low, high);
        return name(Column, Theirs) + " BETWEEN " + low + " AND " + high;
    };
    // IN over any column (NULLs and repeated values in the list); OR of
    // comparisons and IN lists over a number column, ranges overlapping.
    const auto disjunction = [&](int32_t Column, bool Theirs) -> std::string {
        const auto inList = [&] {
            std::string list;
            for (uint32_t n = 1 + random() % 4, i = 0; i < n; ++i)
                list += (i ? ", " : "") + (random() % 7 == 0 ? std::string("NULL") : value(Column));
            return name(Column, Theirs) + " IN (" + list + ")";
        };
        if (Column >= 3 || random() % 3 == 0) return inList();
        const char* operators[] = {"<", "<=", "=", ">=", ">"};
        std::string text;
        for (uint32_t n = 2 + random() % 2, i = 0; i < n; ++i) {
            text += i ? " OR " : "";
            text += random() % 4 == 0 ? inList() : name(Column, Theirs) + " " + operators[random() % 5] + " " + value(Column);
        }
        return text;
    };
    for (int32_t round = 0; round < 60; ++round) {
        const int32_t first = static_cast<int32_t>(random() % 5);
        const int32_t form = static_cast<int32_t>(random() % 6);
        const uint32_t state = random();
        std::string ours, theirs;
        for (bool isTheirs : {false, true}) {
            random.seed(state);
            std::string text = range(first, isTheirs);
            if (form == 1) text += " AND " + range(static_cast<int32_t>(random() % 5), isTheirs);
            if (form == 2) text = "ID <> 7 AND " + text + " AND " + range(first, isTheirs);
            if (form == 3) text = "(" + text + ")";
            if (form == 4) text = disjunction(first, isTheirs);
            if (form == 5) text = "(" + disjunction(first, isTheirs) + ") AND A IS NOT NULL";
            (isTheirs ? theirs : ours) = text;
        }
        SCOPED_TRACE(ours);
        EXPECT_EQ(Ids(ours), Expected(theirs));
    }
}

// A comparison on an indexed column holding NULLs finds no NULL, at either
// end of its range, whichever way the index runs: each comparison and a
// pair of them, on A's index as made and again on a descending one.
TEST_F(IndexRange, ComparisonsLeaveNullsOutOnAscendingAndDescendingIndexes) {
    const char* operators[] = {"<", "<=", "=", ">=", ">"};
    for (const bool descending : {false, true}) {
        if (descending) {
            TVOZTable t;
            t.SetDatabaseName("D");
            t.SetTableName("R");
            t.DeleteIndex("IA");
            t.AddIndex("IAD", "A", 0, "A");
        }
        for (const char* op : operators)
            for (const int32_t value : {-11, -4, 3, 48, 70}) {
                const std::string where = "A " + std::string(op) + " " + std::to_string(value);
                SCOPED_TRACE(where + (descending ? " (descending)" : ""));
                int64_t reads = 0;
                const std::vector<std::string> rows = Ids(where, &reads);
                EXPECT_EQ(rows, Expected(where));
                // An equality reads the rows that hold its value, not the
                // table; a range no row lies in reads next to nothing, also
                // beyond either end of the column's values.
                if (std::string(op) == "=" || rows.empty()) {
                    EXPECT_LT(reads, kRows / 4);
                }
            }
        for (const char* pair : {"A > 3 AND A <= 20", "A >= -10 AND A < 0", "A = 5 AND A >= 5"}) {
            SCOPED_TRACE(std::string(pair) + (descending ? " (descending)" : ""));
            EXPECT_EQ(Ids(pair), Expected(pair));
        }
    }
}

// IN lists and OR of ranges on one column read the records of their ranges
// only, and give a row that two ranges hold once; a case-sensitive index
// does not serve IN over text.
TEST_F(IndexRange, InListsAndOrOfRangesReadTheirRangesOnly) {
    struct TCase {
        const char* Ours;
        const char* Theirs;  // nullptr: the same text
    } cases[] = {
        {"ID IN (5, 300, 301, 5, NULL)", nullptr},
        {"A IN (3, 7, 3)", nullptr},
        {"A IN (-3, -11, 4)", nullptr},
        {"F IN (1, 2.5, 30)", nullptr},
        {"C IN ('bb', 'A7')", "C COLLATE NOCASE IN ('bb', 'A7')"},
        {"ID < 5 OR ID > 795 OR ID = 400 OR ID <= 3", nullptr},
        {"A = 2 OR A IN (2, 4) OR ID IS NULL", nullptr},
        {"ID <> 7 AND (A = 0 OR A >= 48)", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Ours);
        int64_t reads = 0;
        const std::vector<std::string> rows = Ids(c.Ours, &reads);
        EXPECT_EQ(rows, Expected(c.Theirs ? c.Theirs : c.Ours));
        EXPECT_FALSE(rows.empty());
        EXPECT_LT(reads, kRows / 4);
    }
    int64_t reads = 0;
    EXPECT_EQ(Ids("S IN ('bb', 'A7')", &reads), Expected("S COLLATE NOCASE IN ('bb', 'A7')"));
    EXPECT_GE(reads, kRows);
}

// The same over a derived table that renames the columns: the ranges read
// the column under its own name.
TEST_F(IndexRange, InListsOverARenamedColumnOfADerivedTable) {
    for (const char* where : {"d.B IN (3, 7)", "d.I IN (5, 300) OR d.I > 795", "d.B = 2 OR d.B IN (4, NULL)"}) {
        SCOPED_TRACE(where);
        const std::string text = std::string("SELECT d.I FROM (SELECT ID AS I, A AS B FROM R) d WHERE ") + where +
                                 " ORDER BY d.I";
        TVOZQuery& q = NewQuery(rtl::Cp1256ToWide(text), false);
        q.Open();
        const std::vector<std::string> rows = DataSetRows(q);
        q.Close();
        EXPECT_EQ(rows, Oracle.Rows(text));
        EXPECT_FALSE(rows.empty());
    }
}

// A prepared range run again and again with other values, in the shapes a
// program runs most (ordered by a column no index gives, DISTINCT of
// another column, both ends strict or not, on the key and on an index with
// NULLs): every run answers what SQLite answers for its values, across
// values that empty the range, meet at one key, lose their meaning in the
// column (2.5 against an integer) or turn NULL (then as a query made for
// the run answers), and across an index
// made and dropped and rows changed between runs.
TEST_F(IndexRange, PreparedRangesRunWithOtherValuesAnswerAsSqlite) {
    const char* statements[] = {
        "SELECT A, S FROM R WHERE ID >= :LO AND ID < :HI ORDER BY S DESC",
        "SELECT DISTINCT A FROM R WHERE ID > :LO AND ID <= :HI",
        "SELECT ID FROM R WHERE ID >= :LO AND ID <= :HI AND F IS NOT NULL ORDER BY F",
        "SELECT ID, F FROM R WHERE A > :LO AND A < :HI ORDER BY S",
        "SELECT ID FROM R WHERE :HI > ID AND ID > :LO ORDER BY C",
    };
    // An empty text is a NULL; the value as SQLite reads it otherwise.
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"1", "5"},   {"3", "7"},   {"7", "3"},   {"4", "4"},  {"-9", "2"},    {"795", "900"}, {"2.5", "6"},
        {"", "6"},    {"300", "340"}, {"5", ""},  {"12", "13"}, {"400", "401"}, {"-5", "30"},  {"10", "14"},
    };
    const auto set = [](TVOZQuery& Q, const char* Name, const std::string& Value) {
        db::TParam& p = Q.ParamByName(Name);
        if (Value.empty()) {
            p.SetDataType(db::ftInteger);
            p.Clear();
        } else if (Value.find('.') != std::string::npos) {
            p.SetAsFloat(std::stod(Value));
        } else {
            p.SetAsInteger(std::stoi(Value));
        }
    };
    const auto runAll = [&](const char* State) {
        for (const char* statement : statements) {
            TVOZQuery& q = NewQuery(rtl::Cp1256ToWide(statement), false);
            q.Prepare();
            for (const auto& [low, high] : runs) {
                std::string theirs = statement;
                for (const auto& [name, value] : {std::pair{":LO", low}, std::pair{":HI", high}})
                    theirs.replace(theirs.find(name), 3, value.empty() ? "NULL" : value);
                SCOPED_TRACE(theirs + " " + State);
                set(q, "LO", low);
                set(q, "HI", high);
                q.Open();
                const std::vector<std::string> answer = Sorted(DataSetRows(q));
                q.Close();
                // The order of the answer is not what is checked here. A
                // NULL placeholder compares two-valued with a column, as
                // SQLite does not: a query made for the run answers then.
                if (low.empty() || high.empty()) {
                    TVOZQuery fresh;
                    fresh.SetDatabaseName("D");
                    fresh.SQL().SetText(rtl::Cp1256ToWide(statement));
                    set(fresh, "LO", low);
                    set(fresh, "HI", high);
                    fresh.Open();
                    EXPECT_EQ(answer, Sorted(DataSetRows(fresh)));
                    fresh.Close();
                } else {
                    EXPECT_EQ(answer, Sorted(Oracle.Rows(theirs)));
                }
            }
        }
    };
    runAll("as made");
    Exec(u"CREATE INDEX IDDOWN ON R (ID DESC)");
    runAll("with a second index on ID");
    Exec(u"DROP INDEX R.IDDOWN");
    Exec(u"DELETE FROM R WHERE ID BETWEEN 3 AND 6 OR ID > 790");
    Oracle.Exec("DELETE FROM R WHERE ID BETWEEN 3 AND 6 OR ID > 790");
    runAll("with rows deleted");
}

// A column no row holds a value in, before and after rows come: no
// comparison with a value finds a row, and none reads the table.
TEST_F(IndexRange, ComparisonsOnAnEmptyOrAllNullColumnReadNextToNothing) {
    TVOZTable t;
    t.SetDatabaseName("D");
    t.SetTableName("N");
    t.AdvFieldDefs().Add("ID", aftInteger);
    t.AdvFieldDefs().Add("X", aftInteger);
    t.AdvIndexDefs().Add("PK_N", "ID", db::ixPrimary);
    t.AdvIndexDefs().Add("IX", "X");
    t.CreateTable();
    const char* conditions[] = {"X = -1", "X = 4", "X < -3", "X >= 5", "X BETWEEN -3 AND 3", "X IN (-1, 2)"};
    const auto expectNothingRead = [&](const char* state) {
        for (const char* where : conditions) {
            SCOPED_TRACE(std::string(where) + " on " + state);
            TVOZQuery& q = NewQuery(rtl::Cp1256ToWide(std::string("SELECT ID FROM N WHERE ") + where), false);
            const int64_t before = DiskRecordReads();
            q.Open();
            EXPECT_TRUE(DataSetRows(q).empty());
            EXPECT_LT(DiskRecordReads() - before, kRows / 4);
            q.Close();
        }
    };
    expectNothingRead("an empty table");
    t.Open();
    Db->StartTransaction();
    for (int32_t id = 1; id <= kRows; ++id) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(id);
        t.Post();
    }
    Db->Commit();
    t.Close();
    expectNothingRead("NULLs alone");
}

}  // namespace voz_query_test
