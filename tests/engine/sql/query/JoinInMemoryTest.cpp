// An inner join on whole-number keys holds its rows in memory (the probe
// input read once in its table's order, a base table's records straight
// from its cursor) instead of merging its inputs in their key order: the
// same rows must come in the same order as the merge gives them, on tables
// whose record order is not their key order (deletes, updates, repeated
// keys on both sides, NULL keys and values), for joins on the file and in
// memory, nested joins, several key pairs and filters on either side; and
// the cases the memory way does not take must still run the merge.
#include <algorithm>
#include <random>

#include "engine/components/table/VOZTable.h"
#include "engine/sql/plan/join/VOZAOJoin.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/temp/VOZTemporaryAppendBatch.h"
#include "engine/storage/temp/VOZTemporaryRecordManager.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {
namespace {

// The limit of values joins hold, given back at the end.
class HeldValuesLimit {
public:
    explicit HeldValuesLimit(int64_t Value) : FSaved(TVOZAOJoin::HeldValuesLimit()) {
        TVOZAOJoin::SetHeldValuesLimit(Value);
    }
    ~HeldValuesLimit() { TVOZAOJoin::SetHeldValuesLimit(FSaved); }
    HeldValuesLimit(const HeldValuesLimit&) = delete;
    HeldValuesLimit& operator=(const HeldValuesLimit&) = delete;

private:
    int64_t FSaved;
};

// Whether the open query's result table makes its records when read.
bool RecordsMadeWhenRead(TVOZQuery& Query) {
    auto* cursor = dynamic_cast<TVOZLocalCursor*>(Query.Handle());
    auto* result = cursor ? dynamic_cast<TVOZTemporaryTableData*>(cursor->TableData()) : nullptr;
    return result && result->TemporaryRecordManager()->RecordsComputed();
}

class JoinInMemoryTest : public QueryTest {
protected:
    void Exec(const std::string& Database, const std::string& Text) {
        TVOZQuery& q = NewQuery(rtl::UTF8ToUTF16(Text), false);
        q.SetDatabaseName(Database);
        q.ExecSQL();
        Oracle.Exec(Text);
    }

