// What a plan asks of its surroundings: temporary names drawn a bounded
// number of times, shared locks with injectable pauses and counts, opening
// failures told for what they are, and ordering on a read-only database
// without one byte written to the file.

#include <fstream>
#include <iterator>

#include "engine/storage/cursor/VOZCursor.h"
#include "engine/sql/plan/VOZAOTempTables.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Sleep.h"
#include "tests/engine/sql/plan/PlanFixture.h"

namespace {

using namespace voz_plan_test;

class ConstantRandom final : public rtl::RandomSource {
public:
    uint64_t Next() override { return 42; }
};

std::string FileBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PlanTest, TemporaryNameIsDrawnABoundedNumberOfTimes) {
    ConstantRandom constant;
    rtl::ScopedRandom scope(constant);
    TVOZTable taken;
    taken.SetTemporary(true);
    taken.SetTableName(rtl::WideToCp1256(GetTemporaryName(u"TEMPORARY_TABLE_")));
    taken.AdvFieldDefs().Add("X", aftInteger);
    taken.CreateTable();
    TVOZTable next;
    next.SetTemporary(true);
    try {
        NewTemporaryTableName(next);
        FAIL() << "a taken name was handed out";
    } catch (const EVOZException& e) {
        EXPECT_EQ(e.NativeError, 10515);
    }
    taken.DeleteTable();
}

TEST_F(PlanTest, ReadOnlyDatabaseOrdersAndDistinctsWithoutWritingTheFile) {
    MakeTable("T", {{1, "b", false, 2}, {2, "a", false, 1}, {3, "b", false, 3}, {4, "c", false, 4}});
    OpenDatabase(true);
    ASSERT_TRUE(Db->ReadOnly());
    const std::string before = FileBytes(Path);

    auto ordered = Leaf("T");
    ordered->SetFilter(Condition(u"ID > 1"));
    ordered->SetIndex("NAME;ID", "ID", "");
    ordered->Execute(true, nullptr, nullptr);
    EXPECT_TRUE(ordered->ReadsFromCopy());
    EXPECT_FALSE(ordered->ResultDataset()->CanModify()) << "an edit of the copy would be lost";
    EXPECT_EQ(ColumnTexts(*ordered, 0), (std::vector<std::string>{"2", "3", "4"}));

    auto distinct = Leaf("T");
    TVOZFields list;
    list.push_back(Column("NAME"));
    distinct->SetResultFields(list, true);
    distinct->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ColumnTexts(*distinct, 1), (std::vector<std::string>{"a", "b", "c"}));

    // A TOP over an ordering asks the leaf below for its order.
    auto top = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields all;
    top->SetResultFields(all, false);
    top->SetTopRowCount(-1, 2);
    top->SetIndex("V", "V", "");
    top->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ColumnTexts(*top, 0), (std::vector<std::string>{"4", "3"}));

    // An index the table has serves without a copy.
    auto keyed = Leaf("T");
    keyed->SetIndex("ID", "", "");
    keyed->Execute(true, nullptr, nullptr);
    EXPECT_FALSE(keyed->ReadsFromCopy());

    ordered.reset();
    distinct.reset();
    top.reset();
    keyed.reset();
    Db->Close();
    EXPECT_EQ(FileBytes(Path), before);
}

TEST_F(PlanTest, SharedLockWaitsThroughTheInjectedPauseWithLoweredCounts) {
    MakeTable("T", {{1, "a", false, 1}});
    Db->Close();
    Db->SetMultiUser(true);
    Db->Open();
    TVOZDatabase writer;
    writer.SetDatabaseName("W");
    writer.SetDatabaseFileName(Path);
    writer.SetSilentMode(true);
    writer.SetMultiUser(true);
    writer.Open();
    auto leaf = Leaf("T");
    // A writer's lock that admits no share lock beside it.
    TVOZTable held;
    held.SetDatabaseName("W");
    held.SetTableName("T");
    held.Open();
    ASSERT_TRUE(held.Handle()->LockTable(ltRW, 1, 0, false));

    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeping(sleeper);
    TVOZSelectLockRetries lowered;
    lowered.LeafTryCount = 3;
    lowered.LeafDelayMS = 4;
    TVOZScopedSelectLockRetries retries(lowered);
    EXPECT_FALSE(leaf->LockTables());
    EXPECT_FALSE(sleeper.Pauses.empty());
    EXPECT_LE(sleeper.Pauses.size(), 3u);
    for (uint32_t ms : sleeper.Pauses) EXPECT_LE(ms, 4u);
    EXPECT_TRUE(leaf->UnlockTables()) << "nothing held, nothing to release";

    held.Handle()->UnlockTable(ltRW, false);
    EXPECT_TRUE(leaf->LockTables());
    EXPECT_TRUE(leaf->UnlockTables());
    held.Close();
    writer.Close();
}

TEST_F(PlanTest, OpenTablesReportsAFailureThatIsNoLock) {
    MakeTable("T", {{1, "a", false, 1}});
    auto leaf = Leaf("T");
    ASSERT_TRUE(leaf->CloseTables());
    leaf->ResultDataset()->SetTableName("GONE");
    // Not a lock: the planner must not wait and then call it one.
    EXPECT_THROW(leaf->OpenTables(), EVOZException);
    leaf->ResultDataset()->SetTableName("T");
    EXPECT_TRUE(leaf->OpenTables());
}

}  // namespace
