// The table component's keys, ranges and master-detail link on a real
// database file: table AB (A, B integers, index IX_AB on (A, B)) over the
// rows (1,1), (1,2), (2,1), (3,5), (4,0); master M (ID, primary key) with
// the ids 1, 2, 3 and detail DT (MID, N; index IX_MN on (MID, N)).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/table/VOZTable.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DataSource.h"
#include "tests/engine/components/EngineTables.h"
#include "tests/engine/components/table/TableFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_table_test {
namespace {

using RangeRows = std::vector<std::string>;
using rtl::Variant;

void MakeTables(const std::string& Path) {
    voz_local_test::DatabaseSettings settings;
    settings.Password.clear();
    voz_local_test::CreateDatabaseFile(Path, settings);
    auto s = voz_local_test::Connected(Path, settings);
    auto create = [&](const std::string& name, std::vector<std::string> fields,
                      std::vector<std::tuple<std::string, std::string, db::TIndexOptions>> indexes,
                      std::vector<std::vector<int32_t>> rows) {
        TVOZAdvFieldDefs adv;
        for (const std::string& f : fields) adv.Add(f, aftInteger);
        TVOZAdvIndexDefs advIndexes;
        for (const auto& [n, f, o] : indexes) advIndexes.Add(n, f, o);
        voz_components_test::CreateTableFromAdvDefs(*s, name, adv, advIndexes);
        voz_components_test::OpenTable t(*s, name);
        for (const auto& r : rows) {
            int32_t code = -99;
            if (r.size() == 1) code = t.InsertInts({r[0]});
            if (r.size() == 2) code = t.InsertInts({r[0], r[1]});
            if (code != 0) ADD_FAILURE() << name << " insert: " << code;
        }
    };
    create("AB", {"A", "B"}, {{"IX_AB", "A;B", 0}}, {{3, 5}, {1, 2}, {4, 0}, {1, 1}, {2, 1}});
    create("M", {"ID"}, {{"PK_M", "ID", db::ixPrimary}}, {{1}, {2}, {3}});
    create("DT", {"MID", "N"}, {{"IX_MN", "MID;N", 0}}, {{3, 2}, {1, 2}, {2, 1}, {3, 1}, {1, 1}, {3, 3}});
}

class TableKeys : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTables(dir.Path("keys.voz"));
        db = OpenFile(dir.Path("keys.voz"));
        t = TableOn("D", "AB", "IX_AB");
        t->Open();
    }

    static std::string Row(TVOZTable& table, const char* a = "A", const char* b = "B") {
        return table.FieldByName(a).AsString() + "." + table.FieldByName(b).AsString();
    }
    static RangeRows AllRows(TVOZTable& table, const char* a = "A", const char* b = "B") {
        RangeRows rows;
        for (table.First(); !table.Eof(); table.Next()) rows.push_back(Row(table, a, b));
        return rows;
    }
    static std::vector<Variant> V(std::initializer_list<int32_t> values) {
        std::vector<Variant> out;
        for (int32_t v : values) out.emplace_back(v);
        return out;
    }

    voztest::TempFolder dir;
    std::unique_ptr<TVOZDatabase> db;
    std::unique_ptr<TVOZTable> t;
};

TEST_F(TableKeys, FindKeyComparesTheGivenLeadingColumnsAndStaysPutWhenNothingMatches) {
    struct Case {
        std::vector<Variant> Values;
        bool Found;
        const char* Row;  // where the table stands afterwards
    };
    t->Last();
    for (const Case& c : {Case{V({2}), true, "2.1"}, Case{V({1, 2}), true, "1.2"}, Case{V({1}), true, "1.1"},
                          Case{V({2, 2}), false, "1.1"}, Case{V({5}), false, "1.1"}, Case{V({4, 0}), true, "4.0"}}) {
        EXPECT_EQ(t->FindKey(c.Values), c.Found) << c.Row;
        EXPECT_EQ(Row(*t), c.Row);
        EXPECT_EQ(t->State(), db::dsBrowse);
    }
}

