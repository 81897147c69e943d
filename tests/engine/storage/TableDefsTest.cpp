// Table definitions: defaults, field types and record layout, and the
// stream form of field, index and constraint lists, damaged or fuzzed.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "tests/engine/foundation/StreamTestSupport.h"
#include "tests/engine/storage/TableDefsTestSupport.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::ExpectError;
using voz_test::NativeErrorOf;

using namespace voz_test::tabledefs;

// ---------------------------------------------------------------------------
// Defaults

TEST(TableDefs, ConstructorDefaults) {
    // A new field starts with ids of -1 and unknown types, with a NULL default whose own type is
    // unknown.
    TVOZFieldDef f;
    EXPECT_EQ(f.Name(), "");
    EXPECT_EQ(f.ObjectID(), -1);
    EXPECT_EQ(f.SchemaID(), -1);
    EXPECT_EQ(f.BaseFieldType(), bftUnknown);
    EXPECT_EQ(f.AdvancedFieldType(), aftUnknown);
    // The five sizes are summed to check them in a single assertion.
    EXPECT_EQ(f.FieldSize() + f.DiskDataSize() + f.MemoryDataSize() + f.DiskOffset() + f.MemoryOffset(), 0);
    EXPECT_TRUE(f.DefaultValue().IsNull());
    EXPECT_EQ(f.DefaultValue().DataType(), bftUnknown);
    EXPECT_EQ(f.DefaultValueExpr(), nullptr);
    EXPECT_EQ(f.BLOBCompressionAlgorithm(), acaNone);
    EXPECT_EQ(f.BLOBBlockSize(), 102400);
    EXPECT_EQ(f.AutoincIncrement(), 1);
    EXPECT_EQ(f.AutoincMaxValue(), INT64_MAX);
    EXPECT_FALSE(f.AutoincCycled());

    // A new index has ids of 0, unlike a field, while its root page and session start at -1.
    TVOZIndexDef i;
    EXPECT_EQ(i.ObjectID(), 0);
    EXPECT_EQ(i.SchemaID(), 0);
    EXPECT_EQ(i.RootPageNo(), -1);
    EXPECT_EQ(i.SessionID(), -1);
    EXPECT_EQ(i.GetColumnCount(), 0);
    EXPECT_FALSE(i.Temporary() || i.Unique() || i.Primary() || i.NeedRebuild());

    // The kinds differ in their starting ids: NOT NULL's object id is 0, UNIQUE's object id is -1,
    // and PK's schema id is -1.
    TVOZConstraintDefNotNull nn;
    TVOZConstraintDefCheck ck;
    TVOZConstraintDefUnique un;
    TVOZConstraintDefPrimary pk;
    EXPECT_EQ(nn.ConstraintType(), ctNotNull);
    EXPECT_EQ(nn.ObjectID(), 0);
    EXPECT_EQ(ck.ConstraintType(), ctCheck);
    EXPECT_TRUE(ck.MinValue().IsNull() && ck.MaxValue().IsNull());
    EXPECT_EQ(un.ConstraintType(), ctUnique);
    EXPECT_EQ(un.ObjectID(), -1);
    EXPECT_EQ(pk.ConstraintType(), ctPK);
    EXPECT_EQ(pk.SchemaID(), -1);
}

// ---------------------------------------------------------------------------
// Field types and sizes

TEST(TableDefs, SetFieldDefDataTypeDerivesTypesAndSizes) {
    TVOZFieldDef f;
    // aftString maps to bftVarchar, and for that type the disk and memory sizes are equal.
    f.SetFieldDefDataType(aftString, 20);
    EXPECT_EQ(f.BaseFieldType(), bftVarchar);
    EXPECT_EQ(f.MemoryDataSize(), GetDataSizeInMemory(bftVarchar, 20));
    EXPECT_EQ(f.DiskDataSize(), f.MemoryDataSize());

    // For a BLOB only the advanced type is derived; its disk size is 6, while its memory size
    // comes from GetDataSizeInMemory.
    f.SetFieldDefDataType(bftBlob, 0);
    EXPECT_EQ(f.AdvancedFieldType(), BaseFieldTypeToAdvancedFieldType(bftBlob));
    EXPECT_EQ(f.MemoryDataSize(), GetDataSizeInMemory(bftBlob, 0));
    EXPECT_EQ(f.DiskDataSize(), 6);

    // The two codes tell a refused advanced type (30007) from a refused base type (30008).
    ExpectError([&] { f.SetFieldDefDataType(aftUnknown, 4); }, 30007,
                "Unsupported data type '" + AftToStr(aftUnknown) + "' - Native error: 30007");
    ExpectError([&] { f.SetFieldDefDataType(bftUnknown, 4); }, 30008,
                "Unsupported data type '" + BftToStr(bftUnknown) + "' - Native error: 30008");
    EXPECT_EQ(f.BaseFieldType(), bftBlob) << "a refused type changes nothing";

    // Nor does a refused size: type, size and data sizes stay together.
    EXPECT_THROW(f.SetFieldDefDataType(aftString, -1), rtl::ERangeError);
    // A wide text size of INT32_MAX / 2 overflows the 32-bit data size and raises EIntOverflow.
    EXPECT_THROW(f.SetFieldDefDataType(bftWideVarchar, INT32_MAX / 2), rtl::EIntOverflow);
    EXPECT_EQ(f.BaseFieldType(), bftBlob);
    EXPECT_EQ(f.AdvancedFieldType(), BaseFieldTypeToAdvancedFieldType(bftBlob));
    EXPECT_EQ(f.FieldSize(), 0);
    EXPECT_EQ(f.DiskDataSize(), 6);
}

