/*
 * Maps between the engine's advanced and base field types, the data framework's TFieldType and SQL
 * type names, all through the single SQLFieldTypes table, and answers which family a type belongs
 * to. Every conversion scans the table in order and takes the first matching row, so where several
 * rows share a key the earliest row decides the answer. Predicates on advanced types either test
 * the type directly or convert it to its base type first and test that. GetDataSizeInMemory turns
 * a base type and a declared length into a record-buffer size, and AllocMemAndSetData uses it to
 * size a copy of a value in engine memory.
 */
#include "engine/foundation/VOZTypesRoutines.h"

#include <cstring>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

using namespace db;

// Row order is part of the mapping, because reverse look-ups return the first row with the key.
// BaseFieldTypeToAdvancedFieldType(bftSignedInt32) gives aftInteger from row 14, not an
// auto-increment type. FieldTypeToVOZAdvFieldType(db::ftLargeint) gives aftLargeint from row 16,
// although rows 23, 24 and 29 also name ftLargeint. Row 34 exists so that ftBCD has a match, which
// maps it to aftDouble.
const std::array<TSQLFieldType, 62> SQLFieldTypes = {{
    {"CHAR", aftChar, bftChar, db::ftFixedChar},  // 1
    {"FIXEDCHAR", aftChar, bftChar, db::ftFixedChar},  // 2
    {"STRING", aftString, bftVarchar, db::ftString},  // 3
    {"VARCHAR", aftString, bftVarchar, db::ftString},  // 4
    {"VARCHAR2", aftString, bftVarchar, db::ftString},  // 5
    {"WIDECHAR", aftWideChar, bftWideChar, db::ftWideString},  // 6
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar, db::ftWideString},  // 7
    {"WIDESTRING", aftWideString, bftWideVarchar, db::ftWideString},  // 8
    {"WIDEVARCHAR", aftWideString, bftWideVarchar, db::ftWideString},  // 9
    {"SMALLINT", aftSmallint, bftSignedInt16, db::ftSmallint},  // 10
    {"SIGNEDINT16", aftSmallint, bftSignedInt16, db::ftSmallint},  // 11
    {"SHORTINT", aftShortint, bftSignedInt8, db::ftSmallint},  // 12
    {"SIGNEDINT8", aftShortint, bftSignedInt8, db::ftSmallint},  // 13
    {"INTEGER", aftInteger, bftSignedInt32, db::ftInteger},  // 14
    {"SIGNEDINT32", aftInteger, bftSignedInt32, db::ftInteger},  // 15
    {"LARGEINT", aftLargeint, bftSignedInt64, db::ftLargeint},  // 16
    {"INT64", aftLargeint, bftSignedInt64, db::ftLargeint},  // 17
    {"SIGNEDINT64", aftLargeint, bftSignedInt64, db::ftLargeint},  // 18
    {"WORD", aftWord, bftUnsignedInt16, db::ftWord},  // 19
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16, db::ftWord},  // 20
    {"BYTE", aftByte, bftUnsignedInt8, db::ftWord},  // 21
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8, db::ftWord},  // 22
    {"CARDINAL", aftCardinal, bftUnsignedInt32, db::ftLargeint},  // 23
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32, db::ftLargeint},  // 24
    {"AUTOINC", aftAutoInc, bftSignedInt32, db::ftAutoInc},  // 25
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8, db::ftAutoInc},  // 26
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16, db::ftAutoInc},  // 27
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32, db::ftAutoInc},  // 28
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64, db::ftLargeint},  // 29
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8, db::ftAutoInc},  // 30
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16, db::ftAutoInc},  // 31
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32, db::ftAutoInc},  // 32
    {"FLOAT", aftDouble, bftDouble, db::ftFloat},  // 33
    {"FLOAT", aftDouble, bftDouble, db::ftBCD},  // 34
    {"SINGLE", aftSingle, bftSingle, db::ftFloat},  // 35
    {"DOUBLE", aftDouble, bftDouble, db::ftFloat},  // 36
    {"EXTENDED", aftExtended, bftExtended, db::ftFloat},  // 37
    {"LOGICAL", aftBoolean, bftLogical, db::ftBoolean},  // 38
    {"BOOLEAN", aftBoolean, bftLogical, db::ftBoolean},  // 39
    {"BOOL", aftBoolean, bftLogical, db::ftBoolean},  // 40
    {"BIT", aftBoolean, bftLogical, db::ftBoolean},  // 41
    {"CURRENCY", aftCurrency, bftCurrency, db::ftCurrency},  // 42
    {"MONEY", aftCurrency, bftCurrency, db::ftCurrency},  // 43
    {"DATE", aftDate, bftDate, db::ftDate},  // 44
    {"TIME", aftTime, bftTime, db::ftTime},  // 45
    {"DATETIME", aftDateTime, bftDateTime, db::ftDateTime},  // 46
    {"TIMESTAMP", aftTimeStamp, bftDateTime, db::ftTimeStamp},  // 47
    {"BYTES", aftBytes, bftBytes, db::ftBytes},  // 48
    {"VARBYTES", aftVarBytes, bftVarBytes, db::ftVarBytes},  // 49
    {"BLOB", aftBlob, bftBlob, db::ftBlob},  // 50
    {"BLOB", aftBlob, bftBlob, db::ftParadoxOle},  // 51
    {"BLOB", aftBlob, bftBlob, db::ftTypedBinary},  // 52
    {"BLOB", aftBlob, bftBlob, db::ftDBaseOle},  // 53
    {"BLOB", aftBlob, bftBlob, db::ftOraBlob},  // 54
    {"BLOB", aftBlob, bftBlob, db::ftOraClob},  // 55
    {"GRAPHIC", aftGraphic, bftBlob, db::ftGraphic},  // 56
    {"MEMO", aftMemo, bftClob, db::ftMemo},  // 57
    {"CLOB", aftMemo, bftClob, db::ftMemo},  // 58
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob, db::ftFmtMemo},  // 59
    {"WIDEMEMO", aftWideMemo, bftWideClob, db::ftWideMemo},  // 60
    {"WIDECLOB", aftWideMemo, bftWideClob, db::ftWideMemo},  // 61
    {"GUID", aftGuid, bftChar, db::ftGuid},  // 62
}};

