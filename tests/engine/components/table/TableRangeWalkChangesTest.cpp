// A walk through a range of an index (SetRange, then First and Next, or
// Last and Prior) takes the entries that follow its record on the index
// leaf and serves its next steps from them. These tests change the table
// between two steps of such a walk, from another table component, from
// another database component of the process (another session), by the
// walker itself and by a transaction rolled back, and expect the rest of
// the walk to be what a fresh walk of the range shows after the walker's
// record; the fresh walk is checked against the rows of the range picked
// out of a walk by the primary key.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "platform/db/DBConsts.h"
#include "tests/engine/components/EngineTables.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test::range_walk {
namespace {

using rtl::Variant;

// Table R (ID primary key, A with index IX_A, B): A spreads kRows rows
// over 100 values, so that the range [kLow, kHigh] covers several leaves.
constexpr int32_t kRows = 3000;
constexpr int32_t kLow = 20, kHigh = 59;
int32_t AOf(int32_t Id) { return Id * 37 % 100; }

class RangeWalkChanges : public WalkerAndOther {
public:
    void Start(const std::string& Name) {
        path = dir.Path(Name);
        {
            voz_local_test::DatabaseSettings settings;
            settings.Password.clear();
            voz_local_test::CreateDatabaseFile(path, settings);
            auto s = voz_local_test::Connected(path, settings);
            TVOZAdvFieldDefs fields;
            for (const char* f : {"ID", "A", "B"}) fields.Add(f, aftInteger);
            TVOZAdvIndexDefs indexes;
            indexes.Add("PK_R", "ID", db::ixPrimary);
            indexes.Add("IX_A", "A", 0);
            voz_components_test::CreateTableFromAdvDefs(*s, "R", fields, indexes);
            s->SetConnected(false);
        }
        db = OpenFile(path);
        other = TableOn("D", "R");
        other->Open();
        db->StartTransaction();
        for (int32_t id = 1; id <= kRows; ++id) {
            other->Append();
            other->FieldByName("ID").SetAsInteger(id);
            other->FieldByName("A").SetAsInteger(AOf(id));
            other->FieldByName("B").SetAsInteger(id % 7);
            other->Post();
        }
        db->Commit();
        walker = InRange("D");
    }

    // A table component on R in the order of IX_A, limited to the range.
    static std::unique_ptr<TVOZTable> InRange(const std::string& Database) {
        auto t = TableOn(Database, "R", "IX_A");
        t->Open();
        t->SetRange({Variant(kLow)}, {Variant(kHigh)});
        return t;
    }
    static std::string Row(TVOZTable& t) {
        return t.FieldByName("A").AsString() + ":" + t.FieldByName("ID").AsString() + ":" +
               t.FieldByName("B").AsString();
    }
    // The rows from the one after t's current record to the end of the
    // range, in the walk's direction.
    static std::vector<std::string> Rest(TVOZTable& t, bool Forward) {
        std::vector<std::string> rows;
        if (Forward)
            for (t.Next(); !t.Eof(); t.Next()) rows.push_back(Row(t));
        else
            for (t.Prior(); !t.Bof(); t.Prior()) rows.push_back(Row(t));
        return rows;
    }
    // What a fresh walk of the range shows after the record of id After;
    // its rows are those of the range by the primary key, A never falls
    // along the walk.
    std::vector<std::string> FreshRestAfter(int32_t After, bool Forward) {
        auto fresh = InRange("D");
        std::vector<std::string> all, rest;
        bool past = false;
        int32_t lastA = Forward ? kLow : kHigh;
        if (Forward)
            fresh->First();
        else
            fresh->Last();
        for (; Forward ? !fresh->Eof() : !fresh->Bof(); Forward ? fresh->Next() : fresh->Prior()) {
            const int32_t a = fresh->FieldByName("A").AsInteger();
            EXPECT_TRUE(Forward ? a >= lastA : a <= lastA) << Row(*fresh);
            lastA = a;
            all.push_back(Row(*fresh));
            if (past) rest.push_back(Row(*fresh));
            past = past || fresh->FieldByName("ID").AsInteger() == After;
        }
        fresh->Close();
        auto keyed = TableOn("D", "R", "PK_R");
        keyed->Open();
        std::vector<std::string> byKey;
        for (keyed->First(); !keyed->Eof(); keyed->Next()) {
            const int32_t a = keyed->FieldByName("A").AsInteger();
            if (a >= kLow && a <= kHigh) byKey.push_back(Row(*keyed));
        }
        keyed->Close();
        std::sort(all.begin(), all.end());
        std::sort(byKey.begin(), byKey.end());
        EXPECT_EQ(all, byKey);
        EXPECT_TRUE(past) << "no record " << After;
        return rest;
    }
    // t on record Id with A set to Value, posted.
    static void SetA(TVOZTable& t, int32_t Id, int32_t Value) {
        ASSERT_TRUE(t.Locate("ID", db::Variant(Id), {}));
        t.Edit();
        t.FieldByName("A").SetAsInteger(Value);
        t.Post();
    }
    static void Insert(TVOZTable& t, int32_t Id, int32_t A) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(Id);
        t.FieldByName("A").SetAsInteger(A);
        t.FieldByName("B").SetAsInteger(-1);
        t.Post();
    }
    // The ids of the walker's next two records, then back where it was.
    void PeekNextTwo(bool Forward, int32_t& First, int32_t& Second) {
        const int32_t at = walker->FieldByName("ID").AsInteger();
        Forward ? walker->Next() : walker->Prior();
        First = walker->FieldByName("ID").AsInteger();
        Forward ? walker->Next() : walker->Prior();
        Second = walker->FieldByName("ID").AsInteger();
        ASSERT_TRUE(walker->Locate("ID", db::Variant(at), {}));
    }

