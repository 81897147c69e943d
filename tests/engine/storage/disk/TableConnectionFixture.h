// One process's connection to a database file at table level: the disk
// database, a session connected through it and a cursor open on table T
// (ID Integer primary key, NAME String 20, a second index on NAME), with
// real disk tables and the record search underneath. Changes take the table
// locks a cursor's post takes before it calls the table, so that several
// processes can share the file as cursors would.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DiskDatabaseFixture.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZBTree.h"
#include "engine/storage/VOZDiskDatabase.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZDiskTable.h"
#include "engine/storage/btree/VOZBTreeRecordIndex.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/OtherProcess.h"

namespace voz_tableconn_test {

using namespace voz;
using voz_diskdb_test::TestSession;
using voz_test::FakeCursor;

// A pause that really waits, but at most a few milliseconds: lock retries
// between processes keep their counts and stay quick.
class ShortSleeper : public rtl::Sleeper {
public:
    void Sleep(uint32_t ms) override {
        const timespec t{0, static_cast<long>(std::min<uint32_t>(ms, 3)) * 1000000L};
        nanosleep(&t, nullptr);
    }
};

// The checks a repair would run, through the cursor's session: every
// permanent index's tree is sound and lists each record once, in key
// order; the record page index agrees with the record count, and so does a
// walk of the records in physical order. Fails the test otherwise.
inline void CheckTableIntegrity(TVOZDiskTableData& Table, TVOZCursor& Cursor) {
    const int32_t sid = Cursor.Session()->SessionID();
    ASSERT_NO_THROW(Table.ValidateRecordPageIndex(&Cursor));
    const int64_t count = Table.InternalGetRecordCount(&Cursor);
    TVOZBaseRecordManager& records = *Table.RecordManager();
    std::vector<uint8_t> current(static_cast<size_t>(records.RecordBufferSize()) + 16), previous;
    int64_t physical = 0;
    TVOZNavigationInfo walk;
    walk.GetRecordMode = grmNext;
    walk.IndexID = -1;
    walk.RecordBuffer = current.data();
    walk.FirstPosition = true;
    for (;;) {
        records.GetRecordBuffer(sid, walk);
        if (walk.GetRecordResult != grrOK) break;
        ++physical;
    }
    ASSERT_EQ(physical, count) << "records in physical order against the record count";
    TVOZIndexDefs& defs = Table.IndexManager()->IndexDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        const TVOZIndexDef* def = defs.GetIndexDef(i);
        if (def->Temporary()) continue;
        auto* index = static_cast<TVOZBTreeRecordIndex*>(Table.IndexManager()->OpenIndex(def->ObjectID()));
        ASSERT_NO_THROW(index->CheckIntegrity(sid)) << def->Name();
        // Along the leaves: every record once, keys never going back.
        std::vector<TVOZPageItemID> ids;
        TVOZKeyPath path;
        bool more = index->GetFirstPosition(sid, path);
        previous.clear();
        while (more) {
            TVOZPageItemID id;
            index->GetRecordID(sid, path, id);
            ids.push_back(id);
            TVOZNavigationInfo info;
            info.GetRecordMode = grmCurrent;
            info.IndexID = -1;
            info.RecordID = id;
            info.RecordBuffer = current.data();
            records.GetRecordBuffer(sid, info);
            ASSERT_EQ(info.GetRecordResult, grrOK) << def->Name() << " lists a record that is not there";
            if (!previous.empty()) {
                ASSERT_LE(index->CompareRecordBuffersByIndex(previous.data(), current.data(), 1), 0)
                    << def->Name() << " out of order";
            }
            previous = current;
            more = index->GetNextPosition(sid, path);
        }
        ASSERT_EQ(static_cast<int64_t>(ids.size()), count) << def->Name();
        std::sort(ids.begin(), ids.end(), [](const TVOZPageItemID& a, const TVOZPageItemID& b) {
            return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.PageItemNo < b.PageItemNo;
        });
        ASSERT_TRUE(std::adjacent_find(ids.begin(), ids.end(), [](const auto& a, const auto& b) {
                        return a.PageNo == b.PageNo && a.PageItemNo == b.PageItemNo;
                    }) == ids.end())
            << def->Name() << " lists a record twice";
    }
}

