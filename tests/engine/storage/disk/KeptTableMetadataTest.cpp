// A table's definitions parsed from its metadata file are kept with the
// file's kept bytes (VOZDiskTableMetadata.cpp): an open of the same
// committed state copies them instead of parsing, and shares the kept
// lists as its definitions snapshot. What an open sees is what a parse
// gives; a parse is kept only with the very bytes it was made of and goes
// with them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "TableConnectionFixture.h"
#include "engine/storage/core/VOZConstraintManager.h"
#include "engine/storage/defs/VOZTableDefsSnapshot.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/disk/VOZKeptInternalFiles.h"

namespace voz_kept_metadata_test {
namespace {

using namespace voz;
using voz_tableconn_test::TableConnection;

// A parse of some size, for the store's own rules.
class FakeParse final : public TVOZKeptParse {
public:
    explicit FakeParse(size_t Size) : FSize(Size) {}
    // Footprint is all the store learns of a parse's size, so a FakeParse(100) kept under the
    // matching stamp raises Bytes() by exactly 100 below.
    size_t Footprint() const override { return FSize; }

private:
    size_t FSize;
};

// Device, inode, database id, page size and page type are fixed, so two stamps from here differ
// only in which internal file (StartPageNo) or which committed state (CommitId) they name.
TVOZKeptFileStamp StampOf(int32_t StartPageNo, uint64_t CommitId) {
    TVOZKeptFileStamp s;
    s.File = rtl::FileId{1, 2};
    s.DatabaseId = 7;
    s.CommitId = CommitId;
    s.PageSize = 4096;
    s.StartPageNo = StartPageNo;
    s.PageType = 3;
    return s;
}

// Plain and Stored are both set to the byte count, so the same vector serves as the kept bytes and
// as what a parse is claimed to be made of.
TVOZKeptFile ContentOf(std::vector<uint8_t> Bytes) {
    TVOZKeptFile f;
    f.Plain = f.Stored = static_cast<int32_t>(Bytes.size());
    f.Bytes = std::move(Bytes);
    return f;
}

TEST(KeptParseStoreTest, AParseIsTakenOnlyWithTheBytesItWasMadeOfAndGoesWithThem) {
    TVOZKeptInternalFiles store;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    store.Fill(StampOf(10, 1), ContentOf(bytes));
    // Taken after the fill, so any later growth of Bytes() is the parse alone.
    const size_t before = store.Bytes();

    struct Case {
        const char* Name;
        TVOZKeptFileStamp KeptUnder;
        std::vector<uint8_t> MadeOf;
        bool Kept;
    };
    // The matching case comes last, so each refused case is checked against an entry that holds no
    // parse yet.
    const std::vector<Case> cases = {
        {"other bytes than the kept ones", StampOf(10, 1), {1, 2, 3, 5}, false},
        {"another state of the file", StampOf(10, 2), bytes, false},
        {"another internal file", StampOf(11, 1), bytes, false},
        {"the bytes under their stamp", StampOf(10, 1), bytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        store.KeepParse(c.KeptUnder, c.MadeOf, std::make_shared<FakeParse>(100));
        std::shared_ptr<const TVOZKeptParse> parse;
        // The entry is always found by its own stamp; the out pointer shows separately whether a
        // parse came with it.
        ASSERT_NE(store.Take(StampOf(10, 1), &parse), nullptr);
        EXPECT_EQ(parse != nullptr, c.Kept);
        // Worked numbers: bytes {1, 2, 3, 4} are filled, Bytes() is `before`; the refused cases
        // leave it there, and the last case raises it to before + 100.
        EXPECT_EQ(store.Bytes(), before + (c.Kept ? 100u : 0u)) << "a parse counts against the bound";
    }
    // Another state of the same internal file filled: the parse goes with
    // the bytes it was made of.
    store.Fill(StampOf(10, 2), ContentOf({9, 9}));
    std::shared_ptr<const TVOZKeptParse> parse;
    // Page 10 now holds commit 2, so the commit-1 stamp misses, the store keeping one state per
    // internal file.
    EXPECT_EQ(store.Take(StampOf(10, 1), &parse), nullptr);
    ASSERT_NE(store.Take(StampOf(10, 2), &parse), nullptr);
    EXPECT_EQ(parse, nullptr);
    // A parse too large for the store pushes its own entry out.
    store.KeepParse(StampOf(10, 2), {9, 9}, std::make_shared<FakeParse>(TVOZKeptInternalFiles::MaxBytes + 1));
    // The parse cannot fit within MaxBytes, so the entry holding it is dropped with its bytes
    // rather than the bound being exceeded.
    EXPECT_EQ(store.Take(StampOf(10, 2)), nullptr);
    EXPECT_LE(store.Bytes(), TVOZKeptInternalFiles::MaxBytes);
}

TEST(TableDefsSnapshotTest, ASnapshotSharingAnothersListsShowsThemUnderItsOwnStampAndKeepsThem) {
    TVOZFieldDefs fields;
    TVOZFieldDef* id = fields.AddCreated();
    id->SetName("ID");
    id->SetFieldDefDataType(aftInteger, 0);
    // Laid out as a snapshot lays its fields out.
    fields.RecalcFieldOffsets();
    TVOZIndexDefs indexes;
    indexes.AddCreated()->SetName("PK");
    TVOZConstraintDefs constraints;
    constraints.AddNotNull()->SetName("NN");
    // Stamp 0 here; the snapshot made from it below is given stamp 42 and must report that one
    // while sharing this snapshot's lists.
    auto of = std::make_shared<const TVOZTableDefsSnapshot>(fields, indexes, constraints, 0);
    const TVOZFieldDefs* lists = &of->Fields();
    const TVOZTableDefsSnapshot shared(std::move(of), 42);
    EXPECT_EQ(shared.Stamp(), 42u);
    EXPECT_EQ(&shared.Fields(), lists) << "shared, not copied";
    EXPECT_TRUE(shared.Matches(fields, indexes, constraints));
    // Checks that the offsets laid out by RecalcFieldOffsets come through the shared lists
    // unchanged.
    EXPECT_EQ(shared.Fields().GetDef(0)->FieldNoReference(), 0);
    EXPECT_EQ(shared.Indexes().GetIndexDef(0)->Name(), "PK");
    EXPECT_EQ(shared.Constraints().GetDef(0)->Name(), "NN");
}

class KeptTableMetadataTest : public ::testing::Test {
protected:
    // Each test starts from a fresh database with table T, its indexes PK_T and IX_NAME and rows 1
    // to 3, all committed and closed.
    void SetUp() override {
        ASSERT_NE(KeptInternalFiles(), nullptr);
        TVOZDiskDatabaseData creator;
        creator.SetDatabaseName(path);
        creator.CreateDatabase();
        TableConnection c(path, false);
        c.CreateTable();
        c.OpenTable();
        for (int32_t id = 1; id <= 3; ++id) ASSERT_TRUE(c.Insert(id, "row" + std::to_string(id)));
    }

    // One open of T: what it shows and whether it took a kept parse.
    struct Opened {
        std::vector<std::string> Fields;
        std::vector<std::string> Indexes;
        std::vector<int32_t> RootPages;
        std::vector<int32_t> Rows;
        std::shared_ptr<const TVOZTableDefsSnapshot> Definitions;
        uint64_t Stamp = 0;
        bool TookParse = false;
    };
    // Then runs on the still open table before Close, so a change it makes is committed through
    // this very open.
    Opened Open(const std::function<void(TableConnection&)>& Then = nullptr) {
        const uint64_t before = KeptInternalFiles()->Counts().ParseHits;
        Opened o;
        TableConnection c(path, false);
        c.OpenTable();
        // ParseHits is compared around OpenTable alone, so TookParse tells whether this open
        // copied a kept parse instead of parsing the metadata file.
        o.TookParse = KeptInternalFiles()->Counts().ParseHits != before;
        o.Definitions = c.table->Definitions();
        o.Stamp = c.table->DefinitionsStamp();
        const TVOZFieldDefs& fields = c.table->FieldManager()->FieldDefs();
        for (int32_t i = 0; i < fields.GetCount(); ++i) o.Fields.push_back(fields.GetDef(i)->Name());
        const TVOZIndexDefs& indexes = c.table->IndexManager()->IndexDefs();
        for (int32_t i = 0; i < indexes.GetCount(); ++i) {
            o.Indexes.push_back(indexes.GetIndexDef(i)->Name());
            o.RootPages.push_back(indexes.GetIndexDef(i)->RootPageNo());
        }
        o.Rows = c.Ids(c.IndexID("PK_T"));
        if (Then) Then(c);
        c.Close();
        return o;
    }

    voztest::TempFolder dir;
    std::u16string path = dir.WidePath("db.voz");
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

// The first open parses and keeps the result; the second and third copy it.
TEST_F(KeptTableMetadataTest, OpensOfOneCommittedStateParseOnceAndShareTheListsUnderStampsOfTheirOwn) {
    const Opened first = Open();
    const Opened second = Open();
    const Opened third = Open();
    EXPECT_TRUE(second.TookParse);
    EXPECT_TRUE(third.TookParse);
    for (const Opened* o : {&second, &third}) {
        EXPECT_EQ(o->Fields, first.Fields);
        EXPECT_EQ(o->Indexes, first.Indexes);
        EXPECT_EQ(o->RootPages, first.RootPages);
        EXPECT_EQ(o->Rows, (std::vector<int32_t>{1, 2, 3}));
        // Each table its own stamp, the lists the kept ones.
        EXPECT_EQ(o->Definitions->Stamp(), o->Stamp);
        // A stamp belongs to each open's table, never to the kept parse, so even opens sharing
        // lists carry different stamps.
        EXPECT_NE(o->Stamp, first.Stamp);
        EXPECT_TRUE(o->Definitions->Matches(first.Definitions->Fields(), first.Definitions->Indexes(),
                                            first.Definitions->Constraints()));
    }
    EXPECT_NE(second.Stamp, third.Stamp);
    // Both took the same kept parse, so their snapshots point at one field list object.
    EXPECT_EQ(&second.Definitions->Fields(), &third.Definitions->Fields());
}

TEST_F(KeptTableMetadataTest, AChangeOfTheDefinitionsIsSeenByTheNextOpenAndItsOwnTableMovesOnFromTheKeptLists) {
    Open();
    ASSERT_TRUE(Open().TookParse);
    // An open that took the parse changes the definitions: its own table
    // shows the change at once, and the next open reads the new state.
    const Opened changer = Open([](TableConnection& c) {
        TVOZIndexDefs defs;
        TVOZIndexDef* def = defs.AddCreated();
        def->SetName("IX_NEW");
        def->AssignByNames({"NAME", "ID"}, {"ASC", "ASC"}, {"CASE", "CASE"});
        // Held across AddIndex to show the kept lists are not edited in place: the table moves to
        // a new snapshot with its own lists and a new stamp.
        const std::shared_ptr<const TVOZTableDefsSnapshot> before = c.table->Definitions();
        c.table->AddIndex(*def, c.cursor.get());
        const std::shared_ptr<const TVOZTableDefsSnapshot> after = c.table->Definitions();
        EXPECT_NE(after->Stamp(), before->Stamp());
        EXPECT_NE(&after->Indexes(), &before->Indexes());
        ASSERT_EQ(after->Indexes().GetCount(), 3);
        EXPECT_EQ(after->Indexes().GetIndexDef(2)->Name(), "IX_NEW");
        EXPECT_EQ(before->Indexes().GetCount(), 2) << "the kept lists stay as they were";
    });
    EXPECT_TRUE(changer.TookParse);
    const Opened next = Open();
    // The change committed a new state, so this open finds no matching parse and parses the file
    // again.
    EXPECT_FALSE(next.TookParse);
    EXPECT_EQ(next.Indexes, (std::vector<std::string>{"PK_T", "IX_NAME", "IX_NEW"}));
    const Opened again = Open();
    // The parse made by the previous open is kept and taken here, with the same indexes and root
    // pages.
    EXPECT_TRUE(again.TookParse);
    EXPECT_EQ(again.Indexes, next.Indexes);
    EXPECT_EQ(again.RootPages, next.RootPages);
}

// A default that is an expression: what the SQL engine would parse.
class FixedValueExpression : public TVOZExpression {
public:
    // Accepts any text as a default expression, so the engine builds an expression object without
    // a real SQL engine behind it.
    bool ParseForDefaultValueExpression(const std::u16string&) override { return true; }
    TVOZVariant* GetValue(bool) override { return &value; }
    bool GetResult() override { return true; }
    bool IsEmpty() const override { return false; }
    TVOZVariant value;
};

TEST_F(KeptTableMetadataTest, ATableWhoseDefaultIsAnExpressionKeepsNoParseAndShowsItsDefaultAtEveryOpen) {
    TVOZExpressionServices services;
    services.CreateExpression = [] { return std::unique_ptr<TVOZExpression>(std::make_unique<FixedValueExpression>()); };
    // Only the text SEVEN() counts as non-constant, so field 1 is the one field with an expression
    // default.
    services.IsNonConstantExpression = [](const TVOZVariant& v) { return v.GetDataAsAnsiString() == "SEVEN()"; };
    // RegisterExpressionServices hands back the services it replaced; the destructor registers
    // them again when the test leaves, even after a failed assertion.
    struct Restore {
        TVOZExpressionServices Saved;
        ~Restore() { RegisterExpressionServices(Saved); }
    } restore{RegisterExpressionServices(services)};
    const std::u16string other = dir.WidePath("expr.voz");
    {
        TVOZDiskDatabaseData creator;
        creator.SetDatabaseName(other);
        creator.CreateDatabase();
        TableConnection c(other, false);
        auto cursor = c.NewCursor();
        // The table data from CreateTableData is released with FreeTableData on both the normal
        // and the throwing path.
        auto* t = static_cast<TVOZDiskTableData*>(c.db.CreateTableData(cursor.get()));
        TVOZFieldDefs fields;
        // Field 1's definitions start as the cursor's own and only gain the expression default.
        fields.Assign(*cursor->FieldDefs());
        fields.GetDef(1)->DefaultValue().SetAsAnsiString("SEVEN()");
        fields.GetDef(1)->CreateDefaultValueExprIfNeeded();
        TVOZIndexDefs indexes;
        TVOZConstraintDefs constraints;
        try {
            t->CreateTable(cursor.get(), fields, indexes, constraints);
        } catch (...) {
            c.db.FreeTableData(t);
            throw;
        }
        c.db.FreeTableData(t);
    }
    // Three opens are made so that a parse kept by any one of them would be taken by the next;
    // ParseHits must stay unchanged at each.
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE(open);
        const uint64_t before = KeptInternalFiles()->Counts().ParseHits;
        TableConnection c(other, false);
        c.OpenTable();
        EXPECT_EQ(KeptInternalFiles()->Counts().ParseHits, before);
        const TVOZFieldDef& name = *c.table->FieldManager()->FieldDefs().GetDef(1);
        EXPECT_EQ(name.DefaultValue().GetDataAsAnsiString(), "SEVEN()");
        // The expression object is rebuilt at every open, since no kept parse carries it.
        EXPECT_NE(name.DefaultValueExpr(), nullptr);
        c.Close();
    }
}

}  // namespace
}  // namespace voz_kept_metadata_test