TEST(TableDefs, RecordLayout) {
    TVOZFieldDefs defs;
    // An empty list needs no buffer at all, not even a byte of null flags.
    EXPECT_EQ(defs.GetMemoryRecordBufferSize(), 0);
    EXPECT_EQ(defs.GetDiskRecordBufferSize(), 0);

    // Nine fields: two bytes of null flags, then the fields in order; a
    // BLOB is smaller on disk than in memory.
    const TVOZBaseFieldType types[] = {bftSignedInt32, bftBlob,     bftVarchar, bftDouble,  bftLogical,
                                       bftWideClob,    bftDate,     bftSignedInt8, bftDateTime};
    for (TVOZBaseFieldType t : types) defs.AddCreated()->SetFieldDefDataType(t, 10);
    // The offsets are read only after RecalcFieldOffsets, which lays the fields end to end after
    // the null flags, separately for memory and for disk.
    defs.RecalcFieldOffsets();
    // Nine fields need two flag bytes (one bit each), so the first field starts at offset 2 in
    // both forms, and each next offset adds the previous field's size.
    int32_t memory = 2, disk = 2;
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        const TVOZFieldDef* f = defs.GetDef(i);
        EXPECT_EQ(f->MemoryOffset(), memory) << i;
        EXPECT_EQ(f->DiskOffset(), disk) << i;
        memory += f->MemoryDataSize();
        disk += f->DiskDataSize();
    }
    EXPECT_EQ(defs.GetMemoryRecordBufferSize(), memory);
    EXPECT_EQ(defs.GetDiskRecordBufferSize(), disk);
    // The gap comes from bftBlob and bftWideClob, each counted as a BLOB's memory size less its 6
    // disk bytes.
    EXPECT_EQ(memory - disk, 2 * (GetDataSizeInMemory(bftBlob, 0) - 6));

    // Eight fields still fit one flag byte.
    defs.Delete(8);
    defs.RecalcFieldOffsets();
    EXPECT_EQ(defs.GetDef(0)->MemoryOffset(), 1);
}

TEST(TableDefs, RecordPastThe32BitRangeIsRefused) {
    TVOZFieldDefs defs;
    // Three varchar fields of 2^30 each total 3221225472, which is past INT32_MAX, so both the
    // offset pass and the buffer size raise EIntOverflow instead of wrapping.
    for (int i = 0; i < 3; ++i) defs.AddCreated()->SetFieldDefDataType(bftVarchar, 1 << 30);
    EXPECT_THROW(defs.RecalcFieldOffsets(), rtl::EIntOverflow);
    EXPECT_THROW(defs.GetMemoryRecordBufferSize(), rtl::EIntOverflow);
}

// ---------------------------------------------------------------------------
// Stream form: fields

TEST(TableDefsStream, FieldListByteLayout) {
    TVOZFieldDefs defs;
    TVOZFieldDef* f = defs.AddCreated();
    f->SetName("ID");
    f->SetObjectID(5);
    f->SetFieldDefDataType(aftInteger, 0);
    ASSERT_EQ(f->BaseFieldType(), bftSignedInt32);
    // The 52 bytes are a 4-byte little-endian count, a name with a length byte, a 4-byte object
    // id, two type bytes and a 4-byte size, then 8-byte values that match the default autoinc
    // increment 1 and maximum INT64_MAX with 16 zero bytes between, followed by one byte and then
    // two bytes.
    const Bytes expected = Cat({Hex({1, 0, 0, 0}), Hex({2, 'I', 'D'}), Hex({5, 0, 0, 0}), Hex({7, 7}),
                                Hex({0, 0, 0, 0}), Hex({1, 0, 0, 0, 0, 0, 0, 0}), Repeat(0, 16),
                                Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), Hex({0}), Hex({0, 0xFF})});
    ASSERT_EQ(expected.size(), 52u);
    EXPECT_EQ(Save(defs), expected);

    TVOZFieldDefs back;
    Load(back, expected);
    ASSERT_EQ(back.GetCount(), 1);
    // LoadedItemCount is 1 here, as is the count the stream gave.
    EXPECT_EQ(back.LoadedItemCount(), 1);
    EXPECT_EQ(back.GetDef(0)->Name(), "ID");
    // The memory size is not in the stream; loading derives 4 from the signed 32-bit type.
    EXPECT_EQ(back.GetDef(0)->MemoryDataSize(), 4);
}

TEST(TableDefsStream, BLOBBlockOnlyForBLOBTypes) {
    auto fieldBytes = [](TVOZBaseFieldType t) {
        TVOZFieldDef f;
        f.SetFieldDefDataType(t, 0);
        f.SetBLOBCompressionAlgorithm(acaBZIP);
        f.SetBLOBCompressionMode(9);
        f.SetBLOBBlockSize(0x01020304);
        // A BLOB block size such as 0x01020304 is set on every type, so the difference in bytes
        // comes from the type alone.
        return SaveDef(f);
    };
    const Bytes plain = fieldBytes(bftSignedInt32);
    for (TVOZBaseFieldType t : {bftBlob, bftClob, bftWideClob}) {
        const Bytes blob = fieldBytes(t);
        // A non-BLOB field writes none of its BLOB settings, and each of the three BLOB types
        // writes six more bytes.
        ASSERT_EQ(blob.size(), plain.size() + 6) << int(t);
        // Head (5), two type bytes, the size, then algorithm, mode, block size.
        EXPECT_EQ(Bytes(blob.begin() + 11, blob.begin() + 17), Hex({2, 9, 4, 3, 2, 1}));
    }
}

