// Conflicts between cursors over the disk engine, with their documented
// result codes: two cursors of one process that change the same record
// (-4 to -7), and, in multi-user mode, a second process that holds the
// record (-12) or the table (-13). Nothing of a refused change is written
// and no lock of it stays behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/VOZConst.h"
#include "platform/rtl/Sleep.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/engine/storage/cursor/LocalDiskFixture.h"

using namespace voz;
using namespace voz_local_test;

namespace {

// Moves the cursor onto the record with that ID (in physical order).
bool GoTo(TableCursor& T, int32_t Id) {
    T.First();
    while (T.Next() == grrOK)
        if (T.Id() == Id) return true;
    return false;
}

// The IDs of the table, in key order.
std::vector<int32_t> Ids(TVOZLocalSession& S) {
    TableCursor t(S, "T", "PK_T");
    std::vector<int32_t> ids;
    while (t.Next() == grrOK) ids.push_back(t.Id());
    return ids;
}

std::string NameOf(TVOZLocalSession& S, int32_t Id) {
    TableCursor t(S);
    return GoTo(t, Id) ? t.Name() : "(gone)";
}

class CursorConflicts : public ::testing::Test {
protected:
    // T with IDs 1 to 5, each with a photo, and the file closed again.
    void MakeTable(const DatabaseSettings& S) {
        settings = S;
        CreateDatabaseFile(path, S);
        auto s = Connected(path, S);
        CreateTableT(*s);
        TableCursor t(*s);
        for (int32_t id = 1; id <= 5; ++id) ASSERT_EQ(t.Insert(id, "n" + std::to_string(id), 100 * id), 0);
    }

    voztest::TempFolder dir;
    std::string path = dir.Path("c.voz");
    DatabaseSettings settings;
};

TEST_F(CursorConflicts, TwoCursorsOfOneProcessChangingOneRecordGetTheirCodes) {
    MakeTable({});
    auto s = Connected(path, settings);
    enum What { Update, Delete };
    const struct Case {
        const char* what;
        What other;  // what the second cursor did meanwhile
        What mine;   // what the first cursor then does
        int32_t code;
    } cases[] = {
        {"post after another cursor's update", Update, Update, -4},
        {"delete after another cursor's update", Update, Delete, -5},
        {"post after another cursor's delete", Delete, Update, -6},
        {"delete after another cursor's delete", Delete, Delete, -7},
    };
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        TableCursor a(*s), b(*s);
        ASSERT_TRUE(GoTo(a, id));
        if (c.mine == Update) {
            ASSERT_EQ(a.Edit(), 0);
        }
        ASSERT_TRUE(GoTo(b, id));
        if (c.other == Update) {
            ASSERT_EQ(b.Edit(), 0);
            b.SetText(1, "theirs");
            ASSERT_EQ(b.PostEdit(), 0);
        } else {
            ASSERT_EQ(b.Delete(), 0);
        }
        if (c.mine == Update) {
            a.SetText(1, "mine");
            EXPECT_EQ(a.PostEdit(), c.code);
        } else {
            EXPECT_EQ(a.Delete(), c.code);
        }
        EXPECT_EQ(NameOf(*s, id), c.other == Update ? "theirs" : "(gone)") << "the other cursor's change stands";
    }
    // A record read with its photo (cached in the buffer) and not changed
    // by anyone is deleted without a conflict.
    TableCursor a(*s);
    ASSERT_TRUE(GoTo(a, 1));
    EXPECT_EQ(a.ReadPhoto(), Photo(100, 1));
    EXPECT_EQ(a.Delete(), 0);
    EXPECT_EQ(Ids(*s), (std::vector<int32_t>{2, 3}));
}

// ---------------------------------------------------------------------------
// Multi-user mode, two processes

// The cursor's lock waits cut to a few instant pauses.
class FewInstantRetries {
public:
    FewInstantRetries() {
        TVOZLocalCursorRetries& r = LocalCursorRetries();
        r.PostTableLockRetries = r.DeleteTableLockRetries = r.EditTableLockRetries = 3;
        r.RecordLockRetries = r.BlobTableLockRetries = 3;
    }
    ~FewInstantRetries() { LocalCursorRetries() = FSaved; }

