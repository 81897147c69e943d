// The processor's dispatch: which first words start which statement, and
// the errors of scripts that start none.
#include <gtest/gtest.h>

#include "engine/sql/select/VOZSQLSelect.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "platform/rtl/CodePage.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

using namespace voz;

// The native error of running Text through the processor, with its message.
int32_t RunError(const std::u16string& Text, std::string* Message = nullptr) {
    // A fresh processor per call keeps a statement from an earlier case out of the next one.
    // PrepareStatement only hands the text over, and only OpenQuery runs inside NativeErrorOf,
    // which returns the native code and fills Message when one is passed.
    TVOZSQLProcessor processor(nullptr);
    processor.PrepareStatement(Text);
    return NativeErrorOf([&] { processor.OpenQuery(); }, Message);
}

// One script, the native code it must raise and, optionally, the full message text.
struct DispatchCase {
    const char16_t* Text;
    int32_t Code;
    const char* Message;  // nullptr: only the code is compared
};

TEST(ProcessorDispatch, ScriptsThatStartNoStatementRaiseTheirErrors) {
    const DispatchCase cases[] = {
        {u"", 30145, "Blank SQL command - Native error: 30145"},
        {u"  -- nothing but a comment", 30145, nullptr},
        {u"SELECT * FROM t u extra", 20260,
         "End of SQL command expected, but 'extra' found at line 1, column 19 - Native error: 20260"},
        {u"CREATE VIEW v", 30147,
         "Object type keyword expected, but 'VIEW' found at line 1, column 8 - Native error: 30147"},
        {u"CREATE", 30148, "Unexpected end of SQL command found at line 1, column 1 - Native error: 30148"},
        {u"DROP VIEW v", 30149, nullptr},
        {u"DROP", 30150, "Unexpected end of SQL command found at line 1, column 1 - Native error: 30150"},
        {u"ALTER INDEX i", 30151, nullptr},
        {u"ALTER", 30152, nullptr},
        {u"RENAME", 30353, nullptr},
        {u"GRANT ALL ON t", 30153, "SQL token expected, but 'GRANT' found at line 1, column 1 - Native error: 30153"},
        {u"tbToDo", 30154, nullptr},
        {u"  \r\n  SELECT a FROM", 30161,
         "Unexpected end of SQL command found at line 2, column 12 - Native error: 30161"},
    };
    // The message is captured for every case so that a wrong code also prints what was raised.
    for (const DispatchCase& c : cases) {
        std::string message;
        EXPECT_EQ(RunError(c.Text, &message), c.Code) << rtl::WideToCp1256(c.Text) << ": " << message;
        if (c.Message) {
            EXPECT_EQ(message, c.Message) << rtl::WideToCp1256(c.Text);
        }
    }
}

// A bare SELECT, a parenthesised one and a nested UNION all parse into a TVOZSQLUnion. Each text
// holds one command, so a second ParseNextCommand returns false.
TEST(ProcessorDispatch, QueriesStartOnSelectOrAParenthesis) {
    for (const char16_t* text : {u"SELECT a FROM t", u"(SELECT a FROM t)", u"((SELECT a FROM t) UNION SELECT b FROM u)"}) {
        TVOZSQLProcessor processor(nullptr);
        TVOZLexer lexer(text, nullptr, false);
        ASSERT_TRUE(processor.ParseNextCommand(lexer)) << rtl::WideToCp1256(text);
        EXPECT_NE(dynamic_cast<TVOZSQLUnion*>(processor.CurrentStatement()), nullptr);
        EXPECT_FALSE(processor.ParseNextCommand(lexer));
    }
}

// Each command's statement replaces the one before; a command that fails
// to parse leaves none, and the commands before it were dispatched.
TEST(ProcessorDispatch, CommandsAreTakenOneByOne) {
    // One lexer feeds every call, so each ParseNextCommand takes up where the last one stopped
    // after the semicolon.
    TVOZSQLProcessor processor(nullptr);
    TVOZLexer lexer(u"SELECT a FROM t; SELECT b FROM u; SELECT FROM", nullptr, false);
    ASSERT_TRUE(processor.ParseNextCommand(lexer));
    ASSERT_TRUE(processor.ParseNextCommand(lexer));
    // After two commands Queries holds a single entry.
    EXPECT_EQ(processor.Queries.size(), 1u);
    auto* second = dynamic_cast<TVOZSQLUnion*>(processor.CurrentStatement());
    ASSERT_NE(second, nullptr);
    // The table name u shows that the current statement comes from the second command and not the
    // first.
    EXPECT_EQ(second->FRootNode->SelectCommand->FromTables[0]->TableName, u"u");
    // "SELECT FROM" has no select list and raises 30160.
    EXPECT_EQ(NativeErrorOf([&] { processor.ParseNextCommand(lexer); }), 30160);
    // The failed parse leaves no current statement rather than the previous one.
    EXPECT_EQ(processor.CurrentStatement(), nullptr);
}

}  // namespace
}  // namespace voz_test
