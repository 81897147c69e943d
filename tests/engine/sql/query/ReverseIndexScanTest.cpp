// ORDER BY against the direction of an index without equal keys reads that
// index backwards instead of building an index for the order: the same
// rows in the same order as the index built for the order gives, and a
// TOP of a few rows reads a few records.
//
// Table R holds the rows under indexes (ID primary; A, B unique; S unique
// and case-sensitive; C unique and case-insensitive; D unique descending;
// N not unique); table P holds the same rows without any index, so that
// every order of P is made by an index built for it: P's answer is the one
// R must give. SQLite checks a few answers where the dialects order alike
// (lower-case letters and digits, NULL lowest).
#include <algorithm>
#include <cstdint>
#include <random>

#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/disk/VOZDiskRecordManager.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"
#include "tests/support/ScopedValue.h"

namespace voz_query_test {

namespace {

constexpr int kOrderedRows = 300;

std::string OnTable(std::string Text, const std::string& Table) {
    for (size_t at = Text.find("{T}"); at != std::string::npos; at = Text.find("{T}"))
        Text.replace(at, 3, Table);
    return Text;
}

}  // namespace

class ReverseIndexScan : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        for (const char* name : {"R", "P"}) {
            TVOZTable t;
            t.SetDatabaseName("D");
            t.SetTableName(name);
            t.AdvFieldDefs().Add("ID", aftInteger);
            t.AdvFieldDefs().Add("A", aftInteger);
            t.AdvFieldDefs().Add("B", aftInteger);
            t.AdvFieldDefs().Add("S", aftWideString, 12);
            t.AdvFieldDefs().Add("C", aftWideString, 12);
            t.AdvFieldDefs().Add("D", aftDouble);
            t.AdvFieldDefs().Add("N", aftInteger);
            if (std::string(name) == "R") {
                t.AdvIndexDefs().Add("PK_R", "ID", db::ixPrimary);
                t.AdvIndexDefs().Add("UAB", "A;B", db::ixUnique);
                t.AdvIndexDefs().Add("US", "S", db::ixUnique);
                t.AdvIndexDefs().Add("UC", "C", db::ixUnique | db::ixCaseInsensitive);
                t.AdvIndexDefs().Add("UD", "D", db::ixUnique | db::ixDescending);
                t.AdvIndexDefs().Add("IN", "N");
            }
            t.CreateTable();
        }
        Oracle.Exec("CREATE TABLE R (ID INTEGER, A INTEGER, B INTEGER, S TEXT, C TEXT, D REAL, N INTEGER)");
        std::mt19937 random(20261214);
        std::vector<int32_t> ids(kOrderedRows);
        for (int32_t i = 0; i < kOrderedRows; ++i) ids[static_cast<size_t>(i)] = i + 1;
        std::shuffle(ids.begin(), ids.end(), random);
        Db->StartTransaction();
        Oracle.Exec("BEGIN");
        for (const char* name : {"R", "P"}) {
            TVOZTable t;
            t.SetDatabaseName("D");
            t.SetTableName(name);
            t.Open();
            for (int32_t i = 0; i < kOrderedRows; ++i) {
                const int32_t id = ids[static_cast<size_t>(i)];
                t.Append();
                t.FieldByName("ID").SetAsInteger(id);
                std::string values = std::to_string(id);
                // (A, B) unique: A repeats, B tells the rows of one A apart;
                // one row has both NULL and A NULL repeats with other Bs.
                if (id % 29 == 0) {
                    values += ", NULL";
                } else {
                    t.FieldByName("A").SetAsInteger(id % 7);
                    values += ", " + std::to_string(id % 7);
                }
                if (id == 29) {
                    values += ", NULL";
                } else {
                    t.FieldByName("B").SetAsInteger(id / 7);
                    values += ", " + std::to_string(id / 7);
                }
                // S: a unique text, lower case and digits, NULL on one row.
                if (id == 5) {
                    values += ", NULL";
                } else {
                    const std::string s = std::string(1, static_cast<char>('a' + id % 26)) + std::to_string(id);
                    t.FieldByName("S").SetAsString(s);
                    values += ", '" + s + "'";
                }
                // C: texts that differ in case, unique ignoring case.
                const std::string c = std::string(1, static_cast<char>((id % 2 ? 'A' : 'a') + id % 26)) +
                                      std::to_string(id / 26);
                t.FieldByName("C").SetAsString(c);
                values += ", '" + c + "'";
                t.FieldByName("D").SetAsFloat(id * 0.5 - 40);
                values += ", " + NumberText(id * 0.5 - 40);
                t.FieldByName("N").SetAsInteger(id % 5);
                values += ", " + std::to_string(id % 5);
                t.Post();
                if (std::string(name) == "R") Oracle.Exec("INSERT INTO R VALUES (" + values + ")");
            }
        }
        Db->Commit();
        Oracle.Exec("COMMIT");
    }

    std::vector<std::string> Answer(const std::string& Sql, bool Live = false, int64_t* Reads = nullptr) {
        TVOZQuery& q = NewQuery(rtl::Cp1256ToWide(Sql), Live);
        const int64_t before = DiskRecordReads();
        q.Open();
        std::vector<std::string> rows = DataSetRows(q);
        if (Reads) *Reads = DiskRecordReads() - before;
        q.Close();
        return rows;
    }

    Sqlite Oracle;
};

