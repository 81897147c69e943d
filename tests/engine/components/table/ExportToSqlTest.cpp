// A stored table exported as an SQL script through the table component:
// the documented table byte for byte, and a table with a column of every
// type, Persian text and a default holding an apostrophe, whose script is
// what the SQL engine's CREATE TABLE and INSERT statements will read back.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZSqlScript.h"
#include "platform/db/BytesStream.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/components/EngineTables.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

using voz_components_test::CreateTableFromAdvDefs;

// Each test gets its own empty database file in a temporary folder.
class ExportToSql : public ::testing::Test {
protected:
    void SetUp() override {
        voz_local_test::DatabaseSettings settings;
        settings.Password.clear();
        voz_local_test::CreateDatabaseFile(dir.Path("export.voz"), settings);
        db = OpenFile(dir.Path("export.voz"));
    }

    // The export is compared as UTF-8, so expected scripts, Persian included, can be written as
    // plain literals.
    std::string Utf8(const std::u16string& Text) { return rtl::UTF16ToUTF8(Text); }

    voztest::TempFolder dir;
    std::unique_ptr<TVOZDatabase> db;
};

// Lines end in CRLF. The column list ends in a comma and a space before the index line, and the
// script ends with an empty line.
const char* const DocumentedScript =
    "DROP TABLE IF EXISTS T;\r\n"
    "CREATE TABLE T (\r\n"
    "  ID INTEGER,\r\n"
    "  Name VARCHAR(20) NOT NULL, \r\n"
    "  PRIMARY KEY PK (ID)\r\n"
    ");\r\n"
    "INSERT INTO T values (1, 'x');\r\n"
    "\r\n";

// The table is closed before exporting. The export reads it itself and leaves it inactive, as the
// check after it shows.
TEST_F(ExportToSql, TheDocumentedTableGivesExactlyTheDocumentedScript) {
    TVOZAdvFieldDefs fields;
    fields.Add("ID", aftInteger);
    fields.Add("Name", aftString, 20, true);
    TVOZAdvIndexDefs indexes;
    indexes.Add("PK", "ID", db::ixPrimary);
    CreateTableFromAdvDefs(*db->Handle(), "T", fields, indexes);
    auto t = TableOn("D", "T");
    t->Open();
    t->Insert();
    t->FieldByName("ID").SetAsInteger(1);
    t->FieldByName("Name").SetAsString("x");
    t->Post();
    t->Close();

    t->ExportToSqlOptions().Data = true;
    EXPECT_EQ(Utf8(t->ExportToSQL()), DocumentedScript);
    EXPECT_FALSE(t->Active());

    // The file holds the same bytes; a second export replaces it.
    const std::string path = dir.Path("t.sql");
    t->ExportToSQL(path);
    // Exported twice to the same path, the file must hold one script, so the second export
    // replaces it and does not append.
    t->ExportToSQL(path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), DocumentedScript);

    // Structure off: only the INSERT lines and the final line end; both
    // off: the line end alone.
    t->ExportToSqlOptions().Structure = false;
    EXPECT_EQ(Utf8(t->ExportToSQL()), "INSERT INTO T values (1, 'x');\r\n\r\n");
    t->ExportToSqlOptions().FieldNamesInInserts = true;
    EXPECT_EQ(Utf8(t->ExportToSQL()), "INSERT INTO T (ID, Name) values (1, 'x');\r\n\r\n");
    t->ExportToSqlOptions().Data = false;
    // With Structure and Data both off, only the final CRLF remains.
    EXPECT_EQ(Utf8(t->ExportToSQL()), "\r\n");

    // An open table is refused and stays open.
    t->Open();
    EXPECT_ANY_THROW(t->ExportToSQL());
    EXPECT_TRUE(t->Active());
}