    rtl::RecordingSleeper Sleeper;

private:
    TVOZLocalCursorRetries FSaved = LocalCursorRetries();
    TVOZLockRetriesCeiling FCeiling{3};
    rtl::ScopedSleeper FSleeperGuard{Sleeper};
};

DatabaseSettings MultiUser() {
    DatabaseSettings s;
    s.MultiUser = true;
    return s;
}

TEST_F(CursorConflicts, ARecordThatAnotherProcessEditsGivesMinusTwelveAndOnlyThatRecord) {
    MakeTable(MultiUser());
    // The other process: an edit of ID 2 under way (its record lock and
    // write-intent table lock held). Its objects live on in its copy of
    // this frame until it is let go.
    std::unique_ptr<TVOZLocalSession> theirSession;
    std::unique_ptr<TableCursor> theirs;
    voztest::HoldingChild child([&] {
        theirSession = Connected(path, settings);
        theirs = std::make_unique<TableCursor>(*theirSession);
        if (!GoTo(*theirs, 2)) return 1;
        return theirs->Edit() == 0 ? 0 : 2;
    });
    ASSERT_TRUE(child.Ready());
    {
        FewInstantRetries few;
        auto s = Connected(path, settings);
        TableCursor mine(*s);
        ASSERT_TRUE(GoTo(mine, 2));
        EXPECT_EQ(mine.Edit(), -12);
        EXPECT_EQ(mine.Delete(), -12);
        EXPECT_FALSE(few.Sleeper.Pauses.empty()) << "the record lock was waited for";
        // The rest of the table is free: another record is edited, a new
        // one inserted.
        ASSERT_TRUE(GoTo(mine, 3));
        ASSERT_EQ(mine.Edit(), 0);
        mine.SetText(1, "edited");
        EXPECT_EQ(mine.PostEdit(), 0);
        EXPECT_EQ(mine.Insert(6, "n6", 0), 0);
    }
    EXPECT_EQ(child.Finish(), 0);
    // Let go: the record is ours to change, and the refused changes left
    // nothing behind.
    auto s = Connected(path, settings);
    TableCursor mine(*s);
    ASSERT_TRUE(GoTo(mine, 2));
    ASSERT_EQ(mine.Edit(), 0);
    mine.SetText(1, "later");
    EXPECT_EQ(mine.PostEdit(), 0);
    EXPECT_EQ(NameOf(*s, 2), "later");
    EXPECT_EQ(NameOf(*s, 3), "edited");
    EXPECT_EQ(Ids(*s), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(CursorConflicts, ATableThatAnotherProcessChangesInATransactionGivesMinusThirteen) {
    MakeTable(MultiUser());
    // The other process: an insert inside a transaction, not committed (its
    // exclusive write-intent lock on the table held).
    std::unique_ptr<TVOZLocalSession> theirSession;
    std::unique_ptr<TableCursor> theirs;
    voztest::HoldingChild child([&] {
        theirSession = Connected(path, settings);
        theirSession->StartTransaction();
        theirs = std::make_unique<TableCursor>(*theirSession);
        return theirs->Insert(20, "n20", 50) == 0 ? 0 : 1;
    });
    ASSERT_TRUE(child.Ready());
    {
        FewInstantRetries few;
        auto s = Connected(path, settings);
        TableCursor mine(*s);
        EXPECT_EQ(mine.Insert(7, "n7", 10), -13);
        ASSERT_TRUE(GoTo(mine, 1)) << "reading is still allowed";
        EXPECT_EQ(mine.ReadPhoto(), Photo(100, 1)) << "a BLOB field opens under a shared lock";
        EXPECT_EQ(mine.Edit(), -13);
        EXPECT_EQ(mine.Delete(), -13);
        EXPECT_EQ(Ids(*s), (std::vector<int32_t>{1, 2, 3, 4, 5})) << "nothing of theirs is seen before a commit";
    }
    EXPECT_EQ(child.Finish(), 0);
    // Their transaction ended with their process, never committed; the
    // table is free and nothing of the refused changes is there.
    auto s = Connected(path, settings);
    TableCursor mine(*s);
    EXPECT_EQ(mine.Insert(7, "n7", 10), 0);
    EXPECT_EQ(Ids(*s), (std::vector<int32_t>{1, 2, 3, 4, 5, 7}));
}

}  // namespace
