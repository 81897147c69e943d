// The table name of the definition statements: [MEMORY] [file.]table
// [alias] [PASSWORD 'x'], read by the statement base for every statement.
#include <gtest/gtest.h>

#include "engine/sql/stmt/VOZSQLCommand.h"
#include "platform/rtl/CodePage.h"
#include "tests/support/EngineErrors.h"

namespace voz_test {
namespace {

using namespace voz;

// A statement that reads one table name and runs nothing.
class TableNameStatement : public TVOZSQLCommand {
public:
    // Nothing runs. The statement exists only to be parsed.
    void ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) override {}
    // These are filled by Parse through ParseTableNameToken, and they stay empty for parts the
    // text leaves out.
    std::u16string Database, Table, Password, Alias;
    bool InMemory = false;

protected:
    // The friendship lets MakeStatement reach the protected constructor that is inherited below.
    template <class T, class... A>
    friend std::unique_ptr<T> voz::MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);
    using TVOZSQLCommand::TVOZSQLCommand;
    // All five outputs are passed by reference and written by the base parser.
    void Parse() override { ParseTableNameToken(Database, Table, InMemory, Password, Alias); }
};

// Returns "[MEMORY ]file|table|alias|password", with " then <token>" when a token is left over, or
// "error <code>: <message>" when parsing throws.
std::string Read(const std::u16string& Text, bool AllowFiles = false) {
    TVOZLexer lexer(Text, nullptr, false);
    // The lexer is moved onto its first command before the statement is made from it.
    lexer.GetNextCommand();
    TVOZSQLQueryContext context;
    // Without this permission, a file-qualified name such as "f.t" is refused with 30418.
    context.AllowOtherDatabaseFiles = AllowFiles;
    try {
        auto s = MakeStatement<TableNameStatement>(lexer, context);
        TToken rest;
        // The token left after the name shows where parsing stopped. For "MEMORY t x (a INTEGER)",
        // the alias x is read without AS and "(" remains.
        const bool more = lexer.GetCurrentToken(rest);
        return std::string(s->InMemory ? "MEMORY " : "") + rtl::WideToCp1256(s->Database) + "|" +
               rtl::WideToCp1256(s->Table) + "|" + rtl::WideToCp1256(s->Alias) + "|" +
               rtl::WideToCp1256(s->Password) + (more ? " then " + rtl::WideToCp1256(rest.Text) : "");
    } catch (const EVOZException& e) {
        return "error " + std::to_string(e.NativeError) + ": " + e.what();
    }
}

// Error columns count from 1. In "f.t PASSWORD pw", the unquoted pw starts at column 14 and is
// shown masked. In "MEMORY ,", the comma is at column 8.
TEST(TableNameToken, PartsOfATableName) {
    const struct {
        const char16_t* Text;
        bool AllowFiles;
        const char* Expected;
    } cases[] = {
        {u"t", false, "|t||"},
        {u"MEMORY t x (a INTEGER)", false, "MEMORY |t|x| then ("},
        {u"f.t AS x PASSWORD 'pw'", true, "f|t|x|pw"},
        {u"f.t PASSWORD 'pw'", false, "error 30418: Tables of another database file are not allowed: 'f' - Native error: 30418"},
        {u"(a)", false, "error 30230: Table name expected, but '(' found at line 1, column 1 - Native error: 30230"},
        {u"MEMORY ,", false, "error 30231: Table name expected, but ',' found at line 1, column 8 - Native error: 30231"},
        {u"f.t PASSWORD pw", true,
         "error 30238: Quoted password expected (for PASSWORD \"passwordData\"), but '********' found at line 1, "
         "column 14 - Native error: 30238"},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.Text, c.AllowFiles), c.Expected) << rtl::WideToCp1256(c.Text);
}

}  // namespace
}  // namespace voz_test
