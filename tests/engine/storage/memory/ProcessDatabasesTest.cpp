// "MEMORY" and "TEMP" as the database components reach them: present from
// start-up in the list of open databases, through a local session and a
// local cursor per open table.
#include <gtest/gtest.h>

#include "engine/storage/VOZTemporaryEngine.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"

using namespace voz;
using namespace voz_local_test;

namespace {

// Only the database name is set, not a file name, so the connect attaches the session to the
// process database of that name, as the first test checks through DatabaseData(). The caller owns
// the returned session.
std::unique_ptr<TVOZLocalSession> ProcessSession(const std::string& Name) {
    auto s = std::make_unique<TVOZLocalSession>();
    s->SetDatabaseName(Name);
    s->SetConnected(true);
    return s;
}

// Deletes the table through a cursor, so that the process-wide database is
// as it was for the next test.
void DropTable(TVOZLocalSession& Session, const std::string& Name) {
    TVOZLocalCursor c;
    c.SetSession(&Session);
    c.SetTableName(Name);
    c.DeleteTable();
}

// Both process databases are found by name with their concrete types, "MEMORY" at index 0 and
// "TEMP" at index 1 of the list. A process database also stays listed after its only session here
// disconnects.
TEST(ProcessDatabases, MemoryAndTempAreListedFromStartUp) {
    TVOZDatabaseData* memory = DBDataList().FindProcessDatabase("MEMORY");
    TVOZDatabaseData* temp = DBDataList().FindProcessDatabase("TEMP");
    ASSERT_NE(dynamic_cast<TVOZMemoryDatabaseData*>(memory), nullptr);
    ASSERT_NE(dynamic_cast<TVOZTemporaryDatabaseData*>(temp), nullptr);
    EXPECT_EQ(DBDataList().Item(0), memory) << "\"MEMORY\" first";
    EXPECT_EQ(DBDataList().Item(1), temp);
    auto s = ProcessSession("MEMORY");
    EXPECT_EQ(s->DatabaseData(), memory);
    // File databases leave the list with their last session, as LocalSessionTest shows; a process
    // database does not.
    s->SetConnected(false);
    EXPECT_TRUE(DBDataList().Contains(memory)) << "stays for the process's life";
}

TEST(ProcessDatabases, AMemoryTableThroughTheLocalCursorOutlivesItsCursors) {
    auto s = ProcessSession("MEMORY");
    CreateTableT(*s, "MT");
    {
        TableCursor t(*s, "MT");
        // Photo sizes follow id % 3. The six multiples of 3 in 1..20 get size 0, so 14 records
        // hold a BLOB; that 14 is the count checked further on.
        for (int32_t id = 1; id <= 20; ++id) ASSERT_EQ(t.Insert(id, "n" + std::to_string(id), id % 3 ? 500 + id : 0), 0);
    }
    {
        // This cursor is opened on the "PK_T" index, so Next steps through ids 1..20 in order,
        // matching the running `expected`.
        TableCursor t(*s, "MT", "PK_T");
        int32_t expected = 1;
        while (t.Next() == grrOK) {
            ASSERT_EQ(t.Id(), expected);
            if (expected % 3) {
                // Only ids that got a non-zero photo size are read back, built as Photo(500 + id,
                // id).
                EXPECT_EQ(t.ReadPhoto(), Photo(500 + expected, static_cast<uint32_t>(expected)));
            }
            ++expected;
        }
        EXPECT_EQ(expected, 21) << "the records stayed after their cursor closed";

        // A BLOB edit that is cancelled leaves the stored value readable.
        t.First();
        // First puts the cursor before the first record, so one Next lands on id 1, whose stored
        // photo is Photo(501, 1).
        ASSERT_EQ(t.Next(), grrOK);
        ASSERT_EQ(t.Edit(), 0);
        t.WritePhoto(Photo(3000, 99), false);
        t.Cancel();
        // The static_cast relies on a table of the "MEMORY" database having TVOZMemoryTableData
        // behind it. The reference is taken once and read again after the posted edit.
        const auto& blobs = static_cast<TVOZMemoryTableData*>(t.C.TableData())->Blobs();
        // 14 is the number of ids in 1..20 that are not multiples of 3, so the cancelled write
        // left no extra BLOB behind.
        EXPECT_EQ(blobs.Count(), 14) << "the value written for the cancelled edit is freed";
        ASSERT_EQ(t.Current(), grrOK);
        EXPECT_EQ(t.ReadPhoto(), Photo(501, 1));
        // And one that is posted replaces it.
        ASSERT_EQ(t.Edit(), 0);
        t.WritePhoto(Photo(3000, 99), false);
        ASSERT_EQ(t.PostEdit(), 0);
        // Still 14 after posting: id 1's new photo replaced its old BLOB instead of adding one.
        EXPECT_EQ(blobs.Count(), 14) << "the posted value took the old one's place";
        ASSERT_EQ(t.Current(), grrOK);
        EXPECT_EQ(t.ReadPhoto(), Photo(3000, 99));
    }
    // "MEMORY" outlives every session, so a table left here would still exist in later tests.
    DropTable(*s, "MT");
    EXPECT_FALSE(s->TableExists("MT"));
}

TEST(ProcessDatabases, TransactionsOnMemoryAndTempAreRefused) {
    for (const char* name : {"MEMORY", "TEMP"}) {
        auto s = ProcessSession(name);
        // The same native code, 10445, comes for both names, and no transaction is left open after
        // the refusal.
        EXPECT_EQ(NativeCode([&] { s->StartTransaction(); }), 10445) << name;
        EXPECT_FALSE(s->InTransaction()) << name;
    }
}

TEST(ProcessDatabases, ATemporaryTableTakesInsertsAndRefusesChanges) {
    auto s = ProcessSession("TEMP");
    CreateTableT(*s, "QT");
    {
        TableCursor t(*s, "QT");
        for (int32_t id = 1; id <= 5; ++id) ASSERT_EQ(t.Insert(id, "q", 100), 0);
        t.First();
        ASSERT_EQ(t.Next(), grrOK);
        EXPECT_EQ(t.Id(), 1);
        EXPECT_EQ(t.ReadPhoto(), Photo(100, 1));
        // -9 for Edit and -10 for Delete are the cursor's return codes; the record read just
        // before stays readable.
        EXPECT_EQ(t.Edit(), -9) << "records of a temporary table cannot be edited";
        EXPECT_EQ(t.Delete(), -10) << "nor deleted";
    }
    DropTable(*s, "QT");
}

TEST(ProcessDatabases, TheCursorsRecordCountIsWhatItShows) {
    auto s = ProcessSession("MEMORY");
    CreateTableT(*s, "CT");
    {
        TableCursor t(*s, "CT", "PK_T");
        for (int32_t id = 1; id <= 20; ++id) ASSERT_EQ(t.Insert(id, "n", 0), 0);
        EXPECT_EQ(t.C.GetRecordCount(), 20);
        // A record filter: the count is of the records it lets through.
        t.C.FilterRecord = [&t](uint8_t* Buffer, void*) {
            TVOZVariant v;
            uint8_t* const current = t.C.CurrentRecordBuffer();
            t.C.SetCurrentRecordBuffer(Buffer);
            t.C.GetFieldValue(v, 0, true);
            t.C.SetCurrentRecordBuffer(current);
            return v.AsInteger() % 4 == 0;
        };
        // This is called after each change of FilterRecord and before the count is read again. The
        // counts then follow the filter in force: 5 with it and 20 without.
        t.C.DisableRecordBitmap();
        EXPECT_EQ(t.C.GetRecordCount(), 5);
        t.C.FilterRecord = nullptr;
        t.C.DisableRecordBitmap();
        EXPECT_EQ(t.C.GetRecordCount(), 20);
    }
    DropTable(*s, "CT");
}

}  // namespace
