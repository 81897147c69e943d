// A walk over a table in its own order (First, then Next) takes the records
// of a page at its second step there and serves the next steps from them.
// These tests change the table between two steps of a walk, from another
// table component, from another database component of the process (another
// session), by the walker itself and by a transaction rolled back, and
// expect the rest of the walk to be what a fresh walk shows after the
// walker's record; the fresh walk's records are checked against the
// primary key's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

constexpr int32_t kRows = 300;  // several pages of table P

class WalkChanges : public WalkerAndOther {
public:
    // A new file Name with kRows rows in P, the walker and the other
    // component open on it.
    void Start(const std::string& Name) {
        path = dir.Path(Name);
        MakeFileWithTableP(path);
        db = OpenFile(path);
        walker = TableOn("D", "P");
        walker->Open();
        db->StartTransaction();
        for (int32_t i = 1; i <= kRows; ++i) {
            walker->Append();
            walker->FieldByName("N").SetAsInteger(10 * i);
            walker->FieldByName("S").SetAsString("s" + std::to_string(i));
            walker->Post();
        }
        db->Commit();
        other = TableOn("D", "P");
        other->Open();
    }

    static std::string Row(TVOZTable& t) {
        return t.FieldByName("ID").AsString() + ":" + (t.FieldByName("N").IsNull() ? "-" : t.FieldByName("N").AsString()) +
               ":" + t.FieldByName("S").AsString();
    }
    // The rows from the one after t's current record to the end.
    static std::vector<std::string> Rest(TVOZTable& t) {
        std::vector<std::string> rows;
        for (t.Next(); !t.Eof(); t.Next()) rows.push_back(Row(t));
        return rows;
    }
    // What a fresh walk shows after the record of id After; its records
    // are, as a set, those the primary key lists.
    std::vector<std::string> FreshRestAfter(int32_t After) {
        auto fresh = TableOn("D", "P");
        fresh->Open();
        std::vector<std::string> all, rest;
        bool past = false;
        for (fresh->First(); !fresh->Eof(); fresh->Next()) {
            if (past) rest.push_back(Row(*fresh));
            past = past || fresh->FieldByName("ID").AsInteger() == After;
        }
        for (fresh->First(); !fresh->Eof(); fresh->Next()) all.push_back(Row(*fresh));
        fresh->Close();
        auto keyed = TableOn("D", "P", "PK_P");
        keyed->Open();
        std::vector<std::string> byKey;
        for (keyed->First(); !keyed->Eof(); keyed->Next()) byKey.push_back(Row(*keyed));
        keyed->Close();
        std::sort(all.begin(), all.end());
        std::sort(byKey.begin(), byKey.end());
        EXPECT_EQ(all, byKey);
        EXPECT_TRUE(past) << "no record " << After;
        return rest;
    }
    // A database component named Name on the file at path, as OpenFile
    // opens it, shared with other processes when MultiUser.
    std::unique_ptr<TVOZDatabase> OpenShared(const std::string& Name, bool MultiUser) {
        auto d = std::make_unique<TVOZDatabase>();
        d->SetDatabaseName(Name);
        d->SetDatabaseFileName(path);
        d->SetSilentMode(true);
        d->SetMultiUser(MultiUser);
        d->Open();
        return d;
    }
    // The other component on record Id with N set to Value, posted.
    void SetN(TVOZTable& t, int32_t Id, int32_t Value) {
        ASSERT_TRUE(t.Locate("ID", db::Variant(Id), {}));
        t.Edit();
        t.FieldByName("N").SetAsInteger(Value);
        t.Post();
    }

};

TEST_F(WalkChanges, TheRestOfAWalkShowsEveryChangeMadeBetweenItsSteps) {
    struct Case {
        const char* Name;
        std::function<void(WalkChanges&)> Change;
    };
    const Case cases[] = {
        {"another component edits the record after the next",
         [](WalkChanges& f) { f.SetN(*f.other, 6, -1); }},
        {"another component deletes the next record",
         [](WalkChanges& f) {
             ASSERT_TRUE(f.other->Locate("ID", db::Variant(5), {}));
             f.other->Delete();
         }},
        {"another component deletes a record ahead and appends one",
         [](WalkChanges& f) {
             ASSERT_TRUE(f.other->Locate("ID", db::Variant(7), {}));
             f.other->Delete();
             f.other->Append();
             f.other->FieldByName("N").SetAsInteger(-2);
             f.other->Post();
         }},
        {"the walker edits its own record",
         [](WalkChanges& f) {
             f.walker->Edit();
             f.walker->FieldByName("S").SetAsString("mine");
             f.walker->Post();
         }},
        {"an edit ahead is rolled back after the walker stepped past a fill",
         [](WalkChanges& f) {
             f.db->StartTransaction();
             f.SetN(*f.other, 7, -3);
             f.walker->Next();
             EXPECT_EQ(f.walker->FieldByName("ID").AsInteger(), 5);
             f.walker->Next();
             EXPECT_EQ(f.walker->FieldByName("ID").AsInteger(), 6);
             f.db->Rollback();
         }},
        {"in a transaction, another component edits the walker's page twice",
         [](WalkChanges& f) {
             // The second edit finds the page already among the session's
             // changed pages; the rest of the walk runs in the transaction.
             f.db->StartTransaction();
             f.SetN(*f.other, 9, -5);
             f.walker->Next();
             f.SetN(*f.other, 7, -6);
         }},
        {"another database component edits a record ahead and commits",
         [](WalkChanges& f) {
             auto second = OpenFile(f.path, "D2");
             auto t = TableOn("D2", "P");
             t->Open();
             f.SetN(*t, 6, -4);
             t->Close();
             second->Close();
         }},
        {"the walker goes back to an earlier record",
         [](WalkChanges& f) { ASSERT_TRUE(f.walker->Locate("ID", db::Variant(2), {})); }},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Start("p" + std::to_string(++n) + ".voz");
        walker->First();
        for (int32_t i = 0; i < 3; ++i) walker->Next();
        ASSERT_EQ(walker->FieldByName("ID").AsInteger(), 4);
        c.Change(*this);
        const int32_t at = walker->FieldByName("ID").AsInteger();
        const std::vector<std::string> rest = Rest(*walker);
        EXPECT_EQ(rest, FreshRestAfter(at));
        EXPECT_GT(rest.size(), 200u);
        Finish();
    }
}

