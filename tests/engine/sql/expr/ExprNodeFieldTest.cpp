// Column nodes over a cursor's record buffers: binding, values read in
// place, NULL flags, CLOB columns, BLOB columns refused, and the wide
// constants a comparison re-types for an 8-bit column.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/sql/expr/ExprTestCursor.h"
#include "tests/engine/sql/expr/ExprTestValues.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

// A table (ID INTEGER, NAME VARCHAR(10), TITLE WIDE VARCHAR(10), PHOTO
// BLOB, NOTE CLOB) and one record buffer of it.
class ExprNodeFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        cursor.AddField("ID", aftInteger);
        cursor.AddField("NAME", aftString, 10);
        cursor.AddField("TITLE", aftWideString, 10);
        cursor.AddField("PHOTO", aftBlob);
        cursor.AddField("NOTE", aftMemo);
        cursor.Layout();
        buffer = cursor.AllocateRecordBuffer();
        cursor.SetCurrentRecordBuffer(buffer);
        for (int32_t i = 0; i < 5; ++i) SetNullFlag(true, i, buffer);
    }
    void TearDown() override {
        cursor.SetCurrentRecordBuffer(nullptr);
        cursor.FreeRecordBuffer(buffer);
    }
    void Set(int32_t fieldNo, TVOZExprNodePtr value) {
        cursor.SetFieldValue(value->Value(), fieldNo, true, buffer);
    }
    TVOZExprNodePtr Field(const std::string& name) {
        return std::make_unique<TVOZExprNodeField>(&cursor, name, "");
    }

    ExprTestCursor cursor;
    uint8_t* buffer = nullptr;
};

TEST_F(ExprNodeFieldTest, ReadsTheRecordInPlace) {
    Set(0, Int(42));
    Set(1, Str("Ali"));
    auto id = Field("id");  // names match ignoring case
    auto name = Field("NAME");
    EXPECT_EQ(id->GetDataType(), aftInteger);
    EXPECT_EQ(name->GetDataType(), aftString);
    EXPECT_EQ(id->GetDataValue().GetDataAsSignedInt32(), 42);
    TVOZVariant& text = name->GetDataValue();
    EXPECT_TRUE(text.IsDataLinked());
    EXPECT_EQ(text.GetDataAsAnsiString(), "Ali");
    EXPECT_TRUE(Field("TITLE")->GetDataValue().IsNull());

    // Another record through the same binding: only the buffer moves.
    uint8_t* other = cursor.AllocateRecordBuffer();
    SetNullFlag(true, 0, other);
    id->AssignCursorBuffer(other, false);
    EXPECT_TRUE(id->GetDataValue().IsNull());
    id->AssignCursorBuffer(other, true);  // a correlated buffer is not ours
    EXPECT_TRUE(id->GetDataValue().IsNull());
    id->AssignCursorBuffer(buffer, false);
    EXPECT_EQ(id->GetDataValue().GetDataAsSignedInt32(), 42);
    cursor.FreeRecordBuffer(other);
}

TEST_F(ExprNodeFieldTest, BindingErrors) {
    ExpectError([&] { Field("MISSING"); }, 30115, "Field 'MISSING' not found - Native error: 30115");
    TVOZExprNodeField unbound(nullptr, "ID", "");
    ExpectError([&] { unbound.AssignCursor(nullptr, nullptr, nullptr); }, 30202, "Value is Null - Native error: 30202");
    ExpectError([&] { unbound.GetDataValue(); }, 30196, "Dataset and AO not assigned - Native error: 30196");
    ExpectError([&] { unbound.GetDataType(); }, 30284, "Cannot determine expression type - Native error: 30284");
    ExpectError([&] { unbound.AssignAO(nullptr, nullptr, nullptr); }, 30197, "Field 'ID' not found - Native error: 30197");
    TVOZExprNodeField qualified(nullptr, "ID", "T");
    ExpectError([&] { qualified.AssignAO(nullptr, nullptr, nullptr); }, 30197,
                "Field 'T.ID' not found - Native error: 30197");
}

