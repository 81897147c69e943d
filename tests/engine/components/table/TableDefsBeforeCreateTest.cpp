// The table's definitions made ready for a create: what is corrected
// without a word and what is refused.
#include <gtest/gtest.h>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZVariant.h"
#include "tests/engine/components/table/TableFixture.h"
#include "tests/support/EngineErrors.h"

namespace voz_table_test {
namespace {

// Before a create, the integer's size 12 becomes 0 and its text values take its type: "42" reads
// as 42, and the empty minimum becomes a NULL int32. The string keeps size 30, its empty default
// becomes NULL, and its untouched maximum is a NULL varchar. A GUID's size 0 becomes 38, while the
// bytes column keeps 8.
TEST(TableDefsBeforeCreate, ValuesTakeTheColumnsTypeAndSizesStayOnlyOnTextAndBytes) {
    TVOZTable t;
    t.SetTableName("X");
    TVOZAdvFieldDefs& defs = t.AdvFieldDefs();
    TVOZAdvFieldDef& number = defs.Add("N", aftInteger, 12);
    number.DefaultValue().SetAsAnsiString("42");
    number.MinValue().SetAsAnsiString("");
    number.MaxValue().SetAsAnsiString("100");
    TVOZAdvFieldDef& text = defs.Add("S", aftString, 30);
    text.DefaultValue().SetAsAnsiString("");
    TVOZAdvFieldDef& guid = defs.Add("G", aftGuid, 0);
    TVOZAdvFieldDef& bytes = defs.Add("B", aftBytes, 8);
    t.AutoCorrectAdvFieldDefs();

    EXPECT_EQ(number.Size(), 0);
    EXPECT_EQ(number.DefaultValue().DataType(), bftSignedInt32);
    EXPECT_EQ(number.DefaultValue().GetDataAsSignedInt32(), 42);
    EXPECT_TRUE(number.MinValue().IsNull()) << "an empty text is no minimum";
    EXPECT_EQ(number.MinValue().DataType(), bftSignedInt32);
    EXPECT_EQ(number.MaxValue().GetDataAsSignedInt32(), 100);
    EXPECT_EQ(text.Size(), 30);
    EXPECT_TRUE(text.DefaultValue().IsNull());
    EXPECT_TRUE(text.MaxValue().IsNull());
    EXPECT_EQ(text.MaxValue().DataType(), bftVarchar);
    EXPECT_EQ(guid.Size(), 38);
    EXPECT_EQ(bytes.Size(), 8);

    // The plain field definitions get the same GUID size.
    t.FieldDefs().Add("GF", db::ftGuid, 0);
    t.AutoCorrectFieldDefs();
    EXPECT_EQ(t.FieldDefs()[0].Size(), 38);
}

TEST(TableDefsBeforeCreate, DefinitionsTheEngineCouldNotStoreAreRefused) {
    struct Case {
        const char* Name;
        TVOZAdvancedFieldType Type;
        int32_t Size;
        TCompressionAlgorithm Compression;
        uint8_t Level;
        int32_t Code;
        const char* Message;
    };
    // Code 0 marks a definition that must pass. Text and byte types need a positive size. With a
    // compression other than caNone the mode must lie in 1..9, so ZLIB at 0 and BZIP at 10 fail
    // while PPM at 9 passes; caNone at 0 passes too.
    const Case cases[] = {
        {"", aftInteger, 0, caNone, 0, 30499, "Missing field name. FieldNo=1, table 'X'"},
        {"S", aftString, 0, caNone, 0, 30453, "Cannot create table 'X' with field: S STRING(0)"},
        {"W", aftWideChar, -1, caNone, 0, 30453, "Cannot create table 'X' with field: W WIDECHAR(-1)"},
        {"V", aftVarBytes, 0, caNone, 0, 30453, "Cannot create table 'X' with field: V VARBYTES(0)"},
        {"P", aftBlob, 0, caZLIB, 0, 20257,
         "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'P'. Cannot create table 'X'"},
        {"M", aftMemo, 0, caBZIP, 10, 20257,
         "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'M'. Cannot create table 'X'"},
        {"OK", aftBlob, 0, caPPM, 9, 0, ""},
        {"NONE", aftBlob, 0, caNone, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TVOZTable t;
        t.SetTableName("X");
        // ID goes first, so the field under check sits at position 1, the FieldNo that the
        // missing-name message reports.
        t.AdvFieldDefs().Add("ID", aftInteger);
        TVOZAdvFieldDef& def = t.AdvFieldDefs().Add(c.Name, c.Type, c.Size);
        def.SetBLOBCompressionAlgorithm(c.Compression);
        def.SetBLOBCompressionMode(c.Level);
        if (c.Code == 0) {
            EXPECT_NO_THROW(t.CheckAdvFieldDefs());
        } else {
            // The expected error text is the message followed by its native code.
            voz_test::ExpectError([&] { t.CheckAdvFieldDefs(); }, c.Code,
                                  std::string(c.Message) + " - Native error: " + std::to_string(c.Code));
        }
    }
}

TEST(TableDefsBeforeCreate, OnlyTextAndByteColumnsKeepAKeyLengthOfTheirOwn) {
    TVOZTable t;
    t.SetTableName("X");
    for (auto [name, type, size] : {std::tuple{"ID", aftInteger, 0}, std::tuple{"NAME", aftString, 40},
                                    std::tuple{"G", aftGuid, 38}}) {
        t.AdvFieldDefs().Add(name, type, size);
        // Each field is added to both definition lists with matching types.
        t.FieldDefs().Add(name, type == aftInteger ? db::ftInteger : type == aftGuid ? db::ftGuid : db::ftString,
                          size);
    }
    // The key lengths 8;12;10 become 20;12;20: only the String column keeps the length it was
    // given, and the integer and the GUID get 20.
    t.AdvIndexDefs().Add("IX_ALL", "ID;NAME;G", 0, false, "", "", "8;12;10");
    t.AdvIndexDefs().Add("IX_NAME", "NAME", db::ixUnique, false, "", "", "");
    t.AutoCorrectAdvIndexDefs();
    EXPECT_EQ(t.AdvIndexDefs()[0].MaxIndexedSizes(), "20;12;20");
    EXPECT_EQ(t.AdvIndexDefs()[0].Fields(), "ID;NAME;G");
    EXPECT_EQ(t.AdvIndexDefs()[1].MaxIndexedSizes(), "") << "nothing to correct: left as it was";
    EXPECT_EQ(t.AdvIndexDefs()[1].Options(), db::ixUnique);
}

}  // namespace
}  // namespace voz_table_test
