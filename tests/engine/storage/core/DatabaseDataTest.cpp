// The database data's shared part: sessions, the list of open tables, the
// lock, commit and rollback.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "tests/engine/storage/core/CoreFakes.h"

using namespace voz;
using voz_test::CallLog;
using voz_test::FakeCursor;
using voz_test::FakeDatabaseData;
using voz_test::FakeSession;
using voz_test::FakeTableData;
using voz_test::MemoryPageManager;

namespace {

TEST(DatabaseData, StartsWithItsDocumentedDefaults) {
    CallLog log;
    FakeDatabaseData db(log);
    EXPECT_EQ(db.PageManager(), nullptr);
    // A fresh object has no page manager, 20 tries 50 ms apart, and is single-user and writable;
    // changing any of these defaults fails this test.
    EXPECT_EQ(db.TryCount(), 20);
    EXPECT_EQ(db.DelayMS(), 50);
    EXPECT_FALSE(db.MultiUser());
    EXPECT_FALSE(db.ReadOnly());
}

TEST(DatabaseData, SessionsConnectWithIdZeroAndDisconnect) {
    CallLog log;
    FakeDatabaseData db(log);
    FakeSession a, b;
    db.ConnectSession(&a);
    db.ConnectSession(&b);
    // Connecting does not give out session IDs: the session keeps the zero it was built with, and
    // later tests set the IDs they need themselves.
    EXPECT_EQ(a.SessionID(), 0);
    EXPECT_EQ(db.SessionCount(), 2);
    // Removing the first session closes the gap, so b moves from index 1 to index 0.
    db.DisconnectSession(&a);
    ASSERT_EQ(db.SessionCount(), 1);
    EXPECT_EQ(db.Session(0), &b);
    db.DisconnectSession(&a);  // not connected: nothing happens
    EXPECT_EQ(db.SessionCount(), 1);
}

TEST(DatabaseData, FreesItselfWithTheLastSessionAndSaysSo) {
    CallLog log;
    // Heap-allocated and never deleted here, because a true result from FreeIfNoSessionsConnected
    // means the object has freed itself.
    auto* db = new FakeDatabaseData(log);
    std::vector<TVOZDatabaseData*> destroyed;
    // Only the pointer is recorded, so the test can compare addresses after the object is gone
    // without dereferencing it.
    db->OnDestroy = [&](TVOZDatabaseData* d) { destroyed.push_back(d); };
    FakeSession s;
    db->ConnectSession(&s);
    FakeCursor c;
    c.SetTableName("T1");
    db->FindOrCreateTableData(&c);
    // While a session is still connected the call returns false and nothing is destroyed.
    EXPECT_FALSE(db->FreeIfNoSessionsConnected());
    EXPECT_TRUE(destroyed.empty());
    db->DisconnectSession(&s);
    EXPECT_TRUE(db->FreeIfNoSessionsConnected());
    ASSERT_EQ(destroyed.size(), 1u);
    // Compares addresses only; db points at freed memory from here on.
    EXPECT_EQ(destroyed[0], db);
    // Its tables went with it.
    EXPECT_EQ(log.back(), "~FakeTableData T1");
}

TEST(DatabaseData, TablesAreFoundIgnoringCaseAndMadeOnce) {
    CallLog log;
    FakeDatabaseData db(log);
    FakeCursor c;
    c.SetTableName("Persons");
    EXPECT_EQ(db.FindTableData(&c), nullptr);
    TVOZTableData* t = db.FindOrCreateTableData(&c);
    ASSERT_NE(t, nullptr);
    // The stored name keeps the spelling of the cursor that created it, even when later lookups
    // differ in case.
    EXPECT_EQ(t->TableName(), "Persons");
    c.SetTableName("PERSONS");
    EXPECT_EQ(db.FindTableData(&c), t);
    EXPECT_EQ(db.FindOrCreateTableData(&c), t);
    // The log has a single CreateTableData entry even though FindOrCreateTableData ran twice, so
    // the second call found the first table.
    EXPECT_EQ(log, (CallLog{"CreateTableData Persons"}));

    EXPECT_TRUE(db.TableExists("persons"));
    EXPECT_FALSE(db.TableExists("Person"));
    std::vector<std::string> names{"earlier"};
    // GetTablesList appends to the vector it is given rather than clearing it, so "earlier" stays
    // in front.
    db.GetTablesList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"earlier", "Persons"}));
}

TEST(DatabaseData, TableExistsAsksTheEnginesOwnList) {
    CallLog log;
    struct WithStoredTables : FakeDatabaseData {
        using FakeDatabaseData::FakeDatabaseData;
        // This override lists a table that has no open table data. TableExists goes through this
        // virtual call and compares without case, so "CLOSED" matches "Closed".
        void GetTablesList(std::vector<std::string>& List) override {
            List.push_back("Closed");
            FakeDatabaseData::GetTablesList(List);
        }
    } db(log);
    EXPECT_TRUE(db.TableExists("CLOSED"));
}

TEST(DatabaseData, FreedTablesLeaveTheListAndTheRestStays) {
    CallLog log;
    FakeDatabaseData db(log);
    FakeCursor c;
    c.SetTableName("A");
    TVOZTableData* a = db.FindOrCreateTableData(&c);
    c.SetTableName("B");
    TVOZTableData* b = db.FindOrCreateTableData(&c);
    // Freeing destroys the table data and removes it from the list, so b moves from index 1 to
    // index 0.
    db.FreeTableData(a);
    ASSERT_EQ(db.TableDataCount(), 1);
    EXPECT_EQ(db.TableData(0), b);
    EXPECT_EQ(log.back(), "~FakeTableData A");
    // Built with db as its owner but never added to db's list, so FreeTableData ignores it and its
    // destructor runs at the end of the scope.
    FakeTableData stranger(&db, log);
    db.FreeTableData(&stranger);  // not kept here: nothing happens
    EXPECT_EQ(db.TableDataCount(), 1);
}