    // The answer in its order, and how many joins held their rows (and
    // how many of their inputs were read straight from a table's records
    // into InputsFromRecords).
    std::pair<std::vector<std::string>, int64_t> Ask(const std::string& Database, const std::string& Text,
                                                     int64_t* InputsFromRecords = nullptr) {
        const int64_t before = TVOZAOJoin::RunsInMemory();
        const int64_t inputsBefore = TVOZAOJoin::InputsReadFromRecords();
        std::vector<std::string> rows;
        try {
            TVOZQuery& q = NewQuery(rtl::UTF8ToUTF16(Text), false);
            q.SetDatabaseName(Database);
            q.Open();
            rows = DataSetRows(q);
            q.Close();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        if (InputsFromRecords) *InputsFromRecords = TVOZAOJoin::InputsReadFromRecords() - inputsBefore;
        return {rows, TVOZAOJoin::RunsInMemory() - before};
    }

    // Tables P (big side: 440 rows), Q (small side: 60 rows) and R (8
    // rows) whose record order is not their key order, keys repeated on
    // both sides and NULL keys, a text column, a fraction and a second key.
    void MakeTables(const std::string& Database) {
        Exec(Database, "CREATE TABLE P (ID INTEGER, A INTEGER, B SMALLINT, S VARCHAR(10), V FLOAT, PRIMARY KEY (ID))");
        Exec(Database, "CREATE TABLE Q (ID INTEGER, K INTEGER, B INTEGER, NAME VARCHAR(10), PRIMARY KEY (ID))");
        Exec(Database, "CREATE INDEX PA ON P (A)");
        Exec(Database, "CREATE INDEX PBS ON P (B, S)");
        Exec(Database, "CREATE TABLE R (ID INTEGER, B INTEGER, PRIMARY KEY (ID))");
        // One transaction: the file is synced once.
        if (Database == "D") Db->StartTransaction();
        std::mt19937 gen(40);
        const auto value = [&](int32_t Range, int32_t NullOneIn) {
            return gen() % static_cast<uint32_t>(NullOneIn) == 0 ? std::string("NULL")
                                                                  : std::to_string(static_cast<int32_t>(gen() % Range));
        };
        for (int32_t id = 1; id <= 400; ++id)
            Exec(Database, "INSERT INTO P (ID, A, B, S, V) VALUES (" + std::to_string(id) + ", " + value(30, 12) +
                               ", " + value(3, 9) + ", 's" + std::to_string(gen() % 7) + "', " +
                               (id % 17 == 0 ? std::string("NULL") : std::to_string(id % 9)) +
                               (id % 4 == 0 && id % 17 != 0 ? ".25)" : ")"));
        for (int32_t id = 1; id <= 60; ++id)
            Exec(Database, "INSERT INTO Q (ID, K, B, NAME) VALUES (" + std::to_string(id) + ", " + value(35, 10) +
                               ", " + value(3, 8) + ", " +
                               (id % 7 == 0 ? std::string("NULL") : "'n" + std::to_string(id % 11) + "'") + ")");
        // Freed slots taken again, and keys moved: records of one key are
        // spread over the table out of their order of insertion.
        Exec(Database, "DELETE FROM P WHERE ID BETWEEN 40 AND 90 OR ID BETWEEN 200 AND 230");
        Exec(Database, "UPDATE P SET A = A + 1 WHERE ID > 300 OR ID < 20");
        for (int32_t id = 401; id <= 440; ++id)
            Exec(Database, "INSERT INTO P (ID, A, B, S, V) VALUES (" + std::to_string(id) + ", " + value(30, 12) +
                               ", " + value(3, 9) + ", 'x', 0.5)");
        for (int32_t id = 1; id <= 8; ++id)
            Exec(Database, "INSERT INTO R (ID, B) VALUES (" + std::to_string(id) + ", " + value(3, 5) + ")");
        Exec(Database, "DELETE FROM Q WHERE ID BETWEEN 10 AND 14");
        Exec(Database, "UPDATE Q SET K = K - 1 WHERE ID > 50");
        if (Database == "D") Db->Commit();
    }

    Sqlite Oracle;
};

TEST_F(JoinInMemoryTest, TheMemoryWayGivesTheMergesRowsInItsOrder) {
    struct TCase {
        const char* Text;
        // Joins expected to hold their rows, and inputs of theirs read
        // straight from a base table's records.
        int64_t Held;
        int64_t FromRecords;
    };
    const std::vector<TCase> cases = {
        {"SELECT P.ID, Q.NAME FROM P, Q WHERE P.A = Q.K", 1, 2},
        {"SELECT Q.NAME, P.S, P.V, Q.ID, P.ID FROM P JOIN Q ON Q.K = P.A", 1, 2},
        {"SELECT * FROM Q INNER JOIN P ON P.A = Q.K", 1, 2},
        {"SELECT P.ID, Q.ID FROM P, Q WHERE P.A = Q.K AND P.B = Q.B", 1, 2},
        // The probe's columns NULL here and there, none of them text; one
        // column of eight bytes, NULL here and there.
        {"SELECT Q.NAME, P.V, P.B, P.ID FROM P JOIN Q ON P.A = Q.K", 1, 2},
        {"SELECT Q.ID, P.V FROM P JOIN Q ON P.A = Q.K", 1, 2},
        // Filters on either side and across both.
        {"SELECT P.ID, Q.NAME FROM P, Q WHERE P.A = Q.K AND P.S <> 's3' AND Q.ID > 10", 1, 2},
        {"SELECT P.ID, Q.NAME, P.V + Q.ID FROM P JOIN Q ON P.A = Q.K AND P.ID > Q.ID * 3", 1, 2},
        {"SELECT P.ID, Q.NAME FROM P JOIN Q ON P.A = Q.K WHERE P.V > Q.B ORDER BY Q.NAME, P.ID", 1, 2},
        {"SELECT DISTINCT Q.NAME, P.B FROM P JOIN Q ON P.A = Q.K", 1, 2},
        {"SELECT COUNT(*), SUM(P.V) FROM P JOIN Q ON P.A = Q.K", 1, 2},
        // A self-join on the primary key, a join of a derived table (its
        // result, made by the operator that shows the subquery's columns,
        // is read through that operator), and joins in a chain (the outer
        // one probes the inner one's result, read through its operator).
        {"SELECT a.ID, b.S FROM P a JOIN P b ON a.ID = b.A", 1, 2},
        {"SELECT x.ID, Q.NAME FROM (SELECT ID, A FROM P WHERE B = 1) x JOIN Q ON x.A = Q.K", 1, 1},
        {"SELECT P.ID, Q.NAME, R.ID FROM P JOIN Q ON P.A = Q.K JOIN R ON R.B = P.B", 2, 3},
        // The merge: outer joins, text keys, keys of fractions, TOP.
        {"SELECT P.ID, Q.NAME FROM P LEFT JOIN Q ON P.A = Q.K", 0, 0},
        {"SELECT P.ID, Q.NAME FROM P RIGHT JOIN Q ON P.A = Q.K", 0, 0},
        {"SELECT a.ID, b.ID FROM P a JOIN P b ON a.S = b.S WHERE a.ID < 30", 0, 0},
        {"SELECT P.ID, Q.ID FROM P JOIN Q ON P.V = Q.K", 0, 0},
        {"SELECT TOP 5 P.ID, Q.NAME FROM P, Q WHERE P.A = Q.K", 0, 0},
        // P's index on B lists equal keys by S, not by record id.
        {"SELECT P.ID, R.ID FROM P JOIN R ON P.B = R.B", 0, 0},
    };
    for (const std::string database : {"D", "MEMORY"}) {
        SCOPED_TRACE(database);
        MakeTables(database);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Text);
            int64_t fromRecords = 0;
            const auto [rows, held] = Ask(database, c.Text, &fromRecords);
            EXPECT_EQ(held, c.Held);
            EXPECT_EQ(fromRecords, c.FromRecords);
            std::vector<std::string> merged;
            {
                HeldValuesLimit none(0);
                const auto [mergeRows, mergeHeld] = Ask(database, c.Text);
                EXPECT_EQ(mergeHeld, 0);
                merged = mergeRows;
            }
            EXPECT_EQ(rows, merged);
            EXPECT_FALSE(rows.empty());
            // SQLite has no TOP.
            if (std::string(c.Text).find("TOP") == std::string::npos) {
                EXPECT_EQ(Sorted(rows), Sorted(Oracle.Rows(c.Text)));
            }
        }
        Exec(database, "DROP TABLE P");
        Exec(database, "DROP TABLE Q");
        Exec(database, "DROP TABLE R");
    }
}

