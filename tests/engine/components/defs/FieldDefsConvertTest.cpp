// Field definitions between the framework's, the advanced and the engine's
// forms: the type mapping, sizes (byte columns included), the constraints
// a create takes along, and a round trip through a table created on a real
// database file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "tests/engine/components/EngineTables.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_components_test::EngineDatabase;
using voz_components_test::OpenTable;
using voz_test::NativeErrorOf;

namespace {

// One row per column type: the engine's column type, its storage type, and the framework type the
// conversions must produce for it.
struct TypeRow {
    TVOZAdvancedFieldType Column;
    TVOZBaseFieldType Base;
    db::TFieldType Framework;
};

// Every column type with its storage and framework types.
const std::vector<TypeRow> kTypes = {
    {aftChar, bftChar, db::ftFixedChar},
    {aftString, bftVarchar, db::ftString},
    {aftWideChar, bftWideChar, db::ftWideString},
    {aftWideString, bftWideVarchar, db::ftWideString},
    {aftShortint, bftSignedInt8, db::ftSmallint},
    {aftSmallint, bftSignedInt16, db::ftSmallint},
    {aftInteger, bftSignedInt32, db::ftInteger},
    {aftLargeint, bftSignedInt64, db::ftLargeint},
    {aftByte, bftUnsignedInt8, db::ftWord},
    {aftWord, bftUnsignedInt16, db::ftWord},
    {aftCardinal, bftUnsignedInt32, db::ftLargeint},
    {aftAutoInc, bftSignedInt32, db::ftAutoInc},
    {aftAutoIncShortint, bftSignedInt8, db::ftAutoInc},
    {aftAutoIncSmallint, bftSignedInt16, db::ftAutoInc},
    {aftAutoIncInteger, bftSignedInt32, db::ftAutoInc},
    {aftAutoIncLargeint, bftSignedInt64, db::ftLargeint},
    {aftAutoIncByte, bftUnsignedInt8, db::ftAutoInc},
    {aftAutoIncWord, bftUnsignedInt16, db::ftAutoInc},
    {aftAutoIncCardinal, bftUnsignedInt32, db::ftAutoInc},
    {aftSingle, bftSingle, db::ftFloat},
    {aftDouble, bftDouble, db::ftFloat},
    {aftExtended, bftExtended, db::ftFloat},
    {aftBoolean, bftLogical, db::ftBoolean},
    {aftCurrency, bftCurrency, db::ftCurrency},
    {aftDate, bftDate, db::ftDate},
    {aftTime, bftTime, db::ftTime},
    {aftDateTime, bftDateTime, db::ftDateTime},
    {aftTimeStamp, bftDateTime, db::ftTimeStamp},
    {aftBytes, bftBytes, db::ftBytes},
    {aftVarBytes, bftVarBytes, db::ftVarBytes},
    {aftBlob, bftBlob, db::ftBlob},
    {aftGraphic, bftBlob, db::ftGraphic},
    {aftMemo, bftClob, db::ftMemo},
    {aftFormattedMemo, bftClob, db::ftFmtMemo},
    {aftWideMemo, bftWideClob, db::ftWideMemo},
    {aftGuid, bftChar, db::ftGuid},
};

// The size a column of the type is declared with in these tests.
int32_t DeclaredSize(TVOZAdvancedFieldType t) {
    // A GUID column is declared with 38 characters. Other types that take a size get 7, and
    // unsized types get 0.
    if (t == aftGuid) return 38;
    return IsSizebleFieldType(t) ? 7 : 0;
}

// Names follow the position, so adv[6] is F6. RealTable relies on this when its indexes name F1,
// F3, F6 and F11.
std::string ColumnName(size_t i) { return "F" + std::to_string(i); }

// A constraint as the tests compare it: its kind and its column, or its
// name for a key.
struct Seen {
    TVOZConstraintType Type;
    std::string What;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of Seen.
    bool operator==(const Seen&) const = default;
};

}  // namespace