TEST_F(TableKeys, AStepAfterFindKeyGoesOnFromTheEntryItFound) {
    // The entry a key search found is where the next steps start: the
    // first of equal leading keys, read on either way, also after a row
    // went in between, and under a record filter that refuses one row.
    struct Case {
        std::vector<Variant> Key;
        bool Next;
        bool Filtered;  // the handler refuses the row 1.1
        std::vector<std::string> Rows, RowsAfterInsert;  // found, then two steps
    };
    const Case cases[] = {
        {V({1}), true, false, {"1.1", "1.2", "2.1"}, {"1.1", "1.2", "1.3"}},
        {V({1, 2}), false, false, {"1.2", "1.1"}, {"1.2", "1.1"}},
        {V({3, 5}), false, false, {"3.5", "2.1", "1.2"}, {"3.5", "2.1", "1.3"}},
        {V({4, 0}), true, false, {"4.0"}, {"4.0"}},
        {V({1}), true, true, {"1.2", "2.1", "3.5"}, {"1.2", "1.3", "2.1"}},
        {V({1, 1}), true, true, {}, {}},
        {V({1, 3}), true, false, {}, {"1.3", "2.1", "3.5"}},
    };
    for (const bool inserted : {false, true}) {
        if (inserted) {
            t->Append();
            t->FieldByName("A").SetAsInteger(1);
            t->FieldByName("B").SetAsInteger(3);
            t->Post();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << (inserted ? " after the insert" : ""));
            t->SetOnFilterRecord(c.Filtered ? db::TFilterRecordEvent([](db::TDataSet& D, bool& Accept) {
                Accept = !(D.FieldByName("A").AsInteger() == 1 && D.FieldByName("B").AsInteger() == 1);
            })
                                            : db::TFilterRecordEvent{});
            t->SetFiltered(c.Filtered);
            std::vector<std::string> rows;
            if (t->FindKey(c.Key)) {
                rows.push_back(Row(*t));
                for (int step = 0; step < 2; ++step) {
                    if (c.Next)
                        t->Next();
                    else
                        t->Prior();
                    if (c.Next ? t->Eof() : t->Bof()) break;
                    rows.push_back(Row(*t));
                }
            }
            EXPECT_EQ(rows, inserted ? c.RowsAfterInsert : c.Rows);
        }
    }
}

TEST_F(TableKeys, GotoKeyAfterSetKeyComparesEveryColumnUnlessTheCountSaysOtherwise) {
    t->SetKey();
    EXPECT_EQ(t->State(), db::dsSetKey);
    t->FieldByName("A").SetAsInteger(1);  // B stays NULL
    EXPECT_EQ(t->KeyFieldCount(), 0);
    EXPECT_FALSE(t->GotoKey());  // (1, NULL) is no key of the table
    EXPECT_EQ(t->State(), db::dsBrowse);
    t->EditKey();
    EXPECT_EQ(t->FieldByName("A").AsInteger(), 1);  // kept
    t->SetKeyFieldCount(1);
    EXPECT_TRUE(t->GotoKey());
    EXPECT_EQ(Row(*t), "1.1");
    t->SetKey();
    t->FieldByName("A").SetAsInteger(3);
    t->FieldByName("B").SetAsInteger(5);
    EXPECT_TRUE(t->GotoKey());
    EXPECT_EQ(Row(*t), "3.5");
}

TEST_F(TableKeys, FindNearestTakesTheNextKeyAndTheLastRecordPastTheEnd) {
    t->FindNearest(V({2, 2}));
    EXPECT_EQ(Row(*t), "3.5");
    t->FindNearest(V({1}));
    EXPECT_EQ(Row(*t), "1.1");
    t->FindNearest(V({9}));
    EXPECT_EQ(Row(*t), "4.0");
    EXPECT_TRUE(t->Eof() || Row(*t) == "4.0");
    t->SetKey();
    t->SetKeyExclusive(true);
    t->FieldByName("A").SetAsInteger(3);
    t->FieldByName("B").SetAsInteger(5);
    t->GotoNearest();
    EXPECT_EQ(Row(*t), "4.0");  // strictly greater
}

