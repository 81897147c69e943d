// A repair that cannot read a value stores NULL in its place and keeps the
// rest of the record: it must say so for every such record and value, in
// its log and in its counts, so that nobody takes the repaired database for
// the whole one. The fixture is a plain file whose BLOB page is damaged
// beside the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/foundation/VOZConst.h"
#include "platform/db/DBConsts.h"
#include "tests/engine/components/rebuild/RebuildFixture.h"
#include "tests/engine/storage/FileBytes.h"

namespace voz_rebuild_test {
namespace {

constexpr int32_t kCountedRows = 12;

// A photo no other row's photo contains: its id repeated.
std::string CountedPhoto(int32_t Id) {
    const std::string unit = "p" + std::to_string(1000 + Id) + ";";
    std::string out;
    while (out.size() < 600) out += unit;
    return out;
}

size_t Occurrences(const std::string& Text, const std::string& Part) {
    size_t n = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
    return n;
}

// Rows by id: name and photo (NULL as "<null>").
std::map<int32_t, std::pair<std::string, std::string>> CountedRows(const std::string& DatabaseName) {
    auto t = voz_table_test::TableOn(DatabaseName, "T");
    t->Open();
    std::map<int32_t, std::pair<std::string, std::string>> rows;
    for (t->First(); !t->Eof(); t->Next()) {
        db::TField& photo = t->FieldByName("PHOTO");
        rows[t->FieldByName("ID").AsInteger()] = {t->FieldByName("NAME").AsString(),
                                                  photo.IsNull() ? "<null>" : photo.AsString()};
    }
    t->Close();
    return rows;
}

TEST(RepairCounts, EveryRecordKeptInPartAndEveryValueStoredAsNullIsLoggedAndCounted) {
    voztest::TempFolder dir{kRebuildMedium};
    const std::string path = dir.Path("plain.vdb");
    voz_local_test::DatabaseSettings settings;
    settings.Password.clear();
    voz_local_test::CreateDatabaseFile(path, settings);
    {
        auto db = voz_table_test::OpenFile(path, "RC");
        auto t = voz_table_test::TableOn("RC", "T");
        t->FieldDefs().Add("ID", db::ftInteger, 0, true);
        t->FieldDefs().Add("NAME", db::ftString, 20, false);
        t->FieldDefs().Add("PHOTO", db::ftBlob, 0, false);
        t->IndexDefs().Add("PK_T", "ID", db::ixPrimary);
        t->CreateTable();
        t->Open();
        for (int32_t id = 1; id <= kCountedRows; ++id) {
            t->Append();
            t->FieldByName("ID").SetAsInteger(id);
            t->FieldByName("NAME").SetAsString("n" + std::to_string(id));
            t->FieldByName("PHOTO").SetAsString(CountedPhoto(id));
            t->Post();
        }
        t->Close();
        db->Close();
    }

    // The page that holds row 5's photo, and the rows whose photos stand
    // on it too: they are the ones the damage takes.
    const std::vector<uint8_t> file = voztest::ReadBytes(path, 0, 1 << 24);
    const std::string bytes(file.begin(), file.end());
    const size_t at = bytes.find(CountedPhoto(5).substr(0, 30));
    ASSERT_NE(at, std::string::npos);
    const int32_t pageNo = static_cast<int32_t>((static_cast<int64_t>(at) - voztest::kFirstPage) / voztest::kPageSize);
    const std::string page = bytes.substr(static_cast<size_t>(voztest::PageAt(pageNo)), voztest::kPageSize);
    ASSERT_EQ(page[diskpage::PageType], static_cast<char>(ptTableBlob));
    std::set<int32_t> damaged;
    for (int32_t id = 1; id <= kCountedRows; ++id)
        if (page.find(CountedPhoto(id).substr(0, 30)) != std::string::npos) damaged.insert(id);
    voztest::WriteBytes(path, voztest::PageAt(pageNo) + diskpage::PageType, voztest::I16Bytes(ptTableRecord));

    auto db = Component(path, "", "RC");
    const std::string log = db->RepairDatabase();
    const TVOZCopyCounts counts = db->RebuildCounts();
    EXPECT_EQ(counts.RowsKeptInPart, static_cast<int64_t>(damaged.size())) << log;
    EXPECT_EQ(counts.ValuesStoredAsNull, static_cast<int64_t>(damaged.size())) << log;
    EXPECT_EQ(counts.RowsNotCopied, 0) << log;
    EXPECT_EQ(Occurrences(log, "was kept in part: 1 of its values were stored as Null"), damaged.size()) << log;
    EXPECT_EQ(Occurrences(log, "was copied with Null value"), damaged.size()) << log;

    db->Open();
    const auto rows = CountedRows("RC");
    db->Close();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kCountedRows));
    for (const auto& [id, row] : rows) {
        EXPECT_EQ(row.first, "n" + std::to_string(id));
        EXPECT_EQ(row.second, damaged.count(id) ? "<null>" : CountedPhoto(id)) << id;
    }
}

}  // namespace
}  // namespace voz_rebuild_test