// Another program writes the file between two steps of a walk: a database
// shared with other processes (multi-user) shows its committed edit ahead of
// the walker, on the walker's page and on a later one, and the rest of the
// walk is what a fresh walk shows then.
TEST_F(WalkChanges, AWalkOfASharedFileShowsWhatAnotherProcessCommitsBetweenItsSteps) {
    path = dir.Path("shared.voz");
    MakeFileWithTableP(path);
    {
        auto filler = OpenShared("D", false);
        auto t = TableOn("D", "P");
        t->Open();
        filler->StartTransaction();
        for (int32_t i = 1; i <= kRows; ++i) {
            t->Append();
            t->FieldByName("N").SetAsInteger(10 * i);
            t->FieldByName("S").SetAsString("s" + std::to_string(i));
            t->Post();
        }
        filler->Commit();
        t->Close();
        filler->Close();
    }
    db = OpenShared("D", true);
    walker = TableOn("D", "P");
    walker->Open();
    walker->First();
    for (int32_t i = 0; i < 3; ++i) walker->Next();
    ASSERT_EQ(walker->FieldByName("ID").AsInteger(), 4);
    const int rc = voztest::RunInChild([this] {
        auto theirs = OpenShared("Theirs", true);
        auto t = TableOn("Theirs", "P");
        t->Open();
        for (const int32_t id : {6, kRows - 1}) {
            if (!t->Locate("ID", db::Variant(id), {})) return 1;
            t->Edit();
            t->FieldByName("N").SetAsInteger(-id);
            t->Post();
        }
        t->Close();
        theirs->Close();
        return 0;
    });
    ASSERT_EQ(rc, 0);
    const std::vector<std::string> rest = Rest(*walker);
    EXPECT_EQ(rest, FreshRestAfter(4));
    ASSERT_GT(rest.size(), 2u);
    EXPECT_EQ(rest[1], "6:-6:s6");
    EXPECT_EQ(rest[rest.size() - 2], std::to_string(kRows - 1) + ":-" + std::to_string(kRows - 1) + ":s" +
                                         std::to_string(kRows - 1));
}

// A scan of the data set's records (ScanRecords) takes the records read
// ahead a run at a time, over pages and to the end; a scan stopped early
// leaves records read ahead in its cursor. Between two scans the table
// changes from another component, another session, and in a transaction
// rolled back; each scan must show, record for record, what a walk shows
// then.
TEST_F(WalkChanges, EveryScanOfTheRecordsShowsTheTableAsAWalkDoesThen) {
    const auto scan = [this](size_t StopAfter) {
        const TVOZFieldDefs& defs = *walker->Handle()->FieldDefs();
        std::vector<std::string> rows;
        walker->ScanRecords([&](const uint8_t* record, const TVOZPageItemID&) {
            std::string row;
            for (int32_t i = 0; i < 3; ++i) {
                const uint8_t* at = record + defs.GetDef(i)->MemoryOffset();
                int32_t n = 0;
                std::memcpy(&n, at, sizeof n);
                // As Row shows them: a NULL number as "-", a NULL text empty.
                if (i < 2) row += (CheckNullFlag(i, record) ? "-" : std::to_string(n)) + ":";
                else if (!CheckNullFlag(i, record)) row += reinterpret_cast<const char*>(at);
            }
            rows.push_back(row);
            return rows.size() < StopAfter;
        });
        return rows;
    };
    const auto walk = [this] {
        std::vector<std::string> rows;
        for (walker->First(); !walker->Eof(); walker->Next()) rows.push_back(Row(*walker));
        return rows;
    };
    Start("scan.voz");
    const std::vector<std::string> before = walk();
    ASSERT_EQ(before.size(), size_t(kRows));
    EXPECT_EQ(scan(before.size()), before);
    struct Case {
        const char* Name;
        std::function<void()> Change;
    };
    const Case cases[] = {
        {"another component edits a record the stopped scan read ahead", [this] { SetN(*other, 9, -1); }},
        {"another component deletes one and appends one",
         [this] {
             ASSERT_TRUE(other->Locate("ID", db::Variant(8), {}));
             other->Delete();
             other->Append();
             other->FieldByName("N").SetAsInteger(-2);
             other->Post();
         }},
        {"another database component edits one and commits",
         [this] {
             auto second = OpenFile(path, "D2");
             auto t = TableOn("D2", "P");
             t->Open();
             SetN(*t, 10, -3);
             t->Close();
             second->Close();
         }},
        {"an edit in a transaction is rolled back",
         [&] {
             db->StartTransaction();
             SetN(*other, 11, -4);
             EXPECT_EQ(scan(kRows), walk());
             db->Rollback();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Stopped on a page whose records after it are read ahead.
        ASSERT_EQ(scan(5).size(), 5u);
        c.Change();
        const std::vector<std::string> now = walk();
        EXPECT_EQ(scan(now.size()), now);
        EXPECT_NE(now, before);
    }
}

}  // namespace
}  // namespace voz_table_test
