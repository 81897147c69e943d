// An index over a text longer than the part its keys keep (an index made
// through SQL keeps the first 20 bytes of a text) holds keys that tie on
// what they keep and are told apart by their records. Look-ups through
// such an index, prepared and run again with other values, before and
// after rows added split its leaves, answer as SQLite does; in a cache of
// a few pages too, where reading a record to tell two keys apart lets the
// leaf being searched go.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {
namespace {

class CutKeyLookUp : public QueryTest {
protected:
    // Lower-case letters only, where both engines order texts alike: one
    // of three prefixes longer than a key keeps, then up to three letters,
    // so that many rows share a value.
    static std::string Text(std::mt19937& Random) {
        static const char* const prefixes[] = {"abcabcabcabcabcabcabcabc", "abcabcabcabcabcabcabcabd",
                                               "abcabcabcabcabcabcabcab"};
        std::string text = prefixes[Random() % 3];
        for (uint32_t n = Random() % 4, i = 0; i < n; ++i) text += static_cast<char>('a' + Random() % 2);
        return text;
    }
    void Both(const std::string& Sql) {
        Oracle.Exec(Sql);
        Exec(std::u16string(Sql.begin(), Sql.end()));
    }
    void AddRows(int32_t From, int32_t To, std::mt19937& Random) {
        for (int32_t id = From; id < To; ++id)
            Both("INSERT INTO K VALUES (" + std::to_string(id) + ", " +
                 (Random() % 10 == 0 ? std::string("NULL") : "'" + Text(Random) + "'") + ")");
    }
    void LookUpAsFilledAndAfterSplits();
    Sqlite Oracle;
};

TEST_F(CutKeyLookUp, PreparedLookUpsOnKeysTiedPastTheirCutAnswerAsSqlite) { LookUpAsFilledAndAfterSplits(); }

TEST_F(CutKeyLookUp, InACacheOfAFewPagesToo) {
    ReopenWithCache(8 * 4096);
    LookUpAsFilledAndAfterSplits();
}

void CutKeyLookUp::LookUpAsFilledAndAfterSplits() {
    Both("CREATE TABLE K (ID INTEGER, S VARCHAR(40))");
    Both("CREATE INDEX KS ON K (S)");
    std::mt19937 random(20261216);
    AddRows(0, 400, random);
    struct TForm {
        const char* Where;  // :V and :W, the values
        bool Range;
    };
    const TForm forms[] = {
        {"S = :V", false},
        {"S >= :V AND S < :W", true},
        {"S > :V AND S <= :W", true},
    };
    for (int32_t pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "after rows split the leaves" : "as filled");
        for (const TForm& form : forms) {
            SCOPED_TRACE(form.Where);
            const std::string sql = std::string("SELECT ID FROM K WHERE ") + form.Where + " ORDER BY ID";
            TVOZQuery& q = NewQuery(std::u16string(sql.begin(), sql.end()), false);
            q.Prepare();
            for (int32_t run = 0; run < 25; ++run) {
                std::string v = Text(random), w = Text(random);
                if (form.Range && w < v) std::swap(v, w);
                q.ParamByName("V").SetAsString(v);
                if (form.Range) q.ParamByName("W").SetAsString(w);
                q.Open();
                std::string theirs = sql;
                theirs.replace(theirs.find(":V"), 2, "'" + v + "'");
                if (form.Range) theirs.replace(theirs.find(":W"), 2, "'" + w + "'");
                EXPECT_EQ(Rows(q), Oracle.Rows(theirs)) << theirs;
                q.Close();
            }
        }
        AddRows(400 + pass * 600, 1000 + pass * 600, random);
    }
}

}  // namespace
}  // namespace voz_query_test
