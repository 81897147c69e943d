// The pieces of an exported table's SQL script: names, literals, column and
// index lines, and the whole structure of the documented example.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZSqlScript.h"
#include "engine/foundation/VOZVariant.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"

namespace {

using namespace voz;

// Persian text in the engine's 8-bit form.
std::string Cp(const std::u16string& Text) { return rtl::WideToCp1256(Text); }

// Words made of letters, digits, '_' and '$' stay as they are. Spaces, '-', '.', quotes, ':', '+',
// a leading digit and reserved words in either case put the name in brackets.
TEST(SqlScriptName, QuotesWhatTheLexerWouldNotReadAsOnePlainWord) {
    struct Case {
        std::string Name;
        std::string Written;
    } cases[] = {
        {"T", "T"},
        {"tbToDo", "tbToDo"},
        {"C_PK$ID", "C_PK$ID"},
        {Cp(u"جدول"), "جدول"},                  // Persian letters make a word
        {Cp(u"نام\u200Cها"), "نام\u200Cها"},     // so does the zero-width non-joiner
        {"My Table", "[My Table]"},
        {"Order-No", "[Order-No]"},
        {"Date", "[Date]"},                      // reserved words
        {"order", "[order]"},
        {"1st", "[1st]"},                        // would start a number
        {"a.b", "[a.b]"},
        {"x'y", "[x'y]"},
        {"a]b", "[a]]b]"},                       // the closing bracket doubled
        {":p", "[:p]"},                          // would be a parameter
        {"a+b", "[a+b]"},
    };
    for (const Case& c : cases) EXPECT_EQ(SqlScriptName(c.Name), c.Written) << c.Name;
}

TEST(SqlScriptLiterals, TextNumbersAndBytes) {
    EXPECT_EQ(SqlScriptText(u"It's"), "'It''s'");
    // Each single quote inside text is doubled, so two quotes become six characters with the outer
    // pair. Empty text is still written as an empty quoted pair.
    EXPECT_EQ(SqlScriptText(u"''"), "''''''");
    EXPECT_EQ(SqlScriptText(u"سلام"), "'سلام'");
    EXPECT_EQ(SqlScriptText(u""), "''");

    // The shortest text that reads back as the same value, "." always.
    const double doubles[] = {0.1, 1.0 / 3.0, -2.5e-300, 1e21, 123456789.125, 0.0};
    // Each value must read back through strtod as exactly the same double, including a third, 0.1,
    // the extremes -2.5e-300 and 1e21, and zero. No text may contain a comma.
    for (double d : doubles) {
        const std::string text = SqlScriptDouble(d);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
        EXPECT_EQ(text.find(','), std::string::npos) << text;
    }
    // Reading back alone would allow longer text; these two pin the shortest form, 0.1 rather than
    // a longer digit string.
    EXPECT_EQ(SqlScriptDouble(0.1), "0.1");
    EXPECT_EQ(SqlScriptDouble(2.5), "2.5");
    // A single-precision column's 0.1 is not written as 0.100000001490116.
    EXPECT_EQ(SqlScriptSingle(0.1f), "0.1");
    // A third in single precision must read back through strtof, so the digits are chosen for the
    // float value and not for that value widened to double.
    EXPECT_EQ(std::strtof(SqlScriptSingle(1.0f / 3.0f).c_str(), nullptr), 1.0f / 3.0f);

    const unsigned char bytes[] = {0, 1, 2, 0xFF, 'M', 'a'};
    // Bytes are written as MIME text inside a MimeToBin call; a length of 0 gives the call with an
    // empty literal.
    EXPECT_EQ(SqlScriptBytes(bytes, sizeof bytes), "MimeToBin('AAEC/01h')");
    EXPECT_EQ(SqlScriptBytes(bytes, 0), "MimeToBin('')");
}

TEST(SqlScriptLiterals, DatesTakeTheFormsOfTheInsertLines) {
    const double day = rtl::EncodeDate(2024, 3, 9);
    // The 999 milliseconds are never written: times and date-times stop at the second.
    const double time = rtl::EncodeTime(7, 5, 3, 999);
    // Dates and date-times are plain quoted text, while a time is wrapped in ToDate with the
    // HH24:NN:SS pattern.
    EXPECT_EQ(SqlScriptDate(day), "'2024-03-09'");
    EXPECT_EQ(SqlScriptTime(time), "ToDate('07:05:03','HH24:NN:SS')");
    EXPECT_EQ(SqlScriptDateTime(day + time), "'2024-03-09 07:05:03'");
    // Year 1 is padded to four digits.
    EXPECT_EQ(SqlScriptDate(rtl::EncodeDate(1, 1, 1)), "'0001-01-01'");
}

// Numbers are written bare across their full range, including INT64_MIN and a cardinal past the
// int32 limit. Text types double their quotes, and a NULL value becomes NULL.
TEST(SqlScriptConstant, DefaultsAndLimitsByColumnType) {
    struct Case {
        TVOZAdvancedFieldType Type;
        std::function<void(TVOZVariant&)> Set;
        std::string Written;
    } cases[] = {
        {aftString, [](TVOZVariant& v) { v.SetAsAnsiString("It's"); }, "'It''s'"},
        {aftWideString, [](TVOZVariant& v) { v.SetAsWideString(u"کتاب's"); }, "'کتاب''s'"},
        {aftMemo, [](TVOZVariant& v) { v.SetAsAnsiString("a'b"); }, "'a''b'"},
        {aftInteger, [](TVOZVariant& v) { v.SetAsInteger(-42); }, "-42"},
        {aftLargeint, [](TVOZVariant& v) { v.SetAsInt64(INT64_MIN); }, "-9223372036854775808"},
        {aftCardinal, [](TVOZVariant& v) { v.SetAsCardinal(4000000000u); }, "4000000000"},
        {aftDouble, [](TVOZVariant& v) { v.SetAsDouble(0.1); }, "0.1"},
        {aftSingle, [](TVOZVariant& v) { v.SetAsSingle(0.1f); }, "0.1"},
        {aftCurrency, [](TVOZVariant& v) { v.SetAsCurrency(12.5); }, "12.5"},
        {aftBoolean, [](TVOZVariant& v) { v.SetAsBoolean(true); }, "True"},
        {aftDate, [](TVOZVariant& v) { v.SetAsTDate(rtl::EncodeDate(2020, 12, 31)); }, "'2020-12-31'"},
        {aftTime, [](TVOZVariant& v) { v.SetAsTTime(rtl::EncodeTime(23, 59, 58, 0)); },
         "ToDate('23:59:58','HH24:NN:SS')"},
        {aftDateTime,
         [](TVOZVariant& v) { v.SetAsTDateTime(rtl::EncodeDate(2020, 1, 2) + rtl::EncodeTime(3, 4, 5, 0)); },
         "'2020-01-02 03:04:05'"},
        // A default kept as the text of an expression stays that expression.
        {aftDateTime, [](TVOZVariant& v) { v.SetAsAnsiString("NOW"); }, "NOW"},
        {aftInteger, [](TVOZVariant& v) { v.SetNull(bftSignedInt32); }, "NULL"},
    };
    for (const Case& c : cases) {
        TVOZVariant value;
        c.Set(value);
        EXPECT_EQ(SqlScriptConstant(c.Type, value), c.Written) << c.Written;
    }
}

TEST(SqlScriptColumn, TypeSizeAndOptions) {
    TVOZAdvFieldDefs defs;
    // The fourth argument true makes Name required, which is written as NOT NULL.
    defs.Add("Name", aftString, 20, true);
    defs.Add("W", aftWideString, 30);
    // The GUID's size of 38 is not written; the line is just GUID.
    defs.Add("G", aftGuid, 38);
    defs.Add("B", aftBytes, 8);
    // ZLIB at level 6 and the 4096 block size show only when the second argument of
    // SqlScriptColumn is true.
    TVOZAdvFieldDef& blob = defs.Add("Pic", aftBlob, 0, false, caZLIB, 6);
    blob.SetBLOBBlockSize(4096);
    TVOZAdvFieldDef& limited = defs.Add("Code", aftString, 10);
    // The default, minimum and maximum are written as constants, with their quotes doubled as in
    // the literal tests.
    limited.DefaultValue().SetAsAnsiString("It's");
    limited.MinValue().SetAsAnsiString("A'");
    limited.MaxValue().SetAsAnsiString("Z'");
    TVOZAdvFieldDef& ai = defs.Add("N", aftAutoInc);
    ai.SetAutoincIncrement(5);
    ai.SetAutoincCycled(true);
    defs.Add("M", aftAutoIncLargeint);

    EXPECT_EQ(SqlScriptColumn(defs[0], false), "  Name VARCHAR(20) NOT NULL");
    EXPECT_EQ(SqlScriptColumn(defs[1], false), "  W WIDESTRING(30)");
    EXPECT_EQ(SqlScriptColumn(defs[2], false), "  G GUID");
    EXPECT_EQ(SqlScriptColumn(defs[3], false), "  B BYTES(8)");
    EXPECT_EQ(SqlScriptColumn(defs[4], false), "  Pic BLOB");
    EXPECT_EQ(SqlScriptColumn(defs[4], true),
              "  Pic BLOB BLOBBlockSize 4096 BLOBCompressionAlgorithm ZLIB BLOBCompressionMode 6");
    EXPECT_EQ(SqlScriptColumn(defs[5], false), "  Code VARCHAR(10) DEFAULT 'It''s' MINVALUE 'A''' MAXVALUE 'Z'''");
    // Settings of an autoincrement column that differ from the dialect's.
    EXPECT_EQ(SqlScriptColumn(defs[6], false), "  N AUTOINC (INCREMENT 5, CYCLED)");
    // An autoincrement column left at its settings gets no option list.
    EXPECT_EQ(SqlScriptColumn(defs[7], false), "  M AUTOINCLARGEINT");
}

TEST(SqlScriptIndex, KindsNamesAndColumnModifiers) {
    TVOZAdvIndexDefs defs;
    // ixUnique next to ixPrimary adds nothing; the line says only PRIMARY KEY.
    defs.Add("PK", "ID", db::ixPrimary | db::ixUnique);
    // The fifth argument lists the descending columns and the sixth the case-insensitive ones.
    defs.Add("U", "A;b", db::ixUnique, false, "B", "a");
    // An empty index name is left out of the line.
    defs.Add("", "A", 0);
    // A comma separates the fields here just as ';' does above, and the reserved names Order and
    // Date are bracketed.
    defs.Add("Order", "Date,x", db::ixDescending | db::ixCaseInsensitive);
    EXPECT_EQ(SqlScriptIndex(defs[0]), "  PRIMARY KEY PK (ID)");
    // DESC and NOCASE by the lists, names compared without case.
    EXPECT_EQ(SqlScriptIndex(defs[1]), "  UNIQUE INDEX U (A NOCASE, b DESC)");
    EXPECT_EQ(SqlScriptIndex(defs[2]), "  INDEX (A)");
    // Without lists the options cover every column.
    EXPECT_EQ(SqlScriptIndex(defs[3]), "  INDEX [Order] ([Date] DESC NOCASE, x DESC NOCASE)");
}

// With default options the script first drops the table. Lines end with CR LF, and columns and
// indexes share one list inside the parentheses.
TEST(SqlScriptStructure, TheDocumentedTable) {
    TVOZAdvFieldDefs fields;
    fields.Add("ID", aftInteger);
    fields.Add("Name", aftString, 20, true);
    TVOZAdvIndexDefs indexes;
    indexes.Add("PK", "ID", db::ixPrimary);
    TVOZExportToSqlOptions options;
    EXPECT_EQ(SqlScriptStructure("T", fields, indexes, options),
              "DROP TABLE IF EXISTS T;\r\n"
              "CREATE TABLE T (\r\n"
              "  ID INTEGER,\r\n"
              "  Name VARCHAR(20) NOT NULL, \r\n"
              "  PRIMARY KEY PK (ID)\r\n"
              ");\r\n");
    // false writes no column list; true lists the columns and brackets a table name that needs it.
    EXPECT_EQ(SqlScriptInsertHead("T", fields, false), "INSERT INTO T values (");
    EXPECT_EQ(SqlScriptInsertHead("My Table", fields, true), "INSERT INTO [My Table] (ID, Name) values (");

    // Without indexes the last column line ends with CR LF and ");".
    options.AddDropTable = false;
    TVOZAdvIndexDefs none;
    EXPECT_EQ(SqlScriptStructure("T", fields, none, options),
              "CREATE TABLE T (\r\n  ID INTEGER,\r\n  Name VARCHAR(20) NOT NULL\r\n);\r\n");
}

}  // namespace
