// A plan's result table whose open makes it and whose close drops it: gone
// after its close however its cursor was used meanwhile, after the
// component goes without a close, kept only when told to outlive its
// close, and never another's table of the same name.
#include <functional>

#include "engine/sql/plan/VOZAOTempTables.h"
#include "engine/sql/plan/VOZResultTable.h"
#include "engine/sql/plan/VOZResultTableKeep.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "tests/engine/sql/plan/PlanFixture.h"

namespace {

using namespace voz_plan_test;

bool TemporaryTableExists(const std::string& Name) {
    TVOZTable probe;
    probe.SetTemporary(true);
    probe.SetTableName(Name);
    return probe.Exists();
}

// A result table of two columns, made by its open.
std::unique_ptr<TVOZResultTable> MadeAtOpen() {
    auto table = std::make_unique<TVOZResultTable>();
    table->SetTemporary(true);
    table->SetTableName(NewTemporaryTableName(*table));
    table->AdvFieldDefs().Add("ID", aftInteger);
    table->AdvFieldDefs().Add("NAME", aftWideString, 20);
    table->MakeAtOpen();
    return table;
}

void AddRow(TVOZTable& Table, int32_t Id) {
    Table.Append();
    Table.FieldByName("ID").SetAsInteger(Id);
    Table.FieldByName("NAME").SetAsString("n" + std::to_string(Id));
    Table.Post();
}

TEST_F(PlanTest, ResultTableLivesWithItsCursor) {
    struct TCase {
        const char* Name;
        // What happens to the open table before it goes.
        std::function<void(TVOZResultTable&)> Meanwhile;
        // How it goes: closed, or the component freed without a close.
        bool Freed;
        bool ThereAfter;
    };
    const TCase cases[] = {
        {"opened, filled and closed", [](TVOZResultTable&) {}, false, false},
        {"freed open", [](TVOZResultTable&) {}, true, false},
        // A query that shows the result reads its definitions through the
        // same cursor and sets the cursor's design mode from its own.
        {"read through by another data set",
         [](TVOZResultTable& T) { T.Handle()->SetIsDesignMode(false); }, false, false},
        {"set to outlive its close", [](TVOZResultTable& T) { T.OutliveClose(); }, false, true},
        {"set to outlive its close, then freed", [](TVOZResultTable& T) { T.OutliveClose(); }, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TVOZResultTable> table = MadeAtOpen();
        const std::string name = table->TableName();
        EXPECT_FALSE(TemporaryTableExists(name)) << "made before its open";
        table->Open();
        EXPECT_TRUE(TemporaryTableExists(name));
        AddRow(*table, 1);
        AddRow(*table, 2);
        EXPECT_EQ(table->RecordCount(), 2);
        EXPECT_EQ(table->FieldByName("NAME").AsString(), "n2");
        c.Meanwhile(*table);
        if (c.Freed) {
            table.reset();
        } else {
            table->Close();
            EXPECT_EQ(table->GoesWithClose(), !c.ThereAfter);
        }
        EXPECT_EQ(TemporaryTableExists(name), c.ThereAfter);
        if (!c.ThereAfter) continue;
        // Dropped as any other then, opened again or not.
        TVOZTable reopened;
        reopened.SetTemporary(true);
        reopened.SetTableName(name);
        reopened.Open();
        EXPECT_EQ(reopened.RecordCount(), 2);
        DropTemporaryResultTable(reopened);
        EXPECT_FALSE(TemporaryTableExists(name));
    }
}

TEST_F(PlanTest, ResultTableNeverOpensAnotherTableOfItsName) {
    TVOZTable other;
    other.SetTemporary(true);
    other.SetTableName(NewTemporaryTableName(other));
    other.AdvFieldDefs().Add("X", aftInteger);
    other.CreateTable();
    other.Open();
    other.Append();
    other.FieldByName("X").SetAsInteger(7);
    other.Post();
    other.Close();

    auto table = std::make_unique<TVOZResultTable>();
    table->SetTemporary(true);
    table->SetTableName(other.TableName());
    table->AdvFieldDefs().Add("ID", aftInteger);
    table->MakeAtOpen();
    try {
        table->Open();
        FAIL() << "another table's name was taken";
    } catch (const EVOZException& e) {
        EXPECT_EQ(e.NativeError, 30454);
    }
    EXPECT_FALSE(table->Active());
    // Nothing of the other table goes with this one.
    DropTemporaryResultTable(*table);
    table.reset();
    other.Open();
    EXPECT_EQ(other.RecordCount(), 1);
    EXPECT_EQ(other.FieldByName("X").AsInteger(), 7);
    other.Close();
    other.DeleteTable();
}

}  // namespace