class TableConnection {
public:
    TableConnection(const std::u16string& Path, bool MultiUser) : session(db, MultiUser) {
        db.SetDatabaseName(Path);
        session.SetConnected(true);
    }
    ~TableConnection() {
        try {
            Close();
        } catch (...) {
        }
    }
    void Close() {
        if (table) CloseTable();
        if (session.GetConnected()) session.SetConnected(false);
    }
    int32_t SessionID() const { return session.SessionID(); }

    std::unique_ptr<FakeCursor> NewCursor() {
        auto c = std::make_unique<FakeCursor>();
        c->SetTableName("T");
        c->SetSession(&session);
        c->AddField("ID", aftInteger);
        c->AddField("NAME", aftString, 20);
        c->Layout();
        return c;
    }

    void CreateTable() {
        auto c = NewCursor();
        auto* t = static_cast<TVOZDiskTableData*>(db.CreateTableData(c.get()));
        TVOZFieldDefs fields;
        fields.Assign(*c->FieldDefs());
        TVOZIndexDefs indexes;
        TVOZIndexDef* pk = indexes.AddCreated();
        pk->SetName("PK_T");
        pk->AssignByNames({"ID"}, {"ASC"}, {"CASE"});
        pk->SetUnique(true);
        pk->SetPrimary(true);
        TVOZIndexDef* byName = indexes.AddCreated();
        byName->SetName("IX_NAME");
        byName->AssignByNames({"NAME"}, {"ASC"}, {"CASE"});
        TVOZConstraintDefs constraints;
        try {
            t->CreateTable(c.get(), fields, indexes, constraints);
        } catch (...) {
            db.FreeTableData(t);
            throw;
        }
        db.FreeTableData(t);
    }

    void OpenTable() {
        cursor = NewCursor();
        table = static_cast<TVOZDiskTableData*>(db.FindOrCreateTableData(cursor.get()));
        try {
            table->OpenTable(cursor.get());
        } catch (...) {
            table->CloseTable(cursor.get());
            table->FreeIfNoCursorsConnected();
            table = nullptr;
            throw;
        }
        table->InitCursor(cursor.get());
        record.assign(static_cast<size_t>(cursor->RecordSize()) + 64, 0);
        edit.assign(record.size(), 0);
        key.assign(static_cast<size_t>(std::max(cursor->KeyBufferSize(), cursor->RecordSize())) + 64, 0);
        cursor->SetCurrentRecordBuffer(record.data());
        cursor->SetEditRecordBuffer(edit.data());
        cursor->SetKeyBuffer(key.data());
        cursor->FirstPosition = true;
        cursor->LastPosition = false;
    }
    void CloseTable() {
        cursor->SetRecordBitmap(nullptr);
        table->CloseTable(cursor.get());
        table->FreeIfNoCursorsConnected();
        table = nullptr;
    }

    const TVOZFieldDefs& Defs() const { return table->FieldManager()->FieldDefs(); }
    int32_t IndexID(const std::string& Name) const {
        return table->IndexManager()->IndexDefs().GetIndexDefByName(Name)->ObjectID();
    }
    // Reads in the order of the index (-1: physical order) from the start.
    void UseIndex(int32_t IndexID) {
        cursor->SetIndexID(IndexID);
        cursor->FirstPosition = true;
        cursor->LastPosition = false;
    }