TEST(FieldTypeMapping, EveryColumnTypeReachesItsFrameworkAndStorageTypes) {
    // The table covers every type of VOZAdvancedFieldTypeCount but one. A new column type
    // therefore makes this assertion fail until it gets a row.
    ASSERT_EQ(kTypes.size(), static_cast<size_t>(VOZAdvancedFieldTypeCount - 1));
    TVOZAdvFieldDefs adv;
    for (size_t i = 0; i < kTypes.size(); ++i) adv.Add(ColumnName(i), kTypes[i].Column, DeclaredSize(kTypes[i].Column));
    db::TFieldDefs framework;
    // The same advanced definitions are converted both to the framework form and to the engine
    // form, and each is checked row by row against kTypes.
    ConvertAdvFieldDefsToFieldDefs(adv, framework);
    TVOZFieldDefs engine;
    TVOZIndexDefs noIndexes;
    TVOZConstraintDefs constraints;
    // The last argument false marks the table as not temporary. With true, column constraints are
    // dropped, as FieldConstraints shows.
    ConvertAdvFieldDefsToVOZFieldDefs(adv, engine, noIndexes, constraints, false);
    ASSERT_EQ(framework.Count(), static_cast<int32_t>(kTypes.size()));
    for (size_t i = 0; i < kTypes.size(); ++i) {
        const int32_t n = static_cast<int32_t>(i);
        // Several column types share a framework type. Seven counter types go to ftAutoInc, while
        // aftAutoIncLargeint goes to ftLargeint as aftCardinal does. So this mapping cannot simply
        // be inverted.
        EXPECT_EQ(framework[n].DataType(), kTypes[i].Framework) << AftToStr(kTypes[i].Column);
        EXPECT_EQ(engine.GetDef(n)->BaseFieldType(), kTypes[i].Base) << AftToStr(kTypes[i].Column);
        EXPECT_EQ(engine.GetDef(n)->AdvancedFieldType(), kTypes[i].Column);
    }
}

TEST(FieldTypeMapping, FrameworkTypesTakeTheFirstColumnTypeAndOthersAreRefused) {
    // The reverse mapping picks one column type per framework type. ftWideString gives
    // aftWideChar, ftFloat and ftBCD both give aftDouble, and every blob-like framework type but
    // ftGraphic gives aftBlob.
    const std::vector<std::pair<db::TFieldType, TVOZAdvancedFieldType>> mapped = {
        {db::ftFixedChar, aftChar},   {db::ftString, aftString},     {db::ftWideString, aftWideChar},
        {db::ftSmallint, aftSmallint}, {db::ftInteger, aftInteger},  {db::ftLargeint, aftLargeint},
        {db::ftWord, aftWord},         {db::ftAutoInc, aftAutoInc},  {db::ftFloat, aftDouble},
        {db::ftBCD, aftDouble},        {db::ftBoolean, aftBoolean},  {db::ftCurrency, aftCurrency},
        {db::ftDate, aftDate},         {db::ftTime, aftTime},        {db::ftDateTime, aftDateTime},
        {db::ftTimeStamp, aftTimeStamp}, {db::ftBytes, aftBytes},    {db::ftVarBytes, aftVarBytes},
        {db::ftBlob, aftBlob},         {db::ftParadoxOle, aftBlob},  {db::ftTypedBinary, aftBlob},
        {db::ftDBaseOle, aftBlob},     {db::ftOraBlob, aftBlob},     {db::ftOraClob, aftBlob},
        {db::ftGraphic, aftGraphic},   {db::ftMemo, aftMemo},        {db::ftFmtMemo, aftFormattedMemo},
        {db::ftWideMemo, aftWideMemo}, {db::ftGuid, aftGuid},
    };
    for (const auto& [framework, column] : mapped) {
        db::TFieldDefs defs;
        // Size 5 and the required flag are set here so that both can be checked after the
        // conversion.
        defs.Add("X", framework, 5, true);
        TVOZAdvFieldDefs adv;
        ConvertFieldDefsToAdvFieldDefs(defs, adv);
        ASSERT_EQ(adv.Count(), 1);
        EXPECT_EQ(adv[0].DataType(), column) << static_cast<int>(framework);
        EXPECT_EQ(adv[0].Size(), 5);
        EXPECT_TRUE(adv[0].Required());
        TVOZFieldDefs engine;
        // The direct conversion to the engine form must agree with the advanced form for the same
        // input.
        ConvertFieldDefsToVOZFieldDefs(defs, engine);
        EXPECT_EQ(engine.GetDef(0)->AdvancedFieldType(), column);
    }
    // Framework types with no column type are refused with native error 30289 by both conversions.
    for (db::TFieldType unmapped : {db::ftUnknown, db::ftFMTBcd, db::ftFixedWideChar, db::ftVariant, db::ftCursor}) {
        db::TFieldDefs defs;
        defs.Add("X", unmapped);
        TVOZAdvFieldDefs adv;
        EXPECT_EQ(NativeErrorOf([&] { ConvertFieldDefsToAdvFieldDefs(defs, adv); }), 30289);
        TVOZFieldDefs engine;
        EXPECT_EQ(NativeErrorOf([&] { ConvertFieldDefsToVOZFieldDefs(defs, engine); }), 30289);
    }
}