namespace {

// Linear scan of all 62 rows in declaration order. It returns a pointer into the static table,
// which lives as long as the program, or nullptr when no row matches.
template <class Pred>
const TSQLFieldType* FirstRow(Pred pred) {
    for (const auto& row : SQLFieldTypes)
        if (pred(row)) return &row;
    return nullptr;
}

}  // namespace

// aftUnknown has no row, so it and any other unlisted type yield bftUnknown.
TVOZBaseFieldType AdvancedFieldTypeToBaseFieldType(TVOZAdvancedFieldType aft) {
    auto row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == aft; });
    return row ? row->BaseFieldType : bftUnknown;
}

// Several advanced types share a base type and the first row wins, so bftChar yields aftChar from
// row 1 and never aftGuid from row 62.
TVOZAdvancedFieldType BaseFieldTypeToAdvancedFieldType(TVOZBaseFieldType bft) {
    auto row = FirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == bft; });
    return row ? row->AdvancedFieldType : aftUnknown;
}

// Unlike the other conversions, this one raises instead of returning an unknown value; error 30289
// carries the framework type's numeric value. For example, db::ftWord matches row 19 first and
// gives aftWord, so a BYTE column comes back as WORD.
TVOZAdvancedFieldType FieldTypeToVOZAdvFieldType(db::TFieldType ft) {
    auto row = FirstRow([&](const TSQLFieldType& r) { return r.FieldType == ft; });
    if (!row) throw EVOZException::Fmt(err::E30289, rtl::IntToStr(static_cast<int>(ft)));
    return row->AdvancedFieldType;
}

// aftAutoIncLargeint gives ftLargeint from row 29, while the other auto-increment types give
// ftAutoInc.
db::TFieldType VOZAdvFieldTypeToFieldType(TVOZAdvancedFieldType aft) {
    auto row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == aft; });
    return row ? row->FieldType : ftUnknown;
}

