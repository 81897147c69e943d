// A cursor kept open for a later reader (a table the SQL engine keeps
// between statements, a query's result kept for its next run) must read as
// a fresh open of its table would. Each setting a reader may change makes
// the cursor differ from its open; set back, it has the settings of a fresh
// open again and reads every row. (A filter expression needs the SQL
// engine: the kept tables' tests set one.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/cursor/VOZCursor.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

// The settings of a table component's cursor, without the data set it
// serves (each component is its cursor's own).
TVOZCursorSettings Shape(TVOZTable& T) {
    TVOZCursorSettings s = T.Handle()->Settings();
    s.Dataset = nullptr;
    return s;
}

TEST(CursorAsOpened, EverySettingAReaderChangesIsSetBack) {
    voztest::TempFolder dir;
    const std::string path = dir.Path("a.voz");
    MakeFileWithRows(path, 1, 5);
    auto db = OpenFile(path);
    auto fresh = TableOn("D", "T");
    fresh->Open();
    static const uint8_t rangeStart[64] = {};
    struct TCase {
        const char* Name;
        std::function<void(TVOZCursor&)> Change;
    };
    const std::vector<TCase> cases = {
        {"index", [](TVOZCursor& C) { C.SetIndexName(C.IndexDefs()->GetDef(0)->Name()); }},
        {"index read backwards", [](TVOZCursor& C) { C.SetIndexReversed(true); }},
        {"key range", [](TVOZCursor& C) { C.ApplyRange(rangeStart, nullptr, 1, 0, true, false); }},
        {"record filter", [](TVOZCursor& C) { C.FilterRecord = [](uint8_t*, void*) { return false; }; }},
        {"DISTINCT", [](TVOZCursor& C) { C.SetDistinctFieldCount(1); }},
        {"projection", [](TVOZCursor& C) { C.ApplyProjection({"ID"}, {"X"}); }},
        {"read-only", [](TVOZCursor& C) { C.SetReadOnly(!C.ReadOnly()); }},
        {"record size", [](TVOZCursor& C) { C.SetRecordBufferSize(C.RecordBufferSize() + 8); }},
        {"data set", [&](TVOZCursor& C) { C.Dataset = fresh.get(); }},
        {"physical order", [](TVOZCursor& C) { C.SetPhysicalOrder(!C.PhysicalOrder()); }},
        {"batch update", [](TVOZCursor& C) { C.SetInBatchUpdate(true); }},
        {"key fields", [](TVOZCursor& C) { C.SetKeyFieldCount(C.KeyFieldCount() + 1); }},
        {"key range end", [](TVOZCursor& C) { C.ApplyRange(nullptr, rangeStart, 0, 1, false, true); }},
        {"exclusive", [](TVOZCursor& C) { C.SetExclusive(!C.Exclusive()); }},
        {"temporary files", [](TVOZCursor& C) { C.SetDisableTempFiles(!C.DisableTempFiles()); }},
        // Every field still there, in its place: only a name differs.
        {"field name",
         [](TVOZCursor& C) {
             std::vector<std::string> names;
             for (int32_t i = 0; i < C.VisibleFieldDefs()->GetCount(); ++i)
                 names.push_back(C.VisibleFieldDefs()->GetDef(i)->Name());
             std::vector<std::string> aliases = names;
             aliases.back() = "RENAMED";
             C.ApplyProjection(names, aliases);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = TableOn("D", "T");
        t->Open();
        TVOZCursor& cursor = *t->Handle();
        ASSERT_TRUE(cursor.IsAsOpened());
        c.Change(cursor);
        EXPECT_FALSE(cursor.IsAsOpened());
        cursor.ResetToOpened();
        EXPECT_TRUE(cursor.IsAsOpened());
        // Set back once, the cursor still sees the same change made again
        // (what the reset remembered of its field lists must not hide it).
        c.Change(cursor);
        EXPECT_FALSE(cursor.IsAsOpened()) << "changed again after a reset";
        cursor.ResetToOpened();
        EXPECT_TRUE(cursor.IsAsOpened());
        EXPECT_TRUE(Shape(*t) == Shape(*fresh)) << "as a fresh open";
        EXPECT_EQ(CountRows(*t), 5);
        t->Close();
    }
}

}  // namespace
}  // namespace voz_table_test
