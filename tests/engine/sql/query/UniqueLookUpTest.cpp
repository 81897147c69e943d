// A prepared look-up by an equality on every column of a unique index
// ends its view after the one row it finds; any other look-up (a prefix of
// a composite unique index, a non-unique index, a NULL key, an index made
// or dropped by another session between runs) goes on searching. Every
// run answers as SQLite does, read forwards and backwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/session/VOZSession.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {
namespace {

class UniqueLookUpTest : public QueryTest {
protected:
    // The statement on both engines.
    void Both(const std::string& Sql) {
        FSqlite.Exec(Sql);
        Exec(std::u16string(Sql.begin(), Sql.end()));
    }
    // The rows of the open query from the last to the first, put back in
    // forward order.
    static std::vector<std::string> RowsBackwards(TVOZQuery& Q) {
        std::vector<std::string> rows;
        for (Q.Last(); !Q.Bof(); Q.Prior()) {
            std::string row;
            for (int32_t i = 0; i < Q.FieldCount(); ++i)
                row += (i ? "|" : "") + (Q.Fields()[i].IsNull() ? std::string("NULL") : Q.Fields()[i].AsString());
            rows.push_back(row);
        }
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
    Sqlite FSqlite;
};

struct TLookUp {
    const char* Sql;  // ":P" and ":Q" stand for the values
    std::vector<std::pair<int32_t, int32_t>> Runs;
};

std::string WithValues(std::string Sql, int32_t P, int32_t Q) {
    for (const auto& [name, value] : {std::pair<std::string, int32_t>{":P", P}, {":Q", Q}}) {
        const size_t at = Sql.find(name);
        if (at != std::string::npos) Sql.replace(at, name.size(), std::to_string(value));
    }
    return Sql;
}

TEST_F(UniqueLookUpTest, EqualityLookUpsAnswerAsSqliteAsIndexesAndRowsChange) {
    Db->Close();
    Db->SetMultiUser(true);
    Db->Open();
    // The other connection is a session of its own.
    TVOZSession session;
    session.SetSessionName("OTHER");
    TVOZDatabase other;
    OpenOther(other, "OTHER");

    Both("CREATE TABLE K (ID INTEGER, A INTEGER, B INTEGER, C INTEGER, D INTEGER, PRIMARY KEY (ID))");
    Both("CREATE UNIQUE INDEX UAB ON K (A, B)");
    Both("CREATE INDEX IC ON K (C)");
    std::string values;
    for (int32_t id = 1; id <= 60; ++id)
        values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(id) + ", " + std::to_string(id % 7) +
                  ", " + std::to_string(id) + ", " + std::to_string(id % 5) + ", " + std::to_string(id * 3) + ")";
    Both("INSERT INTO K VALUES " + values);

    const std::vector<TLookUp> lookUps = {
        {"SELECT ID, A, C FROM K WHERE ID = :P", {{7, 0}, {7, 0}, {61, 0}, {1, 0}, {60, 0}, {0, 0}}},
        // Every column of the composite unique index, then a prefix of it.
        {"SELECT ID FROM K WHERE A = :P AND B = :Q", {{3, 10}, {3, 10}, {3, 11}, {0, 7}, {6, 6}}},
        {"SELECT ID FROM K WHERE A = :P ORDER BY ID", {{3, 0}, {0, 0}, {9, 0}}},
        {"SELECT ID FROM K WHERE B = :P AND A = :Q", {{10, 3}, {8, 1}}},
        // A non-unique index, and a column that is unique only while an
        // index says so.
        {"SELECT ID FROM K WHERE C = :P ORDER BY ID", {{2, 0}, {2, 0}, {4, 0}, {9, 0}}},
        {"SELECT ID, C FROM K WHERE C = :P", {{3, 0}, {3, 0}, {2, 0}}},
        {"SELECT ID FROM K WHERE D = :P", {{21, 0}, {21, 0}, {22, 0}, {180, 0}}},
        // A condition left to check on each record the index finds: the
        // first entry may not be the answer.
        {"SELECT ID FROM K WHERE C = :P AND D > :Q ORDER BY ID", {{2, 100}, {2, 100}, {2, 300}, {4, 0}}},
        {"SELECT ID, D FROM K WHERE ID = :P AND D > :Q", {{7, 20}, {7, 21}, {8, 20}}},
    };
    std::vector<std::unique_ptr<TVOZQuery>> prepared;
    for (const TLookUp& l : lookUps) {
        prepared.push_back(std::make_unique<TVOZQuery>());
        prepared.back()->SetDatabaseName("D");
        prepared.back()->SQL().SetText(std::u16string(l.Sql, l.Sql + std::char_traits<char>::length(l.Sql)));
        prepared.back()->Prepare();
    }
    // A statement run here or through the other connection, and the same
    // for SQLite (whose DROP INDEX names no table).
    struct TStatement {
        std::string Ours, Theirs;
        bool Elsewhere;
    };
    const auto here = [](const std::string& Sql) { return TStatement{Sql, Sql, false}; };
    const auto elsewhere = [](const std::string& Sql) { return TStatement{Sql, Sql, true}; };
    const auto dropElsewhere = [](const std::string& Index) {
        return TStatement{"DROP INDEX K." + Index, "DROP INDEX " + Index, true};
    };
    const std::vector<std::pair<const char*, std::vector<TStatement>>> changes = {
        {"as made", {}},
        {"rows of keys already there in the non-unique index",
         {here("INSERT INTO K VALUES (61, 1, 1000, 2, 1001), (62, 2, 1000, 2, 1002)")}},
        {"the composite unique index dropped elsewhere, then a second row of its key",
         {dropElsewhere("UAB"), here("INSERT INTO K VALUES (63, 3, 10, 4, 1003)")}},
        {"a unique index on D made elsewhere", {elsewhere("CREATE UNIQUE INDEX UD ON K (D)")}},
        {"the row of a looked-up key gone and another in its place",
         {here("DELETE FROM K WHERE ID = 7"), here("INSERT INTO K VALUES (64, 0, 7, 2, 21)")}},
        {"the second row gone and the composite unique index made again elsewhere",
         {here("DELETE FROM K WHERE ID = 63"), elsewhere("CREATE UNIQUE INDEX UAB ON K (A, B)")}},
        {"the unique index on D dropped elsewhere and a second row of its key",
         {dropElsewhere("UD"), here("INSERT INTO K VALUES (65, 5, 2000, 3, 21)")}},
    };
    for (const auto& [name, statements] : changes) {
        SCOPED_TRACE(name);
        for (const TStatement& statement : statements) {
            FSqlite.Exec(statement.Theirs);
            TVOZQuery q;
            if (statement.Elsewhere) q.SetSessionName("OTHER");
            q.SetDatabaseName(statement.Elsewhere ? "W" : "D");
            q.SQL().SetText(std::u16string(statement.Ours.begin(), statement.Ours.end()));
            q.ExecSQL();
        }
        for (size_t i = 0; i < lookUps.size(); ++i) {
            TVOZQuery& q = *prepared[i];
            for (const auto& [p, v] : lookUps[i].Runs) {
                const std::string sql = WithValues(lookUps[i].Sql, p, v);
                SCOPED_TRACE(sql);
                q.ParamByName("P").SetAsInteger(p);
                if (q.ParamCount() > 1) q.ParamByName("Q").SetAsInteger(v);
                q.Open();
                // The rows in the order of the table's key, which is
                // theirs where the query asks for none.
                std::vector<std::string> expected = FSqlite.Rows(sql), forwards = DataSetRows(q),
                                         backwards = RowsBackwards(q);
                if (sql.find("ORDER BY") == std::string::npos)
                    for (auto* rows : {&expected, &forwards, &backwards}) std::sort(rows->begin(), rows->end());
                EXPECT_EQ(forwards, expected);
                EXPECT_EQ(backwards, expected);
                q.Close();
            }
        }
    }
    for (auto& q : prepared) q->UnPrepare();
    other.Close();
}

// A NULL key of a unique index, run between look-ups of a value: each run
// answers as a query made for it alone (a NULL value against a column is
// two-valued in this dialect).
TEST_F(UniqueLookUpTest, ANullKeyOfAUniqueIndexFindsEveryRowItMeets) {
    Exec(u"CREATE TABLE N (ID INTEGER, U INTEGER, PRIMARY KEY (ID))");
    Exec(u"CREATE UNIQUE INDEX UU ON N (U)");
    Exec(u"INSERT INTO N VALUES (1, 10), (2, NULL), (3, 30)");
    const std::u16string text = u"SELECT ID FROM N WHERE U = :P ORDER BY ID";
    TVOZQuery& q = NewQuery(text, false);
    q.Prepare();
    for (int run = 0; run < 3; ++run) {
        for (const bool null : {true, false, true}) {
            q.ParamByName("P").SetDataType(db::ftInteger);
            if (null)
                q.ParamByName("P").Clear();
            else
                q.ParamByName("P").SetAsInteger(30);
            q.Open();
            const std::vector<std::string> answer = DataSetRows(q);
            const std::vector<std::string> backwards = RowsBackwards(q);
            q.Close();
            TVOZQuery fresh;
            fresh.SetDatabaseName("D");
            fresh.SQL().SetText(text);
            fresh.ParamByName("P").SetDataType(db::ftInteger);
            if (null)
                fresh.ParamByName("P").Clear();
            else
                fresh.ParamByName("P").SetAsInteger(30);
            fresh.Open();
            EXPECT_EQ(answer, DataSetRows(fresh));
            fresh.Close();
            EXPECT_EQ(backwards, answer);
            if (!null) {
                EXPECT_EQ(answer, std::vector<std::string>{"3"});
            }
        }
    }
    q.UnPrepare();
}

}  // namespace
}  // namespace voz_query_test