// Names come from the first matching row, so aftDouble prints as FLOAT from row 33, not as DOUBLE.
std::string AftToStr(TVOZAdvancedFieldType aft) {
    auto row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == aft; });
    return row ? std::string(row->SqlName) : "Unknown";
}

// bftSignedInt32 prints as INTEGER and bftBlob as BLOB. These names also fill the 30050 and 30051
// messages.
std::string BftToStr(TVOZBaseFieldType bft) {
    auto row = FirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == bft; });
    return row ? std::string(row->SqlName) : "Unknown";
}

// Only the three base types that FixedDataSizeInMemory sizes as 10-byte references count here;
// bftBytes and bftVarBytes do not.
bool IsBLOBFieldType(TVOZBaseFieldType bft) {
    return bft == bftBlob || bft == bftClob || bft == bftWideClob;
}

bool IsBLOBFieldType(TVOZAdvancedFieldType aft) {
    return aft == aftBlob || aft == aftGraphic || aft == aftMemo || aft == aftFormattedMemo || aft == aftWideMemo;
}

// A range test over the enumeration's declared order, so any base type declared between bftChar
// and bftWideVarchar joins the set.
bool IsStringFieldType(TVOZBaseFieldType bft) { return bft >= bftChar && bft <= bftWideVarchar; }

// aftGuid counts as text because its row stores it as bftChar.
bool IsStringFieldType(TVOZAdvancedFieldType aft) {
    return (aft >= aftChar && aft <= aftWideString) || aft == aftGuid;
}

bool IsWideStringFieldType(TVOZBaseFieldType bft) { return bft == bftWideChar || bft == bftWideVarchar; }

bool IsWideStringFieldType(TVOZAdvancedFieldType aft) { return aft == aftWideChar || aft == aftWideString; }

bool IsBytesFieldType(TVOZAdvancedFieldType aft) { return aft == aftBytes || aft == aftVarBytes; }

bool IsAutoincFieldType(TVOZAdvancedFieldType aft) { return aft >= aftAutoInc && aft <= aftAutoIncCardinal; }

bool IsNumericFieldType(TVOZBaseFieldType bft) {
    return (bft >= bftSignedInt8 && bft <= bftExtended) || bft == bftCurrency;
}

// Listed one by one rather than as a range, so the float and currency types never slip in.
// bftUnsignedInt32 is included because each of its values fits an int64_t.
bool IsWholeNumberType(TVOZBaseFieldType bft) {
    return bft == bftSignedInt8 || bft == bftSignedInt16 || bft == bftSignedInt32 || bft == bftSignedInt64 ||
           bft == bftUnsignedInt8 || bft == bftUnsignedInt16 || bft == bftUnsignedInt32;
}

// Goes through the base type, so aftAutoIncLargeint (bftSignedInt64) and aftByte (bftUnsignedInt8)
// count. An unlisted type becomes bftUnknown and does not count.
bool IsWholeNumberType(TVOZAdvancedFieldType aft) { return IsWholeNumberType(AdvancedFieldTypeToBaseFieldType(aft)); }

bool IsNumericFieldType(TVOZAdvancedFieldType aft) {
    // aftAutoInc counts through bftSignedInt32, and aftCurrency through bftCurrency.
    return IsNumericFieldType(AdvancedFieldTypeToBaseFieldType(aft));
}

bool IsDateTimeFieldType(TVOZBaseFieldType bft) {
    return bft == bftDate || bft == bftTime || bft == bftDateTime;
}

// aftTimeStamp shares bftDateTime with aftDateTime, so both count.
bool IsDateTimeFieldType(TVOZAdvancedFieldType aft) {
    return IsDateTimeFieldType(AdvancedFieldTypeToBaseFieldType(aft));
}

// These six are exactly the advanced types whose table base types GetDataSizeInMemory sizes from a
// declared length.
bool IsSizebleFieldType(TVOZAdvancedFieldType aft) {
    return aft == aftChar || aft == aftString || aft == aftWideChar || aft == aftWideString || aft == aftBytes ||
           aft == aftVarBytes;
}