// A table name with a space is written in brackets. With no index, the column list closes without
// the trailing comma, and with no rows there are no INSERT lines.
TEST_F(ExportToSql, AnEmptyTableGivesTheStructureAndNoInserts) {
    TVOZAdvFieldDefs fields;
    fields.Add("ID", aftInteger);
    TVOZAdvIndexDefs none;
    CreateTableFromAdvDefs(*db->Handle(), "My Table", fields, none);
    auto t = TableOn("D", "My Table");
    t->ExportToSqlOptions().Data = true;
    EXPECT_EQ(Utf8(t->ExportToSQL()),
              "DROP TABLE IF EXISTS [My Table];\r\nCREATE TABLE [My Table] (\r\n  ID INTEGER\r\n);\r\n\r\n");
}

// One column of every type: its definition, how the row sets its value,
// and what the script writes for both.
struct Column {
    // The name as stored. For the Persian column it is a code page 1256 byte string.
    std::string Name;
    TVOZAdvancedFieldType Type;
    int32_t Size;
    std::string Line;  // after the two blanks; the name as written first
    std::function<void(db::TField&)> Set;
    std::string Value;
};

// A date and a time of day combine by adding the two values, as DT and TS do.
double Day(int Y, int M, int D) { return rtl::EncodeDate(Y, M, D); }
double Time(int H, int N, int S, int Ms) { return rtl::EncodeTime(H, N, S, Ms); }

std::vector<Column> EveryType() {
    // The column name is given in code page 1256, while its expected Line is a UTF-8 literal. So
    // the script must show the name converted back.
    const std::string persian = rtl::WideToCp1256(u"نام");
    // Apostrophes in text are doubled, as in a'b, which is written 'a''b'. F1 must show 0.1, not
    // the widened double 0.10000000149011612. Times are written through ToDate, bytes through
    // MimeToBin, and a cleared field as NULL.
    return {
        {"C", aftChar, 3, "C CHAR(3)", [](db::TField& f) { f.SetAsString("a'b"); }, "'a''b'"},
        {"S", aftString, 10, "S VARCHAR(10) DEFAULT 'It''s'", [](db::TField& f) { f.SetAsString("O'Neil"); },
         "'O''Neil'"},
        {persian, aftWideString, 20, "نام WIDESTRING(20)",
         [](db::TField& f) { f.SetAsWideString(u"سلام دنیا"); }, "'سلام دنیا'"},
        {"SI", aftShortint, 0, "SI SHORTINT", [](db::TField& f) { f.SetAsInteger(-7); }, "-7"},
        {"SM", aftSmallint, 0, "SM SMALLINT", [](db::TField& f) { f.SetAsInteger(-300); }, "-300"},
        {"I", aftInteger, 0, "I INTEGER", [](db::TField& f) { f.SetAsInteger(123456); }, "123456"},
        {"L", aftLargeint, 0, "L LARGEINT", [](db::TField& f) { f.SetAsLargeInt(-9000000000LL); }, "-9000000000"},
        {"B", aftByte, 0, "B BYTE", [](db::TField& f) { f.SetAsInteger(200); }, "200"},
        {"W", aftWord, 0, "W WORD", [](db::TField& f) { f.SetAsInteger(60000); }, "60000"},
        {"CA", aftCardinal, 0, "CA CARDINAL", [](db::TField& f) { f.SetAsLargeInt(4000000000LL); }, "4000000000"},
        {"F1", aftSingle, 0, "F1 SINGLE", [](db::TField& f) { f.SetAsFloat(0.1f); }, "0.1"},
        {"F2", aftDouble, 0, "F2 FLOAT", [](db::TField& f) { f.SetAsFloat(0.1); }, "0.1"},
        {"F3", aftExtended, 0, "F3 EXTENDED", [](db::TField& f) { f.SetAsFloat(1.0 / 3.0); },
         "0.3333333333333333"},
        {"BO", aftBoolean, 0, "BO LOGICAL", [](db::TField& f) { f.SetAsBoolean(true); }, "True"},
        {"CU", aftCurrency, 0, "CU CURRENCY", [](db::TField& f) { f.SetAsFloat(12.25); }, "12.25"},
        {"D", aftDate, 0, "D DATE", [](db::TField& f) { f.SetAsDateTime(Day(2024, 3, 20)); }, "'2024-03-20'"},
        {"T", aftTime, 0, "T TIME", [](db::TField& f) { f.SetAsDateTime(Time(13, 5, 9, 0)); },
         "ToDate('13:05:09','HH24:NN:SS')"},
        {"DT", aftDateTime, 0, "DT DATETIME",
         [](db::TField& f) { f.SetAsDateTime(Day(2019, 4, 8) + Time(1, 2, 3, 0)); }, "'2019-04-08 01:02:03'"},
        {"TS", aftTimeStamp, 0, "TS TIMESTAMP",
         [](db::TField& f) { f.SetAsDateTime(Day(2000, 1, 1) + Time(23, 59, 59, 0)); }, "'2000-01-01 23:59:59'"},
        {"BY", aftBytes, 4, "[BY] BYTES(4)", [](db::TField& f) { f.SetAsBytes({1, 2, 3, 4}); },
         "MimeToBin('AQIDBA==')"},
        {"VB", aftVarBytes, 6, "VB VARBYTES(6)", [](db::TField& f) { f.SetAsBytes({0xFF, 0}); },
         "MimeToBin('/wA=')"},
        {"BL", aftBlob, 0, "BL BLOB", [](db::TField& f) { f.SetAsBytes({'M', 'a', 'n'}); }, "MimeToBin('TWFu')"},
        {"ME", aftMemo, 0, "ME MEMO", [](db::TField& f) { f.SetAsString("it's"); }, "'it''s'"},
        {"WM", aftWideMemo, 0, "WM WIDEMEMO", [](db::TField& f) { f.SetAsWideString(u"کتاب's"); },
         "'کتاب''s'"},
        {"N", aftInteger, 0, "N INTEGER", [](db::TField& f) { f.Clear(); }, "NULL"},
    };
}

