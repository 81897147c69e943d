// The definitions a cursor reads: one unchangeable snapshot per table and
// definitions stamp, shared by every cursor on the table instead of copied
// into each; a change of the definitions makes a new one that every cursor
// takes at its next look, while a holder of the old one reads it unchanged;
// and what a snapshot is compared with (the definitions, not their count).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/disk/VOZDiskTableData.h"
#include "engine/storage/defs/VOZTableDefsSnapshot.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"

using namespace voz;
using namespace voz_local_test;

namespace {

// T's index list with one change made to its first index (PK_T on ID).
std::unique_ptr<TVOZIndexDefs> IndexesOfT(const std::function<void(TVOZIndexDef&)>& Change) {
    TVOZFieldDefs fields;
    auto indexes = std::make_unique<TVOZIndexDefs>();
    TableT(fields, *indexes);
    Change(*indexes->GetIndexDef(0));
    return indexes;
}

TEST(SameIndexDefinitions, EveryPartOfADefinitionCountsAndRunTimeStateDoesNot) {
    const auto plain = IndexesOfT([](TVOZIndexDef&) {});
    struct Case {
        const char* what;
        std::function<void(TVOZIndexDef&)> change;
        bool same;
    };
    const std::vector<Case> cases{
        {"name", [](TVOZIndexDef& d) { d.SetName("PK_U"); }, false},
        {"object id", [](TVOZIndexDef& d) { d.SetObjectID(d.ObjectID() + 1); }, false},
        {"unique", [](TVOZIndexDef& d) { d.SetUnique(false); }, false},
        {"primary", [](TVOZIndexDef& d) { d.SetPrimary(false); }, false},
        {"temporary", [](TVOZIndexDef& d) { d.SetTemporary(true); }, false},
        {"column's field", [](TVOZIndexDef& d) { d.GetIndexColumn(0)->SetFieldName(u"NAME"); }, false},
        {"column's direction", [](TVOZIndexDef& d) { d.GetIndexColumn(0)->SetDescending(true); }, false},
        {"column's case", [](TVOZIndexDef& d) { d.GetIndexColumn(0)->SetCaseInsensitive(true); }, false},
        {"column's size", [](TVOZIndexDef& d) { d.GetIndexColumn(0)->SetMaxIndexedSize(7); }, false},
        {"a column more", [](TVOZIndexDef& d) { d.SetColumnCount(2); }, false},
        {"root page", [](TVOZIndexDef& d) { d.SetRootPageNo(42); }, true},
        {"table state", [](TVOZIndexDef& d) { d.SetTableState(9); }, true},
        {"session", [](TVOZIndexDef& d) { d.SetSessionID(3); }, true},
        {"rebuild mark", [](TVOZIndexDef& d) { d.SetNeedRebuild(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto changed = IndexesOfT(c.change);
        EXPECT_EQ(SameIndexDefinitions(*plain, *changed), c.same);
        EXPECT_EQ(SameIndexDefinitions(*changed, *plain), c.same);
    }
    TVOZIndexDefs none;
    EXPECT_FALSE(SameIndexDefinitions(*plain, none));
}

TEST(SameFieldDefinitions, ANameTypeOrDefaultCountsAndAProjectionsFieldNumberDoesNot) {
    TVOZFieldDefs a, b;
    TVOZIndexDefs indexes;
    TableT(a, indexes);
    TableT(b, indexes);
    a.RecalcFieldOffsets();
    b.RecalcFieldOffsets();
    EXPECT_TRUE(SameFieldDefinitions(a, b));
    b.GetDef(1)->SetFieldNoReference(2);
    EXPECT_TRUE(SameFieldDefinitions(a, b));
    b.GetDef(1)->SetName("TITLE");
    EXPECT_FALSE(SameFieldDefinitions(a, b));
    b.GetDef(1)->SetName("NAME");
    b.GetDef(1)->SetFieldDefDataType(aftString, 30);
    EXPECT_FALSE(SameFieldDefinitions(a, b));
    b.GetDef(1)->SetFieldDefDataType(aftString, 20);
    b.GetDef(1)->DefaultValue().SetDataAsAnsiString("x");
    EXPECT_FALSE(SameFieldDefinitions(a, b));
}

TEST(TableDefsSnapshot, ItsFieldsAreLaidOutAndShownEachAtItsOwnPosition) {
    TVOZFieldDefs fields;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    TableT(fields, indexes);
    AddConstraintForIndex(*indexes.GetIndexDef(0), constraints);
    const TVOZTableDefsSnapshot snapshot(fields, indexes, constraints, 7);
    EXPECT_EQ(snapshot.Stamp(), 7u);
    fields.RecalcFieldOffsets();
    EXPECT_TRUE(snapshot.Matches(fields, indexes, constraints));
    for (int32_t i = 0; i < snapshot.Fields().GetCount(); ++i)
        EXPECT_EQ(snapshot.Fields().GetDef(i)->FieldNoReference(), i);
    // A copy: what the lists it was made from become is not its concern.
    fields.GetDef(0)->SetName("KEY");
    EXPECT_EQ(snapshot.Fields().GetDef(0)->Name(), "ID");
    EXPECT_FALSE(snapshot.Matches(fields, indexes, constraints));
    constraints.GetDef(0)->SetName("C_OTHER");
    EXPECT_FALSE(SameConstraintDefinitions(snapshot.Constraints(), constraints));
}

class CursorDefinitions : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("defs.voz");
        CreateDatabaseFile(path);
        session = Connected(path);
        CreateTableT(*session);
    }
    void TearDown() override { session->SetConnected(false); }

    static std::vector<std::string> Names(const TVOZMetaObjectDefs& Defs) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Defs.GetCount(); ++i) names.push_back(Defs.GetDef(i)->Name());
        return names;
    }

