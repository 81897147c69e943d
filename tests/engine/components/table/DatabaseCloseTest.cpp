// Closing a database component with table components open on it: every
// one of them ends inactive and lets go of the database, also when one of
// them had failed to open.
#include <gtest/gtest.h>

#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

TEST(DatabaseClose, ThreeOpenTablesAndOneThatFailedToOpenAllEndInactive) {
    voztest::TempFolder dir;
    MakeFileWithRows(dir.Path("c.vdb"), 1, 5);
    auto db = OpenFile(dir.Path("c.vdb"));
    std::vector<std::unique_ptr<TVOZTable>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(TableOn("D", "T"));
        open.back()->Open();
        for (int32_t k = 0; k < i; ++k) open.back()->Next();
    }
    auto missing = TableOn("D", "NO_SUCH_TABLE");
    EXPECT_ANY_THROW(missing->Open());
    EXPECT_FALSE(missing->Active());

    db->Close();
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->DataSetCount(), 0);
    for (const auto& t : open) EXPECT_FALSE(t->Active());
    EXPECT_FALSE(missing->Active());
    // They open again as before.
    open[2]->Open();
    EXPECT_EQ(open[2]->RecordCount(), 5);
    open[2]->Close();
}

}  // namespace
}  // namespace voz_table_test
