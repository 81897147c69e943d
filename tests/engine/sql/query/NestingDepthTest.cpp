// Deeply nested statements: brackets, CASE, subqueries, derived tables,
// set operations and operator chains nested past the engine's bound are
// refused with 30500 at the token that went too deep, long before the
// stack ends; statements within the bound run; long flat lists (OR of
// many alternatives) are no nesting at all.
#include "engine/sql/lexer/VOZNestingLevel.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/support/EngineErrors.h"

namespace voz_query_test {

namespace {

std::u16string Repeat(const std::u16string& Text, int32_t Times) {
    std::u16string out;
    out.reserve(Text.size() * static_cast<size_t>(Times));
    for (int32_t i = 0; i < Times; ++i) out += Text;
    return out;
}

// Text nested Depth times: Open, then Inner, then Close, each repeated.
std::u16string Nested(const std::u16string& Head, const std::u16string& Open, const std::u16string& Inner,
                      const std::u16string& Close, const std::u16string& Tail, int32_t Depth) {
    return Head + Repeat(Open, Depth) + Inner + Repeat(Close, Depth) + Tail;
}

struct TNestingCase {
    const char* Name;
    std::u16string Text;
    std::vector<std::string> Rows;  // empty: refused with 30500
};

}  // namespace

class NestingDepthTest : public QueryTest {
protected:
    void Check(const TNestingCase& Case) {
        SCOPED_TRACE(Case.Name);
        std::string message;
        const int32_t code = voz_test::NativeErrorOf(
            [&] {
                TVOZQuery& q = NewQuery(Case.Text, false);
                q.Open();
                EXPECT_EQ(Rows(q), Case.Rows);
                q.Close();
            },
            &message);
        EXPECT_EQ(code, Case.Rows.empty() ? 30500 : 0) << message;
    }
};

TEST_F(NestingDepthTest, DeepNestingIsRefusedAndShallowerNestingRuns) {
    using V = std::vector<std::string>;
    const int32_t deep = 20000;
    const TNestingCase cases[] = {
        {"brackets", Nested(u"SELECT ", u"(", u"7", u")", u" FROM T WHERE ID = 1", 17500), {}},
        {"brackets within the bound", Nested(u"SELECT ", u"(", u"7", u")", u" FROM T WHERE ID = 1", 200), V{"7"}},
        {"bracketed conditions", Nested(u"SELECT ID FROM T WHERE ", u"(NOT ", u"ID = 1", u")", u"", deep), {}},
        {"bracketed conditions within the bound",
         Nested(u"SELECT ID FROM T WHERE ", u"(NOT ", u"ID = 1", u")", u"", 101), V{"2", "3", "4"}},
        {"CASE", Nested(u"SELECT ", u"CASE WHEN ID > 0 THEN ", u"ID", u" END", u" FROM T WHERE ID = 2", deep), {}},
        {"CASE within the bound",
         Nested(u"SELECT ", u"CASE WHEN ID > 0 THEN ", u"ID", u" END", u" FROM T WHERE ID = 2", 60), V{"2"}},
        {"IN subqueries", Nested(u"SELECT ID FROM T WHERE ", u"ID IN (SELECT ID FROM T WHERE ", u"ID > 2", u")", u"", 5000),
         {}},
        {"IN subqueries within the bound",
         Nested(u"SELECT ID FROM T WHERE ", u"ID IN (SELECT ID FROM T WHERE ", u"ID > 2", u")", u"", 12),
         V{"3", "4"}},
        {"derived tables", Nested(u"SELECT ID FROM ", u"(SELECT ID FROM ", u"T", u")", u"", 5000), {}},
        {"set operations", u"SELECT ID FROM T" + Repeat(u" UNION SELECT ID FROM T", deep), {}},
        {"bracketed set operations", Nested(u"", u"(", u"SELECT ID FROM T", u")", u"", deep), {}},
        {"a product", u"SELECT 1" + Repeat(u" * 1", deep) + u" FROM T WHERE ID = 1", {}},
        {"a product within the bound", u"SELECT 2" + Repeat(u" * 1", 200) + u" FROM T WHERE ID = 1", V{"2"}},
        // Flat lists: one node over all their operands.
        {"alternatives", u"SELECT ID FROM T WHERE ID = 4" + Repeat(u" OR ID = 0", 5000), V{"4"}},
        {"a sum", u"SELECT 1" + Repeat(u" + 1", 5000) + u" FROM T WHERE ID = 1", V{"5001"}},
    };
    for (const TNestingCase& c : cases) Check(c);
}

TEST_F(NestingDepthTest, TheRefusalNamesTheBoundAndTheTokenThatWentTooDeep) {
    // Every bracket is one level, and the select item's reading holds one:
    // the bracket past the bound stands at column MaxNestingDepth of the
    // second line.
    const std::u16string text = Nested(u"SELECT\n", u"(", u"1", u")", u" FROM T", MaxNestingDepth + 50);
    voz_test::ExpectError([&] { NewQuery(text, false).Open(); }, 30500,
                          "SQL command nested too deeply (more than 256 levels) at line 2, column 256 - "
                          "Native error: 30500");
    // The depth is given back: the same query object runs a statement
    // right after.
    TVOZQuery& q = NewQuery(u"SELECT ((ID)) FROM T WHERE ID = 3", false);
    q.Open();
    EXPECT_EQ(Rows(q), std::vector<std::string>{"3"});
}

}  // namespace voz_query_test