// A join's rows go into its result a batch at a time: answers of every size
// about a batch's (none, one, a batch but one, a batch, one more, two
// batches and one more) hold every row once, in the merge's order, NULLs
// as they were, as SQLite answers.
TEST_F(JoinInMemoryTest, AnswersOfEverySizeAboutABatchHoldEveryRow) {
    constexpr auto kBatch = static_cast<int32_t>(TVOZTemporaryAppendBatch::Records);
    const int32_t big = 2 * kBatch + 40;
    Exec("D", "CREATE TABLE BIG (ID INTEGER, K INTEGER, S VARCHAR(8), PRIMARY KEY (ID))");
    Exec("D", "CREATE TABLE SMALL (ID INTEGER, NAME VARCHAR(8), PRIMARY KEY (ID))");
    Db->StartTransaction();
    for (int32_t id = 1; id <= big; ++id)
        Exec("D", "INSERT INTO BIG VALUES (" + std::to_string(id) + ", " + std::to_string(id % 7) + ", " +
                      (id % 5 == 0 ? std::string("NULL") : "'s" + std::to_string(id) + "'") + ")");
    for (int32_t id = 0; id < 7; ++id)
        Exec("D", "INSERT INTO SMALL VALUES (" + std::to_string(id) + ", " +
                      (id == 3 ? std::string("NULL") : "'n" + std::to_string(id) + "'") + ")");
    Db->Commit();
    for (const int32_t n : {0, 1, kBatch - 1, kBatch, kBatch + 1, 2 * kBatch + 1, big}) {
        const std::string text = "SELECT BIG.ID, SMALL.NAME, BIG.S FROM BIG, SMALL "
                                 "WHERE BIG.K = SMALL.ID AND BIG.ID <= " +
                                 std::to_string(n);
        SCOPED_TRACE(text);
        const auto [rows, held] = Ask("D", text);
        EXPECT_EQ(held, 1);
        EXPECT_EQ(rows.size(), static_cast<size_t>(n));
        HeldValuesLimit none(0);
        EXPECT_EQ(rows, Ask("D", text).first);
        EXPECT_EQ(Sorted(rows), Sorted(Oracle.Rows(text)));
    }
}

