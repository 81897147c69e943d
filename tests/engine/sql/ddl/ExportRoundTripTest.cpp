// A table exported as an SQL script by the table component reads back
// through the SQL statements, into another database, as the same table:
// the same definitions and indexes (its own export is the same script) and
// the same rows.

#include <gtest/gtest.h>

#include <functional>

#include "engine/components/defs/VOZAdvDefs.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/ddl/ScriptFixture.h"

namespace {

using namespace voz_script_test;

// A column to create: its name, type and size, with size 0 where the type takes none, and a setter
// that writes the test value into the field.
struct Column {
    std::string Name;
    TVOZAdvancedFieldType Type;
    int32_t Size;
    std::function<void(db::TField&)> Set;
};

// There is one column per advanced type. The values hold quotes, non-Latin text, negative and
// large integers, fractions that binary cannot hold exactly, dates, times and bytes including 0
// and 0xFF, so the export must quote, escape and format each one so that it reads back unchanged.
std::vector<Column> EveryType() {
    return {
        {"C", aftChar, 3, [](db::TField& f) { f.SetAsString("a'b"); }},
        {"S", aftString, 10, [](db::TField& f) { f.SetAsString("O'Neil"); }},
        {rtl::WideToCp1256(u"نام"), aftWideString, 20, [](db::TField& f) { f.SetAsWideString(u"سلام دنیا"); }},
        {"SI", aftShortint, 0, [](db::TField& f) { f.SetAsInteger(-7); }},
        {"SM", aftSmallint, 0, [](db::TField& f) { f.SetAsInteger(-300); }},
        {"I", aftInteger, 0, [](db::TField& f) { f.SetAsInteger(123456); }},
        {"L", aftLargeint, 0, [](db::TField& f) { f.SetAsLargeInt(-9000000000LL); }},
        {"B", aftByte, 0, [](db::TField& f) { f.SetAsInteger(200); }},
        {"W", aftWord, 0, [](db::TField& f) { f.SetAsInteger(60000); }},
        {"CA", aftCardinal, 0, [](db::TField& f) { f.SetAsLargeInt(4000000000LL); }},
        {"F1", aftSingle, 0, [](db::TField& f) { f.SetAsFloat(0.1f); }},
        {"F2", aftDouble, 0, [](db::TField& f) { f.SetAsFloat(0.1); }},
        {"F3", aftExtended, 0, [](db::TField& f) { f.SetAsFloat(1.0 / 3.0); }},
        {"BO", aftBoolean, 0, [](db::TField& f) { f.SetAsBoolean(true); }},
        {"CU", aftCurrency, 0, [](db::TField& f) { f.SetAsFloat(12.25); }},
        {"D", aftDate, 0, [](db::TField& f) { f.SetAsDateTime(rtl::EncodeDate(2024, 3, 20)); }},
        {"T", aftTime, 0, [](db::TField& f) { f.SetAsDateTime(rtl::EncodeTime(13, 5, 9, 0)); }},
        {"DT", aftDateTime, 0,
         [](db::TField& f) { f.SetAsDateTime(rtl::EncodeDate(2019, 4, 8) + rtl::EncodeTime(1, 2, 3, 0)); }},
        {"BY", aftBytes, 4, [](db::TField& f) { f.SetAsBytes({1, 2, 3, 4}); }},
        {"VB", aftVarBytes, 6, [](db::TField& f) { f.SetAsBytes({0xFF, 0}); }},
        {"BL", aftBlob, 0, [](db::TField& f) { f.SetAsBytes({'M', 'a', 'n'}); }},
        {"ME", aftMemo, 0, [](db::TField& f) { f.SetAsString("it's"); }},
        {"WM", aftWideMemo, 0, [](db::TField& f) { f.SetAsWideString(u"کتاب's"); }},
    };
}

TEST(ExportRoundTrip, AnExportedTableReadsBackAsTheSameTable) {
    // Source and target use separate files and database names, so the script must not depend on
    // either one.
    ScriptDatabase source("a.voz", "D");
    ScriptDatabase target("b.voz", "E");
    const std::vector<Column> columns = EveryType();
    auto t = source.Table("Every Type");
    TVOZAdvFieldDefs& fields = t->AdvFieldDefs();
    for (const Column& c : columns) fields.Add(c.Name, c.Type, c.Size);
    // K is a required integer that the primary index PK is built on. The unique index Order spans
    // I;S, with S given again in both trailing arguments.
    fields.Add("K", aftInteger, 0, true);
    fields.Find("S")->DefaultValue().SetAsAnsiString("It's \"x\"");
    fields.Find("I")->DefaultValue().SetAsInt64(5);
    fields.Find(rtl::WideToCp1256(u"نام"))->DefaultValue().SetAsWideString(u"پیش‌فرض'");
    t->AdvIndexDefs().Add("PK", "K", db::ixPrimary);
    t->AdvIndexDefs().Add("Order", "I;S", db::ixUnique, false, "S", "S");
    t->CreateTable();

    t->Open();
    // Rows 1 and 3 hold the same test values except I, which becomes 7 in row 3. Without that,
    // they would repeat the key of the unique index Order.
    for (int32_t k = 1; k <= 3; ++k) {
        t->Insert();
        t->FieldByName("K").SetAsInteger(k);
        // Row 2 holds NULL in every other column.
        if (k != 2)
            for (const Column& c : columns) c.Set(t->FieldByName(c.Name));
        if (k == 3) t->FieldByName("I").SetAsInteger(7);
        t->Post();
    }
    t->Close();
    // The Data option makes the export include the rows as well as the definitions.
    t->ExportToSqlOptions().Data = true;
    const std::u16string script = t->ExportToSQL();

    target.Run(script);
    auto copy = target.Table("Every Type");
    copy->ExportToSqlOptions().Data = true;
    // Exporting the copy must give the very same script, which shows that definitions, defaults
    // and indexes came back unchanged. The scripts are compared as UTF-8, so a mismatch prints
    // readably.
    EXPECT_EQ(rtl::UTF16ToUTF8(copy->ExportToSQL()), rtl::UTF16ToUTF8(script));
    EXPECT_EQ(target.Rows("Every Type"), source.Rows("Every Type"));
    // Run again, the script replaces the table it made.
    target.Run(script);
    EXPECT_EQ(target.Rows("Every Type").size(), 3u);
}

}  // namespace
