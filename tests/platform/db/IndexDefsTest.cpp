/*
 * Checks the index and field definition lists of the database layer through their public calls. It
 * covers how an index is chosen for a field list, how names are kept unique ignoring case, and how
 * an updater or a due filler fills a list only when it is used. It also checks how errors are
 * prefixed with the owning component's name. Each test builds its own lists, so no state passes
 * between tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/db/DB.h"

namespace db {
namespace {

// Gives a component a name at construction, so tests can check that error messages start with it.
struct Named : TComponent {
    explicit Named(const char* n) { SetName(n); }
};

// The index choice for a field list: exact list first (case ignored), then
// the first index whose fields begin with the list; descending and
// expression indexes never qualify.
TEST(IndexDefs, FindIndexForFieldsChoosesByTable) {
    // The order of Add matters: a prefix match returns the first qualifying index in this order.
    // ByNameCity and ByCityName come ahead of the exact matches to show that an exact match still
    // wins.
    TIndexDefs defs;
    defs.Add("ByNameCity", "Name;City", 0);
    // Registered before ByName with the same single field; as a descending index it must be
    // skipped, as must the expression index after it.
    defs.Add("ByNameDesc", "Name", ixDescending);
    defs.Add("ByExpr", "Name", ixExpression);
    // Written in upper case yet an exact match for "Name", since comparison ignores case; its
    // option also makes it the only candidate when case-insensitive indexes are asked for.
    defs.Add("ByName", "NAME", ixCaseInsensitive);
    defs.Add("ByNameX", "NameX", 0);
    defs.Add("ByCityName", "City;Name;Age", ixUnique);
    // Blanks around the separator are ignored when matching, so this is the exact match for
    // "City;Name".
    defs.Add("ByCityNameExact", "city ; name", 0);
    defs.Add("ByAge", "Age", ixPrimary);

    struct Case { const char* Fields; const char* Expected; };
    const Case cases[] = {
        {"Name", "ByName"},              // exact beats the earlier prefix match ByNameCity
        {"name", "ByName"},              // case ignored
        {"Name;City", "ByNameCity"},
        {"City;Name", "ByCityNameExact"},  // exact beats the earlier ByCityName; blanks ignored
        {"City", "ByCityName"},          // first index beginning with the list
        {"Age", "ByAge"},
        {"NameX", "ByNameX"},
        {"Nam", nullptr},                // a name is matched whole, never by its letters
        {"City;Age", nullptr},
        {"Phone", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fields);
        // GetIndexForFields returns null when nothing qualifies; FindIndexForFields, checked
        // below, must return the same index by reference.
        TIndexDef* def = defs.GetIndexForFields(c.Fields, false);
        if (c.Expected == nullptr) {
            EXPECT_EQ(def, nullptr);
        } else {
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->Name(), c.Expected);
            EXPECT_EQ(&defs.FindIndexForFields(c.Fields), def);
        }
    }
    // Only case-insensitive indexes when asked for.
    ASSERT_NE(defs.GetIndexForFields("Name", true), nullptr);
    EXPECT_EQ(defs.GetIndexForFields("Name", true)->Name(), "ByName");
    // ByCityName begins with City but lacks the case-insensitive option, so nothing qualifies.
    EXPECT_EQ(defs.GetIndexForFields("City", true), nullptr);
}

// FindIndexForFields throws where GetIndexForFields would return null, and the message starts with
// the owner's name because the list was built with an owner.
TEST(IndexDefs, NoIndexForFieldsNamesTheOwner) {
    Named table("tbPhone");
    TIndexDefs defs(&table);
    // The only index on the field is descending, so it never qualifies.
    defs.Add("ByDesc", "Name", ixDescending);
    try {
        defs.FindIndexForFields("Name");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "tbPhone: No index for fields 'Name'");
    }
}

// Names are compared ignoring case both when adding and when renaming, though renaming a
// definition to its own name in another case is allowed; Assign copies each definition's fields
// and options.
TEST(IndexDefs, NamesAreUniqueAndFoundIgnoringCase) {
    TIndexDefs defs;
    defs.Add("Primary", "ID", ixPrimary | ixUnique);
    // Refused because PRIMARY equals Primary ignoring case; the list keeps its single entry, as
    // IndexOf shows.
    EXPECT_THROW(defs.Add("PRIMARY", "Name", 0), EDatabaseError);
    EXPECT_EQ(defs.IndexOf("primary"), 0);
    EXPECT_EQ(defs.IndexOf("Other"), -1);
    // IndexOf answers -1 for an unknown name, whereas Find throws.
    EXPECT_THROW(defs.Find("Other"), EDatabaseError);
    TIndexDef& second = defs.Add("Second", "Name", 0);
    EXPECT_THROW(second.SetName("primary"), EDatabaseError);
    second.SetName("SECOND");  // its own name in another case is fine
    EXPECT_EQ(second.Name(), "SECOND");

    TIndexDefs copy;
    copy.Assign(defs);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0].Options(), ixPrimary | ixUnique);
    EXPECT_EQ(copy[1].Fields(), "Name");
}

// A lookup runs the updater first while the list is out of date and marks it updated afterwards;
// SetUpdated(false) makes the next Update run it again.
TEST(IndexDefs, UpdateRunsTheUpdaterOnlyWhileOutOfDate) {
    TIndexDefs defs;
    int calls = 0;
    // The updater clears before adding, so running it twice still leaves exactly one index.
    defs.SetUpdater([&] { ++calls; defs.Clear(); defs.Add("I", "A", 0); });
    EXPECT_NE(defs.GetIndexForFields("A", false), nullptr);
    // The list is already updated, so this lookup does not call the updater and calls stays 1.
    defs.GetIndexForFields("A", false);
    EXPECT_EQ(calls, 1);
    defs.SetUpdated(false);
    defs.Update();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(defs.Count(), 1);

    // A failing updater leaves the list out of date, so the next use retries.
    TIndexDefs failing;
    int tries = 0;
    // Throws only on the first try, so the second Update succeeds and tries ends at 2.
    failing.SetUpdater([&] { if (++tries == 1) throw EDatabaseError("boom"); });
    EXPECT_THROW(failing.Update(), EDatabaseError);
    EXPECT_FALSE(failing.Updated());
    failing.Update();
    EXPECT_TRUE(failing.Updated());
    EXPECT_EQ(tries, 2);
}

// Field numbers are one-based positions that follow deletions: Title is number 2, then 1 once ID
// is deleted. Duplicate names are refused ignoring case, and errors name the owning data set.
TEST(FieldDefs, AddFindAndNumbers) {
    Named ds("tbToDo");
    TFieldDefs defs(&ds);
    defs.Add("ID", ftAutoInc, 0, true);
    defs.Add("Title", ftWideString, 100);
    EXPECT_EQ(defs.Find("title").FieldNo(), 2);
    EXPECT_TRUE(defs[0].Required());
    EXPECT_FALSE(defs[1].Required());
    EXPECT_EQ(defs[1].Size(), 100);
    try {
        defs.Add("TITLE", ftString, 10);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "tbToDo: Duplicate field name 'TITLE'");
    }
    try {
        defs.Find("Missing");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "tbToDo: Field 'Missing' not found");
    }
    // Only positions 0 and 1 exist, so position 2 throws instead of being read.
    EXPECT_THROW(defs.Items(2), EDatabaseError);
    defs.Delete(0);
    EXPECT_EQ(defs.Find("Title").FieldNo(), 1);
}

// The "name: " prefix is added only for a non-null component whose name is not empty.
TEST(DatabaseError, NamesTheComponentWhenItHasAName) {
    Named named("Table1"), unnamed("");
    struct Case { const TComponent* C; const char* Expected; };
    const Case cases[] = {{&named, "Table1: Oops"}, {&unnamed, "Oops"}, {nullptr, "Oops"}};
    for (const Case& c : cases) {
        try {
            DatabaseError("Oops", c.C);
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.Expected);
        }
    }
    try {
        // The format fills SFieldRequired with the field name, and the error can be caught as the
        // base rtl::Exception.
        DatabaseErrorFmt(SFieldRequired, &named, "Title");
        FAIL();
    } catch (const rtl::Exception& e) {  // a database error is a runtime exception
        EXPECT_EQ(e.Message(), "Table1: Field 'Title' must have a value");
    }
}

// A due list: its definitions are made at the first look at it or change
// to it, and never when it is cleared or assigned first.
struct CountingFiller : TIndexDefsFiller {
    // Counts fills so each case can check that the list was made no more than once.
    int32_t Fills = 0;
    void FillIndexDefs(TIndexDefs& List) override {
        ++Fills;
        // The list is already marked not due while the filler runs, so the Add calls below act on
        // a list that is no longer waiting to be filled.
        EXPECT_FALSE(List.Due());
        List.Add("PK", "ID", ixPrimary);
        List.Add("ByName", "Name", ixCaseInsensitive);
    }
};

// Each case fills a list with one entry, marks it due, runs one call, and then checks the fill
// count and the resulting names. Reads and changes make the list first, replacing the earlier
// entry. Clear and assigning into the list drop the pending fill without running it.
TEST(IndexDefs, ADueListIsMadeAtItsFirstLookOrChange) {
    struct Case {
        const char* What;
        std::function<void(TIndexDefs&)> Step;
        int32_t Fills;                       // how often the list was made
        std::vector<std::string> Names;      // the list after the step
    };
    const Case cases[] = {
        {"Count", [](TIndexDefs& d) { EXPECT_EQ(d.Count(), 2); }, 1, {"PK", "ByName"}},
        {"Items", [](TIndexDefs& d) { EXPECT_EQ(d[1].Name(), "ByName"); }, 1, {"PK", "ByName"}},
        {"IndexOf", [](TIndexDefs& d) { EXPECT_EQ(d.IndexOf("byname"), 1); }, 1, {"PK", "ByName"}},
        {"Find", [](TIndexDefs& d) { EXPECT_EQ(d.Find("PK").Fields(), "ID"); }, 1, {"PK", "ByName"}},
        {"GetIndexForFields",
         [](TIndexDefs& d) { EXPECT_EQ(d.GetIndexForFields("Name", true)->Name(), "ByName"); }, 1,
         {"PK", "ByName"}},
        {"Add after the due ones", [](TIndexDefs& d) { d.Add("ByCity", "City", 0); }, 1, {"PK", "ByName", "ByCity"}},
        {"Add of a due name",
         [](TIndexDefs& d) { EXPECT_THROW(d.Add("byname", "City", 0), EDatabaseError); }, 1, {"PK", "ByName"}},
        {"AddIndexDef", [](TIndexDefs& d) { d.AddIndexDef().SetName("X"); }, 1, {"PK", "ByName", "X"}},
        {"Delete", [](TIndexDefs& d) { d.Delete(0); }, 1, {"ByName"}},
        {"Clear", [](TIndexDefs& d) { d.Clear(); }, 0, {}},
        {"Assign to it",
         [](TIndexDefs& d) {
             TIndexDefs other;
             other.Add("Other", "A", 0);
             // Assigning into a due list replaces its content without filling it first, so Fills
             // stays 0.
             d.Assign(other);
         },
         0, {"Other"}},
        {"Assign from it",
         [](TIndexDefs& d) {
             TIndexDefs other;
             // Reading a due list as the source of Assign makes it first, so the copy holds the
             // filled entries.
             other.Assign(d);
             ASSERT_EQ(other.Count(), 2);
             EXPECT_EQ(other[0].Name(), "PK");
         },
         1, {"PK", "ByName"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        CountingFiller filler;
        TIndexDefs defs;
        // This entry is gone after every step, showing that a fill replaces the earlier content
        // rather than appending to it.
        defs.Add("Before", "B", 0);  // what the list held before it fell due
        // From here the list waits for the filler; nothing is filled yet, as the next two checks
        // confirm.
        defs.SetDue(&filler);
        EXPECT_TRUE(defs.Due());
        EXPECT_EQ(filler.Fills, 0);
        c.Step(defs);
        EXPECT_EQ(filler.Fills, c.Fills);
        EXPECT_FALSE(defs.Due());
        std::vector<std::string> names;
        // Reading Count and each item after the step must not fill again, which the final check
        // confirms.
        for (int32_t i = 0; i < defs.Count(); ++i) names.push_back(defs[i].Name());
        EXPECT_EQ(names, c.Names);
        EXPECT_EQ(filler.Fills, c.Fills) << "made once";
    }
}

}  // namespace
}  // namespace db
