// Disk database files in a private folder, with sessions that connect to
// them as the local session does, and tables that are inert stand-ins for
// the disk table.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "../core/CoreFakes.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskDatabase.h"
#include "platform/rtl/Sleep.h"

namespace voz_diskdb_test {

using namespace voz;

// A session that connects, commits and rolls back through its database.
class TestSession : public TVOZBaseSession {
public:
    TestSession(TVOZDatabaseData& Database, bool MultiUserMode) : LDatabase(Database) { SetMultiUser(MultiUserMode); }

    bool GetConnected() override { return FConnected; }
    void SetConnected(bool Value) override {
        if (Value == FConnected) return;
        if (Value) {
            LDatabase.ConnectSession(this);
            FConnected = true;
        } else {
            FConnected = false;
            LDatabase.DisconnectSession(this);
        }
    }
    bool GetSuppressDBHeaderErrors() override { return false; }
    void SetSuppressDBHeaderErrors(bool) override {}
    void CreateDatabase() override {}
    void DeleteDatabase() override {}
    void RenameDatabase(const std::string&) override {}
    void GetTablesList(std::vector<std::string>& List) override { LDatabase.GetTablesList(List); }
    bool TableExists(const std::string& TableName) override { return LDatabase.TableExists(TableName); }
    void StartTransaction() override { SetInTransaction(true); }
    void Commit(bool DoFlushBuffers) override {
        LDatabase.Commit(FSessionID, DoFlushBuffers);
        SetInTransaction(false);
    }
    void Rollback() override {
        if (OnRollback) OnRollback();
        LDatabase.Rollback(FSessionID);
        SetInTransaction(false);
    }
    void FlushBuffers() override { LDatabase.FlushBuffers(); }

    std::function<void()> OnRollback;

private:
    TVOZDatabaseData& LDatabase;
    bool FConnected = false;
};

// A table that notes its roll-backs, where the disk table reloads its
// counters.
class NotingTable : public voz_test::FakeTableData {
public:
    using FakeTableData::FakeTableData;
    void Rollback(int32_t SessionID) override {
        log.push_back("Rollback " + FTableName + " " + std::to_string(SessionID));
    }
};

// The disk database with inert tables in place of disk tables.
class TestDatabase : public TVOZDiskDatabaseData {
public:
    // The tables note into log: they go before it.
    ~TestDatabase() override {
        while (TableDataCount() > 0) FreeTableData(TableData(0));
    }
    // Whether the calling thread holds the database's lock.
    bool LockHeld() const { return FCSect.HeldByThisThread(); }

    voz_test::CallLog log;

protected:
    std::unique_ptr<TVOZTableData> NewTableData(TVOZCursor*) override {
        return std::make_unique<NotingTable>(this, log);
    }
};

// A pause that only calls back.
class CallbackSleeper : public rtl::Sleeper {
public:
    explicit CallbackSleeper(std::function<void(uint32_t)> f) : F(std::move(f)) {}
    void Sleep(uint32_t ms) override { F(ms); }

private:
    std::function<void(uint32_t)> F;
};

struct FileSettings {
    std::string Password;  // empty: a plain file
    TVOZCryptoAlgorithm Algorithm = craRijndael_128;
    int32_t PageSize = 4096;
    int32_t PageCountInExtent = 8;
    int32_t MaxSessionCount = 6;
};

class DiskDatabaseTest : public ::testing::Test {
protected:
    // Makes the file with a database object of its own, which it frees.
    void CreateFile(const FileSettings& s = {}) {
        TestDatabase creator;
        creator.SetDatabaseName(path);
        creator.SetPassword(TVOZPassword(s.Password, s.Algorithm));
        creator.SetPageSize(s.PageSize);
        creator.SetPageCountInExtent(s.PageCountInExtent);
        creator.SetMaxSessionCount(s.MaxSessionCount);
        creator.CreateDatabase();
        ASSERT_FALSE(creator.IsOpened());
    }

    // A database object for the file (closed) with that password.
    std::unique_ptr<TestDatabase> Database(const std::string& Password = "",
                                           TVOZCryptoAlgorithm Algorithm = craRijndael_128) {
        auto db = std::make_unique<TestDatabase>();
        db->SetDatabaseName(path);
        db->SetPassword(TVOZPassword(Password, Algorithm));
        return db;
    }

    std::string FileBytes() const {
        std::ifstream in(osPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    voztest::TempFolder dir;
    std::u16string path = dir.WidePath("db.voz");
    std::string osPath = dir.Path("db.voz");
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

}  // namespace voz_diskdb_test
