// The page cache's size is a setting of the database component. A cache of
// a few pages, which lets pages go and reads them again all the time, must
// give the answers of one that holds the whole file, changes included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/storage/VOZDiskDatabase.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/rtl/SysMemory.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/support/EngineErrors.h"

namespace voz_query_test {
namespace {

class PageCacheAnswersTest : public QueryTest {
protected:
    int32_t CacheCapacity() const {
        auto* data = static_cast<TVOZDiskDatabaseData*>(Db->Handle()->DatabaseData());
        return data->DiskPageManager()->CacheCapacity();
    }

    // Rows 1..Count with 37 names among them, in one transaction.
    void MakeBigTable(const std::string& Name, int32_t Count) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < 37; ++i) names.push_back("name " + std::to_string(i));
        MakeTable(Name, {});
        Db->StartTransaction();
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName(Name);
        t.Open();
        for (int32_t id = 1; id <= Count; ++id) {
            t.Append();
            t.FieldByName("ID").SetAsInteger(id);
            if (id % 11 != 0) t.FieldByName("NAME").SetAsWideString(rtl::UTF8ToUTF16(names[id % 37]));
            if (id % 13 != 0) t.FieldByName("V").SetAsFloat(id * 0.5);
            t.Post();
        }
        t.Close();
        Db->Commit();
    }

    // The statements' answers on table Name, a change made in between.
    std::vector<std::vector<std::string>> Answers(const std::string& Name) {
        auto text = [&](const std::string& Statement) {
            std::string s = Statement;
            for (size_t at; (at = s.find("$T")) != std::string::npos;) s.replace(at, 2, Name);
            return rtl::UTF8ToUTF16(s);
        };
        auto ask = [&](const std::string& Statement) {
            TVOZQuery& q = NewQuery(text(Statement), false);
            q.Open();
            std::vector<std::string> rows = Rows(q);
            q.Close();
            return rows;
        };
        const char* const questions[] = {
            "SELECT NAME, COUNT(*), SUM(V), MIN(ID), MAX(ID) FROM $T GROUP BY NAME ORDER BY NAME",
            "SELECT COUNT(*), SUM(b.V) FROM $T a JOIN $T b ON b.ID = a.ID WHERE a.NAME IS NOT NULL AND a.ID < 300",
            "SELECT ID, NAME, V FROM $T WHERE ID >= 400 AND ID <= 430 ORDER BY ID DESC",
        };
        std::vector<std::vector<std::string>> answers;
        for (const char* q : questions) answers.push_back(ask(q));
        NewQuery(text("UPDATE $T SET V = V + 1, NAME = 'changed' WHERE ID >= 100 AND ID <= 300"), false).ExecSQL();
        NewQuery(text("DELETE FROM $T WHERE ID > 500"), false).ExecSQL();
        for (const char* q : questions) answers.push_back(ask(q));
        return answers;
    }
};

TEST_F(PageCacheAnswersTest, ASmallCacheGivesTheAnswersOfALargeOne) {
    MakeBigTable("G1", 600);
    MakeBigTable("G2", 600);

    rtl::ScopedFreeMemory memory(int64_t(4) << 30);
    ReopenWithCache(DefaultPageCacheSize);
    EXPECT_EQ(CacheCapacity(), DefaultPageCacheSize / 4096);
    const auto large = Answers("G1");
    ASSERT_EQ(large.size(), 6u);
    EXPECT_EQ(large[0].size(), 38u);  // 37 names and NULL
    EXPECT_EQ(large[2].size(), 31u);

    ReopenWithCache(8 * 4096);
    EXPECT_EQ(CacheCapacity(), 8);
    EXPECT_EQ(Answers("G2"), large);
}

// A size below 0 or past any address space is a mistake: the open says so
// and leaves the component closed, whether or not the file is open already.
TEST_F(PageCacheAnswersTest, ANegativeOrAbsurdSizeIsRefusedAtOpen) {
    const struct {
        int64_t Bytes;
        bool Opens;
    } cases[] = {
        {-1, false},
        {INT64_MIN, false},
        {MaxPageCacheSize + 1, false},
        {INT64_MAX, false},
        {0, true},
        {4096, true},
        {MaxPageCacheSize, true},
    };
    for (bool fileOpenAlready : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.Bytes) + (fileOpenAlready ? " (file open already)" : ""));
            if (!fileOpenAlready) Db.reset();
            TVOZDatabase second;
            second.SetDatabaseName("D2");
            second.SetDatabaseFileName(Path);
            second.SetSilentMode(true);
            second.SetPageCacheSize(c.Bytes);
            std::string message;
            const int32_t code = voz_test::NativeErrorOf([&] { second.Open(); }, &message);
            EXPECT_EQ(code, c.Opens ? 0 : 30458);
            EXPECT_EQ(second.Connected(), c.Opens);
            if (!c.Opens) {
                EXPECT_EQ(message, "Invalid page cache size: " + std::to_string(c.Bytes) + " bytes (from 0 to " +
                                       std::to_string(MaxPageCacheSize) + " bytes) - Native error: 30458");
            }
            second.Close();
        }
        if (!fileOpenAlready) ReopenWithCache(DefaultPageCacheSize);
    }
}

}  // namespace
}  // namespace voz_query_test