TEST(TableDefsStream, EveryFieldTypeRoundTrips) {
    TVOZFieldDefs defs;
    std::set<int> baseTypes;
    // Each advanced type except those mapping to unknown or BFILE gets settings derived from its
    // number a, so a mix-up between fields would show.
    for (int a = aftUnknown + 1; a < VOZAdvancedFieldTypeCount; ++a) {
        const auto aft = static_cast<TVOZAdvancedFieldType>(a);
        const TVOZBaseFieldType bft = AdvancedFieldTypeToBaseFieldType(aft);
        if (bft == bftUnknown || bft == bftBFile) continue;
        baseTypes.insert(bft);
        TVOZFieldDef* f = defs.AddCreated();
        f->SetName("F" + std::to_string(a) + "\xE4\xED");
        f->SetObjectID(100 + a);
        // Only types that take a size get 17; the others must be given 0.
        f->SetFieldDefDataType(aft, IsSizebleFieldType(aft) ? 17 : 0);
        f->SetBLOBCompressionAlgorithm(static_cast<TVOZCompressionAlgorithm>(a % 4));
        f->SetBLOBCompressionMode(static_cast<uint8_t>(a % 10));
        f->SetBLOBBlockSize(4096 + a);
        // Negative increments and values next to INT64_MIN and INT64_MAX check that all 64 bits of
        // each autoinc value are kept.
        f->SetAutoincIncrement(-a);
        f->SetAutoincInitialValue(INT64_MIN + a);
        f->SetAutoincMinValue(a);
        f->SetAutoincMaxValue(INT64_MAX - a);
        f->SetAutoincCycled(a % 2 == 0);
        // Every third field keeps a NULL default, so both a NULL and a set default are stored.
        if (a % 3 != 0) SetSampleDefault(f->DefaultValue(), bft);
    }
    EXPECT_EQ(baseTypes.size(), size_t(VOZBaseFieldTypeCount - 2)) << "every base type but unknown and BFILE";

    const Bytes stream = Save(defs);
    TVOZFieldDefs back;
    Load(back, stream);
    ASSERT_EQ(back.GetCount(), defs.GetCount());
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
        const TVOZFieldDef& a = *defs.GetDef(i);
        const TVOZFieldDef& b = *back.GetDef(i);
        SCOPED_TRACE(a.Name());
        EXPECT_EQ(a.Name(), b.Name());
        EXPECT_EQ(a.ObjectID(), b.ObjectID());
        EXPECT_EQ(a.BaseFieldType(), b.BaseFieldType());
        EXPECT_EQ(a.AdvancedFieldType(), b.AdvancedFieldType());
        EXPECT_EQ(a.FieldSize(), b.FieldSize());
        EXPECT_EQ(a.MemoryDataSize(), b.MemoryDataSize());
        EXPECT_EQ(a.DiskDataSize(), b.DiskDataSize());
        EXPECT_EQ(a.AutoincIncrement(), b.AutoincIncrement());
        EXPECT_EQ(a.AutoincInitialValue(), b.AutoincInitialValue());
        EXPECT_EQ(a.AutoincMinValue(), b.AutoincMinValue());
        EXPECT_EQ(a.AutoincMaxValue(), b.AutoincMaxValue());
        EXPECT_EQ(a.AutoincCycled(), b.AutoincCycled());
        ExpectSameValue(a.DefaultValue(), b.DefaultValue());
        if (IsBLOBFieldType(a.BaseFieldType())) {
            EXPECT_EQ(a.BLOBCompressionAlgorithm(), b.BLOBCompressionAlgorithm());
            EXPECT_EQ(a.BLOBCompressionMode(), b.BLOBCompressionMode());
            EXPECT_EQ(a.BLOBBlockSize(), b.BLOBBlockSize());
        } else {
            // Not stored: a loaded non-BLOB field keeps the defaults.
            EXPECT_EQ(b.BLOBCompressionAlgorithm(), acaNone);
            EXPECT_EQ(b.BLOBBlockSize(), DefaultBLOBBlockSize);
        }
    }
    // Saving the loaded list must give the same bytes, so nothing was lost or reordered on the
    // way.
    EXPECT_EQ(Save(back), stream);
}

TEST(TableDefsStream, ShortWritesRaiseTheirCodes) {
    TVOZFieldDefs defs;
    TVOZFieldDef* f = defs.AddCreated();
    f->SetName("ID");
    f->SetFieldDefDataType(bftBlob, 0);
    // Stream offsets at which each transfer starts, with its write code.
    const struct {
        int64_t cap;
        int32_t code;
    } cases[] = {{0, 10158}, {4, 10164}, {5, 10165}, {7, 10168}, {11, 10170}, {12, 10171}, {13, 10172},
                 {17, 10175}, {18, 10176}, {19, 10177}, {23, 30412}, {31, 30413}, {39, 30414}, {47, 30415},
                 {55, 30416}, {56, 10179}};
    for (const auto& c : cases) {
        // The write that starts at the cap is the first to fail, so each cap picks out one
        // transfer of the BLOB field named "ID" and its code.
        voz_test::CappedStream s(c.cap);
        EXPECT_EQ(NativeErrorOf([&] { defs.SaveToStream(s); }), c.code) << c.cap;
    }
}

