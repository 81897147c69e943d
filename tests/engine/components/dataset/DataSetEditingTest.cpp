// Insert, edit, post, cancel and delete through a table component: the
// cursor's record-level failures come back as EVOZEngineError and leave the
// data set where the caller can correct the record or cancel it.
#include <gtest/gtest.h>

#include "engine/foundation/VOZExcept.h"
#include "tests/engine/components/dataset/DataSetFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_dataset_test {
namespace {

// Each test starts open on a table keyed by ID, with rows 1 to 3 named n1 to n3.
class Editing : public ::testing::Test {
protected:
    void SetUp() override {
        t = table.Component("PK");
        t->Open();
        for (int32_t id = 1; id <= 3; ++id) Add(id, "n" + std::to_string(id));
    }
    void TearDown() override { t.reset(); }

    void Add(int32_t Id, const std::string& Name) {
        t->Append();
        t->FieldByName("ID").SetAsInteger(Id);
        t->FieldByName("NAME").SetAsString(Name);
        t->Post();
    }
    // Walks from First to Eof, so the cursor is left past the last record.
    std::vector<int32_t> Ids() {
        std::vector<int32_t> ids;
        for (t->First(); !t->Eof(); t->Next()) ids.push_back(t->FieldByName("ID").AsInteger());
        return ids;
    }

    MemoryTable table{"EDITING", {{"ID", aftInteger}, {"NAME", aftString, 20}}, "ID"};
    std::unique_ptr<TVOZTable> t;
};

TEST_F(Editing, ADuplicateKeyOnPostRaisesAnEngineErrorAndLeavesTheInsertToCorrectOrCancel) {
    t->Insert();
    t->FieldByName("ID").SetAsInteger(2);
    t->FieldByName("NAME").SetAsString("twice");
    // EngineErrorOf runs the post and returns the EVOZEngineError it raised, so its code and
    // message can be checked.
    const EVOZEngineError e = EngineErrorOf([&] { t->Post(); });
    EXPECT_EQ(e.ErrorCode(), VOZ_ERR_CONSTRAINT_VIOLATED);
    EXPECT_EQ(std::string(e.what()).rfind("Vuzadova Engine Error # -8 ", 0), 0u) << e.what();
    // The failed post leaves the insert open with the typed values, so only the key needs to
    // change before posting again.
    EXPECT_EQ(t->State(), db::dsInsert);
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "twice") << "the values typed stay";

    // Corrected, the same record posts.
    t->FieldByName("ID").SetAsInteger(4);
    t->Post();
    EXPECT_EQ(t->State(), db::dsBrowse);
    EXPECT_EQ(t->RecordCount(), 4);

    // Failed again, then cancelled: back to browse, nothing added.
    t->Insert();
    t->FieldByName("ID").SetAsInteger(1);
    // ID 1 exists, so this post fails too; Cancel drops the insert, and the list of IDs shows
    // nothing was added.
    EXPECT_THROW(t->Post(), EVOZEngineError);
    t->Cancel();
    EXPECT_EQ(t->State(), db::dsBrowse);
    EXPECT_EQ(t->RecordCount(), 4);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(Editing, AnEditThatWouldDuplicateAKeyStaysInEditAndCancelRestoresTheRecord) {
    t->First();
    t->Edit();
    t->FieldByName("ID").SetAsInteger(3);
    EXPECT_THROW(t->Post(), EVOZEngineError);
    // Changing ID 1 to the taken 3 fails but stays in edit, and Cancel brings back ID 1.
    EXPECT_EQ(t->State(), db::dsEdit);
    t->Cancel();
    EXPECT_EQ(t->FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(Editing, EditPostAndDeleteReachTheTable) {
    t->First();
    // Next from First lands on ID 2, the row that is then renamed and deleted.
    t->Next();
    t->Edit();
    t->FieldByName("NAME").SetAsString("second");
    t->Post();
    auto other = table.Component("PK");
    other->Open();
    ASSERT_TRUE(other->Locate("ID", db::Variant(2), 0));
    EXPECT_EQ(other->FieldByName("NAME").AsString(), "second");
    t->Delete();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 3}));
    // Refresh rereads, so other counts the two rows that are left.
    other->Refresh();
    EXPECT_EQ(other->RecordCount(), 2);
}

TEST_F(Editing, ARecordDeletedByAnotherComponentFailsThePostWithItsCode) {
    auto other = table.Component("PK");
    other->Open();
    t->First();
    t->Edit();
    t->FieldByName("NAME").SetAsString("mine");
    ASSERT_TRUE(other->Locate("ID", db::Variant(1), 0));
    // Another component deletes ID 1 while t is editing it; t's post then fails with
    // VOZ_ERR_UPDATE_RECORD_DELETED and t stays in edit.
    other->Delete();
    const EVOZEngineError e = EngineErrorOf([&] { t->Post(); });
    EXPECT_EQ(e.ErrorCode(), VOZ_ERR_UPDATE_RECORD_DELETED);
    EXPECT_EQ(t->State(), db::dsEdit);
    t->Cancel();
    // Refresh after Cancel, so the walk no longer meets the deleted row.
    t->Refresh();
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3}));
}

TEST_F(Editing, AReadOnlyDataSetRefusesChangesBeforeTheCursor) {
    t->Close();
    t->SetReadOnly(true);
    t->Open();
    // The framework refuses these with db::EDatabaseError, not an engine error, and the state
    // stays browse.
    EXPECT_THROW(t->Edit(), db::EDatabaseError);
    EXPECT_THROW(t->Insert(), db::EDatabaseError);
    EXPECT_EQ(t->State(), db::dsBrowse);
}

}  // namespace
}  // namespace voz_dataset_test
