// The table-pages tracker of the disk engine: which sessions work with which
// tables, and whether a page read may be remembered for a lock period.
#include <gtest/gtest.h>

#include "tests/support/EngineErrors.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"

using namespace voz;
using voz_test::NativeErrorOf;

namespace {

class TablePagesTracking : public ::testing::Test {
protected:
    bool WorkState(int32_t session, int32_t& state) { return t.GetWorkTableState(session, state); }
    TVOZDiskTablePagesCacheManager t;
};

TEST_F(TablePagesTracking, LockPeriods) {
    const int32_t S = 0, T = 7;
    t.BeginWorkWithTable(S, T);
    int32_t state = -99;
    EXPECT_FALSE(WorkState(S, state));  // not locked
    EXPECT_EQ(state, -1);

    t.TableIsSLocked(S, T);
    t.TableIsSLocked(S, T);
    EXPECT_FALSE(t.GetIsMostUpdatedLoaded(S, T));
    t.SetIsMostUpdatedLoaded(S, T, 42);
    t.SetIsMostUpdatedLoaded(S, T, 43);  // a second reading in the same period changes nothing
    EXPECT_TRUE(WorkState(S, state));
    EXPECT_EQ(state, 42);
    t.TableIsSUnlocked(S, T);
    EXPECT_TRUE(WorkState(S, state));  // one lock left
    t.TableIsRWLocked(S, T);
    t.TableIsSUnlocked(S, T);
    EXPECT_TRUE(WorkState(S, state));  // the read-write lock keeps the period open
    t.TableIsRWUnlocked(S, T);
    EXPECT_FALSE(WorkState(S, state));
    EXPECT_EQ(state, -1);
    EXPECT_FALSE(t.GetIsMostUpdatedLoaded(S, T));

    t.TableIsSUnlocked(S, T);  // without a lock: stays at 0
    t.TableIsRWUnlocked(S, T);
    const TVOZDTPCTableInfo* info = t.GetSessionInfo(S)->GetTableInfo(T);
    EXPECT_EQ(info->TableSLockCount, 0);
    EXPECT_EQ(info->TableRWLockCount, 0);
    EXPECT_EQ(t.GetSessionInfo(S)->FTableInfo.size(), 1u);
}

// Counters read while the session holds neither lock (when the table is
// opened, or under a writer's intention lock inside a transaction) may be
// changed by another process at once: such a reading is not remembered, so
// the next one reads the file again.
TEST_F(TablePagesTracking, AReadingOutsideALockPeriodIsNotRemembered) {
    const int32_t S = 1, T = 4;
    t.SetIsMostUpdatedLoaded(S, T, 10);
    EXPECT_FALSE(t.GetIsMostUpdatedLoaded(S, T));
    t.TableIsSLocked(S, T);
    EXPECT_FALSE(t.GetIsMostUpdatedLoaded(S, T));
    t.SetIsMostUpdatedLoaded(S, T, 11);
    EXPECT_TRUE(t.GetIsMostUpdatedLoaded(S, T));
    int32_t state = 0;
    t.BeginWorkWithTable(S, T);
    EXPECT_TRUE(WorkState(S, state));
    EXPECT_EQ(state, 11);
    t.EndWorkWithTable(S, T);
    t.TableIsSUnlocked(S, T);
    EXPECT_FALSE(t.GetIsMostUpdatedLoaded(S, T));
    t.SetIsMostUpdatedLoaded(S, T, 12);
    EXPECT_FALSE(t.GetIsMostUpdatedLoaded(S, T));
}

TEST_F(TablePagesTracking, NestedWorkTablesAndSessions) {
    const int32_t S = 3;
    for (int32_t table : {1, 2}) {
        t.TableIsRWLocked(S, table);
        t.SetIsMostUpdatedLoaded(S, table, table * 100);
    }
    t.BeginWorkWithTable(S, 1);
    t.BeginWorkWithTable(S, 2);
    int32_t state = 0;
    EXPECT_TRUE(WorkState(S, state));
    EXPECT_EQ(state, 200);
    t.EndWorkWithTable(S, 2);
    EXPECT_TRUE(WorkState(S, state));
    EXPECT_EQ(state, 100);
    t.EndWorkWithTable(S, 1);
    state = 5;
    EXPECT_FALSE(WorkState(S, state));
    EXPECT_EQ(state, 5);

    // The records grow to the highest session number + 3.
    EXPECT_EQ(t.SessionInfoCount(), 6);
    t.GetSessionInfo(SYSTEM_SESSION_ID);
    t.GetSessionInfo(9);
    EXPECT_EQ(t.SessionInfoCount(), 12);
    EXPECT_TRUE(t.GetSessionInfo(9)->FTableInfo.empty());
    EXPECT_EQ(NativeErrorOf([&] { t.GetSessionInfo(-3); }), 20186);

    // A session number given to a new session starts clean.
    t.BeginWorkWithTable(S, 2);
    t.ClearSessionInfo(S);
    EXPECT_FALSE(WorkState(S, state));
    EXPECT_FALSE(t.GetIsMostUpdatedLoaded(S, 2));
    EXPECT_EQ(t.GetSessionInfo(S)->GetTableInfo(2)->TableRWLockCount, 0);
}

}  // namespace