TEST(TableDefsStream, ShortReadsRaiseTheirCodes) {
    TVOZFieldDefs defs;
    TVOZFieldDef* f = defs.AddCreated();
    f->SetName("ID");
    f->SetFieldDefDataType(bftBlob, 0);
    const Bytes full = Save(defs);
    // Cut inside each transfer: the read code of that transfer.
    const struct {
        size_t at;
        int32_t code;
    } cuts[] = {{2, 10159}, {5, 10167}, {8, 10169}, {11, 10187}, {12, 10188}, {14, 10189}, {17, 10192},
                {18, 10193}, {20, 10194}, {25, 30407}, {33, 30408}, {41, 30409}, {49, 30410}, {55, 30411},
                {56, 10183}, {57, 10184}};
    for (const auto& c : cuts) {
        // A fresh list for each cut, so an earlier partial load cannot affect the next one.
        TVOZFieldDefs back;
        EXPECT_EQ(NativeErrorOf([&] { Load(back, Bytes(full.begin(), full.begin() + c.at)); }), c.code) << c.at;
    }
}

// ---------------------------------------------------------------------------
// Stream form: indexes

TEST(TableDefsStream, IndexListRoundTripSkipsTemporaryIndexes) {
    TVOZIndexDefs defs;
    // The second column name is wide text beyond ASCII, to show that the loaded name matches the
    // one saved.
    TVOZIndexDef* a = AddIndex(defs, "PK_Main", 11, {u"ID", u"\u0646\u0627\u0645"});
    a->SetPrimary(true);
    a->SetUnique(true);
    a->SetRootPageNo(1234);
    a->SetIndexType(itAnotherOne);
    a->GetIndexColumn(1)->SetDescending(true);
    a->GetIndexColumn(1)->SetCaseInsensitive(true);
    a->GetIndexColumn(1)->SetMaxIndexedSize(40);
    TVOZIndexDef* t = AddIndex(defs, "Tmp", 12, {u"X"});
    t->SetTemporary(true);
    t->SetSessionID(3);
    TVOZIndexDef* b = AddIndex(defs, "ByName", 13, {u"Name"});
    b->SetTableState(77);
    b->SetNeedRebuild(true);

    const Bytes stream = Save(defs);
    // The count written is 2 of three, because the temporary index is left out, and the indexes
    // that remain keep their order.
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 4), Hex({2, 0, 0, 0}));
    TVOZIndexDefs back;
    Load(back, stream);
    ASSERT_EQ(back.GetCount(), 2);
    const TVOZIndexDef* a2 = back.GetIndexDef(0);
    EXPECT_EQ(a2->Name(), "PK_Main");
    EXPECT_EQ(a2->ObjectID(), 11);
    EXPECT_EQ(a2->IndexType(), itAnotherOne);
    EXPECT_TRUE(a2->Primary() && a2->Unique());
    EXPECT_EQ(a2->RootPageNo(), 1234);
    ASSERT_EQ(a2->GetColumnCount(), 2);
    EXPECT_EQ(a2->GetIndexColumn(1)->FieldName(), u"\u0646\u0627\u0645");
    EXPECT_TRUE(a2->GetIndexColumn(1)->Descending());
    EXPECT_TRUE(a2->GetIndexColumn(1)->CaseInsensitive());
    EXPECT_EQ(a2->GetIndexColumn(1)->MaxIndexedSize(), 40);
    EXPECT_FALSE(a2->GetIndexColumn(0)->Descending());
    const TVOZIndexDef* b2 = back.GetIndexDef(1);
    EXPECT_EQ(b2->Name(), "ByName");
    EXPECT_FALSE(b2->Temporary());
    // The loaded index has the default session of -1, and it is not flagged for rebuild.
    EXPECT_EQ(b2->SessionID(), -1);
    EXPECT_EQ(b2->TableState(), 0) << "run-time state is not stored";
    EXPECT_FALSE(b2->NeedRebuild());
    // The saved bytes repeat exactly, so none of the skipped run-time state shapes the stream.
    EXPECT_EQ(Save(back), stream);
}

TEST(TableDefsStream, IndexByteLayout) {
    TVOZIndexDefs defs;
    TVOZIndexDef* d = AddIndex(defs, "I", 9, {u"F"});
    d->SetUnique(true);
    d->SetRootPageNo(-1);
    d->GetIndexColumn(0)->SetCaseInsensitive(true);
    d->GetIndexColumn(0)->SetMaxIndexedSize(20);
    // The root page -1 is written as four 0xFF bytes, and the single column as its name length and
    // name, two flag bytes and a 4-byte indexed size of 20.
    EXPECT_EQ(Save(defs), Cat({Hex({1, 0, 0, 0}), Hex({1, 'I', 9, 0, 0, 0}), Hex({0, 1, 0}), Hex({1, 0, 0, 0}),
                               Hex({0xFF, 0xFF, 0xFF, 0xFF}), Hex({1, 'F', 0, 1, 20, 0, 0, 0})}));
}

// ---------------------------------------------------------------------------
// Stream form: constraints