// Every form keeps the declared length of a byte column: the engine value
// takes one byte more, the framework's variable one two bytes of length
// more, and none of that leaks into the declared size on the way back.
TEST(FieldSizes, ByteColumnsKeepTheirDeclaredLengthInEveryForm) {
    for (TVOZAdvancedFieldType t : {aftBytes, aftVarBytes}) {
        TVOZAdvFieldDefs adv;
        adv.Add("B", t, 10);
        db::TFieldDefs framework;
        ConvertAdvFieldDefsToFieldDefs(adv, framework);
        // The framework size equals the declared 10, with no length bytes counted.
        EXPECT_EQ(framework[0].Size(), 10);
        TVOZFieldDefs fromFramework;
        ConvertFieldDefsToVOZFieldDefs(framework, fromFramework);
        TVOZFieldDefs engine;
        TVOZIndexDefs indexes;
        TVOZConstraintDefs constraints;
        ConvertAdvFieldDefsToVOZFieldDefs(adv, engine, indexes, constraints, false);
        // The engine form reached through the framework and the one converted directly must give
        // the same sizes.
        for (const TVOZFieldDefs* e : {&fromFramework, &engine}) {
            EXPECT_EQ(e->GetDef(0)->FieldSize(), 10) << AftToStr(t);
            // The declared size stays 10, while the value in memory takes one byte more, 11.
            EXPECT_EQ(e->GetDef(0)->MemoryDataSize(), 11) << AftToStr(t);
        }
        db::TFieldDefs back;
        ConvertVOZFieldDefsToFieldDefs(engine, constraints, back);
        EXPECT_EQ(back[0].Size(), 10) << AftToStr(t);
        TVOZAdvFieldDefs advBack;
        // The engine definitions serve here both as the visible columns and as the full set.
        ConvertVOZFieldDefsToAdvFieldDefs(engine, engine, constraints, advBack);
        EXPECT_EQ(advBack[0].Size(), 10) << AftToStr(t);
    }
}

