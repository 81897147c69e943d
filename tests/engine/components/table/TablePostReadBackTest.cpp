// A record appended through a table component and posted shows what a read
// of it from the table shows: its autoincrement value, its defaults, its
// calculated fields and its bookmark. The post copies the record it wrote
// instead of reading it back where nothing can have changed it, so these
// tests compare the record as posted with the record read again, and change
// it from elsewhere between the post and the read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/db/DataSource.h"
#include "platform/db/FieldTypes.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

class PostReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        MakeFileWithTableP(dir.Path("p.voz"));
        db = OpenFile(dir.Path("p.voz"));
        t = WithTwiceN(TableOn("D", "P"));
        t->Open();
    }
    void TearDown() override {
        if (t) t->Close();
        if (db) db->Close();
    }

    // The table's fields and a calculated TWICE, twice N.
    static std::unique_ptr<TVOZTable> WithTwiceN(std::unique_ptr<TVOZTable> Table) {
        Table->FieldDefs().Update();
        for (int32_t i = 0; i < Table->FieldDefs().Count(); ++i) {
            const db::TFieldDef& def = Table->FieldDefs()[i];
            auto f = db::CreateField(def.DataType(), def.Size());
            f->SetFieldName(def.Name());
            Table->AddField(std::move(f));
        }
        auto twice = std::make_unique<db::TIntegerField>();
        twice->SetFieldName("TWICE");
        twice->SetFieldKind(db::fkCalculated);
        Table->AddField(std::move(twice));
        Table->OnCalcFields = [](db::TDataSet& d) {
            if (!d.FieldByName("N").IsNull()) d.FieldByName("TWICE").SetAsInteger(2 * d.FieldByName("N").AsInteger());
        };
        return Table;
    }
    // The active record buffer: values, record id, flag and calculated area.
    std::vector<uint8_t> ActiveBytes() {
        const uint8_t* b = t->ActiveBuffer();
        return std::vector<uint8_t>(b, b + t->Handle()->RecordBufferSize());
    }

    voztest::TempFolder dir;
    std::unique_ptr<TVOZDatabase> db;
    std::unique_ptr<TVOZTable> t;
};

TEST_F(PostReadBack, APostedRecordIsByteForByteTheRecordReadAgain) {
    struct Row {
        bool SetN;
        int32_t N;
        const char* S;  // nullptr: left NULL
    };
    const Row rows[] = {{false, 0, "first"}, {true, 3, "second"}, {true, 0, nullptr}, {false, 0, ""}};
    std::vector<db::TBookmark> marks;
    for (const Row& row : rows) {
        t->Append();
        if (row.SetN) t->FieldByName("N").SetAsInteger(row.N);
        if (row.S) t->FieldByName("S").SetAsString(row.S);
        t->Post();
        const std::vector<uint8_t> posted = ActiveBytes();
        const int32_t id = t->FieldByName("ID").AsInteger();
        EXPECT_EQ(id, static_cast<int32_t>(marks.size()) + 1);
        const int32_t n = row.SetN ? row.N : 7;
        EXPECT_EQ(t->FieldByName("N").AsInteger(), n);
        EXPECT_EQ(t->FieldByName("TWICE").AsInteger(), 2 * n);
        EXPECT_EQ(t->FieldByName("S").IsNull(), row.S == nullptr || *row.S == 0);
        marks.push_back(t->GetBookmark());
        t->Refresh();
        EXPECT_EQ(ActiveBytes(), posted) << "row " << id;
        EXPECT_EQ(t->RecNo(), id);
    }
    // Every bookmark taken after a post leads back to its record.
    for (size_t i = marks.size(); i-- > 0;) {
        t->GotoBookmark(marks[i]);
        EXPECT_EQ(t->FieldByName("ID").AsInteger(), static_cast<int32_t>(i) + 1);
    }
    EXPECT_EQ(t->RecordCount(), 4);
}

// Another component changes the record in the moment between the post and
// the read that follows it (the data set's state change): the record shown
// is the changed one, as a read shows it.
TEST_F(PostReadBack, ARecordChangedBeforeTheReadShowsTheChange) {
    auto other = TableOn("D", "P");
    other->Open();
    bool armed = false;
    db::TDataSource source;
    source.SetDataSet(t.get());
    source.OnStateChange = [&](db::TDataSource&) {
        if (!armed || t->State() != db::dsBrowse) return;
        armed = false;
        other->Last();
        other->Edit();
        other->FieldByName("N").SetAsInteger(50);
        other->Post();
    };
    for (int32_t i = 0; i < 2; ++i) {
        t->Append();
        t->FieldByName("S").SetAsString("row");
        armed = i == 1;
        t->Post();
    }
    EXPECT_FALSE(armed);
    EXPECT_EQ(t->FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(t->FieldByName("N").AsInteger(), 50);
    EXPECT_EQ(t->FieldByName("TWICE").AsInteger(), 100);
    source.SetDataSet(nullptr);
    other->Close();
}

}  // namespace
}  // namespace voz_table_test
