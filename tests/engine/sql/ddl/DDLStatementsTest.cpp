// Table and index definition through SQL scripts: what the statements
// create, drop, alter and rename, and the errors of their texts.

#include <gtest/gtest.h>

#include "engine/components/defs/VOZAdvDefs.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/ddl/ScriptFixture.h"

namespace {

using namespace voz_script_test;

// The advanced definitions of a stored table, read while it is open.
struct Definitions {
    // The constructor opens the table and the destructor closes it, so a temporary such as
    // Definitions(s, "t").FieldNames() opens, reads and closes within one expression.
    explicit Definitions(ScriptDatabase& S, const std::string& Name) : table(S.Table(Name)) { table->Open(); }
    ~Definitions() { table->Close(); }
    // A missing column throws with its name rather than returning null, so the test fails with a
    // readable message instead of dereferencing null.
    TVOZAdvFieldDef& Field(const std::string& Name) {
        TVOZAdvFieldDef* def = table->AdvFieldDefs().Find(Name);
        if (def == nullptr) throw std::runtime_error("no column " + Name);
        return *def;
    }
    // Names come out in the definitions' stored order, which the tests compare with the column
    // order the statements gave.
    std::vector<std::string> FieldNames() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < table->AdvFieldDefs().Count(); ++i) names.push_back(table->AdvFieldDefs()[i].Name());
        return names;
    }
    // A missing index gives null, which the tests use to check a drop or a refused creation.
    TVOZAdvIndexDef* Index(const std::string& Name) { return table->AdvIndexDefs().Find(Name); }
    std::unique_ptr<TVOZTable> table;
};

// Constraint indexes are named from the constraint and the column. PRIMARY KEY (a) gives C_PK$a,
// UNIQUE on w gives C_Unique$w, and an unnamed INDEX (k) gives i$k, while a named INDEX keeps its
// own name.
TEST(DDLStatements, CreateTableMakesColumnsKeysAndDefaults) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(20) NOT NULL DEFAULT 'x', PRIMARY KEY (a))");
    Definitions d(s, "t");
    EXPECT_EQ(d.FieldNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.Field("a").DataType(), aftInteger);
    EXPECT_EQ(d.Field("b").DataType(), aftString);
    EXPECT_EQ(d.Field("b").Size(), 20);
    // NOT NULL is stored as the Required flag.
    EXPECT_TRUE(d.Field("b").Required());
    ASSERT_NE(d.Index("C_PK$a"), nullptr);
    EXPECT_TRUE(d.Index("C_PK$a")->Options() & db::ixPrimary);

    // AUTOINC(SMALLINT, INCREMENT 2, STARTVALUE 10) becomes the smallint autoinc type, with
    // increment 2 and initial value 10. DEFAULT NULL is stored as a null default.
    s.Run(u"CREATE TABLE u (id AUTOINC(SMALLINT, INCREMENT 2, STARTVALUE 10), k LARGEINT DEFAULT 5, "
          u"f FLOAT DEFAULT 2.5, n INTEGER DEFAULT NULL, w WIDESTRING(10) UNIQUE, INDEX (k), INDEX ik (f DESC))");
    Definitions u(s, "u");
    EXPECT_EQ(u.Field("id").DataType(), aftAutoIncSmallint);
    EXPECT_EQ(u.Field("id").AutoincIncrement(), 2);
    EXPECT_EQ(u.Field("id").AutoincInitialValue(), 10);
    EXPECT_EQ(u.Field("k").DefaultValue().GetDataAsSignedInt64(), 5);
    EXPECT_EQ(u.Field("f").DefaultValue().GetDataAsDouble(), 2.5);
    EXPECT_TRUE(u.Field("n").DefaultValue().IsNull());
    EXPECT_NE(u.Index("i$k"), nullptr);
    ASSERT_NE(u.Index("ik"), nullptr);
    // The DESC after f puts f in the index's DescFields.
    EXPECT_EQ(u.Index("ik")->DescFields(), "f");
    ASSERT_NE(u.Index("C_Unique$w"), nullptr);
    EXPECT_TRUE(u.Index("C_Unique$w")->Options() & db::ixUnique);
}