TEST_F(TableKeys, AKeySearchInARangeFindsOnlyTheKeysTheRangeHolds) {
    // Keys the index holds on both sides of the range and at its edges.
    t->SetRange(V({1, 2}), V({3, 5}));
    struct Case {
        std::vector<Variant> Values;
        bool Found;
        const char* Row;  // where the table stands afterwards
    };
    t->First();
    for (const Case& c : {Case{V({1, 2}), true, "1.2"}, Case{V({1, 1}), false, "1.2"}, Case{V({3}), true, "3.5"},
                          Case{V({4}), false, "3.5"}, Case{V({2, 1}), true, "2.1"},
                          Case{V({1}), true, "1.2"}}) {
        EXPECT_EQ(t->FindKey(c.Values), c.Found) << c.Row;
        EXPECT_EQ(Row(*t), c.Row);
    }
    t->FindNearest(V({0}));
    EXPECT_EQ(Row(*t), "1.2");
    t->CancelRange();
    EXPECT_TRUE(t->FindKey(V({1, 1})));
    EXPECT_TRUE(t->FindKey(V({4})));
    EXPECT_EQ(Row(*t), "4.0");
}

TEST_F(TableKeys, SetRangeShowsTheRowsBetweenItsBoundsUntilCancelled) {
    t->SetRange(V({1}), V({2}));
    EXPECT_EQ(AllRows(*t), (RangeRows{"1.1", "1.2", "2.1"}));
    EXPECT_EQ(t->RecordCount(), 3);
    t->SetRange(V({1, 2}), V({3, 5}));
    EXPECT_EQ(AllRows(*t), (RangeRows{"1.2", "2.1", "3.5"}));
    t->CancelRange();
    EXPECT_EQ(AllRows(*t), (RangeRows{"1.1", "1.2", "2.1", "3.5", "4.0"}));
}

TEST_F(TableKeys, ARangeKeyBeingEditedIsPostedOrRestoredAndNotApplied) {
    t->SetRange(V({1}), V({2}));
    t->EditRangeStart();
    t->FieldByName("A").SetAsInteger(3);
    t->Cancel();
    EXPECT_EQ(t->State(), db::dsBrowse);
    t->EditRangeStart();
    EXPECT_EQ(t->FieldByName("A").AsInteger(), 1) << "Cancel restores the key";
    t->FieldByName("A").SetAsInteger(2);
    t->Post();
    EXPECT_EQ(AllRows(*t), (RangeRows{"1.1", "1.2", "2.1"})) << "a posted key is not applied by itself";
    t->ApplyRange();
    EXPECT_EQ(AllRows(*t), (RangeRows{"2.1"}));
}

// The range in force is a copy: editing the start after applying it, and
// moving about, shows the same rows until the range is applied again.
TEST_F(TableKeys, EditingARangeAfterApplyingItChangesNothingUntilItIsAppliedAgain) {
    t->SetRange(V({1}), V({2}));
    t->EditRangeStart();
    t->FieldByName("A").SetAsInteger(3);
    t->Post();
    t->EditRangeEnd();
    t->FieldByName("A").SetAsInteger(4);
    t->Post();
    EXPECT_EQ(AllRows(*t), (RangeRows{"1.1", "1.2", "2.1"}));
    EXPECT_EQ(t->RecordCount(), 3);
    t->ApplyRange();
    EXPECT_EQ(AllRows(*t), (RangeRows{"3.5", "4.0"}));
}

TEST_F(TableKeys, ApplyingAnUnchangedRangeAgainDoesNotMove) {
    t->SetRange(V({1}), V({2}));
    t->Next();
    EXPECT_EQ(Row(*t), "1.2");
    t->ApplyRange();
    EXPECT_EQ(Row(*t), "1.2");
}