// Every order against an index's direction gives the rows of the index
// built for the order (table P), whatever serves it: all columns flipped
// over a unique index, or not (mixed directions, a prefix of the index, a
// case rule the index lacks, an index with equal keys), through a filter,
// TOP, a projection and a live result.
TEST_F(ReverseIndexScan, OrdersAsAnIndexBuiltForTheOrder) {
    const char* queries[] = {
        "SELECT ID, A FROM {T} ORDER BY ID DESC",
        "SELECT * FROM {T} ORDER BY ID DESC",
        "SELECT TOP 3 ID, S FROM {T} ORDER BY ID DESC",
        "SELECT TOP 7 * FROM {T} WHERE N = 2 ORDER BY ID DESC",
        "SELECT ID FROM {T} WHERE ID BETWEEN 40 AND 60 ORDER BY ID DESC",
        "SELECT ID, A, B FROM {T} WHERE A > 3 OR B IS NULL ORDER BY A DESC, B DESC",
        "SELECT A, B, ID FROM {T} ORDER BY A DESC, B DESC",
        "SELECT TOP 5 A, B FROM {T} ORDER BY A DESC, B DESC",
        "SELECT A, B, ID FROM {T} ORDER BY A DESC, B",
        "SELECT A, ID FROM {T} ORDER BY A DESC",
        "SELECT S, ID FROM {T} ORDER BY S DESC",
        "SELECT TOP 4 C, ID FROM {T} ORDER BY C DESC",
        "SELECT D, ID FROM {T} ORDER BY D",
        "SELECT TOP 2 D FROM {T} ORDER BY D ASC",
        "SELECT N, ID FROM {T} ORDER BY N DESC",
        "SELECT DISTINCT A FROM {T} ORDER BY A DESC",
        "SELECT N, COUNT(*) FROM {T} GROUP BY N ORDER BY N DESC",
        "SELECT D, COUNT(*), MAX(ID) FROM {T} WHERE N <> 1 GROUP BY D",
        "SELECT ID FROM {T} WHERE ID IN (SELECT ID FROM {T} WHERE N = 1) ORDER BY ID DESC",
    };
    for (const char* query : queries) {
        for (bool live : {false, true}) {
            SCOPED_TRACE(std::string(query) + (live ? " (live)" : ""));
            EXPECT_EQ(Answer(OnTable(query, "R"), live), Answer(OnTable(query, "P"), live));
        }
    }
}

// SQLite orders these alike (NULL lowest, lower-case letters and digits).
TEST_F(ReverseIndexScan, AnswersAsSqlite) {
    const char* queries[] = {
        "SELECT ID, A, B, S FROM R ORDER BY ID DESC",
        "SELECT ID FROM R WHERE N = 3 AND ID > 100 ORDER BY ID DESC",
        "SELECT A, B FROM R ORDER BY A DESC, B DESC",
        "SELECT S FROM R ORDER BY S DESC",
        "SELECT D FROM R ORDER BY D",
    };
    for (const char* query : queries) {
        SCOPED_TRACE(query);
        EXPECT_EQ(Answer(query), Oracle.Rows(query));
    }
    EXPECT_EQ(Answer("SELECT TOP 3 ID, S FROM R ORDER BY ID DESC"),
              Oracle.Rows("SELECT ID, S FROM R ORDER BY ID DESC LIMIT 3"));
}