// A range test in declared order from aftChar to aftTimeStamp, so reordering the enumeration
// changes the answer; the three memo kinds are added by name.
bool IsConvertableFieldType(TVOZAdvancedFieldType aft) {
    return (aft >= aftChar && aft <= aftTimeStamp) || aft == aftMemo || aft == aftFormattedMemo ||
           aft == aftWideMemo;
}

namespace {

// The size of a column of Length units of UnitSize bytes and a terminating
// unit. A declared length comes from a table definition, that is from a
// file or from an SQL text, so it is checked: a negative length is refused,
// and one whose size does not fit a record buffer's 32-bit offsets
// overflows.
int32_t SizedColumnBytes(int32_t Length, int32_t UnitSize) {
    if (Length < 0) throw rtl::ERangeError("Range check error");
    // For example, Length 10 with UnitSize 2 gives (10 + 1) * 2 = 22 bytes. Length INT32_MAX with
    // UnitSize 1 gives 2^31, which passes INT32_MAX and raises.
    const int64_t bytes = (int64_t(Length) + 1) * UnitSize;
    if (bytes > INT32_MAX) throw rtl::EIntOverflow("Integer overflow");
    return static_cast<int32_t>(bytes);
}

}  // namespace

int32_t GetDataSizeInMemory(TVOZBaseFieldType DataType, int32_t Length) {
    switch (DataType) {
        case bftChar:
        case bftVarchar:
        case bftBytes:
        case bftVarBytes:
            // One byte per unit plus the trailing unit, so a CHAR(10) takes 11 bytes.
            return SizedColumnBytes(Length, 1);
        case bftWideChar:
        case bftWideVarchar:
            return SizedColumnBytes(Length, 2);
        default:
            break;
    }
    // Any type that FixedDataSizeInMemory sizes as 0, such as bftUnknown or bftBFile, falls
    // through to error 30050, which names the type.
    if (const int32_t fixed = FixedDataSizeInMemory(DataType)) return fixed;
    throw EVOZException::Fmt(err::E30050, BftToStr(DataType));
}

void AllocMemAndSetData(TVOZBaseFieldType DataType, const void* Value, void*& Buffer, int32_t& BufferSize) {
    // Reset first, so a caller whose call raises sees nullptr rather than a stale pointer.
    Buffer = nullptr;
    size_t bytes;
    if (DataType == bftChar || DataType == bftVarchar) {
        // The size comes from the text itself, not from a declared length. "abc" has length 3, so
        // BufferSize is 4 and all 4 bytes, terminator included, are copied.
        const size_t length = Value ? std::strlen(static_cast<const char*>(Value)) : 0;
        BufferSize = GetDataSizeInMemory(DataType, static_cast<int32_t>(length));
        bytes = length + 1;
    } else if (DataType == bftWideChar || DataType == bftWideVarchar) {
        size_t length = 0;
        if (Value)
            while (static_cast<const char16_t*>(Value)[length] != 0) ++length;
        BufferSize = GetDataSizeInMemory(DataType, static_cast<int32_t>(length));
        bytes = (length + 1) * 2;
    } else {
        // Fixed-size types ignore the length, so bftSignedInt32 allocates and copies 4 bytes. A
        // type with no fixed size raises 30050 before anything is allocated.
        BufferSize = GetDataSizeInMemory(DataType, 0);
        bytes = static_cast<size_t>(BufferSize);
    }
    // In every branch above, BufferSize equals the number of bytes copied.
    void* fresh = MemoryManager().GetMem(BufferSize);
    // A null Value reaches this point with BufferSize computed from length 0. The fresh block is
    // released before 30054 is raised, so Buffer stays nullptr.
    if (Value == nullptr) {
        MemoryManager().FreeAndNillMem(fresh);
        throw EVOZException(err::E30054);
    }
    std::memcpy(fresh, Value, bytes);
    // The caller owns the block only after the copy; it comes from MemoryManager().
    Buffer = fresh;
}

}  // namespace voz