// The steps through a range share the conditions its bounds make: each
// walk below must show what its own index, bounds, ends and rows give,
// never what the walk before it asked, in either direction.
TEST_F(TableKeys, EveryWalkThroughARangeShowsItsOwnIndexBoundsEndsAndRows) {
    t->Close();
    t->AddIndex("IX_BA", "B;A", 0);
    t->Open();
    const auto backwards = [this] {
        RangeRows rows;
        for (t->Last(); !t->Bof(); t->Prior()) rows.insert(rows.begin(), Row(*t));
        return rows;
    };
    const auto walk = [&](const std::string& what, const RangeRows& expected) {
        EXPECT_EQ(AllRows(*t), expected) << what;
        EXPECT_EQ(backwards(), expected) << what << ", walked backwards";
    };
    t->SetRange(V({1}), V({2}));
    walk("A in [1, 2]", {"1.1", "1.2", "2.1"});
    // The same key values on another index.
    t->SetIndexName("IX_BA");
    t->SetRange(V({1}), V({2}));
    walk("B in [1, 2]", {"1.1", "2.1", "1.2"});
    // The same bounds, the start now left out.
    t->SetRangeStart();
    t->FieldByName("B").SetAsInteger(1);
    t->SetKeyFieldCount(1);
    t->SetKeyExclusive(true);
    t->SetRangeEnd();
    t->FieldByName("B").SetAsInteger(2);
    t->SetKeyFieldCount(1);
    t->ApplyRange();
    walk("B in (1, 2]", {"1.2"});
    // Rows come and go under the same range.
    t->CancelRange();
    t->SetIndexName("IX_AB");
    t->SetRange(V({1}), V({2}));
    walk("A in [1, 2] again", {"1.1", "1.2", "2.1"});
    t->Insert();
    t->FieldByName("A").SetAsInteger(2);
    t->FieldByName("B").SetAsInteger(0);
    t->Post();
    t->First();
    t->Delete();
    walk("A in [1, 2] after an insert and a delete", {"1.2", "2.0", "2.1"});
    // Another index made changes nothing of what the range shows.
    t->Close();
    t->AddIndex("IX_B", "B", 0);
    t->Open();
    t->SetRange(V({1}), V({2}));
    walk("A in [1, 2] with one more index", {"1.2", "2.0", "2.1"});
}

// A reopened table starts with no key and no range, whichever key buffers
// the opens before took; a table restructured by another component in
// between (a longer record, so longer keys) searches with keys of its new
// length.
TEST_F(TableKeys, KeysAndRangesStartAfreshAtEveryOpenAtTheTablesKeyLength) {
    const RangeRows all{"1.1", "1.2", "2.1", "3.5", "4.0"};
    t->SetRange(V({1}), V({2}));
    EXPECT_EQ(AllRows(*t), (RangeRows{"1.1", "1.2", "2.1"}));
    t->Close();
    t->Open();
    EXPECT_EQ(AllRows(*t), all);
    ASSERT_TRUE(t->FindKey(V({3})));
    EXPECT_EQ(Row(*t), "3.5");
    t->Close();
    t->Open();
    EXPECT_EQ(AllRows(*t), all);
    t->SetRange(V({2}), V({3}));
    EXPECT_EQ(AllRows(*t), (RangeRows{"2.1", "3.5"}));
    t->Close();
    {
        auto other = TableOn("D", "AB", "IX_AB");
        other->FieldDefs().Update();
        other->RestructureFieldDefs().Add("WIDE", aftString, 200, false);
        other->RestructureIndexDefs().Clear();
        other->RestructureIndexDefs().Add("IX_AB", "A;B", 0);
        ASSERT_TRUE(other->RestructureTable());
    }
    t->FieldDefs().Clear();
    t->Open();
    ASSERT_NE(t->FindField("WIDE"), nullptr);
    EXPECT_EQ(AllRows(*t), all);
    t->SetRange(V({2}), V({4}));
    EXPECT_EQ(AllRows(*t), (RangeRows{"2.1", "3.5", "4.0"}));
    t->CancelRange();
    t->SetKey();
    t->FieldByName("A").SetAsInteger(1);
    t->FieldByName("B").SetAsInteger(2);
    ASSERT_TRUE(t->GotoKey());
    EXPECT_EQ(Row(*t), "1.2");
}

