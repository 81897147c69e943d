// Filters, the Find family, Locate and Lookup, calculated and lookup fields.
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"

namespace db::test {
namespace {

class SearchTest : public ::testing::Test {
protected:
    // Nine people go in, with IDs 1 to 9 and cities C1, C2, C0 repeating by ID mod 3, so each city
    // holds three records and every test starts on ID 1.
    SearchTest() {
        ds.Open();
        FillPeople(ds, 9);
        ds.First();
    }
    // Walks the visible records from First to Eof and collects their IDs. It leaves the data set
    // at Eof, so a caller must reposition before reading a field.
    std::vector<int32_t> Ids() {
        std::vector<int32_t> ids;
        for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("ID").AsInteger());
        return ids;
    }
    ArrayDataSet ds{PeopleColumns()};
};

TEST_F(SearchTest, FilterRecordEvent) {
    // Setting the handler alone filters nothing; records stay visible until SetFiltered(true).
    ds.SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("City").AsString() == "C1"; });
    EXPECT_EQ(Ids().size(), 9u);  // not filtered yet
    ds.SetFiltered(true);
    // C1 is ID mod 3 == 1, which gives IDs 1, 4 and 7, and RecordCount counts only the accepted
    // records.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 4, 7}));
    EXPECT_EQ(ds.RecordCount(), 3);
    // A handler that leaves Accept alone accepts.
    ds.SetOnFilterRecord([](TDataSet&, bool&) {});
    EXPECT_EQ(Ids().size(), 9u);
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 9);
}

TEST_F(SearchTest, FilterHandlerExceptionGoesToTheHandler) {
    int handled = 0;
    SetExceptionHandler([&](std::exception_ptr) { ++handled; });
    ds.SetOnFilterRecord([](TDataSet& d, bool& accept) {
        // Accept is assigned before the throw, so for ID 4 it is already true when the exception
        // leaves the handler.
        accept = d.FieldByName("ID").AsInteger() % 2 == 0;
        if (d.FieldByName("ID").AsInteger() == 4) throw EDatabaseError("bad record");
    });
    ds.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 4, 6, 8}));  // judged by Accept as it stood
    // The exception goes to the installed handler and does not escape Ids().
    EXPECT_GT(handled, 0);
    // Clears the global handler so that later tests do not count into a dead local.
    SetExceptionHandler(nullptr);
}

// The Find family honours the filter handler without filtering the data set.
TEST_F(SearchTest, FindFamily) {
    // C2 holds IDs 2, 5 and 8. Filtered stays false throughout, so RecordCount at the end is still
    // 9.
    ds.SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("City").AsString() == "C2"; });
    EXPECT_TRUE(ds.FindFirst());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    EXPECT_TRUE(ds.FindNext());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 5);
    EXPECT_TRUE(ds.FindLast());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 8);
    EXPECT_TRUE(ds.FindPrior());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 5);
    ds.FindLast();
    // 8 is the last C2 record, so FindNext has nowhere to go: it returns false and Found agrees.
    EXPECT_FALSE(ds.FindNext());
    EXPECT_FALSE(ds.Found());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 8);  // not found: no move
    EXPECT_EQ(ds.RecordCount(), 9);
}

TEST_F(SearchTest, LocateAndLookup) {
    // The field names are joined by ';' and the values come as a variant array in the same order.
    // loCaseInsensitive lets "c2" match C2, and together with ID 5 this picks record 5.
    EXPECT_TRUE(ds.Locate("City;ID", VarArrayOf({Variant("c2"), Variant(int32_t{5})}), loCaseInsensitive));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 5);
    EXPECT_FALSE(ds.Locate("City", Variant("c2"), 0));  // case counts without the option
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 5);
    // loPartialKey matches a prefix. Every name starts with P, so the first record, ID 1, is
    // found.
    EXPECT_TRUE(ds.Locate("Name", Variant(std::u16string(u"P")), loPartialKey));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
    ds.Last();
    // ID 3 has name P3 and city C0 (3 mod 3 = 0), and several result fields come back as a variant
    // array.
    EXPECT_EQ(ds.Lookup("ID", Variant(int32_t{3}), "Name;City"),
              VarArrayOf({Variant(std::u16string(u"P3")), Variant("C0")}));
    // A key with no match gives Null instead of throwing.
    EXPECT_TRUE(VarIsNull(ds.Lookup("ID", Variant(int32_t{99}), "Name")));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 9);  // Lookup leaves the position alone
    ds.Next();
    // The position is still the last record, so one Next reaches Eof.
    EXPECT_TRUE(ds.Eof());
    // An unknown field name throws; Locate does not just return false.
    EXPECT_THROW(ds.Locate("Nope", Variant(int32_t{1}), 0), EDatabaseError);
}

