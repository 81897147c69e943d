/*
 * Implements the shared definition head and the field definition: copying, setting type and size
 * with derived memory and disk sizes, the parsed default-value expression, and the field's stream
 * form. Saving and loading mirror each other: the head (name length byte, name, object id), base
 * and column type bytes, declared size, the BLOB compression settings for BLOB types only, the
 * five autoincrement values, then the default value. Loading checks each enumeration byte and the
 * block size against the position it was read from. Only after the whole field is read does
 * loading derive the data sizes and rebuild the default expression.
 */
#include "engine/storage/defs/VOZDefinitions.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/defs/VOZDefStream.h"
#include "platform/rtl/CodePage.h"

namespace voz {

using namespace defs;

// ---------------------------------------------------------------------------
// TVOZMetaObjectDef

void TVOZMetaObjectDef::Assign(const TVOZMetaObjectDef& Source) {
    // The schema name and id are copied here even though the stream form carries neither of them.
    FName = Source.FName;
    FObjectID = Source.FObjectID;
    FSchemaName = Source.FSchemaName;
    FSchemaID = Source.FSchemaID;
}

void TVOZMetaObjectDef::LoadFromStream(rtl::TStream& Stream) {
    // A single length byte limits the name read to at most 255 characters, so a damaged stream
    // cannot make it allocate more.
    const uint8_t n = ReadU8(Stream, err::E10166.Code);
    FName = ReadChars(Stream, n, err::E10167.Code);
    FObjectID = ReadI32(Stream, err::E10169.Code);
}

void TVOZMetaObjectDef::SaveToStream(rtl::TStream& Stream) const {
    // An oversized name is refused before its length byte is written, so a cut length never
    // reaches the stream; the real size goes into the error.
    if (FName.size() > MaxNameLength) RaiseUnwritable(Stream, err::E10164.Code, static_cast<int64_t>(FName.size()));
    WriteU8(Stream, static_cast<uint8_t>(FName.size()), err::E10164.Code);
    WriteChars(Stream, FName, err::E10165.Code);
    WriteI32(Stream, FObjectID, err::E10168.Code);
}

// ---------------------------------------------------------------------------
// TVOZFieldDef

TVOZFieldDef::TVOZFieldDef() : TVOZMetaObjectDef(-1, -1), FDefaultValue(bftUnknown) {}

TVOZFieldDef::~TVOZFieldDef() = default;

void TVOZFieldDef::SetFieldDefDataType(TVOZAdvancedFieldType AdvancedFieldType, int32_t FieldSize) {
    const TVOZBaseFieldType base = AdvancedFieldTypeToBaseFieldType(AdvancedFieldType);
    // An advanced type with no base type raises 30007 before any member changes.
    if (base == bftUnknown) throw EVOZException::Fmt(err::E30007, AftToStr(AdvancedFieldType));
    SetTypesAndSize(base, AdvancedFieldType, FieldSize);
}

void TVOZFieldDef::SetFieldDefDataType(TVOZBaseFieldType BaseFieldType, int32_t FieldSize) {
    const TVOZAdvancedFieldType advanced = BaseFieldTypeToAdvancedFieldType(BaseFieldType);
    if (advanced == aftUnknown) throw EVOZException::Fmt(err::E30008, BftToStr(BaseFieldType));
    SetTypesAndSize(BaseFieldType, advanced, FieldSize);
}

void TVOZFieldDef::SetTypesAndSize(TVOZBaseFieldType BaseFieldType, TVOZAdvancedFieldType AdvancedFieldType,
                                   int32_t FieldSize) {
    // The size is checked before anything changes, so that a refused size
    // never leaves a type and size whose data sizes were not recomputed.
    const int32_t memorySize = GetDataSizeInMemory(BaseFieldType, FieldSize);
    // Reached only if GetDataSizeInMemory returned, so the types, size and data sizes always
    // change together.
    FBaseFieldType = BaseFieldType;
    FAdvancedFieldType = AdvancedFieldType;
    FFieldSize = FieldSize;
    SetDataSizes(memorySize);
}

void TVOZFieldDef::RecalcInternalSizes() { SetDataSizes(GetDataSizeInMemory(FBaseFieldType, FFieldSize)); }

void TVOZFieldDef::SetDataSizes(int32_t MemorySize) {
    FMemoryDataSize = MemorySize;
    // A BLOB column takes a fixed 6 bytes in the disk record whatever its memory size; every other
    // type has equal disk and memory sizes.
    FDiskDataSize = IsBLOBFieldType(FBaseFieldType) ? 6 : MemorySize;
}

void TVOZFieldDef::CreateDefaultValueExprIfNeeded() {
    // Reset first, so a constant default or a failed creation never keeps the expression parsed
    // for an earlier value.
    FDefaultValueExpr.reset();
    // While no SQL engine has registered its expressions, IsNonConstantExpression
    // answers false: every default is then taken as the constant it reads.
    if (!IsNonConstantExpression(FDefaultValue)) return;
    std::unique_ptr<TVOZExpression> expr = CreateVOZExpression();
    // With no expression object available, the default stays a plain constant.
    if (!expr) return;
    // The expression is only stored after parsing returns, so a parse that raises leaves
    // FDefaultValueExpr empty.
    expr->ParseForDefaultValueExpression(FDefaultValue.GetDataAsWideString());
    FDefaultValueExpr = std::move(expr);
}

void TVOZFieldDef::Assign(const TVOZMetaObjectDef& Source) {
    const TVOZFieldDef& src = CastSource<TVOZFieldDef>(Source);
    // Assigning a definition to itself returns at once and leaves every member as it was.
    if (&src == this) return;
    TVOZMetaObjectDef::Assign(src);
    FBaseFieldType = src.FBaseFieldType;
    FAdvancedFieldType = src.FAdvancedFieldType;
    FFieldSize = src.FFieldSize;
    FDiskDataSize = src.FDiskDataSize;
    FMemoryDataSize = src.FMemoryDataSize;
    FDiskOffset = src.FDiskOffset;
    FMemoryOffset = src.FMemoryOffset;
    // The default value is copied and its expression parsed again for this definition, not taken
    // from the source.
    FDefaultValue.Assign(src.FDefaultValue, true);
    CreateDefaultValueExprIfNeeded();
    FBLOBCompressionAlgorithm = src.FBLOBCompressionAlgorithm;
    FBLOBCompressionMode = src.FBLOBCompressionMode;
    FBLOBBlockSize = src.FBLOBBlockSize;
    FAutoincIncrement = src.FAutoincIncrement;
    FAutoincInitialValue = src.FAutoincInitialValue;
    FAutoincMinValue = src.FAutoincMinValue;
    FAutoincMaxValue = src.FAutoincMaxValue;
    FAutoincCycled = src.FAutoincCycled;
}

void TVOZFieldDef::SaveToStream(rtl::TStream& Stream) const {
    // Loading derives the data sizes from the type and the declared size;
    // a pair it could not size would make the whole table unreadable, so it
    // is refused before anything is written: a type without a size raises
    // its own engine error, a size that cannot be held the size's code.
    try {
        // The result is discarded; the call only checks that loading will be able to size this
        // type and size.
        GetDataSizeInMemory(FBaseFieldType, FFieldSize);
    } catch (const EVOZException&) {
        // Engine errors, such as a type without a size, pass through unchanged; other library
        // errors become the declared size's write code with a width of 4.
        throw;
    } catch (const rtl::Exception&) {
        RaiseUnwritable(Stream, err::E10172.Code, 4);
    }
    TVOZMetaObjectDef::SaveToStream(Stream);
    WriteU8(Stream, FBaseFieldType, err::E10170.Code);
    WriteU8(Stream, FAdvancedFieldType, err::E10171.Code);
    WriteI32(Stream, FFieldSize, err::E10172.Code);
    // Loading reads this block under the same test on the base type, which is why the base type is
    // written before it.
    if (IsBLOBFieldType(FBaseFieldType)) {
        WriteU8(Stream, FBLOBCompressionAlgorithm, err::E10175.Code);
        WriteU8(Stream, FBLOBCompressionMode, err::E10176.Code);
        WriteI32(Stream, FBLOBBlockSize, err::E10177.Code);
    }
    WriteI64(Stream, FAutoincIncrement, err::E30412.Code);
    WriteI64(Stream, FAutoincInitialValue, err::E30413.Code);
    WriteI64(Stream, FAutoincMinValue, err::E30414.Code);
    WriteI64(Stream, FAutoincMaxValue, err::E30415.Code);
    WriteBool(Stream, FAutoincCycled, err::E30416.Code);
    FDefaultValue.SaveToStream(Stream);
}

void TVOZFieldDef::LoadFromStream(rtl::TStream& Stream) {
    TVOZMetaObjectDef::LoadFromStream(Stream);

    // Each checked value's position is taken before its read, so that RaiseBadValue can report
    // where the bad value starts and its width.
    int64_t pos = Stream.Position();
    const uint8_t base = ReadU8(Stream, err::E10187.Code);
    // For example, a base byte equal to VOZBaseFieldTypeCount raises 10187 at pos with width 1.
    if (base >= VOZBaseFieldTypeCount) RaiseBadValue(Stream, err::E10187.Code, pos, 1);
    FBaseFieldType = static_cast<TVOZBaseFieldType>(base);

    pos = Stream.Position();
    const uint8_t advanced = ReadU8(Stream, err::E10188.Code);
    if (advanced >= VOZAdvancedFieldTypeCount) RaiseBadValue(Stream, err::E10188.Code, pos, 1);
    FAdvancedFieldType = static_cast<TVOZAdvancedFieldType>(advanced);

    // The size can only be checked once the whole field has been read, so its position is kept
    // until then.
    const int64_t sizePos = Stream.Position();
    FFieldSize = ReadI32(Stream, err::E10189.Code);

    if (IsBLOBFieldType(FBaseFieldType)) {
        pos = Stream.Position();
        const uint8_t algorithm = ReadU8(Stream, err::E10192.Code);
        if (algorithm > acaPPM) RaiseBadValue(Stream, err::E10192.Code, pos, 1);
        FBLOBCompressionAlgorithm = static_cast<TVOZCompressionAlgorithm>(algorithm);
        // The compression mode byte is stored without a range check.
        FBLOBCompressionMode = ReadU8(Stream, err::E10193.Code);
        pos = Stream.Position();
        const int32_t blockSize = ReadI32(Stream, err::E10194.Code);
        // Only negative block sizes are refused; zero is accepted.
        if (blockSize < 0) RaiseBadValue(Stream, err::E10194.Code, pos, 4);
        FBLOBBlockSize = blockSize;
    }

    FAutoincIncrement = ReadI64(Stream, err::E30407.Code);
    FAutoincInitialValue = ReadI64(Stream, err::E30408.Code);
    FAutoincMinValue = ReadI64(Stream, err::E30409.Code);
    FAutoincMaxValue = ReadI64(Stream, err::E30410.Code);
    FAutoincCycled = ReadBool(Stream, err::E30411.Code);
    FDefaultValue.LoadFromStream(Stream);

    // Sizes are derived, not stored. A type without a size raises its own
    // engine error; a declared size whose value size leaves the 32-bit range
    // (or is negative) means the stored size is damaged.
    try {
        RecalcInternalSizes();
    } catch (const EVOZException&) {
        throw;
    } catch (const rtl::Exception&) {
        RaiseBadValue(Stream, err::E10189.Code, sizePos, 4);
    }
    // Parsing comes after the size check, so a damaged size raises before any expression is built.
    CreateDefaultValueExprIfNeeded();
}
}  // namespace voz
