// The temporary database: object ids, the tables it makes, and the names of
// its open tables asked for in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/storage/temp/VOZTemporaryDatabaseData.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"
#include "platform/rtl/Cp1256SameCase.h"
#include "tests/engine/storage/AllocationCap.h"
#include "tests/engine/storage/temp/TemporaryTableFixture.h"

using namespace voz;
using namespace voz_temp_test;

namespace {

TEST(TemporaryDatabase, HandsOutObjectIdsFromOneAndMakesTemporaryTables) {
    TVOZTemporaryDatabaseData db;
    EXPECT_EQ(db.DatabaseName(), u"TEMP");
    EXPECT_EQ(db.GetNewObjectId(), 1);
    FakeCursor c;
    c.SetTableName("Q");
    auto* q = static_cast<TVOZTemporaryTableData*>(db.CreateTableData(&c));
    EXPECT_EQ(q->TableName(), "Q");
    EXPECT_EQ(q->AllocRecordsBy(), 1000);
    EXPECT_EQ(q->RecordsPerPage(), 10);
}

// A plan asks for every temporary table it makes whether the name is taken,
// while the database holds the kept results of every prepared query: the
// answer is the list's, and asking copies no name.
TEST(TemporaryDatabase, TableExistsNamesTheOpenTablesIgnoringCaseAndCopiesNoName) {
    TVOZTemporaryDatabaseData db;
    std::vector<std::string> made;
    for (int i = 0; i < 12; ++i)
        made.push_back("TEMPORARY_TABLE_{6F1A2B3C-0000-4000-8000-0000000000" + std::to_string(10 + i) + "}");
    made.push_back("Orders");
    made.push_back("\xD3\xE3\xC7\xD1\xE5");  // a Persian name in the 8-bit code page
    for (const std::string& name : made) {
        FakeCursor c;
        c.SetTableName(name);
        db.CreateTableData(&c);
    }
    const struct {
        std::string Name;
        bool Exists;
    } cases[] = {
        {made[0], true},
        {made[11], true},
        {"temporary_table_{6f1a2b3c-0000-4000-8000-000000000015}", true},
        {"TEMPORARY_TABLE_{6F1A2B3C-0000-4000-8000-000000000022}", false},
        {"TEMPORARY_TABLE_{6F1A2B3C-0000-4000-8000-00000000001}", false},
        {"ORDERS", true},
        {"Order", false},
        {"Orders ", false},
        {"\xD3\xE3\xC7\xD1\xE5", true},
        {"\xD3\xE3\xC7\xD1", false},
        {"", false},
    };
    std::vector<std::string> listed;
    db.GetTablesList(listed);
    ASSERT_EQ(listed, made);
    for (const auto& c : cases) {
        const bool inList = std::any_of(listed.begin(), listed.end(),
                                        [&](const std::string& n) { return rtl::Cp1256SameUpperCase(n, c.Name); });
        EXPECT_EQ(inList, c.Exists) << c.Name;
        voztest::AllocationWatch watch;
        EXPECT_EQ(db.TableExists(c.Name), c.Exists) << c.Name;
        if (voztest::AllocationWatch::Measurable()) {
            EXPECT_EQ(watch.LargestRequest(), 0u) << c.Name;
        }
    }
    // A table freed is no longer named.
    FakeCursor c;
    c.SetTableName("orders");
    db.FreeTableData(db.FindTableData(&c));
    EXPECT_FALSE(db.TableExists("Orders"));
    EXPECT_TRUE(db.TableExists(made[5]));
}

}  // namespace