// A root join's pairs are not copied into its result table: the table
// makes each from the rows the join held whenever it is read. Read
// forwards, backwards, by record number and by bookmark, on the file and
// in memory, they are the rows the merge writes out whole (NULLs among
// its shown values on both sides). Where they would hold more than the
// pairs written out (one partner a driving row), they are written out.
TEST_F(JoinInMemoryTest, PairsMadeWhenReadAnswerInEveryOrder) {
    for (const std::string database : {"D", "MEMORY"}) {
        SCOPED_TRACE(database);
        MakeTables(database);
        const std::string text = "SELECT P.ID, Q.NAME, P.V, P.B FROM P JOIN Q ON P.A = Q.K";
        std::vector<std::string> merged;
        {
            HeldValuesLimit none(0);
            merged = Ask(database, text).first;
        }
        ASSERT_GT(merged.size(), size_t{100});
        // A query of its own: the statements between its runs take the
        // fixture's.
        TVOZQuery q;
        q.SetDatabaseName(database);
        q.SQL().SetText(rtl::UTF8ToUTF16(text));
        q.Open();
        EXPECT_TRUE(RecordsMadeWhenRead(q));
        EXPECT_EQ(Rows(q), merged);
        EXPECT_EQ(q.RecordCount(), static_cast<int64_t>(merged.size()));
        std::vector<std::string> backwards;
        for (q.Last(); !q.Bof(); q.Prior()) backwards.push_back(RowText(q));
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(backwards, merged);
        const auto count = static_cast<int64_t>(merged.size());
        for (const int64_t n : {count, int64_t{1}, int64_t{65}, count / 2, int64_t{64}}) {
            q.SetRecNo(n);
            EXPECT_EQ(RowText(q), merged[static_cast<size_t>(n - 1)]) << n;
        }
        q.SetRecNo(23);
        const db::TBookmark mark = q.GetBookmark();
        q.Last();
        q.GotoBookmark(mark);
        EXPECT_EQ(RowText(q), merged[22]);
        q.Next();
        EXPECT_EQ(RowText(q), merged[23]);
        q.Close();
        // Run again after a change of both inputs: the pairs are made from
        // the rows the new run held, never from the last run's.
        Exec(database, "UPDATE Q SET NAME = 'changed' WHERE ID IN (3, 6, 9, 21, 33, 45)");
        Exec(database, "UPDATE P SET V = 7.5 WHERE ID BETWEEN 100 AND 150");
        {
            HeldValuesLimit none(0);
            merged = Ask(database, text).first;
        }
        q.Open();
        EXPECT_TRUE(RecordsMadeWhenRead(q));
        EXPECT_EQ(Rows(q), merged);
        EXPECT_EQ(Sorted(merged), Sorted(Oracle.Rows(text)));
        q.Close();
        // A driving row with one partner: its start would cost more than
        // its pair written out, and the pairs are written out.
        const std::string oneToOne = "SELECT a.ID, b.NAME FROM Q a JOIN Q b ON a.ID = b.ID";
        {
            HeldValuesLimit none(0);
            merged = Ask(database, oneToOne).first;
        }
        q.SQL().SetText(rtl::UTF8ToUTF16(oneToOne));
        q.Open();
        EXPECT_FALSE(RecordsMadeWhenRead(q));
        EXPECT_EQ(Rows(q), merged);
        q.Close();
        Exec(database, "DROP TABLE P");
        Exec(database, "DROP TABLE Q");
        Exec(database, "DROP TABLE R");
    }
}