TEST(TableDefsStream, NotNullByteLayout) {
    TVOZConstraintDefs defs;
    AddNotNullNTF(defs);
    // The type byte is 3 for NOT NULL. The table and column names are each written as L = length +
    // 1, then the length, then the text, so "T" becomes 2, 1, 'T'.
    EXPECT_EQ(Save(defs), Cat({Hex({1, 0, 0, 0}), Hex({3}), Hex({1, 'N', 7, 0, 0, 0}), Hex({0, 0, 0, 0}),
                               Hex({3, 0, 0, 0}), Hex({5, 0, 0, 0}), Hex({1, 0}), Hex({2, 1, 'T'}),
                               Hex({2, 1, 'F'})}));
}

TEST(TableDefsStream, UniqueByteLayout) {
    TVOZConstraintDefs defs;
    FillUnique(defs.AddUnique());
    // The type byte is 2 for UNIQUE. Here L is a 4-byte value followed by the length byte and the
    // text, so "T" becomes 2, 0, 0, 0, 1, 'T'.
    EXPECT_EQ(Save(defs), Cat({Hex({1, 0, 0, 0}), Hex({2}), Hex({1, 'U', 8, 0, 0, 0}), Hex({0, 0, 0, 0}),
                               Hex({3, 0, 0, 0}), Hex({9, 0, 0, 0}), Hex({1, 0, 0, 0, 0}),
                               Hex({2, 0, 0, 0, 1, 'T'}), Hex({2, 0, 0, 0, 1, 'I'}), Hex({1, 0, 0, 0}),
                               Hex({5, 0, 0, 0, 2, 0, 0, 0, 1, 'F'})}));
}

TEST(TableDefsStream, ConstraintListRoundTripKeepsEveryKind) {
    TVOZConstraintDefs defs;
    FillUnique(defs.AddPK())->SetTableSchemaName("dbo");
    AddNotNullNTF(defs)->SetTableSchemaName("s");
    TVOZConstraintDefCheck* ck = defs.AddCheck();
    ck->SetName("C_Range");
    // A name of 254 characters is the longest that a CHECK column can store, and 255 is the
    // longest for a unique column; an empty unique column name also round-trips.
    ck->SetColumnName(std::string(254, 'c'));
    ck->SetTableName("Table");
    ck->SetColumnObjectID(-4);
    ck->MinValue().SetAsInteger(-10);
    ck->MaxValue().SetAsWideString(u"\u06CC");
    TVOZConstraintDefUnique* un = FillUnique(defs.AddUnique());
    un->Columns.push_back({std::string(255, 'x'), 77});
    un->Columns.push_back({"", 0});

    const Bytes stream = Save(defs);
    TVOZConstraintDefs back;
    Load(back, stream);
    ASSERT_EQ(back.GetCount(), 4);
    EXPECT_NE(dynamic_cast<TVOZConstraintDefPrimary*>(back.GetDef(0)), nullptr);
    EXPECT_NE(dynamic_cast<TVOZConstraintDefNotNull*>(back.GetDef(1)), nullptr);
    EXPECT_NE(dynamic_cast<TVOZConstraintDefCheck*>(back.GetDef(2)), nullptr);
    EXPECT_EQ(back.GetDef(3)->ConstraintType(), ctUnique);
    // The UNIQUE comes back as a plain unique constraint, not as a primary one, though both share
    // the same column layout.
    EXPECT_EQ(dynamic_cast<TVOZConstraintDefPrimary*>(back.GetDef(3)), nullptr);

    const auto* pk = static_cast<TVOZConstraintDefUnique*>(back.GetDef(0));
    EXPECT_EQ(pk->TableSchemaName(), "dbo");
    EXPECT_EQ(pk->IndexObjectID(), 9);
    const auto* ck2 = static_cast<TVOZConstraintDefCheck*>(back.GetDef(2));
    EXPECT_EQ(ck2->ColumnName(), std::string(254, 'c'));
    EXPECT_EQ(ck2->ColumnObjectID(), -4);
    ExpectSameValue(ck2->MinValue(), ck->MinValue());
    ExpectSameValue(ck2->MaxValue(), ck->MaxValue());
    EXPECT_EQ(static_cast<TVOZConstraintDefUnique*>(back.GetDef(3))->Columns, un->Columns);
    EXPECT_EQ(Save(back), stream);
}

