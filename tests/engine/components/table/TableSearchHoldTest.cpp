// The shared hold a key search takes around its re-read, on a file opened
// single-user and multi-user: only where other processes may share the
// table does the hold take a lock (and then it gives it back), and the
// search finds and shows the same rows either way.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/components/table/VOZKeyBuffer.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

struct HoldCase {
    const char* Name;
    bool MultiUser;
};

class TableSearchHold : public ::testing::TestWithParam<HoldCase> {
protected:
    void SetUp() override {
        MakeFileWithRows(path, 1, 5);
        db.SetDatabaseName("D");
        db.SetDatabaseFileName(path);
        db.SetSilentMode(true);
        db.SetMultiUser(GetParam().MultiUser);
        db.Open();
        table = TableOn("D", "T", "PK_T");
        table->Open();
    }
    void TearDown() override {
        table->Close();
        db.Close();
    }

    voztest::TempFolder dir;
    std::string path = dir.Path("hold.voz");
    TVOZDatabase db;
    std::unique_ptr<TVOZTable> table;
};

TEST_P(TableSearchHold, LocksAreTakenOnlyWhereTheTableIsShared) {
    TVOZCursor& cursor = *table->Handle();
    EXPECT_EQ(cursor.TableLocksMatter(), GetParam().MultiUser);
    {
        TVOZSharedTableHold hold(cursor);
        EXPECT_EQ(hold.Held(), GetParam().MultiUser);
        hold.Release();
        EXPECT_FALSE(hold.Held());
    }
    int32_t ran = 0;
    RunUnderSharedTableLock(cursor, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(cursor.UnlockTable(ltS, true));  // nothing left held
}

TEST_P(TableSearchHold, ASearchShowsTheRowItFoundAndAFailedOneLeavesItThere) {
    ASSERT_TRUE(table->FindKey({rtl::Variant(int32_t(3))}));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "n3");
    EXPECT_FALSE(table->FindKey({rtl::Variant(int32_t(99))}));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    ASSERT_TRUE(table->FindKey({rtl::Variant(int32_t(5))}));
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "n5");
    EXPECT_TRUE(table->Handle()->UnlockTable(ltS, true));
}

INSTANTIATE_TEST_SUITE_P(Modes, TableSearchHold,
                         ::testing::Values(HoldCase{"SingleUser", false}, HoldCase{"MultiUser", true}),
                         [](const ::testing::TestParamInfo<HoldCase>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace voz_table_test