    voztest::TempFolder dir;
    std::string path;
    std::unique_ptr<TVOZLocalSession> session;
};

TEST_F(CursorDefinitions, CursorsOnOneTableReadOneSnapshotUntilTheDefinitionsChange) {
    TableCursor a(*session), b(*session);
    ASSERT_EQ(a.C.TableData(), b.C.TableData());
    // One set of lists for both cursors, the fields shown as they stand.
    EXPECT_EQ(a.C.FieldDefs(), b.C.FieldDefs());
    EXPECT_EQ(a.C.VisibleFieldDefs(), a.C.FieldDefs());
    EXPECT_EQ(a.C.ConstraintDefs(), b.C.ConstraintDefs());
    EXPECT_EQ(a.C.GetIndexDefs(), b.C.GetIndexDefs());
    const std::shared_ptr<const TVOZTableDefsSnapshot> before = a.C.TableData()->Definitions();
    EXPECT_EQ(&before->Fields(), a.C.FieldDefs());
    EXPECT_EQ(before->Stamp(), a.C.TableDefinitionsStamp());

    // An index added through one cursor: both see it at their next look,
    // in a new snapshot; the one held from before reads as it did.
    TVOZIndexDef byName;
    byName.SetName("IX_NAME");
    byName.AssignByNames({"NAME"}, {"ASC"}, {"CASE"});
    a.C.AddIndex(byName);
    EXPECT_EQ(Names(*b.C.GetIndexDefs()), (std::vector<std::string>{"PK_T", "IX_NAME"}));
    EXPECT_EQ(a.C.GetIndexDefs(), b.C.GetIndexDefs());
    EXPECT_EQ(Names(before->Indexes()), (std::vector<std::string>{"PK_T"}));
    EXPECT_NE(a.C.TableData()->Definitions(), before);

    // A field renamed: the other cursor's lists are made again from the
    // new snapshot when its component asks.
    a.C.RenameField("NAME", "TITLE");
    b.C.InternalInitFieldDefs();
    EXPECT_EQ(Names(*b.C.VisibleFieldDefs()), (std::vector<std::string>{"ID", "TITLE", "PHOTO"}));
    EXPECT_EQ(Names(before->Fields()), (std::vector<std::string>{"ID", "NAME", "PHOTO"}));

    // Dropped again: the index is gone from both.
    a.C.DeleteIndex("IX_NAME");
    EXPECT_EQ(Names(*b.C.GetIndexDefs()), (std::vector<std::string>{"PK_T"}));
    EXPECT_EQ(b.Insert(1, "one", 0), 0);
}

