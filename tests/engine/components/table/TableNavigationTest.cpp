// A disk table read and changed through a table component: the framework's
// buffer ring and the engine cursor share one position through the record
// ids the data set writes into its buffers, so walking, record numbers,
// bookmarks and posts all land on the records they name.
#include <gtest/gtest.h>

#include "engine/foundation/VOZConst.h"
#include "platform/db/DBConsts.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

// Fixture over one file of rows with ID 1 to 1000, built once per suite and copied for each test,
// so changes made by one test never reach another; the table is opened on index PK_T.
class ThousandRows : public ::testing::Test {
protected:
    // FDir is static, so the source file lives from the first test of the suite to the last and is
    // deleted only in TearDownTestSuite.
    static void SetUpTestSuite() {
        FDir = new voztest::TempFolder;
        MakeFileWithRows(FDir->Path("rows.voz"), 1, 1000);
    }
    static void TearDownTestSuite() {
        delete FDir;
        FDir = nullptr;
    }
    void SetUp() override {
        // Each test works on its own copy of the file.
        std::filesystem::copy_file(FDir->Path("rows.voz"), dir.Path("rows.voz"));
        db = OpenFile(dir.Path("rows.voz"));
        t = TableOn("D", "T", "PK_T");
        t->Open();
    }

    // ID of the current record; most tests use it to tell which record the cursor is on.
    int32_t Id() { return t->FieldByName("ID").AsInteger(); }

    static voztest::TempFolder* FDir;
    voztest::TempFolder dir;
    std::unique_ptr<TVOZDatabase> db;
    // Declared after db, so the table is destroyed before the database it was opened on.
    std::unique_ptr<TVOZTable> t;
};
voztest::TempFolder* ThousandRows::FDir = nullptr;

// Rows are made with ID k and NAME "n" + k, so in key order the k-th record has ID k and RecNo k.
TEST_F(ThousandRows, FirstToEofVisitsEveryRowInKeyOrderWithItsRecordNumber) {
    ASSERT_EQ(t->RecordCount(), 1000);
    int32_t visited = 0;
    for (t->First(); !t->Eof(); t->Next()) {
        ++visited;
        ASSERT_EQ(Id(), visited);
        ASSERT_EQ(t->RecNo(), visited);
        ASSERT_EQ(t->FieldByName("NAME").AsString(), "n" + std::to_string(visited));
    }
    EXPECT_EQ(visited, 1000);
    // And back from the end.
    int32_t expected = 1000;
    // Walking back from 1000 decrements expected once per record; after all 1000 records it
    // reaches 0.
    for (t->Last(); !t->Bof(); t->Prior()) ASSERT_EQ(Id(), expected--);
    EXPECT_EQ(expected, 0);
}

TEST_F(ThousandRows, RecNoMovesToTheRecordOfThatNumber) {
    // The final 37 comes after 1000, so a backward jump by record number is checked as well as
    // forward ones.
    for (int64_t k : {1, 2, 500, 999, 1000, 37}) {
        t->SetRecNo(k);
        EXPECT_EQ(Id(), k);
        EXPECT_EQ(t->RecNo(), k);
    }
}

TEST_F(ThousandRows, ABookmarkSurvivesInsertsBeforeAndAfterItsRecord) {
    t->SetRecNo(500);
    const db::TBookmark mark = t->GetBookmark();
    ASSERT_EQ(mark.size(), 7u);
    // For i from 0 to 4 the ids are 0, -1, -2, -3 and -4, all below 1. For i from 5 to 9 they are
    // 2005 to 2009, all above 1000.
    for (int32_t i = 0; i < 10; ++i) {
        t->Append();
        // Five ids before the marked row, five after it.
        t->FieldByName("ID").SetAsInteger(i < 5 ? -i : 2000 + i);
        t->FieldByName("NAME").SetAsString("new");
        t->Post();
    }
    EXPECT_EQ(t->RecordCount(), 1010);
    EXPECT_TRUE(t->BookmarkValid(mark));
    t->First();
    t->GotoBookmark(mark);
    EXPECT_EQ(Id(), 500);
    // 500 plus the five lower ids gives 505.
    EXPECT_EQ(t->RecNo(), 505) << "five rows came before it";
}

TEST_F(ThousandRows, ADuplicateKeyOnPostRaisesAndKeepsTheInsertUntilCancel) {
    t->SetRecNo(10);
    t->Insert();
    t->FieldByName("ID").SetAsInteger(700);
    t->FieldByName("NAME").SetAsString("twin");
    // ID 700 already exists, so the post fails. The record stays in insert state with no record
    // number (-1) and keeps the values typed into it.
    EXPECT_THROW(t->Post(), EVOZEngineError);
    EXPECT_EQ(t->State(), db::dsInsert);
    EXPECT_EQ(t->FieldByName("ID").AsInteger(), 700) << "the values stay for a correction";
    EXPECT_EQ(t->RecNo(), -1);
    t->Cancel();
    EXPECT_EQ(t->State(), db::dsBrowse);
    EXPECT_EQ(t->RecordCount(), 1000);
    EXPECT_EQ(Id(), 10);
    // A corrected key posts.
    t->Insert();
    // 1001 is above every existing key, so this insert posts.
    t->FieldByName("ID").SetAsInteger(1001);
    t->Post();
    EXPECT_EQ(t->RecordCount(), 1001);
}