TEST(FieldConstraints, RequiredAndBoundedColumnsGiveConstraintsUnlessTemporary) {
    TVOZAdvFieldDefs adv;
    adv.Add("ID", aftInteger, 0, true);
    TVOZAdvFieldDef& qty = adv.Add("QTY", aftInteger);
    // A lower bound alone makes a CHECK whose upper bound stays null.
    qty.MinValue().SetDataAsSignedInt32(1);
    TVOZAdvFieldDef& name = adv.Add("NAME", aftString, 10, true);
    // NAME is both required and bounded, so it yields two constraints.
    name.MaxValue().SetAsAnsiString("zz");
    db::TFieldDefs framework;
    ConvertAdvFieldDefsToFieldDefs(adv, framework);
    TVOZAdvIndexDefs advIndexes;
    advIndexes.Add("PK", "ID", db::ixPrimary);
    advIndexes.Add("ByName", "NAME", db::ixUnique);
    advIndexes.Add("ByQty", "QTY");
    TVOZIndexDefs indexes;
    ConvertAdvIndexDefsToVOZIndexDefs(advIndexes, indexes, framework);

    // Column constraints are compared by their column's name, and key constraints by their own
    // name.
    auto seen = [](const TVOZConstraintDefs& c) {
        std::vector<Seen> out;
        for (int32_t i = 0; i < c.GetCount(); ++i) {
            const TVOZConstraintDef* d = c.GetDef(i);
            if (d->ConstraintType() == ctNotNull || d->ConstraintType() == ctCheck)
                out.push_back({d->ConstraintType(), static_cast<const TVOZColumnConstraintDef*>(d)->ColumnName()});
            else
                out.push_back({d->ConstraintType(), d->Name()});
        }
        return out;
    };
    TVOZFieldDefs engine;
    TVOZConstraintDefs constraints;
    constraints.AddNotNull();  // stale: the conversion starts afresh
    ConvertAdvFieldDefsToVOZFieldDefs(adv, engine, indexes, constraints, false);
    // Column constraints come in column order, with NOT NULL before CHECK on the same column. Key
    // constraints follow, named C_ plus the kind plus $ and the column. ByQty is neither primary
    // nor unique, so it yields none.
    EXPECT_EQ(seen(constraints), (std::vector<Seen>{{ctNotNull, "ID"},
                                                    {ctCheck, "QTY"},
                                                    {ctNotNull, "NAME"},
                                                    {ctCheck, "NAME"},
                                                    {ctPK, "C_PK$ID"},
                                                    {ctUnique, "C_Unique$NAME"}}));
    // The second constraint is the CHECK on QTY.
    const auto* check = static_cast<const TVOZConstraintDefCheck*>(constraints.GetDef(1));
    EXPECT_EQ(check->MinValue().AsInteger(), 1);
    EXPECT_TRUE(check->MaxValue().IsNull());

    // For a temporary table the column constraints are dropped, while the key constraints from the
    // indexes remain.
    ConvertAdvFieldDefsToVOZFieldDefs(adv, engine, indexes, constraints, true);
    EXPECT_EQ(seen(constraints), (std::vector<Seen>{{ctPK, "C_PK$ID"}, {ctUnique, "C_Unique$NAME"}}));
}

TEST(FieldConstraints, ConstraintsOnMissingColumnsAndForeignKeysAreRefused) {
    TVOZFieldDefs all;
    TVOZFieldDef* f = all.AddCreated();
    f->SetName("A");
    f->SetObjectID(5);
    f->SetFieldDefDataType(aftInteger, 0);
    // Each constraint kind is paired with the native error it raises when its column is missing.
    for (auto [kind, code] : {std::pair{ctNotNull, 30032}, std::pair{ctCheck, 30031}}) {
        TVOZConstraintDefs constraints;
        TVOZColumnConstraintDef* c = kind == ctNotNull ? static_cast<TVOZColumnConstraintDef*>(constraints.AddNotNull())
                                                       : constraints.AddCheck();
        // Object id 6 matches no column, since the only column, A, has id 5.
        c->SetColumnObjectID(6);
        TVOZAdvFieldDefs adv;
        std::string message;
        EXPECT_EQ(NativeErrorOf([&] { ConvertVOZFieldDefsToAdvFieldDefs(all, all, constraints, adv); }, &message), code);
        // The message names the object id that was not found, along with the error code.
        EXPECT_EQ(message, "Field #6 not found - Native error: " + std::to_string(code));
    }
}

