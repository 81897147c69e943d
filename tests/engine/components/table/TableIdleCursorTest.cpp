// Multi-user: a cursor kept open between its owner's uses without the table
// lock (as the SQL engine keeps its tables between statements) does not hold
// off another user's change of the table's definitions. An open of the table
// in this session afterwards must read the table as it is now, not share the
// definitions the idle cursor keeps loaded; a cursor that holds the lock
// keeps such changes off, and an open shares what it keeps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/VOZConst.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "platform/rtl/Sleep.h"
#include "tests/engine/components/table/TableFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_table_test {
namespace {

// A database component on the file in multi-user mode, in the session of
// that name.
std::unique_ptr<TVOZDatabase> OpenMultiUser(const std::string& Path, const std::string& Name,
                                            const std::string& SessionName) {
    auto db = std::make_unique<TVOZDatabase>();
    db->SetSessionName(SessionName);
    db->SetDatabaseName(Name);
    db->SetDatabaseFileName(Path);
    db->SetSilentMode(true);
    db->SetMultiUser(true);
    db->Open();
    return db;
}

// The waits of lock retries pass at once.
class NoWait : public rtl::Sleeper {
public:
    void Sleep(uint32_t) override {}
};

bool HasIndex(TVOZTable& Table, const std::string& Name) {
    return Table.Handle()->IndexDefs()->GetDefByName(Name) != nullptr;
}

TEST(TableIdleCursor, AnOpenReadsTheDefinitionsAnotherSessionChangedBehindAnIdleCursor) {
    TVOZSession otherSession;
    otherSession.SetSessionName("OTHER");
    NoWait noWait;
    rtl::ScopedSleeper noWaitGuard(noWait);
    for (const bool idle : {true, false}) {
        SCOPED_TRACE(idle ? "idle, without the table lock" : "holding the table lock");
        voztest::TempFolder dir;
        const std::string path = dir.Path("shared.voz");
        MakeFileWithRows(path, 1, 3);
        auto db = OpenMultiUser(path, "D", "Default");
        auto other = OpenMultiUser(path, "O", "OTHER");

        auto kept = TableOn("D", "T");
        kept->Open();
        TVOZCursor& cursor = *kept->Handle();
        if (idle) {
            ASSERT_TRUE(cursor.UnlockTable(ltIS, false));
            cursor.SetTableLockedByCursor(false);
            cursor.SetReleaseKept([&] { kept->Close(); });
        }
        auto changer = TableOn("O", "T");
        changer->SetSessionName("OTHER");
        if (idle) {
            changer->AddIndex("BYNAME", "NAME", {});
        } else {
            EXPECT_NE(voz_test::NativeErrorOf([&] { changer->AddIndex("BYNAME", "NAME", {}); }), 0);
        }

        auto fresh = TableOn("D", "T");
        fresh->Open();
        EXPECT_EQ(HasIndex(*fresh, "BYNAME"), idle);
        EXPECT_EQ(fresh->RecordCount(), 3);
        // The idle cursor was let go for the open; the one holding the lock
        // shares its table with it.
        EXPECT_EQ(kept->Active(), !idle);
        fresh->Close();
        kept->Close();
    }
}

}  // namespace
}  // namespace voz_table_test
