// Pages a transaction was given and never committed go back to the
// free-space maps when its commit fails, at every step of the commit, and
// also when the roll-back of that commit fails too and is left to the next
// process that takes the header lock.
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngine.h"
#include "tests/support/EngineErrors.h"

namespace voz_crashed_allocations_test {
namespace {

using namespace voz;
using voz_test::NativeErrorOf;
using voztest::TempFolder;

class CrashedAllocationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        wpath = dir.WidePath("db.voz");
        Fresh();
    }

    // The file with three committed pages, made anew.
    void Fresh() {
        std::filesystem::remove(dir.Path("db.voz"));
        std::filesystem::remove(dir.Path("db.voz-journal"));
        old.clear();
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(wpath, {}, 1024, 8);
        for (int i = 0; i < 3; ++i) {
            TVOZPageHandle p = m.AddPage(SYSTEM_SESSION_ID, ptTableRecord);
            std::memset(p->PageData(), 0x30 + i, m.PageDataSize());
            old.push_back(p->PageNo());
        }
        m.ApplyChanges(SYSTEM_SESSION_ID);
    }

    std::unique_ptr<TVOZDiskPageManager> Open(bool& Repair) {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, multi = false;
        Repair = false;
        m->OpenDatabase(wpath, {}, readOnly, Repair, false, multi);
        return m;
    }

    // The transaction: changes an old page and is given new ones.
    std::vector<int32_t> Transaction(TVOZDiskPageManager& m) {
        TVOZPageHandle p = m.GetPage(1, old[0], ptTableRecord, true);
        std::memset(p->PageData(), 0x77, m.PageDataSize());
        p->SetIsDirty(true);
        p.Reset();
        std::vector<int32_t> added;
        for (int i = 0; i < 5; ++i) {
            TVOZPageHandle n = m.AddPage(1, ptTableRecord);
            std::memset(n->PageData(), 0x50 + i, m.PageDataSize());
            added.push_back(n->PageNo());
        }
        return added;
    }

    TempFolder dir;
    std::u16string wpath;
    std::vector<int32_t> old;
};

// The commit fails at its k-th step, for every k; with FailRollBack its
// own roll-back fails as well. The session's roll-back then gives the new
// pages back; the file holds the old page and asks for no repair.
TEST_F(CrashedAllocationsTest, ACommitThatFailsGivesItsNewPagesBackWhenTheSessionRollsBack) {
    int steps = 0;
    {
        bool repair = false;
        auto m = Open(repair);
        Transaction(*m);
        m->OnWriteStep = [&](TVOZWriteStep) { ++steps; };
        m->ApplyChanges(1);
    }
    ASSERT_GE(steps, 6);
    int cases = 0, undone = 0;
    for (bool failRollBack : {false, true}) {
        for (int cut = 0; cut < steps && !HasFailure(); ++cut) {
            SCOPED_TRACE(testing::Message() << "failed at step " << cut << (failRollBack ? ", roll-back failed" : ""));
            Fresh();
            bool repair = false;
            auto m = Open(repair);
            const std::vector<int32_t> added = Transaction(*m);
            int step = 0;
            bool failed = false, rollBackFailed = false;
            m->OnWriteStep = [&](TVOZWriteStep s) {
                if (failed && failRollBack && s == TVOZWriteStep::RollBack) rollBackFailed = true;
                if (step++ == cut || rollBackFailed) {
                    failed = true;
                    throw EVOZException(1, "the disk failed");
                }
            };
            const int32_t code = NativeErrorOf([&] { m->ApplyChanges(1); });
            m->OnWriteStep = nullptr;
            if (code == 0) continue;  // failed after the commit was durable: nothing to give back
            ++cases;
            // A commit neither done nor undone ends the transaction and
            // closes the open for writing; the journal decides at the next.
            EXPECT_EQ(code, rollBackFailed ? 20015 : 1);
            if (rollBackFailed) {
                EXPECT_EQ(NativeErrorOf([&] { m->AddPage(1, ptTableRecord); }), 20015);
            }
            EXPECT_EQ(NativeErrorOf([&] { m->CancelChanges(1); }), 0);
            m.reset();
            m = Open(repair);
            EXPECT_FALSE(repair);
            // A roll-back that failed after the final header reached the
            // file leaves the commit whole: its new pages are then in use
            // and must stay so. Otherwise they are free again.
            const uint8_t held = m->GetPage(SYSTEM_SESSION_ID, old[0], ptTableRecord, true)->PageData()[5];
            EXPECT_TRUE(held == 0x30 || held == 0x77) << int(held);
            for (size_t i = 0; i < added.size(); ++i) {
                EXPECT_EQ(m->FreeSpaceManager()->GetPageUsageFromPFS(added[i]), held == 0x77)
                    << "new page " << added[i];
                if (held == 0x77) {
                    EXPECT_EQ(m->GetPage(SYSTEM_SESSION_ID, added[i], ptTableRecord, true)->PageData()[9], 0x50 + i);
                }
            }
            if (held == 0x30) ++undone;
        }
    }
    EXPECT_GT(undone, 6);
    RecordProperty("failed commits", cases);
    RecordProperty("undone", undone);
}

}  // namespace
}  // namespace voz_crashed_allocations_test