TEST(FieldConversions, EngineOptionsSurviveAndBlockSizeFallsBackToTheDefault) {
    TVOZAdvFieldDefs adv;
    TVOZAdvFieldDef& counter = adv.Add("N", aftAutoIncLargeint, 0, true);
    // Every counter setting is given a value other than its default, so each one is shown to carry
    // over.
    counter.SetAutoincIncrement(5);
    counter.SetAutoincInitialValue(100);
    counter.SetAutoincMinValue(-3);
    counter.SetAutoincMaxValue(1000);
    counter.SetAutoincCycled(true);
    TVOZAdvFieldDef& photo = adv.Add("P", aftBlob, 0, false, caBZIP, 9);
    // A block size of 0 is replaced by DefaultBLOBBlockSize in the engine form.
    photo.SetBLOBBlockSize(0);
    TVOZAdvFieldDef& text = adv.Add("T", aftString, 12);
    text.DefaultValue().SetAsAnsiString("none");
    TVOZFieldDefs engine;
    TVOZIndexDefs indexes;
    TVOZConstraintDefs constraints;
    ConvertAdvFieldDefsToVOZFieldDefs(adv, engine, indexes, constraints, false);
    const TVOZFieldDef& n = *engine.GetDef(0);
    EXPECT_EQ(n.AutoincIncrement(), 5);
    EXPECT_EQ(n.AutoincInitialValue(), 100);
    EXPECT_EQ(n.AutoincMinValue(), -3);
    EXPECT_EQ(n.AutoincMaxValue(), 1000);
    EXPECT_TRUE(n.AutoincCycled());
    // The advanced caBZIP becomes the engine's acaBZIP, and mode 9 is kept.
    EXPECT_EQ(engine.GetDef(1)->BLOBCompressionAlgorithm(), acaBZIP);
    EXPECT_EQ(engine.GetDef(1)->BLOBCompressionMode(), 9);
    EXPECT_EQ(engine.GetDef(1)->BLOBBlockSize(), DefaultBLOBBlockSize);
    EXPECT_EQ(engine.GetDef(2)->DefaultValue().AsAnsiString(), "none");
    // The engine form keeps its own copy of the default, so changing the source afterwards leaves
    // it as "none".
    text.DefaultValue().SetAsAnsiString("changed");  // the engine's copy stays
    EXPECT_EQ(engine.GetDef(2)->DefaultValue().AsAnsiString(), "none");
}

// Advanced definitions -> a table created through the engine -> back: what
// the engine keeps comes back unchanged, a GUID without its size, and the
// framework's view marks a required auto-increment column as not required.
class RealTable : public ::testing::Test {
protected:
    // One column per type, F0 to F30 and beyond, with every third column required (i % 3 == 0),
    // for example F0, F3, F12 and F15.
    void SetUp() override {
        for (size_t i = 0; i < kTypes.size(); ++i) {
            TVOZAdvFieldDef& d = adv.Add(ColumnName(i), kTypes[i].Column, DeclaredSize(kTypes[i].Column));
            d.SetRequired(i % 3 == 0);
        }
        // F1 is the aftString column, and its bounds are given as strings.
        adv[1].MinValue().SetAsAnsiString("b");
        adv[1].MaxValue().SetAsAnsiString("y");
        // F6 is the aftInteger column, which gets a default value and a lower bound.
        adv[6].DefaultValue().SetDataAsSignedInt32(42);
        adv[6].MinValue().SetDataAsSignedInt32(-5);
        // F11 is the aftAutoInc column, counting in steps of 3 from 10. It is also the primary key
        // below.
        adv[11].SetAutoincIncrement(3);
        adv[11].SetAutoincInitialValue(10);
        // F30 is the aftBlob column, with compression and a block size other than the default.
        adv[30].SetBLOBCompressionAlgorithm(caZLIB);
        adv[30].SetBLOBCompressionMode(7);
        adv[30].SetBLOBBlockSize(4096);
        advIndexes.Add("PK", "F11", db::ixPrimary | db::ixUnique);
        // The sizes "4;" leave the second field's maximum empty. The index test shows what the
        // engine fills in.
        advIndexes.Add("ByText", "F1;F6", db::ixUnique, false, "F6", "F1", "4;");
        advIndexes.Add("ByWide", "F3", db::ixDescending);
        database.CreateTable("T", adv, advIndexes);
    }
    EngineDatabase database;
    TVOZAdvFieldDefs adv;
    TVOZAdvIndexDefs advIndexes;
};

