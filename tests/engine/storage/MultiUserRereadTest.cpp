// Two processes on one database file in multi-user mode: a page one of them
// has cached is read again once the other committed a change of it, unless
// a table lock (with the table's counter read during it) vouches that no
// process can have changed the table meanwhile.
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Sleep.h"

using namespace voz;
using voztest::RunInChild;
using voztest::TempDir;

namespace {

class MultiUserRereadTest : public ::testing::Test {
protected:
    void SetUp() override {
        wpath = dir.WidePath("db.voz");
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(wpath, {}, 4096, 8);
        TVOZPageHandle p = m.AddPage(SYSTEM_SESSION_ID, ptTableRecord);
        p->PageData()[0] = 1;
        page = p->PageNo();
        p.Reset();
        m.ApplyChanges(SYSTEM_SESSION_ID);
    }

    std::unique_ptr<TVOZDiskPageManager> Open(bool multiUser = true) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, repair = false, multi = multiUser;
        m->OpenDatabase(wpath, {}, readOnly, repair, false, multi);
        return m;
    }

    // Another process changes the page's first byte and commits.
    void CommitElsewhere(uint8_t value) {
        ASSERT_EQ(RunInChild([&] {
                      auto other = Open();
                      TVOZPageHandle p = other->GetPage(0, page, ptTableRecord, true);
                      p->PageData()[0] = value;
                      p->SetIsDirty(true);
                      p.Reset();
                      other->ApplyChanges(0);
                      return 0;
                  }),
                  0);
    }

    int Read(TVOZDiskPageManager& m, bool synchronize = true) {
        return m.GetPage(Session, page, ptTableRecord, synchronize)->PageData()[0];
    }

    static constexpr int32_t Session = 1;
    static constexpr int32_t Table = 40;
    TempDir dir;
    std::u16string wpath;
    int32_t page = -1;
};

TEST_F(MultiUserRereadTest, ACommitOfAnotherProcessIsSeen) {
    auto m = Open();
    EXPECT_EQ(Read(*m), 1);
    CommitElsewhere(2);
    EXPECT_EQ(Read(*m, false), 1) << "a caller that forbids the check gets the cached copy";
    EXPECT_EQ(Read(*m), 2);
    CommitElsewhere(3);
    EXPECT_EQ(Read(*m), 3);
    EXPECT_EQ(Read(*m), 3);
}

TEST_F(MultiUserRereadTest, ATableLockMakesTheCheckNeedless) {
    auto m = Open();
    TVOZDiskTablePagesCacheManager* tracker = m->TablePagesCacheManager();
    tracker->TableIsSLocked(Session, Table);
    tracker->SetIsMostUpdatedLoaded(Session, Table, 17);
    tracker->BeginWorkWithTable(Session, Table);
    EXPECT_EQ(Read(*m), 1);  // read, and tagged with the table's counter
    // No process can change the table while the lock is held; one that
    // does anyway shows that the cached copy is not looked at again.
    CommitElsewhere(2);
    EXPECT_EQ(Read(*m), 1);
    tracker->EndWorkWithTable(Session, Table);
    tracker->TableIsSUnlocked(Session, Table);
    EXPECT_EQ(Read(*m), 2) << "without the lock the page is compared with the file again";

    // A new lock period whose counter differs vouches for nothing old.
    tracker->TableIsRWLocked(Session, Table);
    tracker->SetIsMostUpdatedLoaded(Session, Table, 18);
    tracker->BeginWorkWithTable(Session, Table);
    CommitElsewhere(3);
    EXPECT_EQ(Read(*m), 3);
    tracker->EndWorkWithTable(Session, Table);
    tracker->TableIsRWUnlocked(Session, Table);
}

TEST_F(MultiUserRereadTest, SingleUserTrustsItsCache) {
    auto m = Open(false);
    EXPECT_EQ(Read(*m), 1);
    EXPECT_TRUE(m->IsSafeNotToSyncPage(Session, nullptr));
}

}  // namespace