TEST_F(CursorDefinitions, AClosedCursorReadsEmptyListsAndTheNextOpenTheTablesAgain) {
    TableCursor a(*session);
    a.C.CloseTable();
    EXPECT_EQ(a.C.FieldDefs()->GetCount(), 0);
    EXPECT_EQ(a.C.VisibleFieldDefs()->GetCount(), 0);
    EXPECT_EQ(a.C.GetIndexDefs()->GetCount(), 0);
    EXPECT_EQ(a.C.ConstraintDefs()->GetCount(), 0);
    {
        TableCursor b(*session);
        b.C.RenameField("NAME", "TITLE");
    }
    a.C.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    a.C.InternalInitFieldDefs();
    EXPECT_EQ(Names(*a.C.FieldDefs()), (std::vector<std::string>{"ID", "TITLE", "PHOTO"}));
    EXPECT_EQ(Names(*a.C.GetIndexDefs()), (std::vector<std::string>{"PK_T"}));
}

// The pages of temporary indexes are a manager of their own, made when
// the first temporary index of the open table wants them rather than at
// every open; the index made reads in its order, and the table opened again
// has none until it makes one again.
TEST_F(CursorDefinitions, ATemporaryIndexMakesItsPagesWhenFirstMade) {
    {
        TableCursor a(*session);
        auto* disk = dynamic_cast<TVOZDiskTableData*>(a.C.TableData());
        ASSERT_NE(disk, nullptr);
        for (const auto& [id, name] : std::vector<std::pair<int32_t, std::string>>{{1, "c"}, {2, "a"}, {3, "b"}})
            ASSERT_EQ(a.Insert(id, name, 0), 0);
        EXPECT_EQ(disk->TemporaryPageManager(), nullptr);
        bool created = false;
        const std::string index = a.C.FindOrCreateIndex({"NAME"}, {"ASC"}, {"CASE"}, created);
        ASSERT_TRUE(created);
        EXPECT_NE(disk->TemporaryPageManager(), nullptr);
        a.C.SetIndexName(index);
        a.First();
        std::vector<int32_t> ids;
        while (a.Next() == grrOK) ids.push_back(a.Id());
        EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 1}));
    }
    TableCursor b(*session);
    EXPECT_EQ(dynamic_cast<TVOZDiskTableData*>(b.C.TableData())->TemporaryPageManager(), nullptr);
    EXPECT_EQ(Names(*b.C.GetIndexDefs()), (std::vector<std::string>{"PK_T"}));
}

// Index definitions changed where the table keeps them without the stamp
// moving (same count, another column): a debug build stops at the next
// look instead of serving the snapshot of before.
TEST_F(CursorDefinitions, IndexDefinitionsChangedBehindTheStampStopADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "kept definitions are compared with the table's in a debug build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto behindItsBack = [&] {
        TableCursor a(*session);
        a.C.GetIndexDefs();
        a.C.TableData()->IndexManager()->IndexDefs().GetIndexDef(0)->GetIndexColumn(0)->SetDescending(true);
        a.C.GetIndexDefs();
    };
    EXPECT_DEATH(behindItsBack(), "kept index definitions differ");
#endif
}

// The same for the field lists a cursor keeps between two asks: a field's
// default changed where the table keeps it, names, types and sizes left as
// they were.
TEST_F(CursorDefinitions, FieldDefinitionsChangedBehindTheStampStopADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "kept definitions are compared with the table's in a debug build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto behindItsBack = [&] {
        TableCursor a(*session);
        a.C.TableData()->FieldManager()->FieldDefs().GetDef(1)->DefaultValue().SetDataAsAnsiString("x");
        a.C.InternalInitFieldDefs();
    };
    EXPECT_DEATH(behindItsBack(), "kept field lists differ");
#endif
}

}  // namespace