TEST_F(ExprNodeFieldTest, ABlobColumnIsNoValue) {
    auto photo = Field("PHOTO");
    EXPECT_TRUE(photo->GetDataValue().IsNull());  // NULL is still NULL
    SetNullFlag(false, 3, buffer);
    ExpectError([&] { photo->GetDataValue(); }, 30199,
                "BLOB field 'PHOTO' cannot be used as a value - Native error: 30199");
}

TEST_F(ExprNodeFieldTest, AClobColumnIsReadWholeOnEveryEvaluation) {
    SetNullFlag(false, 4, buffer);
    cursor.BlobData[{buffer, 4}] = "a long note";
    auto note = Field("NOTE");
    auto condition = Cmp(doEQ, Field("NOTE"), Str("a long note"));
    EXPECT_EQ(note->GetDataValue().GetDataAsAnsiString(), "a long note");
    EXPECT_EQ(Eval(*condition), 1);
    EXPECT_EQ(cursor.OpenedBlobs, 2);
    EXPECT_EQ(cursor.ClosedBlobs, 2);
    EXPECT_EQ(cursor.CurrentRecordBuffer(), buffer);
}

TEST_F(ExprNodeFieldTest, GroupByNamesAreMatchedIgnoringCase) {
    auto id = Field("ID");
    EXPECT_TRUE(id->CanBeUsedInGroupBy("name; id"));
    EXPECT_FALSE(id->CanBeUsedInGroupBy("name"));
    auto both = Cmp(doEQ, Field("ID"), Field("NAME"));
    EXPECT_TRUE(both->CanBeUsedInGroupBy("ID;NAME"));
    EXPECT_FALSE(both->CanBeUsedInGroupBy("ID"));
}

TEST_F(ExprNodeFieldTest, WideConstantsNarrowOnlyWithoutLoss) {
    Set(1, Str("abc"));
    // A wide constant the code page holds becomes 8-bit for the column.
    auto narrowable = Cmp(doEQ, Field("NAME"), Wide(u"abc"));
    narrowable->PatchWideStrings();
    EXPECT_EQ(narrowable->Child(1)->Value().DataType(), bftVarchar);
    EXPECT_EQ(Eval(*narrowable), 1);

    // One it cannot hold stays wide, so it can never equal a text that
    // merely holds the same number of '?'.
    Set(1, Str("a?"));
    auto lossy = Cmp(doEQ, Field("NAME"), Wide(u"a\u4e2d"));
    lossy->PatchWideStrings();
    EXPECT_EQ(lossy->Child(1)->Value().DataType(), bftWideVarchar);
    EXPECT_EQ(Eval(*lossy), 0);

    // Persian letters the code page holds (best fit included) narrow.
    auto persian = Cmp(doEQ, Field("NAME"), Wide(u"سلام"));
    persian->PatchWideStrings();
    EXPECT_EQ(persian->Child(1)->Value().DataType(), bftVarchar);
}

TEST_F(ExprNodeFieldTest, NullTestsAndLogicOverColumns) {
    // A in {1, NULL, 3}: A > 1 is true once, NOT (A > 1) twice.
    constexpr int N = -1;
    const int values[] = {1, N, 3};
    auto greater = Cmp(doGT, Field("ID"), Int(1));
    auto notGreater = Bool(doNOT, Cmp(doGT, Field("ID"), Int(1)));
    auto isNull = Bool(doISNULL, Field("ID"));
    int greaterRows = 0, notGreaterRows = 0, nullRows = 0;
    for (int v : values) {
        if (v == N)
            SetNullFlag(true, 0, buffer);
        else
            Set(0, Int(v));
        greaterRows += Eval(*greater) == 1;
        notGreaterRows += Eval(*notGreater) == 1;
        nullRows += Eval(*isNull) == 1;
    }
    EXPECT_EQ(greaterRows, 1);
    EXPECT_EQ(notGreaterRows, 2);
    EXPECT_EQ(nullRows, 1);
}

}  // namespace
}  // namespace voz_test
