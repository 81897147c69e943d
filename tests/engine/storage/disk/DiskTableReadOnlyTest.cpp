// A single-user database that one process holds, opened by a second
// process: the second one reads the tables, and every change it tries at
// table level (records, the table, its definitions, a new table) is refused
// with 20212 before anything is written; the file stays byte for byte as
// it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "TableConnectionFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_tableconn_test {
namespace {

using voz_test::NativeErrorOf;
using voztest::RunInChild;

// A named change attempted on the reader's connection. The child expects each one to throw 20212
// with "read-only" in its message.
struct Change {
    const char* Name;
    std::function<void(TableConnection&)> Try;
};

TEST(DiskTableReadOnlyTest, ASecondProcessOfAHeldSingleUserFileReadsTablesButChangesNothing) {
    voztest::TempFolder dir;
    const std::u16string path = dir.WidePath("db.voz");
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard(sleeper);
    {
        // The creator and the first connection live only inside this block, so T and its five rows
        // are written and the connection is closed before the holder opens the file.
        TVOZDiskDatabaseData creator;
        creator.SetDatabaseName(path);
        creator.CreateDatabase();
        TableConnection a(path, false);
        a.CreateTable();
        a.OpenTable();
        for (int32_t id = 1; id <= 5; ++id) ASSERT_TRUE(a.Insert(id, "row" + std::to_string(id)));
    }
    // The holder stays connected for the whole test, so the child finds the file held.
    TableConnection holder(path, false);
    ASSERT_TRUE(holder.db.SingleUserConnected());
    holder.OpenTable();
    auto fileBytes = [&] {
        std::ifstream in(dir.Path("db.voz"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The bytes are taken after the holder opened its table, so only the child's actions can
    // change them.
    const std::string before = fileBytes();

    const std::vector<Change> changes = {
        {"insert", [](TableConnection& c) { c.Insert(6, "six"); }},
        {"update",
         [](TableConnection& c) {
             c.UseIndex(c.IndexID("PK_T"));
             c.SetKey(3);
             // If key 3 is not found, the lambda returns without an error, so the check below
             // counts this change as not refused.
             if (!c.table->FindKey(c.cursor.get(), scEqual)) return;
             c.table->GetRecordBuffer(c.cursor.get(), grmCurrent);
             // The current record is copied to the edit buffer before Fill overwrites it, so
             // UpdateRecord has both the old and the new values.
             std::copy(c.record.begin(), c.record.end(), c.edit.begin());
             c.Fill(c.record.data(), 3, "changed");
             c.table->UpdateRecord(c.cursor.get());
         }},
        {"delete",
         [](TableConnection& c) {
             c.UseIndex(c.IndexID("PK_T"));
             c.SetKey(2);
             if (!c.table->FindKey(c.cursor.get(), scEqual)) return;
             c.table->GetRecordBuffer(c.cursor.get(), grmCurrent);
             c.table->DeleteRecord(c.cursor.get());
         }},
        {"empty table", [](TableConnection& c) { c.table->EmptyTable(c.cursor.get()); }},
        {"rename table", [](TableConnection& c) { c.table->RenameTable("V", c.cursor.get()); }},
        {"delete table", [](TableConnection& c) { c.table->DeleteTable(c.cursor.get(), true); }},
        {"rename field", [](TableConnection& c) { c.table->RenameField("NAME", "TITLE"); }},
        {"add index",
         [](TableConnection& c) {
             TVOZIndexDefs defs;
             TVOZIndexDef* def = defs.AddCreated();
             def->SetName("IX_BOTH");
             def->AssignByNames({"NAME", "ID"}, {"ASC", "ASC"}, {"CASE", "CASE"});
             c.table->AddIndex(*def, c.cursor.get());
         }},
        {"create table",
         [](TableConnection& c) {
             auto u = c.NewCursor();
             u->SetTableName("U");
             auto* t = static_cast<TVOZDiskTableData*>(c.db.CreateTableData(u.get()));
             TVOZFieldDefs fields;
             fields.Assign(*u->FieldDefs());
             TVOZIndexDefs indexes;
             TVOZConstraintDefs constraints;
             // The table data is freed whether CreateTable throws or not, so a refused create
             // leaves no table data behind.
             try {
                 t->CreateTable(u.get(), fields, indexes, constraints);
             } catch (...) {
                 c.db.FreeTableData(t);
                 throw;
             }
             c.db.FreeTableData(t);
         }},
    };

    // One bit of the exit status per failed check, so that a failure names
    // itself.
    const int status = RunInChild([&] {
        // Failure bits: 1 not read-only, 2 first read wrong, 4 a change not refused, 8 a count off
        // after a change, 16 reads wrong after all changes, 32 unexpected table list.
        int failed = 0;
        TableConnection reader(path, false);
        if (!reader.db.ReadOnly() || !reader.session.ReadOnly()) failed |= 1;
        reader.OpenTable();
        const std::vector<int32_t> rows{1, 2, 3, 4, 5};
        if (reader.Ids(reader.IndexID("PK_T")) != rows) failed |= 2;
        for (const Change& change : changes) {
            std::string message;
            if (NativeErrorOf([&] { change.Try(reader); }, &message) != 20212 ||
                message.find("read-only") == std::string::npos) {
                std::fprintf(stderr, "%s was not refused as read-only: %s\n", change.Name, message.c_str());
                failed |= 4;
            }
            // The count is checked after each change, so a change that got partly through shows up
            // at once.
            if (reader.table->GetRecordCount(reader.cursor.get()) != 5) failed |= 8;
        }
        // Both index order and physical order (-1) must still give the five rows.
        if (reader.Ids(reader.IndexID("PK_T")) != rows || reader.Ids(-1) != rows) failed |= 16;
        std::vector<std::string> tables;
        reader.session.GetTablesList(tables);
        // Only T is listed, so the refused create added no U.
        if (tables != std::vector<std::string>{"T"}) failed |= 32;
        reader.Close();
        return failed;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileBytes(), before) << "the read-only process changed the file";

    // The holder itself still changes the table.
    EXPECT_TRUE(holder.Insert(6, "six"));
    // Five rows from the creator plus the holder's sixth.
    EXPECT_EQ(holder.table->GetRecordCount(holder.cursor.get()), 6);
}

}  // namespace
}  // namespace voz_tableconn_test