// Creating an existing table fails with 30247. With IF NOT EXISTS, nothing happens, so the table
// keeps column a and never gets b. Dropping a missing table fails with 30426 unless IF EXISTS is
// given.
TEST(DDLStatements, ExistingAndMissingTables) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER)");
    std::string message;
    EXPECT_EQ(s.Error(u"CREATE TABLE t (a INTEGER)", &message), 30247);
    EXPECT_EQ(message, "Cannot create table. Table 't' already exists - Native error: 30247");
    EXPECT_NO_THROW(s.Run(u"CREATE TABLE IF NOT EXISTS t (b INTEGER)"));
    EXPECT_EQ(Definitions(s, "t").FieldNames(), std::vector<std::string>{"a"});

    EXPECT_EQ(s.Error(u"DROP TABLE missing", &message), 30426);
    EXPECT_EQ(message, "Cannot drop table. Table 'missing' does not exist - Native error: 30426");
    EXPECT_NO_THROW(s.Run(u"DROP TABLE IF EXISTS missing"));
    s.Run(u"DROP TABLE t");
    EXPECT_FALSE(s.Exists("t"));
}

TEST(DDLStatements, AlterAddDropModifyAndRename) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER, b INTEGER, c INTEGER, d INTEGER)");
    s.Run(u"ALTER TABLE t ADD (e VARCHAR(5) DEFAULT 'q')");
    std::string message;
    // Adding an existing column fails with 30265, and the message carries 30351 inside it. IF NOT
    // EXISTS skips the add, so e keeps its VARCHAR type.
    EXPECT_EQ(s.Error(u"ALTER TABLE t ADD (e INTEGER)", &message), 30265);
    EXPECT_NE(message.find("30351"), std::string::npos) << message;
    EXPECT_NO_THROW(s.Run(u"ALTER TABLE t ADD (IF NOT EXISTS e INTEGER)"));
    EXPECT_EQ(Definitions(s, "t").Field("e").DataType(), aftString);

    s.Run(u"ALTER TABLE t DROP COLUMN c");
    // DROP takes one column or a parenthesised list of them.
    s.Run(u"ALTER TABLE t DROP (d, e)");
    EXPECT_EQ(Definitions(s, "t").FieldNames(), (std::vector<std::string>{"a", "b"}));

    // MODIFY changes b's type in place. Modifying a column the table lacks fails with 30265 and
    // names the column.
    s.Run(u"ALTER TABLE t MODIFY (b VARCHAR(8))");
    EXPECT_EQ(Definitions(s, "t").Field("b").DataType(), aftString);
    EXPECT_EQ(s.Error(u"ALTER TABLE t MODIFY (zz INTEGER)", &message), 30265);
    EXPECT_NE(message.find("Field 'zz' not found"), std::string::npos) << message;

    // The COLUMN keyword is optional for a column rename. One script renames the table three ways
    // in a chain, t to u to v to w, after which only w exists.
    s.Run(u"ALTER TABLE t RENAME COLUMN a TO a2");
    s.Run(u"ALTER TABLE t RENAME b TO b2");
    EXPECT_EQ(Definitions(s, "t").FieldNames(), (std::vector<std::string>{"a2", "b2"}));
    s.Run(u"RENAME TABLE t TO u; RENAME u TO v; ALTER TABLE v RENAME TO w");
    EXPECT_FALSE(s.Exists("t"));
    EXPECT_TRUE(s.Exists("w"));
}

// An index's Fields lists its columns in order, separated by ';'. DESC columns go into DescFields
// and NOCASE columns into CaseInsFields.
TEST(DDLStatements, IndexesByStatement) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(10))");
    s.Run(u"CREATE UNIQUE INDEX ix ON t (a DESC, b NOCASE)");
    {
        Definitions d(s, "t");
        TVOZAdvIndexDef* ix = d.Index("ix");
        ASSERT_NE(ix, nullptr);
        EXPECT_EQ(ix->Fields(), "a;b");
        EXPECT_EQ(ix->DescFields(), "a");
        EXPECT_EQ(ix->CaseInsFields(), "b");
        EXPECT_TRUE(ix->Options() & db::ixUnique);
    }
    std::string message;
    // DROP INDEX needs the form table.index. A bare name fails with 30498 at the point where the
    // table name was expected, and a missing index on an existing table fails with 20021.
    EXPECT_EQ(s.Error(u"DROP INDEX ix", &message), 30498);
    EXPECT_EQ(message, "Table name expected, but 'ix' found at line 1, column 12 - Native error: 30498");
    EXPECT_EQ(s.Error(u"DROP INDEX t.nosuch"), 20021);
    s.Run(u"DROP INDEX t.ix");
    EXPECT_EQ(Definitions(s, "t").Index("ix"), nullptr);
}