    // The walker's record and the two after it when the change is made.
    int32_t at = 0, next = 0, afterNext = 0;
    int32_t atA = 0;
    bool forward = true;
};

TEST_F(RangeWalkChanges, TheRestOfARangeWalkShowsEveryChangeMadeBetweenItsSteps) {
    struct Case {
        const char* Name;
        std::function<void(RangeWalkChanges&)> Change;
    };
    const Case cases[] = {
        {"another component moves the next record's key out of the range",
         [](RangeWalkChanges& f) { SetA(*f.other, f.next, kHigh + 1); }},
        {"another component moves the record after the next to the range's far end",
         [](RangeWalkChanges& f) { SetA(*f.other, f.afterNext, f.atA == kHigh ? kLow : kHigh); }},
        {"another component deletes the next record",
         [](RangeWalkChanges& f) {
             ASSERT_TRUE(f.other->Locate("ID", db::Variant(f.next), {}));
             f.other->Delete();
         }},
        {"another component adds a record of the walker's key",
         [](RangeWalkChanges& f) { Insert(*f.other, kRows + 1, f.atA); }},
        {"another component moves a record from outside the range to the walker's key",
         [](RangeWalkChanges& f) { SetA(*f.other, 1, f.atA); }},
        {"the walker moves its own record to the range's near end",
         [](RangeWalkChanges& f) { SetA(*f.walker, f.at, f.forward ? kLow : kHigh); }},
        {"an edit ahead is rolled back after the walker stepped past it",
         [](RangeWalkChanges& f) {
             f.db->StartTransaction();
             SetA(*f.other, f.afterNext, kHigh + 5);
             f.walker->Next();
             f.walker->Prior();
             f.db->Rollback();
         }},
        {"in a transaction, another component moves the next record's key twice",
         [](RangeWalkChanges& f) {
             f.db->StartTransaction();
             SetA(*f.other, f.next, kHigh + 2);
             SetA(*f.other, f.afterNext, kLow - 1);
         }},
        {"another database component adds a record of the walker's key and commits",
         [](RangeWalkChanges& f) {
             auto second = OpenFile(f.path, "D2");
             auto t = TableOn("D2", "R");
             t->Open();
             Insert(*t, kRows + 2, f.atA);
             SetA(*t, f.next, kLow - 3);
             t->Close();
             second->Close();
         }},
        {"the walker goes back to an earlier record",
         [](RangeWalkChanges& f) { ASSERT_TRUE(f.walker->FindKey({Variant(f.forward ? kLow : kHigh)})); }},
        {"the walker's range is set again",
         [](RangeWalkChanges& f) {
             f.walker->SetRange({Variant(kLow)}, {Variant(kHigh)});
             ASSERT_TRUE(f.walker->Locate("ID", db::Variant(f.at), {}));
         }},
    };
    int32_t n = 0;
    for (const bool way : {true, false}) {
        forward = way;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (forward ? ", forward" : ", backward"));
            Start("r" + std::to_string(++n) + ".voz");
            forward ? walker->First() : walker->Last();
            for (int32_t i = 0; i < 5; ++i) forward ? walker->Next() : walker->Prior();
            at = walker->FieldByName("ID").AsInteger();
            atA = walker->FieldByName("A").AsInteger();
            PeekNextTwo(forward, next, afterNext);
            ASSERT_EQ(walker->FieldByName("ID").AsInteger(), at);
            c.Change(*this);
            const int32_t from = walker->FieldByName("ID").AsInteger();
            const std::vector<std::string> rest = Rest(*walker, forward);
            EXPECT_EQ(rest, FreshRestAfter(from, forward));
            EXPECT_GT(rest.size(), 500u);
            Finish();
        }
    }
}

// The whole range, walked forward and back, is the range of the primary
// key's walk; a walk that turns in the middle of a leaf comes back over
// the same rows.
TEST_F(RangeWalkChanges, AWalkThatTurnsComesBackOverTheSameRows) {
    Start("turn.voz");
    std::vector<std::string> forward;
    for (walker->First(); !walker->Eof(); walker->Next()) forward.push_back(Row(*walker));
    ASSERT_GT(forward.size(), 1000u);
    std::vector<std::string> back;
    for (walker->Last(); !walker->Bof(); walker->Prior()) back.push_back(Row(*walker));
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, forward);
    walker->First();
    for (int32_t i = 0; i < 7; ++i) walker->Next();
    const std::string eighth = Row(*walker);
    walker->Next();
    walker->Next();
    walker->Prior();
    walker->Prior();
    EXPECT_EQ(Row(*walker), eighth);
    std::vector<std::string> rest = Rest(*walker, true);
    EXPECT_EQ(rest, std::vector<std::string>(forward.begin() + 8, forward.end()));
}

}  // namespace
}  // namespace voz_table_test::range_walk