TEST_F(TableKeys, KeyPropertiesAndSearchesAreRefusedOutOfPlace) {
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const db::EDatabaseError& e) {
            return std::string(e.what());
        }
        return std::string("no database error");
    };
    EXPECT_NE(message([&] { t->KeyExclusive(); }).find(db::SNotEditing), std::string::npos);
    EXPECT_NE(message([&] { t->SetKeyFieldCount(1); }).find(db::SNotEditing), std::string::npos);
    t->SetKey();
    EXPECT_NE(message([&] { t->IndexFields(2); }).find(db::SFieldIndexError), std::string::npos);
    t->Cancel();
    t->SetIndexName("");
    EXPECT_NE(message([&] { t->FindKey(V({1})); }).find(db::SNoFieldIndexes), std::string::npos);
    EXPECT_NE(message([&] { t->SetRange(V({1}), V({2})); }).find(db::SNoFieldIndexes), std::string::npos);
    t->Close();
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->SetKey(); }), 10286);
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->GotoKey(); }), 10290);
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->GotoNearest(); }), 10291);
}

class MasterDetail : public TableKeys {
protected:
    void SetUp() override {
        TableKeys::SetUp();
        master = TableOn("D", "M", "PK_M");
        master->Open();
        source.SetDataSet(master.get());
        detail = TableOn("D", "DT", "IX_MN");
        detail->SetMasterSource(&source);
        detail->SetMasterFields("ID");
        detail->Open();
    }
    void TearDown() override {
        detail->Close();
        detail->SetMasterSource(nullptr);
        source.SetDataSet(nullptr);
    }
    RangeRows Details() { return AllRows(*detail, "MID", "N"); }

    std::unique_ptr<TVOZTable> master, detail;
    db::TDataSource source;
};

TEST_F(MasterDetail, TheDetailFollowsItsMaster) {
    EXPECT_EQ(Details(), (RangeRows{"1.1", "1.2"}));
    master->Next();
    EXPECT_EQ(Row(*detail, "MID", "N"), "2.1") << "on the first detail record";
    EXPECT_EQ(Details(), (RangeRows{"2.1"}));
    master->Last();
    EXPECT_EQ(Row(*detail, "MID", "N"), "3.1");
    EXPECT_EQ(Details(), (RangeRows{"3.1", "3.2", "3.3"}));
    EXPECT_EQ(detail->RecordCount(), 3);
}

TEST_F(MasterDetail, ANewDetailRecordStartsWithTheMastersValues) {
    master->Last();
    int32_t seen = -1;
    detail->OnNewRecord = [&](db::TDataSet& d) { seen = d.FieldByName("MID").AsInteger(); };
    detail->Insert();
    EXPECT_EQ(seen, 3);
    detail->FieldByName("N").SetAsInteger(4);
    detail->Post();
    EXPECT_EQ(Details(), (RangeRows{"3.1", "3.2", "3.3", "3.4"}));
}

// A detail that leaves its first read to its first reader and is put on
// another index before it: the switch sets the master's range on the new
// index without reading, and the first reader sees the master's details in
// the new order.
TEST_F(MasterDetail, AnIndexSwitchBeforeTheFirstReadReadsNothing) {
    detail->Close();
    detail->AddIndex("IX_MND", "MID;N", db::ixDescending);
    detail->SetDefersFirstRead(true);
    detail->Open();
    ASSERT_TRUE(detail->FirstReadPending());
    detail->SetIndexName("IX_MND");
    EXPECT_TRUE(detail->FirstReadPending()) << "the switch read the records of the index it left";
    EXPECT_EQ(Row(*detail, "MID", "N"), "1.2");
    EXPECT_EQ(Details(), (RangeRows{"1.2", "1.1"}));
}

TEST_F(MasterDetail, ClosingTheMasterCancelsTheDetailsRange) {
    master->Close();
    EXPECT_EQ(Details(), (RangeRows{"1.1", "1.2", "2.1", "3.1", "3.2", "3.3"}));
}

// master <- detail: the master cannot take a source whose data set is the
// detail, nor the detail one whose data set is the detail itself.
TEST_F(MasterDetail, ALinkBackToTheTableIsRefused) {
    db::TDataSource own;
    own.SetDataSet(detail.get());
    for (TVOZTable* table : {master.get(), detail.get()}) {
        std::string message;
        try {
            table->SetMasterSource(&own);
        } catch (const db::EDatabaseError& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(db::SCircularDataLink), std::string::npos) << message;
    }
    EXPECT_EQ(master->MasterSource(), nullptr);
    EXPECT_EQ(detail->MasterSource(), &source);
    own.SetDataSet(nullptr);
}

}  // namespace
}  // namespace voz_table_test
