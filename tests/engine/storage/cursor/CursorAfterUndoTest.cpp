// What a cursor remembers of a disk table (its record bitmap, the cached
// index position of its current record) after a change that never became
// final: a commit refused while another open holds the header lock, or a
// transaction rolled back. The table's stored change counter goes back to
// its older value then; what the cursor remembered must still count as
// out of date, or it shows rows that are not there and hides rows that are.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/VOZDiskDatabase.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Sleep.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"

using namespace voz;
using namespace voz_local_test;

namespace {

// The header lock byte taken through an open of the file of its own, as
// another process would hold it: every commit meanwhile is refused.
class HeaderLockElsewhere {
public:
    HeaderLockElsewhere(const std::string& Path, TVOZLocalCursor& C)
        : FByte(static_cast<TVOZDiskDatabaseData*>(C.DatabaseData())->DiskPageManager()->OffsetToLockedBytes() +
                OffsetToDBHeaderLockByte) {
        EXPECT_EQ(FFile.Open(Path, rtl::FileAccess::ReadWrite, rtl::FileShare::DenyNone), 0);
        EXPECT_EQ(FFile.Lock(FByte, 1), 0);
    }
    ~HeaderLockElsewhere() { EXPECT_EQ(FFile.Unlock(FByte, 1), 0); }

private:
    rtl::File FFile;
    int64_t FByte;
};

class CursorAfterUndo : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.Path("undo.voz");
        DatabaseSettings plain;
        plain.Password.clear();
        CreateDatabaseFile(path, plain);
        s = Connected(path, plain);
        CreateTableT(*s);
        TableCursor t(*s);
        for (int32_t id = 1; id <= 3; ++id) ASSERT_EQ(t.Insert(id, "n" + std::to_string(id), 0), 0);
    }

    // The ids a walk from the first record meets, and how the walk ended.
    static std::vector<int32_t> Walk(TableCursor& t, TVOZGetRecordResult& End) {
        std::vector<int32_t> ids;
        t.First();
        while ((End = t.Next()) == grrOK) ids.push_back(t.Id());
        return ids;
    }

    // Inserts a record whose commit the header lock held elsewhere refuses;
    // the refused record is cancelled as the data set cancels it.
    static int32_t RefusedInsert(const std::string& Path, TableCursor& t, int32_t Id, const std::string& Name) {
        HeaderLockElsewhere held(Path, t.C);
        t.C.InternalInsert();
        t.C.InternalInitRecord(t.Buffer(), true);
        t.SetInt(0, Id);
        t.SetText(1, Name);
        const int32_t code = NativeCode([&] { t.C.InternalPost(true); });
        t.C.InternalCancel(true);
        return code;
    }

    voztest::TempFolder dir;
    std::string path;
    std::unique_ptr<TVOZLocalSession> s;
    // A refused commit gives up after one try and waits for nothing.
    TVOZLockRetriesCeiling oneTry{1};
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeperGuard{sleeper};
};

// A cursor in physical order with a record filter (names starting with
// "n"): its bitmap, built by the count, must not keep the bit a refused or
// rolled-back change set or cleared.
TEST_F(CursorAfterUndo, AFilteredCursorShowsTheStoredRowsAfterAChangeThatDidNotLast) {
    TableCursor t(*s);
    t.C.FilterRecord = [&t](uint8_t* Buffer, void*) {
        TVOZVariant v;
        uint8_t* const current = t.C.CurrentRecordBuffer();
        t.C.SetCurrentRecordBuffer(Buffer);
        t.C.GetFieldValue(v, 1, true);
        t.C.SetCurrentRecordBuffer(current);
        return !v.IsNull() && v.AsAnsiString().rfind("n", 0) == 0;
    };
    t.C.DisableRecordBitmap();

    struct Case {
        const char* What;
        std::function<void()> Change;
    };
    const std::vector<Case> cases = {
        {"an insert whose commit is refused",
         [&] { EXPECT_EQ(RefusedInsert(path, t, 4, "n4"), 20213); }},
        {"an edit that leaves the filter and whose commit is refused",
         [&] {
             t.First();
             while (t.Next() == grrOK && t.Id() != 2) {
             }
             ASSERT_EQ(t.Id(), 2);
             ASSERT_EQ(t.Edit(), 0);
             t.SetText(1, "out");
             HeaderLockElsewhere held(path, t.C);
             EXPECT_EQ(NativeCode([&] { t.PostEdit(); }), 20213);
             t.Cancel();
         }},
        {"an insert by the cursor in a transaction rolled back",
         [&] {
             s->StartTransaction();
             EXPECT_EQ(t.Insert(4, "n4", 0), 0);
             s->Rollback();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from a bitmap built afresh.
        t.C.DisableRecordBitmap();
        ASSERT_EQ(t.C.GetRecordCount(), 3);
        c.Change();
        EXPECT_EQ(t.C.GetRecordCount(), 3);
        TVOZGetRecordResult end = grrOK;
        EXPECT_EQ(Walk(t, end), (std::vector<int32_t>{1, 2, 3}));
        EXPECT_EQ(end, grrEOF);
    }
}

// The cursor's cached position in the index names a record and the table's
// state: after a roll-back and another change that brings the stored
// counter back to the value of the cache, the cached path is no longer the
// record's and a step from it skips a row.
TEST_F(CursorAfterUndo, AStepInIndexOrderAfterARollbackDoesNotUseTheCachedPosition) {
    TableCursor t(*s, "T", "PK_T");
    TableCursor other(*s);
    ASSERT_EQ(t.Next(), grrOK);
    ASSERT_EQ(t.Id(), 1);
    s->StartTransaction();
    ASSERT_EQ(other.Insert(0, "n0", 0), 0);
    // Read with record 0 in the index: record 2's entry is the third.
    ASSERT_EQ(t.Next(), grrOK);
    ASSERT_EQ(t.Id(), 2);
    s->Rollback();
    ASSERT_EQ(other.Insert(10, "n10", 0), 0);
    std::vector<int32_t> ids;
    while (t.Next() == grrOK) ids.push_back(t.Id());
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 10}));
}

}  // namespace