TEST_F(JoinInMemoryTest, PastTheLimitTheMergeAnswers) {
    MakeTables("D");
    const std::string text = "SELECT P.ID, Q.NAME, P.S FROM P JOIN Q ON P.A = Q.K";
    const auto [rows, held] = Ask("D", text);
    EXPECT_EQ(held, 1);
    // The driving side fits, the probe rows with partners do not.
    for (const int64_t limit : {int64_t{40}, int64_t{300}}) {
        SCOPED_TRACE(limit);
        HeldValuesLimit few(limit);
        const auto [limitedRows, limitedHeld] = Ask("D", text);
        EXPECT_EQ(limitedHeld, 0);
        EXPECT_EQ(limitedRows, rows);
    }
}

// More groups of equal driving keys than two bytes number (the probe rows'
// groups are then kept in four): every probe row still comes in its group,
// in the driving keys' order, the probe's record order the reverse of it.
TEST_F(JoinInMemoryTest, MoreGroupsThanTwoBytesNumberComeInTheirOrder) {
    constexpr int32_t kGroups = 65536 + 100;
    Exec("MEMORY", "CREATE TABLE TEN (X INTEGER)");
    for (int32_t x = 0; x < 10; ++x) Exec("MEMORY", "INSERT INTO TEN VALUES (" + std::to_string(x) + ")");
    Exec("MEMORY", "CREATE TABLE K (ID INTEGER, PRIMARY KEY (ID))");
    const std::string number = "a.X * 10000 + b.X * 1000 + c.X * 100 + d.X * 10 + e.X";
    Exec("MEMORY", "INSERT INTO K SELECT " + number + " FROM TEN a, TEN b, TEN c, TEN d, TEN e WHERE " + number +
                       " < " + std::to_string(kGroups));
    Exec("MEMORY", "CREATE TABLE P2 (ID INTEGER, K INTEGER)");
    Exec("MEMORY", "INSERT INTO P2 SELECT ID, " + std::to_string(kGroups - 1) + " - ID FROM K");
    const auto [rows, held] = Ask("MEMORY", "SELECT K.ID, P2.ID FROM K, P2 WHERE K.ID = P2.K");
    EXPECT_EQ(held, 1);
    std::vector<std::string> expected;
    for (int32_t key = 0; key < kGroups; ++key)
        expected.push_back(std::to_string(key) + "|" + std::to_string(kGroups - 1 - key));
    EXPECT_EQ(rows, expected);
}

// The probe is read in its table's order: no index is made for its keys
// when it has none (the merge, which reads it in their order, makes one),
// and the row order is the one such an index gives.
TEST_F(JoinInMemoryTest, NoIndexIsMadeForTheProbe) {
    for (const std::string database : {"D", "MEMORY"}) {
        SCOPED_TRACE(database);
        MakeTables(database);
        // The probe has no index on its keys: Q on K (P has fewer rows
        // through its filter, so Q probes), P on (A, B).
        struct TCase {
            const char* Text;
            const char* Probe;
            const char* Keys;
        };
        for (const TCase c :
             {TCase{"SELECT P.ID, Q.NAME, P.S FROM P JOIN Q ON P.A = Q.K WHERE P.ID < 20", "Q", "K"},
              TCase{"SELECT P.ID, Q.ID FROM P, Q WHERE P.A = Q.K AND P.B = Q.B", "P", "A;B"}}) {
            SCOPED_TRACE(c.Text);
            // Open throughout, so that the indexes made for a query stay
            // with the table.
            TVOZTable probe;
            probe.SetDatabaseName(database);
            probe.SetInMemory(database == "MEMORY");
            probe.SetTableName(c.Probe);
            probe.Open();
            TVOZStringList fields, ascDesc, caseIns;
            ConvertIndexFieldNamesToLists(c.Keys, "", "", fields, ascDesc, caseIns);
            ASSERT_FALSE(probe.IndexExists(fields, ascDesc, caseIns));
            const auto [rows, held] = Ask(database, c.Text);
            EXPECT_EQ(held, 1);
            EXPECT_FALSE(probe.IndexExists(fields, ascDesc, caseIns));
            HeldValuesLimit none(0);
            const auto [merged, mergeHeld] = Ask(database, c.Text);
            EXPECT_EQ(mergeHeld, 0);
            EXPECT_TRUE(probe.IndexExists(fields, ascDesc, caseIns));
            EXPECT_EQ(rows, merged);
            EXPECT_FALSE(rows.empty());
        }
        Exec(database, "DROP TABLE P");
        Exec(database, "DROP TABLE Q");
        Exec(database, "DROP TABLE R");
    }
}