TEST_F(RealTable, FieldsComeBackAsTheyWereCreated) {
    OpenTable t(database.Session(), "T");
    TVOZAdvFieldDefs back;
    // The visible columns give the list, while the full definitions and constraints let NOT NULL
    // and CHECK come back as Required and bounds.
    ConvertVOZFieldDefsToAdvFieldDefs(*t.C.VisibleFieldDefs(), *t.C.FieldDefs(), *t.C.ConstraintDefs(), back);
    ASSERT_EQ(back.Count(), adv.Count());
    for (int32_t i = 0; i < adv.Count(); ++i) {
        const TVOZAdvFieldDef& want = adv[i];
        const TVOZAdvFieldDef& got = back[i];
        const std::string what = want.Name() + " " + AftToStr(want.DataType());
        EXPECT_EQ(got.Name(), want.Name());
        // The engine assigns an object id on create, whereas a new definition starts at -1.
        EXPECT_GE(got.ObjectID(), 0) << what;
        EXPECT_EQ(got.DataType(), want.DataType()) << what;
        // A GUID's declared size of 38 is not kept and comes back as 0.
        EXPECT_EQ(got.Size(), want.DataType() == aftGuid ? 0 : want.Size()) << what;
        EXPECT_EQ(got.Required(), want.Required()) << what;
        // Only whether a bound is set is compared here. The actual values for F1 and F6 are
        // checked after the loop.
        EXPECT_EQ(got.MinValue().IsNull(), want.MinValue().IsNull()) << what;
        EXPECT_EQ(got.MaxValue().IsNull(), want.MaxValue().IsNull()) << what;
        EXPECT_EQ(got.AutoincIncrement(), want.AutoincIncrement()) << what;
        EXPECT_EQ(got.AutoincInitialValue(), want.AutoincInitialValue()) << what;
        EXPECT_EQ(got.BLOBCompressionAlgorithm(), want.BLOBCompressionAlgorithm()) << what;
        EXPECT_EQ(got.BLOBCompressionMode(), want.BLOBCompressionMode()) << what;
        EXPECT_EQ(got.BLOBBlockSize(), want.BLOBBlockSize()) << what;
    }
    EXPECT_EQ(back[1].MinValue().AsAnsiString(), "b");
    EXPECT_EQ(back[1].MaxValue().AsAnsiString(), "y");
    EXPECT_EQ(back[6].MinValue().AsInteger(), -5);
    EXPECT_EQ(back[6].DefaultValue().AsInteger(), 42);

    db::TFieldDefs framework;
    ConvertVOZFieldDefsToFieldDefs(*t.C.FieldDefs(), *t.C.ConstraintDefs(), framework);
    ASSERT_EQ(framework.Count(), adv.Count());
    for (int32_t i = 0; i < adv.Count(); ++i) {
        const TVOZAdvancedFieldType type = adv[i].DataType();
        const bool autoinc = VOZAdvFieldTypeToFieldType(type) == db::ftAutoInc;
        EXPECT_EQ(framework[i].DataType(), kTypes[static_cast<size_t>(i)].Framework);
        // The framework marks a column required only if it is required and does not map to
        // ftAutoInc. F15 (AUTOINCLARGEINT) maps to ftLargeint, so it stays required, unlike F12.
        EXPECT_EQ(framework[i].Required(), adv[i].Required() && !autoinc) << AftToStr(type);
        EXPECT_EQ(framework[i].Size(), type == aftGuid ? 0 : adv[i].Size()) << AftToStr(type);
    }
    EXPECT_TRUE(adv[12].Required());  // AUTOINCSHORTINT: required but not to the framework
    EXPECT_FALSE(framework[12].Required());
}