// A unique or primary index made over rows that already repeat its key is
// refused as an insert of the repeated row would be, and leaves no index
// or constraint behind: the rows, the other indexes and later statements
// are as before.
TEST(DDLStatements, UniqueIndexOverRepeatedKeysIsRefused) {
    // Each case gives rows to insert, how the index is made, the expected code, and the constraint
    // name the refusal message must quote.
    struct Case {
        std::vector<std::u16string> Rows;  // values of (a, b), a row each
        const char16_t* Create;  // the index statement, or u"" for the table component's primary index on a
        int32_t Error;           // 0: made
        const char* Constraint;  // the name the refusal gives
    };
    // The cases run as follows. A repeated value of a is refused. 'x' and 'X' collide only under
    // NOCASE. Distinct (a, b) pairs are accepted. Two NULL keys collide. The empty text makes a
    // primary index through the component over a repeated 3, which is refused with 30319 naming
    // C_PK$a.
    const Case cases[] = {
        {{u"1, 'x'", u"1, 'y'", u"2, 'y'"}, u"CREATE UNIQUE INDEX ix ON t (a)", 30320, "C_Unique$a"},
        {{u"1, 'x'", u"2, 'X'"}, u"CREATE UNIQUE INDEX ix ON t (b NOCASE)", 30320, "C_Unique$b"},
        {{u"1, 'x'", u"1, 'y'", u"2, 'x'"}, u"CREATE UNIQUE INDEX ix ON t (a, b)", 0, ""},
        {{u"1, 'x'", u"2, 'X'"}, u"CREATE UNIQUE INDEX ix ON t (b)", 0, ""},
        // NULL keys repeat, as for an insert into the index.
        {{u"NULL, 'x'", u"NULL, 'y'"}, u"CREATE UNIQUE INDEX ix ON t (a)", 30320, "C_Unique$a"},
        {{u"3, 'x'", u"1, 'y'", u"3, 'z'"}, u"", 30319, "C_PK$a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::UTF16ToUTF8(c.Create) + " over " + rtl::UTF16ToUTF8(c.Rows[0]) + "; ...");
        std::u16string inserts;
        for (const std::u16string& row : c.Rows) inserts += u"INSERT INTO t (a, b) VALUES (" + row + u");";
        ScriptDatabase s;
        s.Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(10))");
        // A second index already exists, so the checks after a refusal also cover other indexes
        // surviving it.
        s.Run(u"CREATE INDEX other ON t (b)");
        s.Run(inserts);
        const std::vector<std::string> before = s.Rows("t", "b");
        std::string message;
        int32_t error = 0;
        // An empty statement text selects the component's AddIndex path, whose refusal arrives as
        // a thrown EVOZException.
        if (*c.Create) {
            error = s.Error(c.Create, &message);
        } else {
            auto t = s.Table("t");
            try {
                t->AddIndex("ix", "a", db::ixPrimary);
            } catch (const EVOZException& e) {
                error = e.NativeError;
                message = e.what();
            }
        }
        EXPECT_EQ(error, c.Error);
        if (c.Error == 0) {
            EXPECT_NE(Definitions(s, "t").Index("ix"), nullptr);
            continue;
        }
        EXPECT_NE(message.find(std::string("'") + c.Constraint + "'"), std::string::npos) << message;
        // The database is closed and reopened, so the checks below read what was stored after the
        // refusal.
        s.Database().Close();
        s.Database().Open();
        EXPECT_EQ(Definitions(s, "t").Index("ix"), nullptr);
        EXPECT_EQ(s.Rows("t", "b"), before);
        // No constraint was left: the repeated rows go in again.
        s.Run(inserts);
        EXPECT_EQ(s.Rows("t").size(), 2 * before.size());
        // Without the repeats the index is made.
        s.Run(u"DELETE FROM t; INSERT INTO t (a, b) VALUES (5, 'p'); INSERT INTO t (a, b) VALUES (6, 'q')");
        if (*c.Create) s.Run(c.Create);
        else s.Table("t")->AddIndex("ix", "a", db::ixPrimary);
        EXPECT_NE(Definitions(s, "t").Index("ix"), nullptr);
        EXPECT_EQ(s.Rows("t", "b"), (std::vector<std::string>{"5|p", "6|q"}));
    }
}

