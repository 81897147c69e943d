// Errors name Persian tables, columns and constraints in UTF-8, the form
// every message has. A token of the statement comes straight from its
// UTF-16 text, FARSI YEH included; a name the engine keeps is its
// code-page form, in which FARSI YEH is ARABIC YEH (U+064A).
#include <gtest/gtest.h>

#include <functional>

#include "engine/components/table/VOZTable.h"
#include "platform/rtl/CodePage.h"
#include "tests/engine/sql/query/QueryTestSupport.h"

namespace voz_query_test {
namespace {

// کتاب (شماره, عنوان): a key and a column that must have a value.
const std::u16string Book = u"\u06A9\u062A\u0627\u0628";
const std::u16string Number = u"\u0634\u0645\u0627\u0631\u0647";
const std::u16string Title = u"\u0639\u0646\u0648\u0627\u0646";

class PersianNamesInMessages : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        NewQuery(u"CREATE TABLE " + Book + u" (" + Number + u" INTEGER, " + Title + u" VARCHAR(20) NOT NULL, PRIMARY KEY (" +
                     Number + u"))",
                 false)
            .ExecSQL();
        NewQuery(u"INSERT INTO " + Book + u" VALUES (1, 'a')", false).ExecSQL();
    }

    // The message of the error that Act raises ("" for none).
    static std::string ErrorOf(const std::function<void()>& Act) {
        try {
            Act();
        } catch (const rtl::Exception& e) {
            return e.Message();
        }
        return "";
    }
    std::function<void()> Run(const std::u16string& Text) {
        return [this, Text] {
            TVOZQuery& q = NewQuery(Text, false);
            if (Text.rfind(u"SELECT", 0) == 0)
                q.Open();
            else
                q.ExecSQL();
        };
    }
    // A record of کتاب appended through a table component and posted.
    static std::function<void()> Append(int32_t Key) {
        return [Key] {
            TVOZTable t;
            t.SetDatabaseName("D");
            t.SetTableName(rtl::WideToCp1256(Book));
            t.Open();
            t.Append();
            t.Fields()[0].SetAsInteger(Key);
            if (Key == 1) t.Fields()[1].SetAsString("b");
            t.Post();
        };
    }
};

TEST_F(PersianNamesInMessages, StatementsAndTablesNameThemInUTF8) {
    const std::string pk = "Vuzadova Engine Error # -8 Primary Key constraint 'C_PK$\u0634\u0645\u0627\u0631\u0647' violated. "
                           "Duplicate found. - Native error: 30319";
    const std::string titleRequired = "Field '\u0639\u0646\u0648\u0627\u0646' must have a value";
    const struct {
        const char* What;
        std::function<void()> Act;
        std::string Expected;
    } cases[] = {
        {"missing column", Run(u"SELECT \u06A9\u062F_\u0645\u0644\u06CC FROM T"),
         "Cannot find field \u06A9\u062F_\u0645\u0644\u064A - Native error: 10305"},
        {"missing table", Run(u"SELECT * FROM \u062C\u062F\u0648\u0644_\u06A9\u062A\u0627\u0628"),
         "Error on opening table \"\u062C\u062F\u0648\u0644_\u06A9\u062A\u0627\u0628\" (InMemory = 0) in SQL query: "
         "Table '\u062C\u062F\u0648\u0644_\u06A9\u062A\u0627\u0628' not exists. - Native error: 30396 - Native error: 10303"},
        {"unexpected token", Run(u"SELECT \u06CC\u06A9 \u06CC\u06A9 \u06CC\u06A9 FROM T"),
         "Token 'FROM' expected, but '\u06CC\u06A9' found at line 1, column 14 - Native error: 30184"},
        {"token after DROP", Run(u"ALTER TABLE " + Book + u" DROP \u0646\u0627\u0645\u06CC"),
         "COLUMN or '(' expected after DROP, but '\u0646\u0627\u0645\u06CC' found at line 1, column 23 - Native error: 30429"},
        {"drop a missing table", Run(u"DROP TABLE \u0646\u06CC\u0633\u062A"),
         "Cannot drop table. Table '\u0646\u064A\u0633\u062A' does not exist - Native error: 30426"},
        {"required column by SQL", Run(u"INSERT INTO " + Book + u" (" + Number + u") VALUES (2)"), titleRequired},
        {"key violated by SQL", Run(u"INSERT INTO " + Book + u" VALUES (1, 'b')"), pk},
        {"open a missing table",
         [] {
             TVOZTable t;
             t.SetDatabaseName("D");
             t.SetTableName(rtl::WideToCp1256(u"\u0646\u06CC\u0633\u062A"));
             t.Open();
         },
         "Table '\u0646\u064A\u0633\u062A' not exists. - Native error: 30396"},
        {"required field of a table", Append(5), titleRequired},
        {"key violated by a table", Append(1), pk},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.Act), c.Expected) << c.What;
}

}  // namespace
}  // namespace voz_query_test
