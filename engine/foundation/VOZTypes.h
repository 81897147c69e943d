// The engine's field type enumerations and small value records.
#pragma once

#include <cstdint>

namespace voz {

// The storage representation of a value (stored as one byte).
enum TVOZBaseFieldType : uint8_t {
    bftUnknown, bftChar, bftWideChar, bftVarchar, bftWideVarchar, bftSignedInt8, bftSignedInt16,
    bftSignedInt32, bftSignedInt64, bftUnsignedInt8, bftUnsignedInt16, bftUnsignedInt32, bftSingle,
    bftDouble, bftExtended, bftDate, bftTime, bftDateTime, bftBlob, bftClob, bftWideClob, bftLogical,
    bftCurrency, bftBytes, bftVarBytes, bftBFile
};
inline constexpr int VOZBaseFieldTypeCount = bftBFile + 1;

// The type a column is declared with (stored as one byte).
enum TVOZAdvancedFieldType : uint8_t {
    aftUnknown, aftChar, aftString, aftWideChar, aftWideString, aftShortint, aftSmallint, aftInteger,
    aftLargeint, aftByte, aftWord, aftCardinal, aftAutoInc, aftAutoIncShortint, aftAutoIncSmallint,
    aftAutoIncInteger, aftAutoIncLargeint, aftAutoIncByte, aftAutoIncWord, aftAutoIncCardinal, aftSingle,
    aftDouble, aftExtended, aftBoolean, aftCurrency, aftDate, aftTime, aftDateTime, aftTimeStamp,
    aftBytes, aftVarBytes, aftBlob, aftGraphic, aftMemo, aftFormattedMemo, aftWideMemo, aftGuid
};
inline constexpr int VOZAdvancedFieldTypeCount = aftGuid + 1;

// The result of comparing two engine values.
enum TVOZCompareResult : uint8_t {
    cmprEqual, cmprLower, cmprGreater, cmprLeftNull, cmprRightNull, cmprBothNull
};

// An engine date-time: day number (0001-01-01 is day 1) and milliseconds
// since midnight.
struct TVOZDateTime {
    int32_t Date;
    int32_t Time;
    friend bool operator==(const TVOZDateTime&, const TVOZDateTime&) = default;
};

// How the engine opens a database's file.
enum TVOZShareMode : uint8_t { smExclusive, smShareDenyNone, smShareDenyWrite };
enum TVOZAccessMode : uint8_t { amReadOnly, amReadWrite };

}  // namespace voz
