// Two processes on one database file in multi-user mode: a page one of them
// has cached is read again once the other committed a change of it, unless
// a table lock (with the table's counter read during it) vouches that no
// process can have changed the table meanwhile.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voztest::RunInChild;
using voztest::TempFolder;
using voz_test::NativeErrorOf;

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
    TempFolder dir;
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

// Another process grows the file by pages of its own, then frees them and
// cuts the file: the new pages are read as soon as they are committed, and
// a page cut off is no page, whatever this process knew of the file before.
TEST_F(MultiUserRereadTest, PagesAnotherProcessAddsOrCutsOff) {
    auto m = Open();
    EXPECT_EQ(Read(*m), 1);
    const std::string list = dir.Path("added");
    const std::string file = dir.Path("db.voz");
    const auto sizeBefore = std::filesystem::file_size(file);
    ASSERT_EQ(RunInChild([&] {
                  auto other = Open();
                  std::ofstream out(list);
                  for (int i = 0; i < 40; ++i) {
                      TVOZPageHandle p = other->AddPage(0, ptTableRecord);
                      p->PageData()[0] = static_cast<uint8_t>(100 + i);
                      out << p->PageNo() << "\n";
                  }
                  other->ApplyChanges(0);
                  return 0;
              }),
              0);
    std::vector<int32_t> added;
    std::ifstream in(list);
    for (int32_t no = 0; in >> no;) added.push_back(no);
    ASSERT_EQ(added.size(), 40u);
    const auto sizeGrown = std::filesystem::file_size(file);
    ASSERT_GT(sizeGrown, sizeBefore);
    // Every other one is read (and cached) now.
    for (size_t i = 0; i < added.size(); i += 2)
        EXPECT_EQ(m->GetPage(Session, added[i], ptTableRecord, true)->PageData()[0], 100 + i) << added[i];

    ASSERT_EQ(RunInChild([&] {
                  auto other = Open();
                  for (int32_t no : added) other->RemovePage(0, no);
                  other->ApplyChanges(0);
                  other->TruncateDatabase();
                  return 0;
              }),
              0);
    ASSERT_LE(std::filesystem::file_size(file), sizeBefore);
    for (size_t i = 1; i < added.size(); i += 2) {
        EXPECT_EQ(NativeErrorOf([&] { m->GetPage(Session, added[i], ptTableRecord, true); }), 20299) << added[i];
        EXPECT_EQ(m->InternalReadPageState(added[i]), DELETED_PAGE_STATE);
    }
    EXPECT_EQ(Read(*m), 1);
}

TEST_F(MultiUserRereadTest, SingleUserTrustsItsCache) {
    auto m = Open(false);
    EXPECT_EQ(Read(*m), 1);
    EXPECT_TRUE(m->IsSafeNotToSyncPage(Session, nullptr));
}

}  // namespace
