// A database file whose handle was lost is reopened with every lock it held
// or the operation fails: a write retried after a reopen that could not
// take back the header lock would commit while another process holds it.
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "TempDir.h"
#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/rtl/Sleep.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::NativeErrorOf;
using voztest::ReadBytes;
using voztest::TempFolder;

namespace {

constexpr int32_t kLocksLost = 20253;

class ReopenLocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("db.voz");
        wpath = dir.WidePath("db.voz");
        TVOZDiskPageManager m;
        m.CreateAndOpenDatabase(wpath, {}, 4096, 8);
        for (int i = 0; i < 2; ++i) {
            TVOZPageHandle p = m.AddPage(SYSTEM_SESSION_ID, ptTableRecord);
            std::memset(p->PageData(), 0x10 + i, m.PageDataSize());
            pages.push_back(p->PageNo());
            p.Reset();
        }
        m.ApplyChanges(SYSTEM_SESSION_ID);
    }

    std::unique_ptr<TVOZDiskPageManager> Open() {
        auto m = std::make_unique<TVOZDiskPageManager>();
        bool readOnly = false, multi = true;
        repairNeeded = false;
        m->OpenDatabase(wpath, {}, readOnly, repairNeeded, false, multi);
        return m;
    }

    void Change(TVOZDiskPageManager& m, int32_t session, uint8_t fill) {
        for (int32_t no : pages) {
            TVOZPageHandle p = m.GetPage(session, no, ptTableRecord, true);
            std::memset(p->PageData(), fill, m.PageDataSize());
            p->SetIsDirty(true);
            p.Reset();
        }
    }

    TempFolder dir;
    std::string path;
    std::u16string wpath;
    std::vector<int32_t> pages;
    bool repairNeeded = false;
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

TEST_F(ReopenLocksTest, ACommitWhoseHeaderLockWasTakenMeanwhileStopsAndWritesNothingMore) {
    auto m = Open();
    auto thief = Open();
    const int64_t headerByte = m->OffsetToLockedBytes() + OffsetToDBHeaderLockByte;
    Change(*m, 1, 0x77);
    std::vector<uint8_t> atLoss;
    bool stolen = false;
    m->OnWriteStep = [&](TVOZWriteStep s) {
        if (s != TVOZWriteStep::Page || stolen) return;
        // The connection drops while the commit holds the header lock, and
        // another process takes the lock before the handle is reopened.
        m->DatabaseFile()->Handle().DropDescriptor();
        stolen = thief->DatabaseFile()->LockByte(headerByte, 1);
        atLoss = ReadBytes(path, 0, 1 << 20);
    };
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { m->ApplyChanges(1); }, &message), kLocksLost);
    ASSERT_TRUE(stolen);
    EXPECT_EQ(message, "Cannot use database file '" + path +
                           "' any more. Its connection was lost and a lock it held was taken by another process"
                           " - Native error: 20253");
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), atLoss);
    EXPECT_EQ(m->LockDBHeaderCount(), 0);
    EXPECT_TRUE(sleeper.Pauses.empty()) << "a lost lock is not waited for";
    m->OnWriteStep = nullptr;

    // Its roll-back could not write either; the next open rolls the
    // commit back from its journal, and the file asks for no repair.
    EXPECT_TRUE(thief->DatabaseFile()->UnlockByte(headerByte, 1));
    thief.reset();
    m->CancelChanges(1);
    m.reset();
    auto again = Open();
    EXPECT_FALSE(repairNeeded);
    for (size_t i = 0; i < pages.size(); ++i) {
        TVOZPageHandle p = again->GetPage(SYSTEM_SESSION_ID, pages[i], ptTableRecord, true);
        EXPECT_EQ(p->PageData()[0], 0x10 + i);
    }
}

TEST_F(ReopenLocksTest, TransfersOfAFileThatLostALockFailUntilItsHoldersLetGo) {
    TVOZDatabaseFile f, g;
    f.OpenFile(wpath, amReadWrite, smShareDenyNone);
    g.OpenFile(wpath, amReadWrite, smShareDenyNone);
    ASSERT_TRUE(f.LockByte(360, 1));
    f.Handle().DropDescriptor();
    ASSERT_TRUE(g.LockByte(360, 1));

    const std::vector<uint8_t> before = ReadBytes(path, 0, 1 << 20);
    uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(NativeErrorOf([&] { f.WriteBuffer(bytes, 4, 1000, err::E10469); }), kLocksLost);
    EXPECT_EQ(NativeErrorOf([&] { f.ReadBuffer(bytes, 4, 1000, err::E10474); }), kLocksLost);
    EXPECT_EQ(NativeErrorOf([&] { f.SetSize(10); }), kLocksLost);
    EXPECT_EQ(NativeErrorOf([&] { f.FlushFileBuffers(); }), kLocksLost);
    EXPECT_FALSE(f.ReadBuffer(bytes, 4, 1000));
    EXPECT_FALSE(f.LockByte(2000, 1));
    EXPECT_TRUE(f.IsByteLocked(2000)) << "cannot tell, so not free";
    EXPECT_EQ(ReadBytes(path, 0, 1 << 20), before);
    EXPECT_TRUE(sleeper.Pauses.empty());

    // The holder lets go of the lost lock; the file is usable again.
    EXPECT_TRUE(f.UnlockByte(360, 1));
    f.WriteBuffer(bytes, 4, 1000, err::E10469);
    EXPECT_EQ(ReadBytes(path, 1000, 4), std::vector<uint8_t>({1, 2, 3, 4}));
    EXPECT_FALSE(f.LockByte(360, 1)) << "the other open holds it";
    EXPECT_TRUE(g.UnlockByte(360, 1));
    EXPECT_TRUE(f.LockByte(360, 1));
}

}  // namespace