TEST_F(RealTable, IndexesComeBackAndKeysStayUnique) {
    OpenTable t(database.Session(), "T");
    TVOZAdvIndexDefs back;
    ConvertVOZIndexDefsToAdvIndexDefs(*t.C.GetIndexDefs(), back);
    // Exactly the three created indexes come back, with none added.
    ASSERT_EQ(back.Count(), 3);
    const TVOZAdvIndexDef* pk = back.Find("PK");
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->Fields(), "F11");
    EXPECT_EQ(pk->Options(), db::ixPrimary | db::ixUnique);
    const TVOZAdvIndexDef* byText = back.Find("ByText");
    ASSERT_NE(byText, nullptr);
    EXPECT_EQ(byText->Fields(), "F1;F6");
    EXPECT_EQ(byText->DescFields(), "F6");
    EXPECT_EQ(byText->CaseInsFields(), "F1");
    // The empty second entry comes back filled in by the engine as 20.
    EXPECT_EQ(byText->MaxIndexedSizes(), "4;20");
    EXPECT_EQ(byText->Options(), db::ixUnique);
    db::TIndexDefs framework;
    ConvertAdvIndexDefsToIndexDefs(back, framework);
    const int32_t byWide = framework.IndexOf("ByWide");
    ASSERT_GE(byWide, 0);
    // Options is a bit set, and only the descending bit is checked.
    EXPECT_TRUE(framework[byWide].Options() & db::ixDescending);

    // Key constraints made on create are named after their fields joined by $, for example
    // C_Unique$F1$F6 for ByText.
    bool sawPK = false, sawUnique = false;
    for (int32_t i = 0; i < t.C.ConstraintDefs()->GetCount(); ++i) {
        const TVOZConstraintDef* c = t.C.ConstraintDefs()->GetDef(i);
        sawPK |= c->ConstraintType() == ctPK && c->Name() == "C_PK$F11";
        sawUnique |= c->ConstraintType() == ctUnique && c->Name() == "C_Unique$F1$F6";
    }
    EXPECT_TRUE(sawPK);
    EXPECT_TRUE(sawUnique);
}

// A table of two integer columns keyed by a primary index made from the
// advanced definitions: the engine refuses a second record of one key.
TEST(RealTableKeys, APrimaryIndexFromAdvancedDefinitionsRefusesADuplicateKey) {
    EngineDatabase database;
    TVOZAdvFieldDefs adv;
    adv.Add("ID", aftInteger, 0, true);
    adv.Add("V", aftInteger);
    TVOZAdvIndexDefs indexes;
    indexes.Add("PK_K", "ID", db::ixPrimary);
    indexes.Add("ByV", "V", db::ixUnique);
    database.CreateTable("K", adv, indexes);
    OpenTable t(database.Session(), "K");
    // InsertInts returns 0 when the engine accepts the record and a nonzero value when it refuses
    // it.
    EXPECT_EQ(t.InsertInts({1, 10}), 0);
    EXPECT_EQ(t.InsertInts({2, 20}), 0);
    // The primary index refuses a second record with ID 1.
    EXPECT_NE(t.InsertInts({1, 30}), 0);  // same ID
    // The unique index on V refuses a second 20, even though the ID is new.
    EXPECT_NE(t.InsertInts({3, 20}), 0);  // same V
    // The refused inserts leave nothing behind, so the table holds the two accepted records.
    EXPECT_EQ(t.C.GetRecordCount(), 2);
}