    void Fill(uint8_t* Buffer, int32_t Id, const std::string& Name) {
        std::memset(Buffer, 0, record.size());
        SetFieldData(0, Defs(), &Id, Buffer);
        char text[32] = {};
        std::memcpy(text, Name.data(), std::min<size_t>(Name.size(), 20));
        SetFieldData(1, Defs(), text, Buffer);
    }
    int32_t IdIn(const uint8_t* Buffer) {
        int32_t id = 0;
        GetFieldData(0, Defs(), &id, const_cast<uint8_t*>(Buffer));
        return id;
    }
    std::string NameIn(const uint8_t* Buffer) {
        char text[32] = {};
        GetFieldData(1, Defs(), text, const_cast<uint8_t*>(Buffer));
        return text;
    }
    // The key buffer holds ID for a key search on the primary index.
    void SetKey(int32_t Id) {
        std::memset(key.data(), 0, key.size());
        for (int32_t i = 0; i < Defs().GetCount(); ++i) SetNullFlag(true, i, key.data());
        SetFieldData(0, Defs(), &Id, key.data());
        cursor->SetKeyFieldCount(1);
    }

    // An insert as a cursor's post makes it: the writers' table lock (held
    // to the commit inside a transaction), the counters read anew, the
    // table's insert. False when the lock or the insert is refused.
    bool Insert(int32_t Id, const std::string& Name) {
        const bool inTransaction = session.InTransaction();
        const TVOZLockType lockType = inTransaction ? ltXIRW : ltRW;
        if (!table->LockTable(SessionID(), lockType, GetRecordTableLockRetries, GetRecordTableLockDelay, true))
            return false;
        bool done = false;
        try {
            table->LoadMostUpdated(SessionID());
            Fill(record.data(), Id, Name);
            TVOZCursor* c = cursor.get();
            done = table->InsertRecord(c);
        } catch (...) {
            if (!inTransaction) table->UnlockTable(SessionID(), lockType, false);
            throw;
        }
        if (!inTransaction) table->UnlockTable(SessionID(), lockType, false);
        return done;
    }

    // Every ID in the order of the index (-1: physical order).
    std::vector<int32_t> Ids(int32_t IndexID) {
        UseIndex(IndexID);
        std::vector<int32_t> out;
        while (table->GetRecordBuffer(cursor.get(), grmNext) == grrOK) out.push_back(IdIn(record.data()));
        return out;
    }

    // The integrity checks of the table (CheckTableIntegrity).
    void CheckIntegrity() { CheckTableIntegrity(*table, *cursor); }

    TVOZDiskDatabaseData db;
    TestSession session;
    std::unique_ptr<FakeCursor> cursor;
    TVOZDiskTableData* table = nullptr;
    std::vector<uint8_t> record, edit, key;
};

// Children that the parent waits for with a deadline: a child still running
// then is killed and counted as failed, so that a wait that never ends
// fails the test instead of hanging it.
class Children {
public:
    ~Children() {
        for (pid_t pid : FPids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Forks a child that runs body and leaves with its result.
    void Start(const std::function<int()>& body) {
        const pid_t pid = voztest::ForkOtherProcess();
        if (pid == 0) {
            int rc = 99;
            try {
                rc = body();
            } catch (...) {
                rc = 98;
            }
            _exit(rc);
        }
        if (pid > 0) FPids.push_back(pid);
    }
    // The exit status of every child (-1 for one that did not end normally
    // or was still running at the deadline and was killed).
    std::vector<int> Wait(int DeadlineSeconds) {
        std::vector<int> status(FPids.size(), -2);
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        size_t left = FPids.size();
        while (left > 0) {
            for (size_t i = 0; i < FPids.size(); ++i) {
                if (status[i] != -2) continue;
                int s = 0;
                if (waitpid(FPids[i], &s, WNOHANG) == FPids[i]) {
                    status[i] = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
                    --left;
                }
            }
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (left > 0 && now.tv_sec - start.tv_sec >= DeadlineSeconds) {
                for (size_t i = 0; i < FPids.size(); ++i) {
                    if (status[i] != -2) continue;
                    kill(FPids[i], SIGKILL);
                    waitpid(FPids[i], nullptr, 0);
                    status[i] = -1;
                }
                timedOut = true;
                break;
            }
            if (left > 0) {
                const timespec t{0, 10 * 1000000L};
                nanosleep(&t, nullptr);
            }
        }
        FPids.clear();
        return status;
    }
    bool timedOut = false;

private:
    std::vector<pid_t> FPids;
};

}  // namespace voz_tableconn_test