TEST(TableDefsStream, NamesThatDoNotFitAreRefusedBeforeWriting) {
    // A NOT NULL or CHECK name keeps length + 1 in one byte: 254 is the most.
    for (int kind = 0; kind < 3; ++kind) {
        TVOZConstraintDefNotNull nn;
        TVOZConstraintDefCheck ck;
        const std::string longName(255, 'n');
        for (TVOZColumnConstraintDef* c : {static_cast<TVOZColumnConstraintDef*>(&nn),
                                           static_cast<TVOZColumnConstraintDef*>(&ck)}) {
            if (kind == 0) c->SetTableSchemaName(longName);
            if (kind == 1) c->SetTableName(longName);
            if (kind == 2) c->SetColumnName(longName);
        }
        TVOZMemoryStream s;
        // Codes step by 2 for the schema, table and column name: NOT NULL counts from 10243 and
        // CHECK from 10221. Each constraint refuses before writing, so the stream stays empty.
        EXPECT_EQ(NativeErrorOf([&] { nn.SaveToStream(s); }), 10243 + 2 * kind);
        EXPECT_EQ(NativeErrorOf([&] { ck.SaveToStream(s); }), 10221 + 2 * kind);
        EXPECT_EQ(s.Size(), 0);
    }
    TVOZConstraintDefUnique un;
    // A unique constraint's column name or index name of 256 characters is refused, while 255
    // round-trips above.
    un.Columns.push_back({std::string(256, 'x'), 1});
    TVOZMemoryStream s;
    EXPECT_EQ(NativeErrorOf([&] { un.SaveToStream(s); }), 30321);
    un.Columns.clear();
    un.SetIndexName(std::string(256, 'i'));
    EXPECT_EQ(NativeErrorOf([&] { un.SaveToStream(s); }), 30323);
    EXPECT_EQ(s.Size(), 0);

    TVOZFieldDef f;
    f.SetFieldDefDataType(bftSignedInt32, 0);
    f.SetName(std::string(256, 'f'));
    // A 256-character field name fails with 10164, the same code as the write of the name in the
    // short-write test.
    EXPECT_EQ(NativeErrorOf([&] { f.SaveToStream(s); }), 10164);
    TVOZIndexColumn col;
    col.SetFieldName(std::u16string(256, u'c'));
    EXPECT_EQ(NativeErrorOf([&] { col.SaveToStream(s); }), 10354);
    // An index whose second column's name is too long writes nothing of
    // itself either.
    TVOZIndexDef index;
    index.SetName("I");
    index.SetColumnCount(2);
    index.GetIndexColumn(0)->SetFieldName(u"A");
    index.GetIndexColumn(1)->SetFieldName(std::u16string(256, u'c'));
    EXPECT_EQ(NativeErrorOf([&] { index.SaveToStream(s); }), 10354);
    EXPECT_EQ(s.Size(), 0);
}