// The values a join holds go into its result as their bytes where they
// have the column's type: every kind of column, NULL among them, texts of
// the column's whole width, narrow and wide, and columns the join computes
// or converts, come out as the merge (which copies them from its inputs'
// records) gives them, with the same field types and sizes.
TEST_F(JoinInMemoryTest, HeldValuesOfEveryKindComeOutAsTheMergeGivesThem) {
    // Types and literals SQLite does not read: ours only.
    const auto ours = [&](const std::string& Text) {
        TVOZQuery& q = NewQuery(rtl::UTF8ToUTF16(Text), false);
        q.SetDatabaseName("D");
        q.ExecSQL();
    };
    ours("CREATE TABLE H (ID INTEGER, K INTEGER, S VARCHAR(6), W WIDEVARCHAR(5), D DATE, T TIME, "
              "B BOOLEAN, L LARGEINT, M SMALLINT, F FLOAT, PRIMARY KEY (ID))");
    ours("CREATE TABLE G (ID INTEGER, K INTEGER, S VARCHAR(3), W WIDEVARCHAR(2), PRIMARY KEY (ID))");
    const char* const rows[] = {
        "INSERT INTO H VALUES (1, 1, 'abcdef', 'vwxyz', DATE '2020-02-29', TIME '23:59:58', TRUE, "
        "-9000000000000, -7, 0.125)",
        "INSERT INTO H VALUES (2, 2, 'a', 'w', DATE '0001-01-01', TIME '00:00:00', FALSE, 9000000000000, 32000, -1.5)",
        "INSERT INTO H (ID, K) VALUES (3, 1)",
        "INSERT INTO H (ID, K, S, W) VALUES (4, 3, '', '')",
        "INSERT INTO G VALUES (1, 1, 'xyz', 'pq')",
        "INSERT INTO G VALUES (2, 2, NULL, NULL)",
        "INSERT INTO G (ID, K, S) VALUES (3, 3, 'g')",
        "INSERT INTO G VALUES (4, 1, 'z', 'r')",
    };
    for (const char* row : rows) ours(row);
    const char* const texts[] = {
        "SELECT H.ID, H.S, H.W, H.D, H.T, H.B, H.L, H.M, H.F, G.S, G.W FROM H JOIN G ON H.K = G.K",
        "SELECT G.W, H.W, G.S, H.S, H.ID FROM G JOIN H ON G.K = H.K",
        "SELECT G.S, H.ID, H.D, H.T, H.B, H.L, H.M, H.F, G.W FROM G JOIN H ON G.K = H.K",
        "SELECT H.S || G.S AS X, H.L + G.ID AS Y, CAST(H.M AS FLOAT) AS Z FROM H JOIN G ON H.K = G.K",
        "SELECT * FROM H JOIN G ON H.K = G.K",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::vector<std::string> types[2];
        std::vector<std::string> answers[2];
        for (int way = 0; way < 2; ++way) {
            std::unique_ptr<HeldValuesLimit> none;
            if (way == 1) none = std::make_unique<HeldValuesLimit>(0);
            const int64_t before = TVOZAOJoin::RunsInMemory();
            TVOZQuery& q = NewQuery(rtl::UTF8ToUTF16(text), false);
            q.SetDatabaseName("D");
            q.Open();
            EXPECT_EQ(TVOZAOJoin::RunsInMemory() - before, way == 0 ? 1 : 0);
            answers[way] = DataSetRows(q);
            for (int32_t i = 0; i < q.FieldCount(); ++i)
                types[way].push_back(std::to_string(static_cast<int>(q.Fields()[i].DataType())) + "/" +
                                     std::to_string(q.Fields()[i].Size()));
            q.Close();
        }
        EXPECT_EQ(answers[0], answers[1]);
        EXPECT_EQ(types[0], types[1]);
        EXPECT_EQ(answers[0].size(), 6u);
    }
}

