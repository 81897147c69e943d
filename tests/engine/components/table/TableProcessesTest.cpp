// A table component in a second process on a file that another process
// holds in single-user mode: the engine opens it read-only and the table
// reads but refuses every change; once the holder is gone the same
// component opens it writable again.
#include <gtest/gtest.h>

#include "platform/db/DBConsts.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

TEST(TableProcesses, ASingleUserFileHeldElsewhereIsReadOnlyUntilItsHolderEnds) {
    voztest::TempFolder dir;
    const std::string path = dir.Path("held.voz");
    MakeFileWithRows(path, 1, 3);
    voz_local_test::DatabaseSettings settings;
    settings.Password.clear();
    auto holder = std::make_unique<voztest::HoldingChild>([&] {
        // Kept connected, with its locks, until the child ends.
        voz_local_test::Connected(path, settings).release();
        return 0;
    });
    ASSERT_TRUE(holder->Ready());

    auto db = OpenFile(path);
    auto t = TableOn("D", "T", "PK_T");
    t->Open();
    EXPECT_TRUE(t->ReadOnly());
    EXPECT_FALSE(t->CanModify());
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "n1");
    std::string message;
    try {
        t->Edit();
    } catch (const db::EDatabaseError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find(db::SDataSetReadOnly), std::string::npos) << message;
    EXPECT_EQ(t->State(), db::dsBrowse);
    EXPECT_THROW(t->Append(), db::EDatabaseError);
    t->Close();
    db->Close();
    EXPECT_EQ(holder->Finish(), 0);
    holder.reset();

    // A new database component: the first one keeps the read-only state the
    // engine gave it.
    db.reset();
    db = OpenFile(path);
    t->Open();
    EXPECT_FALSE(t->ReadOnly()) << "the read-only open of before does not stick";
    t->Edit();
    t->FieldByName("NAME").SetAsString("one");
    t->Post();
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "one");
}

}  // namespace
}  // namespace voz_table_test