TEST_F(ThousandRows, BookmarksCompareInIndexOrderAndADeletedRecordsIsNoLongerValid) {
    t->SetRecNo(20);
    const db::TBookmark b20 = t->GetBookmark();
    t->SetRecNo(30);
    const db::TBookmark b30 = t->GetBookmark();
    const db::TBookmark none;
    struct Case {
        const db::TBookmark& A;
        const db::TBookmark& B;
        int32_t Expected;
    };
    // An empty bookmark compares after every real one and equal to another empty bookmark.
    for (const Case& c : {Case{b20, b30, -1}, Case{b30, b20, 1}, Case{b20, b20, 0}, Case{b20, none, -1},
                          Case{none, b20, 1}, Case{none, none, 0}})
        EXPECT_EQ(t->CompareBookmarks(c.A, c.B), c.Expected);

    t->GotoBookmark(b20);
    // After the delete, the bookmark of record 20 no longer resolves, while the bookmark of record
    // 30 still does.
    t->Delete();
    EXPECT_FALSE(t->BookmarkValid(b20));
    EXPECT_TRUE(t->BookmarkValid(b30));
    EXPECT_FALSE(t->BookmarkValid(none));
    EXPECT_EQ(Id(), 21) << "the next record takes the deleted one's place";
}

TEST_F(ThousandRows, AnEditIsPostedInPlaceAndClosingInEditStateCancels) {
    t->SetRecNo(3);
    t->Edit();
    t->FieldByName("NAME").SetAsString("third");
    t->Post();
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "third");
    EXPECT_EQ(Id(), 3);

    t->Edit();
    t->FieldByName("NAME").SetAsString("lost");
    // Closing in edit state drops "lost", so reopening shows the posted "third".
    t->Close();
    t->Open();
    t->SetRecNo(3);
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "third");
}

TEST_F(ThousandRows, ClosingWithAnUnsavedBlobInTheEditCancelsItFirst) {
    t->SetRecNo(7);
    t->Edit();
    {
        // The stream is destroyed at the end of this block, before Close, and its bytes are never
        // posted, so PHOTO is still NULL after reopening.
        std::unique_ptr<rtl::TStream> s = t->CreateBlobStream(&t->FieldByName("PHOTO"), db::bmWrite);
        const std::vector<uint8_t> bytes = voz_local_test::Photo(5000, 7);
        s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    EXPECT_NO_THROW(t->Close()) << "the engine refuses to close over an unsaved BLOB";
    t->Open();
    t->SetRecNo(7);
    EXPECT_TRUE(t->FieldByName("PHOTO").IsNull());
}

TEST_F(ThousandRows, IndexFieldsAreThoseOfTheCurrentIndex) {
    EXPECT_EQ(t->IndexFieldCount(), 1);
    EXPECT_TRUE(t->FieldByName("ID").IsIndexField());
    EXPECT_FALSE(t->FieldByName("NAME").IsIndexField());
    EXPECT_EQ(t->KeySize(), 4);
    // An empty index name leaves no current index, so no field is an index field; the record count
    // does not change.
    t->SetIndexName("");
    EXPECT_EQ(t->IndexFieldCount(), 0);
    EXPECT_FALSE(t->FieldByName("ID").IsIndexField());
    EXPECT_EQ(t->RecordCount(), 1000);
}

TEST_F(ThousandRows, AProviderTransactionHoldsTheDatabaseUntilItEnds) {
    EXPECT_EQ(t->PSGetTableName(), "T");
    EXPECT_EQ(t->PSGetKeyFields(), "ID");
    EXPECT_FALSE(t->PSInTransaction());
    // Rollback runs first, so ID 5000 is free again when the commit pass appends it. PSReset
    // re-reads, which gives 1000 records after the rollback and 1001 after the commit.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        t->PSStartTransaction();
        EXPECT_TRUE(t->PSInTransaction());
        EXPECT_NE(t->DBFlags() & DBFlagBit(dbfProvider), 0);
        t->Append();
        t->FieldByName("ID").SetAsInteger(5000);
        t->Post();
        t->PSEndTransaction(commit);
        EXPECT_FALSE(t->PSInTransaction());
        EXPECT_EQ(t->DBFlags(), DBFlagBit(dbfOpened));
        t->PSReset();
        EXPECT_EQ(t->RecordCount(), commit ? 1001 : 1000);
    }
}

}  // namespace
}  // namespace voz_table_test
