// A kept cursor answers "as opened" from a count of its setting changes
// while the count stands. The count may move without the settings
// differing (a reader that changes a setting and changes it back); the
// cursor must then still answer from the settings themselves, and once set
// back, note the count anew without hiding a later change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/cursor/VOZCursor.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

TEST(CursorSettingsCount, ChangedAndChangedBackReadsAsOpened) {
    voztest::TempFolder dir;
    const std::string path = dir.Path("a.voz");
    MakeFileWithRows(path, 1, 5);
    auto db = OpenFile(path);
    static const uint8_t rangeStart[64] = {};
    struct TCase {
        const char* Name;
        std::function<void(TVOZCursor&)> Change;
        std::function<void(TVOZCursor&)> Undo;
    };
    const std::vector<TCase> cases = {
        {"index read backwards", [](TVOZCursor& C) { C.SetIndexReversed(true); },
         [](TVOZCursor& C) { C.SetIndexReversed(false); }},
        {"index", [](TVOZCursor& C) { C.SetIndexName(C.IndexDefs()->GetDef(0)->Name()); },
         [](TVOZCursor& C) { C.SetIndexName(""); }},
        {"key range", [](TVOZCursor& C) { C.ApplyRange(rangeStart, nullptr, 1, 0, false, false); },
         [](TVOZCursor& C) {
             C.ResetRange();
             C.SetRangeStartKeyFieldCount(0);
         }},
        {"DISTINCT", [](TVOZCursor& C) { C.SetDistinctFieldCount(1); },
         [](TVOZCursor& C) { C.SetDistinctFieldCount(0); }},
        {"batch update", [](TVOZCursor& C) { C.SetInBatchUpdate(true); },
         [](TVOZCursor& C) { C.SetInBatchUpdate(false); }},
        {"key fields", [](TVOZCursor& C) { C.SetKeyFieldCount(C.KeyFieldCount() + 1); },
         [](TVOZCursor& C) { C.SetKeyFieldCount(C.KeyFieldCount() - 1); }},
        {"record size", [](TVOZCursor& C) { C.SetRecordBufferSize(C.RecordBufferSize() + 8); },
         [](TVOZCursor& C) { C.SetRecordBufferSize(C.RecordBufferSize() - 8); }},
        {"physical order", [](TVOZCursor& C) { C.SetPhysicalOrder(!C.PhysicalOrder()); },
         [](TVOZCursor& C) { C.SetPhysicalOrder(!C.PhysicalOrder()); }},
        {"read-only", [](TVOZCursor& C) { C.SetReadOnly(!C.ReadOnly()); },
         [](TVOZCursor& C) { C.SetReadOnly(!C.ReadOnly()); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = TableOn("D", "T");
        t->Open();
        TVOZCursor& cursor = *t->Handle();
        ASSERT_TRUE(cursor.IsAsOpened());
        c.Change(cursor);
        c.Undo(cursor);
        EXPECT_TRUE(cursor.IsAsOpened()) << "changed and changed back";
        // Set back with nothing to set: the count is noted anew, and the
        // next change still shows.
        cursor.ResetToOpened();
        EXPECT_TRUE(cursor.IsAsOpened());
        c.Change(cursor);
        EXPECT_FALSE(cursor.IsAsOpened()) << "changed after a reset";
        cursor.ResetToOpened();
        EXPECT_TRUE(cursor.IsAsOpened());
        // Set back twice in a row (the second with the count unmoved) it
        // stays as opened and reads every row.
        cursor.ResetToOpened();
        EXPECT_TRUE(cursor.IsAsOpened());
        EXPECT_EQ(CountRows(*t), 5);
        t->Close();
    }
}

}  // namespace
}  // namespace voz_table_test