// Rows are added through the table component before TRUNCATE TABLE removes them all. TRUNCATE of a
// missing table fails with 30491.
TEST(DDLStatements, TruncateEmptiesTheTable) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER)");
    {
        auto t = s.Table("t");
        t->Open();
        for (int32_t i = 0; i < 3; ++i) {
            t->Append();
            t->FieldByName("a").SetAsInteger(i);
            t->Post();
        }
    }
    ASSERT_EQ(s.Rows("t").size(), 3u);
    s.Run(u"TRUNCATE TABLE t");
    EXPECT_TRUE(s.Rows("t").empty());
    EXPECT_EQ(s.Error(u"TRUNCATE missing"), 30491);
}

// Statement texts the parser refuses, with the code of the refusal.
TEST(DDLStatements, RefusedTexts) {
    const struct {
        const char16_t* Text;
        int32_t Code;
    } cases[] = {
        {u"CREATE TABLE t (a VARCHAR)", 30233},
        {u"CREATE TABLE t (a FOO)", 30232},
        {u"CREATE TABLE t (id AUTOINC(LASTVALUE 5))", 30295},
        {u"CREATE TABLE t (id AUTOINC(SMALLINT, LASTVALUE 5))", 30294},
        {u"CREATE TABLE t (a INTEGER DEFAULT 1 DEFAULT 2)", 30299},
        {u"CREATE TABLE t (a INTEGER REFERENCES u)", 30433},
        {u"CREATE TABLE t (a INTEGER NOT 5)", 30237},
        {u"CREATE TABLE t (a INTEGER NOT TRUE)", 2011},
        {u"CREATE TABLE t (a INTEGER) extra", 30246},
        {u"CREATE TABLE t a INTEGER", 30226},
        {u"CREATE TABLE t (a INTEGER, b)", 30228},
        {u"CREATE TABLE IF EXISTS t (a INTEGER)", 30486},
        {u"CREATE TABLE", 30249},
        {u"DROP TABLE", 30251},
        {u"DROP TABLE IF t", 30485},
        {u"DROP TABLE t x y", 30246},
        {u"TRUNCATE", 30490},
        {u"ALTER TABLE", 30261},
        {u"ALTER TABLE t GROW (a INTEGER)", 30253},
        {u"ALTER TABLE t SELECT", 30252},
        {u"ALTER TABLE t DROP c", 30429},
        {u"ALTER TABLE t RENAME a b", 30352},
        {u"RENAME t u", 30355},
        {u"CREATE UNIQUE TABLE", 30268},
        {u"CREATE INDEX ix t (a)", 30270},
        {u"CREATE INDEX ix FOR t (a)", 30271},
        {u"CREATE INDEX ix ON t a", 30273},
        {u"DROP INDEX", 30278},
        {u"DROP INDEX t.", 30281},
        {u"START", 30459},
        {u"START WORK", 30460},
    };
    // Every text runs on the same database, and each must fail with exactly its listed code. A
    // failing text is printed after WideToCp1256 conversion.
    ScriptDatabase s;
    for (const auto& c : cases) EXPECT_EQ(s.Error(c.Text), c.Code) << rtl::WideToCp1256(c.Text);
}

// ROLLBACK and COMMIT with no open transaction fail. A started transaction stays open after its
// script ends, so a second START fails. COMMIT FLUSH ends it. A start and a rollback in one script
// succeed and leave no transaction.
TEST(DDLStatements, TransactionsBelongToTheQuerysDatabase) {
    ScriptDatabase s;
    EXPECT_NE(s.Error(u"ROLLBACK"), 0);
    EXPECT_NE(s.Error(u"COMMIT"), 0);
    s.Run(u"START TRANSACTION");
    EXPECT_TRUE(s.Database().InTransaction());
    // The transaction outlives the script that started it.
    EXPECT_NE(s.Error(u"START TRANSACTION"), 0);
    s.Run(u"COMMIT FLUSH");
    EXPECT_FALSE(s.Database().InTransaction());
    std::string message;
    EXPECT_EQ(s.Error(u"START TRANSACTION; ROLLBACK", &message), 0) << message;
    EXPECT_FALSE(s.Database().InTransaction());
}

}  // namespace
