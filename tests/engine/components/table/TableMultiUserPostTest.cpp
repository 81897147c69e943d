// A post in multi-user mode whose commit went through while another
// process takes the header lock before the post reads its record back: the
// read waits for the lock as every user of it does, and the post reports
// the success it had, never "Database is locked" for a committed row.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskEngine.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/Sleep.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

// Every wait of a lock retry is noted and handed to a callback instead of
// passing time.
class NotingSleeper : public rtl::Sleeper {
public:
    explicit NotingSleeper(std::function<void()> OnPause) : FOnPause(std::move(OnPause)) {}
    void Sleep(uint32_t ms) override {
        Pauses.push_back(ms);
        FOnPause();
    }
    std::vector<uint32_t> Pauses;

private:
    std::function<void()> FOnPause;
};

TEST(TableMultiUserPost, APostWhoseReadBackMeetsTheHeaderLockHeldElsewhereWaitsAndSucceeds) {
    voztest::TempFolder dir;
    const std::string path = dir.Path("shared.voz");
    MakeFileWithRows(path, 1, 3);

    TVOZDatabase db;
    db.SetDatabaseName("D");
    db.SetDatabaseFileName(path);
    db.SetSilentMode(true);
    db.SetMultiUser(true);
    db.Open();
    auto t = TableOn("D", "T", "PK_T");
    t->Open();

    // The other process: an open of the file of its own, whose byte locks
    // conflict with this one's.
    TVOZDiskPageManager other;
    bool readOnly = false, repairNeeded = false, multiUser = true;
    other.OpenDatabase(rtl::UTF8ToUTF16(path), {}, readOnly, repairNeeded, false, multiUser);
    ASSERT_TRUE(multiUser);

    // It takes the header lock the moment the post has committed and
    // before the post reads the record back (the data set leaves the
    // insert state in between), and lets it go at the first wait for it.
    db::TDataSource source;
    source.SetDataSet(t.get());
    bool armed = false, taken = false;
    source.OnStateChange = [&](db::TDataSource& s) {
        if (!armed || s.State() != db::dsBrowse) return;
        armed = false;
        taken = other.LockDBHeader();
    };
    NotingSleeper sleeper([&] {
        if (taken) taken = !other.UnlockDBHeader();
    });
    rtl::ScopedSleeper sleeperGuard(sleeper);

    t->Append();
    t->FieldByName("ID").SetAsInteger(4);
    t->FieldByName("NAME").SetAsString("n4");
    armed = true;
    EXPECT_NO_THROW(t->Post());
    EXPECT_FALSE(armed) << "the post left the insert state";
    EXPECT_FALSE(taken) << "the read back waited for the lock";
    EXPECT_EQ(sleeper.Pauses, std::vector<uint32_t>{uint32_t(DBHeaderLockDelay)});
    EXPECT_EQ(t->State(), db::dsBrowse);
    EXPECT_EQ(t->FieldByName("ID").AsInteger(), 4);
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "n4");
    EXPECT_EQ(t->RecordCount(), 4);
    source.SetDataSet(nullptr);
    t->Close();
    other.CloseDatabase();
}

}  // namespace
}  // namespace voz_table_test