TEST(CalcFields, CalculatedAndLookupFields) {
    // The lookup table is keyed by Code. Only C0 and C1 exist, so people in C2 find no match.
    ArrayDataSet cities({{"Code", ftString, 10}, {"Title", ftWideString, 20}});
    cities.Open();
    cities.AppendRecord({Variant("C0"), Variant(std::u16string(u"\u062A\u0647\u0631\u0627\u0646"))});
    cities.AppendRecord({Variant("C1"), Variant(std::u16string(u"\u0642\u0645"))});

    ArrayDataSet people(PeopleColumns());
    // The stored columns are declared as persistent fields so that the calculated Label and the
    // lookup Town can be added beside them.
    people.AddField(std::make_unique<TIntegerField>()).SetFieldName("ID");
    people.AddField(std::make_unique<TWideStringField>(20)).SetFieldName("Name");
    people.AddField(std::make_unique<TStringField>(10)).SetFieldName("City");
    auto label = std::make_unique<TWideStringField>(40);
    label->SetFieldName("Label");
    label->SetFieldKind(fkCalculated);
    people.AddField(std::move(label));
    auto town = std::make_unique<TWideStringField>(20);
    town->SetFieldName("Town");
    town->SetFieldKind(fkLookup);
    // Town takes Title from the cities row whose Code equals this record's City.
    town->SetLookupDataSet(&cities);
    town->SetKeyFields("City");
    town->SetLookupKeyFields("Code");
    town->SetLookupResultField("Title");
    people.AddField(std::move(town));
    int calcs = 0;
    // calcs counts the calls. Reading Town in here shows that the lookup value is already readable
    // while calculated fields are computed.
    people.OnCalcFields = [&](TDataSet& d) {
        ++calcs;
        TField& l = d.FieldByName("Label");
        // Several assignments in one buffer: the last one stays.
        l.SetAsWideString(u"x");
        l.SetAsWideString(d.FieldByName("Name").AsWideString() + u"@" + d.FieldByName("Town").AsWideString());
    };
    people.Open();
    // Label holds 40 wide characters plus one, which is 82 bytes, and Town holds 20, which is 42
    // bytes. Each has one extra byte ahead of it: 1 + 82 + 1 + 42 = 126.
    EXPECT_EQ(people.CalcFieldsSize(), 1 + 82 + 1 + 42);
    FillPeople(people, 3);
    people.First();
    // Record 1 is in C1, so Town is the C1 title and Label is "P1@" followed by it.
    EXPECT_EQ(people.FieldByName("Label").AsWideString(), u"P1@\u0642\u0645");
    EXPECT_EQ(people.FieldByName("Town").AsWideString(), u"\u0642\u0645");
    people.Next();
    EXPECT_TRUE(people.FieldByName("Town").IsNull());  // C2 is no city
    // A NULL Town reads as empty text, so Label ends at the '@'.
    EXPECT_EQ(people.FieldByName("Label").AsWideString(), u"P2@");
    people.Next();
    // Record 3 is in C0, which is the first cities row.
    EXPECT_EQ(people.FieldByName("Town").AsWideString(), u"\u062A\u0647\u0631\u0627\u0646");
    EXPECT_GT(calcs, 0);
    // A lookup field without its lookup data set is refused at open.
    people.Close();
    static_cast<TField&>(people.FieldByName("Town")).SetLookupDataSet(nullptr);
    // Open must throw; FAIL() is reached only if it does not.
    try {
        people.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Lookup information for field 'Town' is incomplete");
    }
    // A refused Open leaves the data set closed.
    EXPECT_FALSE(people.Active());
}

TEST(CalcFields, PersistentFieldsMustMatchTheDefinitions) {
    ArrayDataSet ds(PeopleColumns());
    ds.SetName("T");
    // The persistent ID is a string field while the definition says integer. The message names the
    // data set, then the field, then the expected and the actual type.
    ds.AddField(std::make_unique<TStringField>(5)).SetFieldName("ID");
    try {
        ds.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "T: Type mismatch for field 'ID', expecting: String actual: Integer");
    }
    ds.RemoveField(ds.FieldByName("ID"));
    // A persistent field with no matching definition is refused too.
    ds.AddField(std::make_unique<TIntegerField>()).SetFieldName("Missing");
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
}

}  // namespace
}  // namespace db::test