TEST(TableDefsStream, FieldsLoadingCouldNotSizeAreRefusedBeforeWriting) {
    // Loading derives the data sizes from type and size; what it would
    // refuse must never reach a metadata stream.
    const struct {
        const char* what;
        TVOZBaseFieldType type;
        int32_t size;
        int32_t code;
    } cases[] = {
        {"unknown type", bftUnknown, 0, 30050},
        {"BFILE", bftBFile, 0, 30050},
        {"negative text size", bftVarchar, -1, 10172},
        {"wide text past 32 bits", bftWideChar, INT32_MAX / 2, 10172},
    };
    for (const auto& c : cases) {
        TVOZFieldDef f;
        f.SetName("F");
        // Unlike SetFieldDefDataType, these setters accept an unknown type or an impossible size,
        // so SaveToStream is where the refusal has to happen.
        f.SetBaseFieldType(c.type);
        f.SetFieldSize(c.size);
        TVOZMemoryStream s;
        EXPECT_EQ(NativeErrorOf([&] { f.SaveToStream(s); }), c.code) << c.what;
        EXPECT_EQ(s.Size(), 0) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Damaged streams

TEST(TableDefsStream, EveryTransferHasItsOwnCode) {
    // Offsets where each transfer starts, with its write code, and cuts
    // inside each transfer, with its read code.
    using Pairs = std::vector<std::pair<int64_t, int32_t>>;
    TVOZIndexDefs indexes;
    AddIndex(indexes, "I", 9, {u"F"});
    TVOZConstraintDefs notNull;
    AddNotNullNTF(notNull);
    TVOZConstraintDefs check;
    {
        TVOZConstraintDefCheck* c = check.AddCheck();
        c->SetName("N");
        c->SetTableName("T");
        c->SetColumnName("F");
    }
    TVOZConstraintDefs unique;
    FillUnique(unique.AddUnique());
    const struct {
        const char* what;
        const TVOZMetaObjectDefs* list;
        Pairs writes, reads;
    } cases[] = {
        {"index", &indexes,
         {{0, 10343}, {4, 10164}, {5, 10165}, {6, 10168}, {10, 10344}, {11, 10345}, {12, 10346}, {13, 10347},
          {17, 10348}, {21, 10354}, {22, 10355}, {23, 10356}, {24, 10357}, {25, 20169}},
         {{10, 10349}, {11, 10350}, {12, 10351}, {14, 10352}, {18, 10353}, {21, 10358}, {22, 10359}, {23, 10360},
          {24, 10361}, {26, 20168}}},
        {"not null", &notNull,
         {{0, 10158}, {4, 10219}, {11, 10240}, {15, 10241}, {19, 10242}, {23, 10243}, {24, 10244}, {25, 10245},
          {26, 10246}, {28, 10247}, {29, 10248}},
         {{4, 10220}, {12, 10249}, {16, 10250}, {20, 10251}, {23, 10252}, {24, 10253}, {25, 10254}, {27, 10255},
          {28, 10256}, {30, 10257}}},
        {"check", &check,
         {{11, 10227}, {15, 10228}, {19, 10229}, {23, 10221}, {24, 10222}, {25, 10223}, {26, 10224}, {28, 10225},
          {29, 10226}, {31, 10179}, {33, 10179}},
         {{12, 10230}, {16, 10231}, {20, 10232}, {23, 10233}, {24, 10234}, {25, 10235}, {27, 10236}, {28, 10237},
          {30, 10238}, {31, 10183}, {33, 10183}}},
        {"unique", &unique,
         {{11, 30313}, {15, 30314}, {19, 30318}, {23, 30315}, {27, 30316}, {28, 30317}, {32, 30318}, {34, 30323},
          {38, 30324}, {40, 30319}, {44, 30320}, {48, 30321}, {52, 30322}},
         {{6, 10167}, {8, 10169}, {12, 30303}, {16, 30304}, {20, 30317}, {24, 30305}, {27, 30306}, {29, 30307},
          {33, 30308}, {35, 30321}, {39, 30322}, {41, 30309}, {45, 30310}, {49, 30311}, {53, 30312}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [cap, code] : c.writes) {
            voz_test::CappedStream s(cap);
            EXPECT_EQ(NativeErrorOf([&] { c.list->SaveToStream(s); }), code) << cap;
        }
        const Bytes full = Save(*c.list);
        for (const auto& [cut, code] : c.reads) {
            const Bytes part(full.begin(), full.begin() + cut);
            int32_t got;
            // The loader has to match the list: only the index case loads into TVOZIndexDefs, and
            // the constraint cases load into TVOZConstraintDefs.
            if (c.list == &indexes) {
                TVOZIndexDefs back;
                got = NativeErrorOf([&] { Load(back, part); });
            } else {
                TVOZConstraintDefs back;
                got = NativeErrorOf([&] { Load(back, part); });
            }
            EXPECT_EQ(got, code) << cut;
        }
    }
}

TEST(TableDefsStream, ValuesThatCannotBeStoredAreRejected) {
    TVOZFieldDefs fields;
    fields.AddCreated()->SetFieldDefDataType(bftVarchar, 8);
    fields.AddCreated()->SetFieldDefDataType(bftBlob, 0);
    const Bytes f = Save(fields);
    // Offsets in the field stream: the first field's types at 9 and 10, its
    // size at 11; the second field starts at 4 + 46, its BLOB block at + 11.
    auto patched = [](Bytes b, size_t at, Bytes with) {
        // Works on a copy taken by value, so each case damages its own bytes and the saved stream
        // stays intact.
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    const struct {
        const char* what;
        Bytes bytes;
        int32_t code;
    } fieldCases[] = {
        {"negative count", patched(f, 0, Hex({0xFF, 0xFF, 0xFF, 0xFF})), 10159},
        {"huge count", patched(f, 0, Hex({0xFF, 0xFF, 0xFF, 0x7F})), 10166},
        {"base type past the last", patched(f, 9, Hex({VOZBaseFieldTypeCount})), 10187},
        {"column type past the last", patched(f, 10, Hex({0xFF})), 10188},
        {"negative text size", patched(f, 11, Hex({0xFE, 0xFF, 0xFF, 0xFF})), 10189},
        {"text size past 32 bits", patched(f, 11, Hex({0xFF, 0xFF, 0xFF, 0x7F})), 10189},
        {"unknown base type", patched(f, 9, Hex({bftUnknown})), 30050},
        {"unknown compression", patched(f, 50 + 11, Hex({4})), 10192},
        {"negative block size", patched(f, 50 + 13, Hex({0, 0, 0, 0x80})), 10194},
    };
    for (const auto& c : fieldCases) {
        TVOZFieldDefs back;
        EXPECT_EQ(NativeErrorOf([&] { Load(back, c.bytes); }), c.code) << c.what;
    }

    TVOZIndexDefs indexes;
    // An empty index name takes only its length byte, which fixes the offsets named below.
    AddIndex(indexes, "", 1, {u"A"});
    const Bytes x = Save(indexes);
    // Index stream: count 4, head 5, type at 9, flags, column count at 12,
    // root at 16, the column's indexed size at 24.
    const struct {
        const char* what;
        Bytes bytes;
        int32_t code;
    } indexCases[] = {
        {"index type", patched(x, 9, Hex({2})), 10349},
        {"negative column count", patched(x, 12, Hex({0, 0, 0, 0x80})), 10352},
        {"huge column count", patched(x, 12, Hex({0xFF, 0xFF, 0xFF, 0x7F})), 10358},
        {"negative indexed size", patched(x, 24, Hex({0xFF, 0xFF, 0xFF, 0xFF})), 20168},
    };
    for (const auto& c : indexCases) {
        TVOZIndexDefs back;
        EXPECT_EQ(NativeErrorOf([&] { Load(back, c.bytes); }), c.code) << c.what;
    }

    TVOZConstraintDefs nn;
    AddNotNullNTF(nn);
    const Bytes n = Save(nn);
    TVOZConstraintDefs un;
    FillUnique(un.AddUnique());
    const Bytes u = Save(un);
    // NOT NULL: names from 23 (L, then L bytes). UNIQUE: schema name's L at
    // 23, the column count at 40.
    const struct {
        const char* what;
        Bytes bytes;
        int32_t code;
    } constraintCases[] = {
        {"type 1", patched(n, 4, Hex({1})), 30316},
        {"type 5", patched(n, 4, Hex({5})), 30316},
        {"type FF", patched(n, 4, Hex({0xFF})), 30316},
        {"L of 0", patched(n, 23, Hex({0})), 10252},
        {"length byte not L - 1", patched(n, 24, Hex({1})), 10253},
        {"unique L of 0", patched(u, 23, Hex({0, 0, 0, 0})), 30305},
        {"unique L past 256", patched(u, 23, Hex({1, 1, 0, 0})), 30305},
        {"unique negative L", patched(u, 23, Hex({0xFF, 0xFF, 0xFF, 0xFF})), 30305},
        {"unique length byte not L - 1", patched(u, 27, Hex({3})), 30306},
        {"negative column count", patched(u, 40, Hex({0xFF, 0xFF, 0xFF, 0xFF})), 30309},
        {"huge column count", patched(u, 40, Hex({0xFF, 0xFF, 0xFF, 0x7F})), 30310},
    };
    for (const auto& c : constraintCases) {
        TVOZConstraintDefs back;
        EXPECT_EQ(NativeErrorOf([&] { Load(back, c.bytes); }), c.code) << c.what;
    }

    // The message shows the refused type byte as a number.
    std::string message;
    TVOZConstraintDefs back;
    NativeErrorOf([&] { Load(back, patched(n, 4, Hex({1}))); }, &message);
    EXPECT_EQ(message, "Unknown Constraint Type: '1' - Native error: 30316");
}

TEST(TableDefsStream, FailedLoadKeepsWhatWasRead) {
    TVOZFieldDefs defs;
    defs.AddCreated()->SetName("A");
    defs.GetDef(0)->SetFieldDefDataType(bftSignedInt16, 0);
    defs.AddCreated()->SetName("B");
    defs.GetDef(1)->SetFieldDefDataType(bftSignedInt16, 0);
    const Bytes full = Save(defs);
    TVOZFieldDefs back;
    back.AddCreated()->SetName("old");
    // Each INT16 field named "A" or "B" takes 47 bytes, so the second field's autoinc increment
    // starts at 4 + 47 + 12 = 63, and the cut at 65 falls inside it; this is the same read that
    // gives 30407 at cut 25 above.
    EXPECT_EQ(NativeErrorOf([&] { Load(back, Bytes(full.begin(), full.begin() + 65)); }), 30407);
    // The stale "old" item is gone, which shows that the list was cleared before reading.
    EXPECT_EQ(back.LoadedItemCount(), 2);
    ASSERT_EQ(back.GetCount(), 2) << "the list was cleared; the failing definition stays";
    EXPECT_EQ(back.GetDef(0)->Name(), "A");
    EXPECT_EQ(back.GetDef(1)->Name(), "B");
}

// ---------------------------------------------------------------------------
// Bounded fuzz of the loaders: every truncation and random byte damage of
// rich streams either loads or raises an engine error (under the
// sanitizers: without touching memory it does not own).

namespace {

// Six fields of mixed types, each with a sample default, so the loader meets text, wide text, a
// BLOB, a 64-bit integer and a date-time.
Bytes RichFieldStream() {
    TVOZFieldDefs defs;
    int n = 0;
    for (TVOZBaseFieldType t : {bftVarchar, bftWideChar, bftBlob, bftSignedInt64, bftWideClob, bftDateTime}) {
        TVOZFieldDef* f = defs.AddCreated();
        f->SetName("F" + std::to_string(n++));
        f->SetFieldDefDataType(t, 12);
        SetSampleDefault(f->DefaultValue(), t);
    }
    return Save(defs);
}

Bytes RichIndexStream() {
    TVOZIndexDefs defs;
    AddIndex(defs, "A", 1, {u"X", u"Y", u"Z"})->SetUnique(true);
    AddIndex(defs, "B", 2, {u"Q"});
    return Save(defs);
}

Bytes RichConstraintStream() {
    TVOZConstraintDefs defs;
    FillUnique(defs.AddPK());
    AddNotNullNTF(defs);
    TVOZConstraintDefCheck* ck = defs.AddCheck();
    ck->SetColumnName("C");
    ck->MinValue().SetAsInteger(1);
    ck->MaxValue().SetAsAnsiString("zz");
    FillUnique(defs.AddUnique())->Columns.push_back({"G", 6});
    return Save(defs);
}

// Checks first that the intact stream loads, then that every proper prefix, the empty one
// included, fails with an engine error, then damages 1 to 4 bytes in each of 1500 rounds.
template <class L>
void FuzzLoader(const Bytes& good) {
    {
        L whole;
        Load(whole, good);
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        L l;
        EXPECT_NE(NativeErrorOf([&] { Load(l, Bytes(good.begin(), good.begin() + cut)); }), 0) << cut;
    }
    // A fixed seed and a linear congruential step make each run damage the same bytes, and the low
    // 8 bits are dropped because they repeat quickly in such a generator.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // Boundary bytes such as 0x7F and 0x80 reach the sign and count checks more often than random
    // bytes do.
    const uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    for (int round = 0; round < 1500; ++round) {
        Bytes b = good;
        const int damage = 1 + static_cast<int>(next() % 4);
        for (int d = 0; d < damage; ++d) {
            const size_t at = next() % b.size();
            // Half the time a boundary byte is written, and otherwise a random one.
            b[at] = next() % 2 ? interesting[next() % 6] : static_cast<uint8_t>(next());
        }
        L l;
        // Only engine errors are caught, so any other exception ends the test with a failure.
        try {
            Load(l, b);
        } catch (const EVOZException&) {
        }
    }
}

}  // namespace

TEST(TableDefsFuzz, FieldLoader) { FuzzLoader<TVOZFieldDefs>(RichFieldStream()); }
TEST(TableDefsFuzz, IndexLoader) { FuzzLoader<TVOZIndexDefs>(RichIndexStream()); }
TEST(TableDefsFuzz, ConstraintLoader) { FuzzLoader<TVOZConstraintDefs>(RichConstraintStream()); }
