// Field type conversions and predicates, value sizes and value buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/VOZTypes.h"
#include "platform/db/FieldType.h"

namespace db {
class TField;
}

namespace voz {

struct TSQLFieldType {
    std::string_view SqlName;
    TVOZAdvancedFieldType AdvancedFieldType;
    TVOZBaseFieldType BaseFieldType;
    db::TFieldType FieldType;
};

// Rows 1..62 are entries 0..61. Every look-up takes the first matching row.
extern const std::array<TSQLFieldType, 62> SQLFieldTypes;

TVOZBaseFieldType AdvancedFieldTypeToBaseFieldType(TVOZAdvancedFieldType aft);
TVOZAdvancedFieldType BaseFieldTypeToAdvancedFieldType(TVOZBaseFieldType bft);
// Raises 30289 for a framework type that no row has.
TVOZAdvancedFieldType FieldTypeToVOZAdvFieldType(db::TFieldType ft);
db::TFieldType VOZAdvFieldTypeToFieldType(TVOZAdvancedFieldType aft);
std::string AftToStr(TVOZAdvancedFieldType aft);
std::string BftToStr(TVOZBaseFieldType bft);

bool IsBLOBFieldType(TVOZBaseFieldType bft);
bool IsBLOBFieldType(TVOZAdvancedFieldType aft);
bool IsStringFieldType(TVOZBaseFieldType bft);
bool IsStringFieldType(TVOZAdvancedFieldType aft);
bool IsWideStringFieldType(TVOZBaseFieldType bft);
bool IsWideStringFieldType(TVOZAdvancedFieldType aft);
bool IsBytesFieldType(TVOZAdvancedFieldType aft);
bool IsAutoincFieldType(TVOZAdvancedFieldType aft);
bool IsNumericFieldType(TVOZBaseFieldType bft);
// The integer types of at most 64 bits whose every value an int64_t holds.
bool IsWholeNumberType(TVOZBaseFieldType bft);
bool IsWholeNumberType(TVOZAdvancedFieldType aft);
bool IsNumericFieldType(TVOZAdvancedFieldType aft);
bool IsDateTimeFieldType(TVOZBaseFieldType bft);
bool IsDateTimeFieldType(TVOZAdvancedFieldType aft);
bool IsSizebleFieldType(TVOZAdvancedFieldType aft);
bool IsConvertableFieldType(TVOZAdvancedFieldType aft);

// Bytes a value of the type takes in a record buffer; Length is the declared
// length of a text or byte column. Raises 30050 for bftUnknown and bftBFile;
// for a text or byte type, rtl::ERangeError for a negative Length and
// rtl::EIntOverflow when the size passes the 32-bit range.
int32_t GetDataSizeInMemory(TVOZBaseFieldType DataType, int32_t Length);

// GetDataSizeInMemory of a type whose size its length does not change (the
// numbers, dates, times, logical, currency and the BLOB-like references);
// 0 for the others. Inline, so that a reader of a value of a known type
// pays no call for its size.
constexpr int32_t FixedDataSizeInMemory(TVOZBaseFieldType DataType) {
    switch (DataType) {
        case bftSignedInt8:
        case bftUnsignedInt8:
            return 1;
        case bftSignedInt16:
        case bftUnsignedInt16:
        case bftLogical:
            return 2;
        case bftSignedInt32:
        case bftUnsignedInt32:
        case bftSingle:
        case bftDate:
        case bftTime:
            return 4;
        case bftSignedInt64:
        case bftDouble:
        case bftDateTime:
        case bftCurrency:
            return 8;
        case bftExtended:
        case bftBlob:
        case bftClob:
        case bftWideClob:
            return 10;
        default:
            return 0;
    }
}

// A new engine buffer (MemoryManager()) holding a copy of the value: an
// 8-bit zero-terminated text for bftChar and bftVarchar, a UTF-16
// zero-terminated text for the wide ones, GetDataSizeInMemory(DataType, 0)
// bytes otherwise. Allocation failures pass on unchanged; a missing value
// raises 30054 and leaves no buffer behind.
void AllocMemAndSetData(TVOZBaseFieldType DataType, const void* Value, void*& Buffer, int32_t& BufferSize);

// Copies SrcField's value into DestField (fields of two data sets),
// converting between field types; BLOB values go through BLOB streams and a
// NULL source clears the destination. Raises when the value cannot be
// converted.
void AssignField(db::TField& SrcField, db::TField& DestField);

}  // namespace voz