// TOP over a backward read stops after its rows: a handful of records, not
// the table, where an index built for the order reads every record.
TEST_F(ReverseIndexScan, TopReadsAFewRecords) {
    struct TCase {
        const char* Query;
        int64_t MostReads;
    } cases[] = {
        {"SELECT TOP 3 ID FROM R ORDER BY ID DESC", 12},
        {"SELECT TOP 3 * FROM R ORDER BY A DESC, B DESC", 12},
        {"SELECT TOP 1 D FROM R ORDER BY D", 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Query);
        int64_t reads = 0;
        Answer(c.Query, false, &reads);
        EXPECT_LE(reads, c.MostReads);
        int64_t plainReads = 0;
        std::string plain = c.Query;
        plain.replace(plain.find(" R "), 3, " P ");
        Answer(plain, false, &plainReads);
        EXPECT_GE(plainReads, kOrderedRows);
    }
}

// A unique index can hold equal keys: a file may have been written by a
// build that made unique indexes over repeated keys without looking, and
// batch updates repeat keys while the setting leaves them unchecked. Read
// backwards it would give the rows of one key the other way round, so the
// order builds its own index. Once the repeated rows are gone, the index
// is read backwards.
TEST_F(ReverseIndexScan, AUniqueIndexWithEqualKeysIsNotReadBackwards) {
    NewQuery(u"UPDATE R SET N = ID", false).ExecSQL();
    NewQuery(u"CREATE UNIQUE INDEX UN ON R (N)", false).ExecSQL();
    for (const char* table : {"R", "P"}) {
        voztest::ScopedValue<bool> unchecked(DoUniqueAndPrimaryKeysCheckOnUpdate, false);
        NewQuery(rtl::Cp1256ToWide(std::string("UPDATE ") + table + " SET N = ID"), false).ExecSQL();
        NewQuery(rtl::Cp1256ToWide(std::string("UPDATE ") + table + " SET N = 3 WHERE ID > 10 AND ID < 300"), false)
            .ExecSQL();
    }
    const char* queries[] = {
        "SELECT N, ID FROM {T} ORDER BY N DESC",
        "SELECT TOP 4 N, ID FROM {T} ORDER BY N DESC",
        "SELECT TOP 4 N, ID FROM {T} WHERE ID > 20 ORDER BY N DESC",
    };
    for (const char* query : queries) {
        for (bool live : {false, true}) {
            SCOPED_TRACE(std::string(query) + (live ? " (live)" : ""));
            EXPECT_EQ(Answer(OnTable(query, "R"), live), Answer(OnTable(query, "P"), live));
        }
    }
    for (const char* table : {"R", "P"}) NewQuery(rtl::Cp1256ToWide(std::string("DELETE FROM ") + table + " WHERE ID > 5"), false).ExecSQL();
    int64_t reads = 0;
    EXPECT_EQ(Answer("SELECT TOP 2 N, ID FROM R ORDER BY N DESC", false, &reads),
              Answer("SELECT TOP 2 N, ID FROM P ORDER BY N DESC"));
    EXPECT_LE(reads, 8);
}

// A live result read backwards moves as its order says: from either end,
// by record number and to a located row, and its bookmarks compare in its
// order.
TEST_F(ReverseIndexScan, LiveResultMovesInItsOrder) {
    TVOZQuery& q = NewQuery(u"SELECT ID FROM R WHERE ID <= 10 ORDER BY ID DESC", true);
    q.Open();
    std::vector<int64_t> forward, backward;
    for (q.First(); !q.Eof(); q.Next()) forward.push_back(q.FieldByName("ID").AsLargeInt());
    for (q.Last(); !q.Bof(); q.Prior()) backward.push_back(q.FieldByName("ID").AsLargeInt());
    EXPECT_EQ(forward, (std::vector<int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(backward, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(q.RecordCount(), 10);
    q.SetRecNo(3);
    EXPECT_EQ(q.FieldByName("ID").AsLargeInt(), 8);
    EXPECT_EQ(q.RecNo(), 3);
    ASSERT_TRUE(q.Locate("ID", db::Variant(int32_t(4)), 0));
    EXPECT_EQ(q.RecNo(), 7);
    const db::TBookmark four = q.GetBookmark();
    q.First();
    const db::TBookmark ten = q.GetBookmark();
    EXPECT_LT(q.CompareBookmarks(ten, four), 0);
    q.Close();
}

}  // namespace voz_query_test