TEST_F(ExportToSql, EveryColumnTypePersianTextAndAnApostropheInADefault) {
    const std::vector<Column> columns = EveryType();
    TVOZAdvFieldDefs fields;
    for (const Column& c : columns) fields.Add(c.Name, c.Type, c.Size);
    // The default It's must come out as DEFAULT 'It''s' on S's line.
    fields.Find("S")->DefaultValue().SetAsAnsiString("It's");
    TVOZAdvIndexDefs indexes;
    indexes.Add("Order", "I;S", db::ixUnique, false, "S", "S");
    CreateTableFromAdvDefs(*db->Handle(), "Every Type", fields, indexes);

    auto t = TableOn("D", "Every Type");
    t->Open();
    t->Insert();
    for (const Column& c : columns) c.Set(t->FieldByName(c.Name));
    t->Post();
    t->Close();

    std::string expected = "DROP TABLE IF EXISTS [Every Type];\r\nCREATE TABLE [Every Type] (\r\n";
    std::string names, values;
    for (size_t i = 0; i < columns.size(); ++i) {
        // The first column follows two blanks, and each later one a comma, CRLF and two blanks.
        expected += (i ? ",\r\n  " : "  ") + columns[i].Line;
        // The column name is the Line text before its first space, so [BY] keeps its brackets and
        // the Persian name is in UTF-8.
        names += (i ? ", " : "") + columns[i].Line.substr(0, columns[i].Line.find(' '));
        values += (i ? ", " : "") + columns[i].Value;
    }
    expected += ", \r\n  UNIQUE INDEX [Order] (I, S DESC NOCASE)\r\n);\r\n";
    // With the column names, so that the script does not depend on the
    // order the columns are read back in.
    expected += "INSERT INTO [Every Type] (" + names + ") values (" + values + ");\r\n\r\n";

    t->ExportToSqlOptions().Data = true;
    t->ExportToSqlOptions().FieldNamesInInserts = true;
    const std::string script = Utf8(t->ExportToSQL());
    EXPECT_EQ(script, expected);
}

}  // namespace
}  // namespace voz_table_test
