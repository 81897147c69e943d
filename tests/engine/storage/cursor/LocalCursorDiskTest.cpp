// The local session and cursor over the disk engine: a database file
// created, opened, shared and refused through sessions, and a table written
// and read through cursors.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"

using namespace voz;
using namespace voz_local_test;

namespace {

class LocalDisk : public ::testing::Test {
protected:
    void SetUp() override { listed = DBDataList().Count(); }
    void TearDown() override { EXPECT_EQ(DBDataList().Count(), listed) << "a database was left open"; }

    voztest::TempFolder dir;
    int32_t listed = 0;
};

TEST_F(LocalDisk, ATableWrittenThroughOneConnectionIsReadInKeyOrderThroughTheNext) {
    const std::string path = dir.Path("a.voz");
    CreateDatabaseFile(path);
    {
        auto s = Connected(path);
        CreateTableT(*s);
        TableCursor t(*s);
        for (int32_t id : {30, 10, 20}) EXPECT_EQ(t.Insert(id, "n" + std::to_string(id), id * 100), 0);
        EXPECT_EQ(t.C.GetRecordCount(), 3);
    }
    EXPECT_EQ(DBDataList().Count(), listed) << "the last session closes the file";
    auto s = Connected(path);
    std::vector<std::string> tables;
    s->GetTablesList(tables);
    EXPECT_EQ(tables, std::vector<std::string>{"T"});
    TableCursor t(*s, "T", "PK_T");
    std::vector<int32_t> ids;
    while (t.Next() == grrOK) {
        ids.push_back(t.Id());
        EXPECT_EQ(t.Name(), "n" + std::to_string(t.Id()));
        EXPECT_EQ(t.ReadPhoto(), Photo(t.Id() * 100, static_cast<uint32_t>(t.Id())));
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 20, 30}));
}

TEST_F(LocalDisk, AJoiningSessionTakesTheFilesSettingsAndAnotherPasswordIsRefused) {
    const std::string path = dir.Path("b.voz");
    DatabaseSettings made;
    made.PageSize = 8192;
    made.MultiUser = true;
    CreateDatabaseFile(path, made);
    auto first = Connected(path, made);

    DatabaseSettings wrong;
    wrong.Password = "other";
    wrong.MultiUser = true;
    auto intruder = NewSession(path, wrong);
    EXPECT_EQ(NativeCode([&] { intruder->SetConnected(true); }), 20298);
    EXPECT_FALSE(intruder->GetConnected());

    DatabaseSettings joining;  // right password, its own page size
    joining.MultiUser = true;
    auto second = Connected(path, joining);
    EXPECT_EQ(second->DatabaseData(), first->DatabaseData());
    EXPECT_EQ(second->PageSize(), 8192);
    EXPECT_EQ(second->GetDBFileConnectionsCount(), 2);
}

TEST_F(LocalDisk, AFileIsCreatedOnceAndTheSessionIsNotConnectedAfterwards) {
    const std::string path = dir.Path("c.voz");
    auto s = NewSession(path);
    s->CreateDatabase();
    EXPECT_FALSE(s->GetConnected());
    s->SetConnected(true);
    auto again = NewSession(path);
    EXPECT_EQ(NativeCode([&] { again->CreateDatabase(); }), 20092);
    EXPECT_FALSE(again->GetConnected());
}

TEST(StorageRuntime, OneRuntimeOwnsTheListOfOpenDatabases) {
    // The test executable runs inside one already.
    EXPECT_THROW(StorageRuntime(), std::logic_error);
    EXPECT_NO_THROW(DBDataList().Count());
}

}  // namespace

// An insert into a single-user file does not reload the table's counters
// when only its own session can have changed them since: the counts stay
// right through a rolled-back transaction and a second session of the same
// process taking turns with the first.
TEST_F(LocalDisk, CountsStayRightThroughARollbackAndASecondSession) {
    const std::string path = dir.Path("c.voz");
    CreateDatabaseFile(path);
    auto a = Connected(path);
    CreateTableT(*a);
    {
        TableCursor t(*a);
        EXPECT_EQ(t.Insert(1, "a", 0), 0);
        EXPECT_EQ(t.Insert(2, "b", 10), 0);
        a->StartTransaction();
        EXPECT_EQ(t.Insert(3, "c", 0), 0);
        EXPECT_EQ(t.Insert(4, "d", 0), 0);
        a->Rollback();
        EXPECT_EQ(t.Insert(5, "e", 0), 0);
        EXPECT_EQ(t.C.GetRecordCount(), 3);
        {
            auto b = Connected(path);
            TableCursor u(*b);
            EXPECT_EQ(u.Insert(6, "f", 0), 0);
            EXPECT_EQ(t.Insert(7, "g", 0), 0);
            EXPECT_EQ(u.Insert(8, "h", 0), 0);
            EXPECT_EQ(u.C.GetRecordCount(), 6);
        }
        EXPECT_EQ(t.Insert(9, "i", 0), 0);
        EXPECT_EQ(t.C.GetRecordCount(), 7);
    }
    a.reset();
    auto s = Connected(path);
    TableCursor t(*s, "T", "PK_T");
    std::vector<int32_t> ids;
    while (t.Next() == grrOK) ids.push_back(t.Id());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 5, 6, 7, 8, 9}));
    EXPECT_EQ(t.C.GetRecordCount(), 7);
}