TEST(DatabaseData, CommitAndRollbackWorkOnTheSessionsPages) {
    CallLog log;
    FakeDatabaseData db(log);
    db.Commit(3, true);  // no page manager: nothing to do
    db.Rollback(3);
    // db owns the page manager through the unique_ptr, and pm is only a borrowed pointer to it.
    db.SetPageManager(std::make_unique<MemoryPageManager>());
    auto* pm = static_cast<MemoryPageManager*>(db.PageManager());

    pm->AddPage(3, ptTableRecord).Reset();
    ASSERT_TRUE(pm->HasDirtyPages(3));
    // Commit applies only the given session's pages: applied records session 3, and that session
    // has no dirty pages left.
    db.Commit(3, false);
    EXPECT_EQ(pm->applied, (std::vector<int32_t>{3}));
    EXPECT_FALSE(pm->HasDirtyPages(3));

    pm->AddPage(4, ptTableRecord).Reset();
    pm->AddPage(5, ptTableRecord).Reset();
    // Rolling back session 4 discards only its own pages and leaves session 5's pages dirty.
    db.Rollback(4);
    EXPECT_FALSE(pm->HasDirtyPages(4));
    EXPECT_TRUE(pm->HasDirtyPages(5));
    // Rolling back session 5 leaves no dirty pages when the test ends.
    db.Rollback(5);
}

TEST(DatabaseData, RollbackRebuildsTheTemporaryIndexesOfThatSessionsCursors) {
    CallLog log;
    FakeDatabaseData db(log);
    MemoryPageManager pm;
    FakeSession mine, other;
    mine.SetSessionID(7);
    other.SetSessionID(8);
    FakeCursor c1, c2, c3;
    c1.SetTableName("T");
    c1.SetSession(&mine);
    c2.SetTableName("T");
    c2.SetSession(&other);
    c3.SetTableName("T");  // no session
    TVOZTableData* t = db.FindOrCreateTableData(&c1);
    t->SetPageManager(&pm);
    TVOZFieldDefs fields;
    fields.AddCreated()->SetName("Id");
    fields.GetDef(0)->SetFieldDefDataType(aftInteger, 0);
    t->CreateFieldManager(fields);
    TVOZIndexDefs none;
    t->CreateIndexManager(none);
    // A temporary index the records have outrun.
    TVOZIndexDef tmp;
    tmp.SetName("Tmp");
    tmp.SetTemporary(true);
    tmp.SetTableState(-1);
    tmp.AssignByNames({"Id"}, {"ASC"}, {"CASE"});
    // CreateIndex returns the new index's number, and the log names the index by that number in
    // its decimal text.
    const std::string id = std::to_string(t->IndexManager()->CreateIndex(nullptr, tmp));
    pm.ApplyChanges(SYSTEM_SESSION_ID);
    // The other session's cursor and the cursor with no session are opened first, so a single
    // rebuild shows they were passed over rather than that the search stopped at its first match.
    for (FakeCursor* c : {&c2, &c3, &c1}) t->OpenTable(c);
    // Clearing the log leaves only the calls that Rollback makes.
    log.clear();
    db.Rollback(7);
    EXPECT_EQ(log, (CallLog{"OpenIndex " + id, "DropIndex 7 " + id, "CreateIndex Tmp"}))
        << "rebuilt once, for the rolled-back session's cursor only";
}

TEST(DatabaseData, TheLockIsReentrantAndSharedWithItsTables) {
    CallLog log;
    FakeDatabaseData db(log);
    FakeCursor c;
    c.SetTableName("T");
    TVOZTableData* t = db.FindOrCreateTableData(&c);
    TVOZDatabaseDataLock outer(db);
    {
        // The table's lock is the database's lock. Taking it again here, and once more inside
        // FindTableData, works only because the lock is reentrant for the thread that holds it; a
        // lock that is not reentrant would deadlock.
        TVOZTableDataLock inner(*t);
        EXPECT_EQ(db.FindTableData(&c), t);  // takes the lock once more
    }
}

TEST(DatabaseData, AWaitGivesUpEveryLevelOfTheLockAndTakesThemBack) {
    CallLog log;
    FakeDatabaseData db(log);
    // TryLock runs on a separate thread that is joined before returning, so the answer is whether
    // the lock was free at that moment. The lock is unlocked again when taken, so the main
    // thread's hold is left unchanged.
    auto otherThreadGets = [&] {
        bool got = false;
        std::thread([&] {
            if (db.TryLock()) {
                got = true;
                db.Unlock();
            }
        }).join();
        return got;
    };
    TVOZDatabaseDataLock outer(db);
    db.Lock();  // a second level, as a cursor under a component's lock holds it
    EXPECT_FALSE(otherThreadGets());
    {
        // For the lifetime of this object both levels are released; when it is destroyed, the same
        // number of levels is taken back.
        TVOZDatabaseDataReleasedForWait wait(db);
        EXPECT_TRUE(otherThreadGets());
    }
    EXPECT_FALSE(otherThreadGets());
    db.Unlock();
    // One Unlock removes one level, so the lock stays unavailable to other threads until outer is
    // destroyed.
    EXPECT_FALSE(otherThreadGets());  // the outer level is still held
}

}  // namespace
