// A data set's kept blank key against the cursor's own clearing of a key,
// over cursors whose keys are laid out differently: the blank kept for one
// cursor must never be copied into another's key, nor into the same
// cursor's after its field lists changed.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/dataset/VOZBlankKey.h"
#include "tests/engine/components/EngineTables.h"

using namespace voz;
using voz_components_test::EngineDatabase;
using voz_components_test::OpenTable;

namespace {

struct Layout {
    const char* Name;
    std::vector<std::pair<TVOZAdvancedFieldType, int32_t>> Fields;
};

// Null flags of one byte and of two, texts among the numbers, and two
// layouts of one field whose keys differ in size only by their values.
const Layout kLayouts[] = {
    {"ONE_INT", {{aftInteger, 0}}},
    {"EIGHT_INTS", std::vector<std::pair<TVOZAdvancedFieldType, int32_t>>(8, {aftInteger, 0})},
    {"NINE_INTS", std::vector<std::pair<TVOZAdvancedFieldType, int32_t>>(9, {aftInteger, 0})},
    {"TEXTS", {{aftInteger, 0}, {aftString, 20}, {aftWideString, 8}, {aftSmallint, 0}}},
    {"ONE_TEXT", {{aftString, 4}}},
};

class BlankKeys : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Layout& l : kLayouts) {
            TVOZAdvFieldDefs fields;
            int32_t n = 0;
            for (auto [type, size] : l.Fields) fields.Add("F" + std::to_string(n++), type, size);
            database.CreateTable(l.Name, fields, TVOZAdvIndexDefs());
            tables.push_back(std::make_unique<OpenTable>(database.Session(), l.Name));
        }
    }

    // Clears a key full of other bytes through the kept blank and compares
    // it with a key the cursor clears itself.
    void ExpectBlank(TVOZBlankKey& Blank, TVOZCursor& Cursor, const char* Name) {
        const auto size = static_cast<size_t>(Cursor.KeyBufferSize());
        std::vector<uint8_t> kept(size, 0xA5), fresh(size, 0x5A);
        Blank.Clear(Cursor, kept.data());
        Cursor.InternalInitKeyBuffer(fresh.data());
        EXPECT_EQ(kept, fresh) << Name;
    }

    EngineDatabase database;
    std::vector<std::unique_ptr<OpenTable>> tables;
};

TEST_F(BlankKeys, EachCursorGetsItsOwnBlankWhateverWasKeptBefore) {
    TVOZBlankKey blank;
    // Every layout after every other, and each twice in a row (the second
    // take is the kept one).
    for (size_t a = 0; a < tables.size(); ++a)
        for (size_t b = 0; b < tables.size(); ++b) {
            ExpectBlank(blank, tables[a]->C, kLayouts[a].Name);
            ExpectBlank(blank, tables[b]->C, kLayouts[b].Name);
            ExpectBlank(blank, tables[b]->C, kLayouts[b].Name);
        }
}

TEST_F(BlankKeys, ACursorReopenedOnAnotherTableDropsTheKeptBlank) {
    TVOZBlankKey blank;
    TVOZLocalCursor c;
    c.SetSession(&database.Session());
    // The same cursor over one table, another, and the first again: each
    // open gives it new field lists.
    for (size_t at : {size_t{0}, size_t{2}, size_t{0}, size_t{4}}) {
        c.SetTableName(kLayouts[at].Name);
        c.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        c.InternalInitFieldDefs();
        ExpectBlank(blank, c, kLayouts[at].Name);
        ExpectBlank(blank, c, kLayouts[at].Name);
        c.CloseTable();
    }
}

}  // namespace
