// BLOB fields through a table component: values written through the
// framework's fields and streams reach the table at post, a write stream
// starts from an empty value, the modified flag tells whether anything was
// written, and default values of BLOB columns land in the field of the
// column's name.
#include <gtest/gtest.h>

#include "engine/components/dataset/VOZBlobStream.h"
#include "platform/db/BlobField.h"
#include "platform/db/FieldTypes.h"
#include "tests/engine/components/dataset/DataSetFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_dataset_test {
namespace {

std::string Bytes(size_t Size, uint32_t Seed) {
    std::string s(Size, '\0');
    uint32_t x = Seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

class Blobs : public ::testing::Test {
protected:
    void SetUp() override {
        t = table.Component("PK");
        t->Open();
    }
    db::TBlobField& Note() { return static_cast<db::TBlobField&>(t->FieldByName("NOTE")); }

    MemoryTable table{"BLOBS", {{"ID", aftInteger}, {"NOTE", aftBlob}, {"TEXT", aftWideMemo}}, "ID"};
    std::unique_ptr<TVOZTable> t;
};

TEST_F(Blobs, ValuesWrittenThroughFieldsComeBackAfterPost) {
    const std::string big = Bytes(200000, 7);
    t->Append();
    t->FieldByName("ID").SetAsInteger(1);
    Note().SetAsString(big);
    t->FieldByName("TEXT").SetAsWideString(u"\u0633\u0644\u0627\u0645 world");
    t->Post();
    t->Append();
    t->FieldByName("ID").SetAsInteger(2);
    t->Post();

    auto other = table.Component("PK");
    other->Open();
    EXPECT_EQ(other->FieldByName("NOTE").AsString(), big);
    EXPECT_EQ(other->FieldByName("TEXT").AsWideString(), u"\u0633\u0644\u0627\u0645 world");
    other->Next();
    EXPECT_TRUE(other->FieldByName("NOTE").IsNull());
    EXPECT_EQ(static_cast<db::TBlobField&>(other->FieldByName("NOTE")).BlobSize(), 0);
}

TEST_F(Blobs, AStreamOnARecordThatIsGoneRaisesInsteadOfDroppingWhatIsWritten) {
    t->Append();
    t->FieldByName("ID").SetAsInteger(1);
    Note().SetAsString("kept");
    t->Post();
    auto other = table.Component("PK");
    other->Open();
    t->Delete();
    // The record other shows is gone, and so is every other: even after
    // showing the records as they are now, there is nothing to stream, and
    // that is an error (the engine's own, or 10072 when the cursor simply
    // gives no stream), never a stream that reads nothing.
    const int32_t code =
        voz_test::NativeErrorOf([&] { other->CreateBlobStream(&other->FieldByName("NOTE"), db::bmRead); });
    EXPECT_NE(code, 0);
}

TEST_F(Blobs, AWriteStreamStartsEmptyAndOnlyAWriteSetsModified) {
    t->Append();
    t->FieldByName("ID").SetAsInteger(1);
    Note().SetAsString("first value");
    t->Post();

    t->Edit();
    EXPECT_FALSE(Note().Modified());
    {
        auto s = t->CreateBlobStream(&Note(), db::bmWrite);
        EXPECT_EQ(s->Size(), 0) << "a write stream starts from an empty value";
    }
    EXPECT_FALSE(Note().Modified()) << "closed without a write";
    int32_t changes = 0;
    Note().OnChange = [&](db::TField&) { ++changes; };
    {
        auto s = t->CreateBlobStream(&Note(), db::bmWrite);
        s->WriteBuffer("second", 6);
    }
    EXPECT_TRUE(Note().Modified());
    t->Post();
    EXPECT_EQ(Note().AsString(), "second");

    // Read-write appends to what is there; Truncate cuts at the position.
    t->Edit();
    {
        auto s = t->CreateBlobStream(&Note(), db::bmReadWrite);
        auto* blob = dynamic_cast<TVOZBLOBStream*>(s.get());
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(blob->Size(), 6);
        blob->Seek(0, rtl::soEnd);
        blob->WriteBuffer("!!", 2);
        blob->Seek(3, rtl::soBeginning);
        blob->Truncate();
    }
    t->Post();
    EXPECT_EQ(Note().AsString(), "sec");
}

TEST_F(Blobs, WritingOutsideEditOrOnAReadOnlyDataSetIsRefused) {
    t->Append();
    t->FieldByName("ID").SetAsInteger(1);
    t->Post();
    EXPECT_EQ(voz_test::NativeErrorOf([&] { t->CreateBlobStream(&Note(), db::bmWrite); }), 10111);
    t->Close();
    t->SetReadOnly(true);
    t->Open();
    voz_test::ExpectError([&] { t->CreateBlobStream(&Note(), db::bmWrite); }, 10107,
                          "Dataset is in read only mode - Native error: 10107");
    EXPECT_NO_THROW(t->CreateBlobStream(&Note(), db::bmRead));
}

TEST_F(Blobs, ACancelledInsertLeavesNothingBehindAndTheTableCloses) {
    t->Append();
    t->FieldByName("ID").SetAsInteger(1);
    Note().SetAsString(Bytes(5000, 3));
    t->Cancel();
    EXPECT_EQ(t->RecordCount(), 0);
    t->Append();
    t->FieldByName("ID").SetAsInteger(2);
    Note().SetAsString(Bytes(5000, 4));
    // Closing while inserting cancels first: the cursor never closes over
    // an unsaved BLOB.
    EXPECT_NO_THROW(t->Close());
    t->Open();
    EXPECT_EQ(t->RecordCount(), 0);
}

TEST(BlobDefaults, DefaultsGoToTheFieldOfTheColumnsNameWhateverTheFieldOrder) {
    MemoryTable table{"BLOB_DEFAULTS",
                      {{"ID", aftInteger}, {"PIC", aftBlob, 0, "png"}, {"MEMO", aftMemo, 0, "memo text"},
                       {"WIDE", aftWideMemo, 0, "wide text"}, {"NONE", aftBlob}},
                      "ID"};
    auto t = table.Component("PK");
    // Persistent fields in an order of their own, with a calculated field
    // among them.
    for (const auto& [name, type] : std::vector<std::pair<std::string, db::TFieldType>>{
             {"WIDE", db::ftWideMemo}, {"NONE", db::ftBlob}, {"CALC", db::ftInteger}, {"MEMO", db::ftMemo},
             {"ID", db::ftInteger}, {"PIC", db::ftBlob}}) {
        std::unique_ptr<db::TField> f = db::CreateField(type);
        f->SetFieldName(name);
        if (name == "CALC") f->SetFieldKind(db::fkCalculated);
        t->AddField(std::move(f));
    }
    t->Open();
    t->Insert();
    EXPECT_EQ(t->FieldByName("PIC").AsString(), "png");
    EXPECT_EQ(t->FieldByName("MEMO").AsString(), "memo text");
    EXPECT_EQ(t->FieldByName("WIDE").AsWideString(), u"wide text");
    EXPECT_TRUE(t->FieldByName("NONE").IsNull());
    t->FieldByName("ID").SetAsInteger(1);
    t->Post();
    EXPECT_EQ(t->FieldByName("PIC").AsString(), "png");
    t->Close();
}

}  // namespace
}  // namespace voz_dataset_test
