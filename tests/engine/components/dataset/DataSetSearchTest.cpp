// Locate, Lookup and the Find family through a table component. This
// executable registers no SQL engine, so the searches by field values run
// on the data set's own reading of the records: they must compare as the
// engine's locate condition does (NULL equals NULL, texts optionally
// ignoring case and by prefix).
#include <gtest/gtest.h>

#include "tests/engine/components/dataset/DataSetFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_dataset_test {
namespace {

// Fixture: a "SEARCHING" table keyed on ID, opened through its PK index, filled with five rows and
// left at the first record, so each test starts on ID 1.
class Searching : public ::testing::Test {
protected:
    void SetUp() override {
        t = table.Component("PK");
        t->Open();
        struct Row {
            int32_t Id;
            db::Variant A;
            const char* Name;
        };
        // Rows 2 and 5 both have a NULL A, and rows 1 and 4 both have A = 10, so the same value
        // matches more than one record and the expected IDs show which match is found first.
        const Row rows[] = {{1, db::Variant(10), "Alpha"},   {2, db::Variant::Null(), "beta"},
                            {3, db::Variant(30), "Gamma"},   {4, db::Variant(10), "alphabet"},
                            {5, db::Variant::Null(), "\xC7\xE1\xDD"}};  // Persian alef-lam-feh
        for (const Row& r : rows) {
            t->Append();
            t->FieldByName("ID").SetAsInteger(r.Id);
            t->FieldByName("A").SetValue(r.A);
            t->FieldByName("NAME").SetAsString(r.Name);
            t->Post();
        }
        t->First();
    }
    int32_t Id() { return t->FieldByName("ID").AsInteger(); }

    // Declared before t, so it is destroyed after t: the component goes first, and only then is
    // the table dropped.
    MemoryTable table{"SEARCHING", {{"ID", aftInteger}, {"A", aftInteger}, {"NAME", aftString, 20}}, "ID"};
    std::unique_ptr<TVOZTable> t;
};

TEST_F(Searching, LocateByFieldValues) {
    struct Case {
        const char* Fields;
        db::Variant Values;
        db::TLocateOptions Options;
        // Zero means no record should match; any other value is the ID expected once the search
        // succeeds.
        int32_t Id;  // 0: not found
    };
    // Every hit is a row before 5 even though each search starts at the last record, so Locate
    // scans from the first record. For example, A = NULL gives 2, not 5, and "alpha" as a
    // case-sensitive prefix skips "Alpha" and gives 4.
    const Case cases[] = {
        {"A", db::Variant::Null(), 0, 2},
        {"A", db::Variant(30), 0, 3},
        {"A", db::Variant(99), 0, 0},
        {"ID;A", db::VarArrayOf({db::Variant(5), db::Variant::Null()}), 0, 5},
        {"ID;A", db::VarArrayOf({db::Variant(4), db::Variant::Null()}), 0, 0},
        {"A;NAME", db::VarArrayOf({db::Variant(10), db::Variant("alphabet")}), 0, 4},
        {"NAME", db::Variant("GAMMA"), 0, 0},
        {"NAME", db::Variant("GAMMA"), db::loCaseInsensitive, 3},
        {"NAME", db::Variant("alpha"), db::loPartialKey, 4},
        {"NAME", db::Variant("ALPHA"), db::loPartialKey | db::loCaseInsensitive, 1},
        {"NAME", db::Variant(std::u16string(u"\u0627\u0644")), db::loPartialKey, 5},
        {"NAME", db::Variant::Null(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Fields) + " " + db::VarToStr(c.Values.IsArray() ? c.Values.ArrayItems()[0] : c.Values));
        // Starting each case on ID 5 makes a failed search visible: the position must still read 5
        // afterwards.
        t->Last();
        const bool found = t->Locate(c.Fields, c.Values, c.Options);
        EXPECT_EQ(found, c.Id != 0);
        EXPECT_EQ(Id(), c.Id != 0 ? c.Id : 5) << "a failed search leaves the position";
    }
}

TEST_F(Searching, LocateWithAValueCountOtherThanTheFieldCountIsRefused) {
    // Two fields with one scalar value is refused with 30112 instead of being searched.
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->Locate("ID;A", db::Variant(1), 0); }), 30112);
}

TEST_F(Searching, LocateOnAClosedDataSetRaises10271) {
    t->Close();
    voz_test::ExpectError([&] { t->Locate("ID", db::Variant(1), 0); }, 10271,
                          "Cannot perform LOCATE on a closed dataset - Native error: 10271");
}

// Lookup returns the NAME of the record with A = 30 ("Gamma") and leaves the data set on ID 2.
TEST_F(Searching, LookupGivesTheResultFieldsAndNeverMoves) {
    t->Next();  // on 2
    EXPECT_EQ(db::VarToStr(t->Lookup("A", db::Variant(30), "NAME")), "Gamma");
    EXPECT_EQ(Id(), 2);
    // Asking for two result fields gives an array; its first item is A of record 4, which is 10.
    const db::Variant both = t->Lookup("ID", db::Variant(4), "A;NAME");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.ArrayItems()[0].AsInt64(), 10);
    EXPECT_TRUE(db::VarIsNull(t->Lookup("ID", db::Variant(42), "NAME")));
    EXPECT_EQ(Id(), 2);
    t->Next();
    // Next landing on 3 shows the cursor was put back on ID 2, not left on the last looked-up
    // record.
    EXPECT_EQ(Id(), 3) << "the cursor is back where the data set stands";
}

TEST_F(Searching, FindWithAnUnfilteredHandlerSearchesWithoutFiltering) {
    // The handler only matters to the Find calls: Filtered stays false, and only rows 1 and 4
    // satisfy A = 10.
    t->SetOnFilterRecord([](db::TDataSet& D, bool& Accept) { Accept = D.FieldByName("A").AsInteger() == 10; });
    EXPECT_FALSE(t->Filtered());
    EXPECT_TRUE(t->FindFirst());
    EXPECT_EQ(Id(), 1);
    EXPECT_TRUE(t->FindNext());
    EXPECT_EQ(Id(), 4);
    // With no further match, FindNext returns false and stays on 4.
    EXPECT_FALSE(t->FindNext());
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(t->FindPrior());
    EXPECT_EQ(Id(), 1);
    EXPECT_TRUE(t->FindLast());
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(t->RecordCount(), 5) << "the data set stays unfiltered";
}

}  // namespace
}  // namespace voz_dataset_test