// A probe row finds its group by its key whether the driving keys lie close
// together (negative ones among them) or far apart (up to the ends of their
// type), for keys of every width: probe keys below, between and above the
// driving ones find none, and the rows come as the merge gives them.
TEST_F(JoinInMemoryTest, KeysCloseTogetherAndFarApartFindTheirGroups) {
    struct TCase {
        const char* Type;
        std::vector<std::string> DrivingKeys;
        std::vector<std::string> ProbeKeys;
    };
    const std::vector<TCase> cases = {
        {"INTEGER", {"-3", "-1", "0", "2", "2", "5", "9", "20"}, {"-4", "-3", "0", "1", "2", "9", "20", "21", "NULL"}},
        {"INTEGER",
         {"-2147483648", "-5", "0", "7", "1000000", "2147483647"},
         {"-2147483648", "-6", "3", "7", "7", "999999", "2147483647", "2147483646"}},
        {"SMALLINT", {"-32768", "-1", "1", "32767"}, {"-32768", "0", "1", "32766", "32767"}},
        {"LARGEINT",
         {"-9223372036854775807", "-1", "4294967296", "9223372036854775807"},
         {"-9223372036854775807", "-2", "4294967296", "4294967297", "9223372036854775807"}},
        {"LARGEINT", {"4294967290", "4294967292", "4294967300"}, {"4294967289", "4294967292", "4294967300", "4294967301"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.DrivingKeys.front() + ".." + c.DrivingKeys.back());
        Exec("D", std::string("CREATE TABLE KD (ID INTEGER, K ") + c.Type + ", PRIMARY KEY (ID))");
        Exec("D", std::string("CREATE TABLE KP (ID INTEGER, K ") + c.Type + ", PRIMARY KEY (ID))");
        // More probe rows than driving ones, in no order of their keys.
        for (size_t i = 0; i < c.DrivingKeys.size(); ++i)
            Exec("D", "INSERT INTO KD (ID, K) VALUES (" + std::to_string(i + 1) + ", " +
                          c.DrivingKeys[c.DrivingKeys.size() - 1 - i] + ")");
        for (int32_t round = 0; round < 3; ++round)
            for (size_t i = 0; i < c.ProbeKeys.size(); ++i)
                Exec("D", "INSERT INTO KP (ID, K) VALUES (" +
                              std::to_string(round * 100 + static_cast<int32_t>((i * 7) % c.ProbeKeys.size()) + 1) +
                              ", " + c.ProbeKeys[i] + ")");
        const std::string text = "SELECT KP.ID, KD.ID, KP.K FROM KP, KD WHERE KP.K = KD.K";
        const auto [rows, held] = Ask("D", text);
        EXPECT_EQ(held, 1);
        std::vector<std::string> merged;
        {
            HeldValuesLimit none(0);
            merged = Ask("D", text).first;
        }
        EXPECT_EQ(rows, merged);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(Sorted(rows), Sorted(Oracle.Rows(text)));
        Exec("D", "DROP TABLE KD");
        Exec("D", "DROP TABLE KP");
    }
}

}  // namespace
}  // namespace voz_query_test
