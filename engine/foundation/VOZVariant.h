// How engine values of different types meet (the common type of two
// values, casts between base types, comparison of raw value buffers), and
// the value box TVOZVariant that the expressions, column defaults and
// check constraints carry values in.
//
// Values travel as pointers to their bytes in the engine's in-memory form:
// 8-bit texts (Windows-1256) and UTF-16 texts zero-terminated, numbers in
// their native little-endian form (bftExtended 10 bytes), dates as day
// numbers, times as milliseconds, date-times as TVOZDateTime, bftLogical as
// 16 bits (true written as FFFF hex), bftCurrency as a double. Buffers need
// no alignment.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variants.h"

namespace voz {

// The locale of wide comparisons (the user default). Comparisons use the
// system's one collation whatever the locale; the figure is kept for the
// callers that pass it on.
inline constexpr uint32_t DefaultLocaleToCompareWideStrings = 0x400;

// The base type in which two values are combined (ForCompare false) or
// compared (true: a text against a date or time meets in the date or time
// type); bftUnknown when they cannot meet.
TVOZBaseFieldType GetCommonDataType(TVOZBaseFieldType a, TVOZBaseFieldType b, bool ForCompare);
// The same for declared types: a when the common base type is a's, else b
// when it is b's, else the first advanced type of the common base type.
TVOZAdvancedFieldType GetCommonDataType(TVOZAdvancedFieldType a, TVOZAdvancedFieldType b, bool ForCompare);

// A new buffer of MemoryManager() (the caller frees it) holding the value
// converted to NewDataType; NewDataSize receives its size. DataSize is the
// source's size in bytes or -1 when unknown (texts are then read up to their
// terminating zero). A pair of types that does not convert raises 30052; any
// failure while converting (a text that does not parse, a number out of
// range, no memory) raises 30051.
void* CastToNewBuffer(const void* Buffer, int32_t DataSize, TVOZBaseFieldType DataType,
                      TVOZBaseFieldType NewDataType, int32_t& NewDataSize);
void* CastToNewBuffer(const void* Buffer, int32_t DataSize, TVOZBaseFieldType DataType,
                      TVOZBaseFieldType NewDataType);

// Value 1 against value 2. NULLs first (cmprLeftNull, cmprRightNull,
// cmprBothNull), whatever the types; values of one type in place; mixed
// types in their common type for comparison (30044 when there is none).
// Texts compare by the system's collation, PartialCompareLength >= 0 only
// over that many leading characters. A floating NaN orders before every
// number and equals NaN, so the order stays total. Errors: 30140 for a
// missing buffer, 30047 for a type that has no order (BLOBs).
TVOZCompareResult CompareValueBuffers(const void* Buffer1, const void* Buffer2, TVOZBaseFieldType BaseFieldType1,
                                      TVOZBaseFieldType BaseFieldType2, bool IsField1Null, bool IsField2Null,
                                      int32_t PartialCompareLength, bool IgnoreCase, uint32_t LocaleID);
// -1, 0 or 1, a NULL before every value and two NULLs equal.
int32_t CompareValueBuffersForOrder(const void* Buffer1, const void* Buffer2, TVOZBaseFieldType BaseFieldType1,
                                    TVOZBaseFieldType BaseFieldType2, bool IsField1Null, bool IsField2Null,
                                    int32_t PartialCompareLength, bool IgnoreCase, uint32_t LocaleID);

// One engine value: a base type, the value's bytes and a null flag. The
// bytes are owned (from MemoryManager()) or linked: borrowed from someone
// else, who must keep them alive while the box links them; a box never
// writes into or frees linked bytes.
class TVOZVariant {
public:
    explicit TVOZVariant(TVOZBaseFieldType DataType = bftUnknown);
    ~TVOZVariant();
    TVOZVariant(const TVOZVariant&) = delete;
    TVOZVariant& operator=(const TVOZVariant&) = delete;

    TVOZBaseFieldType DataType() const { return FDataType; }
    // Changes the type: a NULL box just takes it, a value is cast (and the
    // cast's error raised; the box is then unchanged).
    void SetDataType(TVOZBaseFieldType DataType);
    int32_t DataSize() const { return FDataSize; }
    void* pData() const { return FPData; }
    bool IsDataLinked() const { return FIsDataLinked; }
    bool IsNull() const { return GetIsNull(); }
    bool GetIsNull() const { return FIsNull || FPData == nullptr; }

    // Frees owned bytes; the box becomes a NULL of DataType, not linked.
    void Clear(TVOZBaseFieldType DataType);
    // Sets the null flag; type and bytes stay.
    void SetNull(TVOZBaseFieldType DataType = bftUnknown);
    // Converts the value in place (a linked value into owned bytes).
    void Cast(TVOZBaseFieldType NewDataType);
    // Source's type, size and null flag; a private copy of the bytes with
    // CopyDataFlag, else a link to Source's bytes.
    void Assign(const TVOZVariant& Source, bool CopyDataFlag);
    // Assign(Source, true), except that a value of the size of the bytes
    // this box owns goes over them instead of into a new buffer. Only for a
    // box whose bytes nothing links into (a statement's parameter values,
    // which every reader copies): a box linked into these bytes would see
    // the new value silently, where after Assign its link would be caught
    // dangling.
    void OverwriteSameSize(const TVOZVariant& Source);
    // SetAsAnsiString / SetAsWideString with the same rule, for a text of
    // the length and type of the one this box owns.
    void OverwriteSameSize(const std::string& Text);
    // A number of the type T the box holds already, in an owned buffer of
    // the number's size, goes over those bytes and the box is not NULL;
    // false, with nothing changed, otherwise (the caller sets it as ever).
    // V is the number type T holds (int32_t for bftSignedInt32, ...).
    template <class V>
    bool OverwriteNumberInPlace(TVOZBaseFieldType T, V Value) {
        static_assert(std::is_arithmetic_v<V>);
        if (FDataType != T || FPData == nullptr || FIsDataLinked || FDataSize != static_cast<int32_t>(sizeof(V)))
            return false;
        std::memcpy(FPData, &Value, sizeof(V));
        FIsNull = false;
        return true;
    }
    void OverwriteSameSize(const std::u16string& Text);
    // Raw bytes of DataType, copied or (without CopyDataFlag) linked.
    void SetData(void* Buffer, int32_t Size, TVOZBaseFieldType DataType, bool CopyDataFlag);
    // Copies the raw bytes; false for NULL and for an empty text; 20056 when
    // MaxSize (not -1) is smaller than the data.
    bool CopyDataToAddress(void* Buffer, int32_t MaxSize) const;
    // Characters of a text value; -1 for NULL or another type.
    int32_t StrLen() const;

    bool IsNumericDataType() const;
    bool IsStringDataType() const;
    bool IsWideStringDataType() const;
    bool IsBlobDataType() const;
    bool IsDateTimeDataType() const;

    // Typed access. A setter stores the value converted into the box's type
    // (a bftUnknown box takes the setter's type; an empty text leaves the
    // box NULL); a getter converts the value into its own type. A NULL box
    // reads as the empty text, and raises 30016 for any other type.
    int8_t GetDataAsSignedInt8() const;
    int16_t GetDataAsSignedInt16() const;
    int32_t GetDataAsSignedInt32() const;
    int64_t GetDataAsSignedInt64() const;
    uint8_t GetDataAsUnsignedInt8() const;
    uint16_t GetDataAsUnsignedInt16() const;
    uint32_t GetDataAsUnsignedInt32() const;
    float GetDataAsSingle() const;
    double GetDataAsDouble() const;
    long double GetDataAsExtended() const;
    std::string GetDataAsAnsiString() const;
    std::u16string GetDataAsWideString() const;
    int32_t GetDataAsVOZDate() const;
    int32_t GetDataAsVOZTime() const;
    TVOZDateTime GetDataAsVOZDateTime() const;
    rtl::TDateTime GetDataAsTDate() const;
    rtl::TDateTime GetDataAsTTime() const;
    rtl::TDateTime GetDataAsTDateTime() const;
    bool GetDataAsBoolean() const;
    double GetDataAsCurrency() const;
    rtl::Variant GetDataAsVariant() const;

    void SetDataAsSignedInt8(int8_t Value);
    void SetDataAsSignedInt16(int16_t Value);
    void SetDataAsSignedInt32(int32_t Value);
    void SetDataAsSignedInt64(int64_t Value);
    void SetDataAsUnsignedInt8(uint8_t Value);
    void SetDataAsUnsignedInt16(uint16_t Value);
    void SetDataAsUnsignedInt32(uint32_t Value);
    void SetDataAsSingle(float Value);
    void SetDataAsDouble(double Value);
    void SetDataAsExtended(long double Value);
    void SetDataAsAnsiString(const std::string& Value);
    void SetDataAsWideString(const std::u16string& Value);
    void SetDataAsVOZDate(int32_t Value);
    void SetDataAsVOZTime(int32_t Value);
    void SetDataAsVOZDateTime(const TVOZDateTime& Value);
    void SetDataAsTDate(rtl::TDateTime Value);
    void SetDataAsTTime(rtl::TDateTime Value);
    void SetDataAsTDateTime(rtl::TDateTime Value);
    void SetDataAsBoolean(bool Value);
    void SetDataAsCurrency(double Value);
    // By the variant's type; 30113 for a type the box has no form for.
    void SetDataAsVariant(const rtl::Variant& Value);

    // The typed properties.
    int8_t AsShortint() const { return GetDataAsSignedInt8(); }
    void SetAsShortint(int8_t v) { SetDataAsSignedInt8(v); }
    int16_t AsSmallint() const { return GetDataAsSignedInt16(); }
    void SetAsSmallint(int16_t v) { SetDataAsSignedInt16(v); }
    int32_t AsInteger() const { return GetDataAsSignedInt32(); }
    void SetAsInteger(int32_t v) { SetDataAsSignedInt32(v); }
    int64_t AsInt64() const { return GetDataAsSignedInt64(); }
    void SetAsInt64(int64_t v) { SetDataAsSignedInt64(v); }
    uint8_t AsByte() const { return GetDataAsUnsignedInt8(); }
    void SetAsByte(uint8_t v) { SetDataAsUnsignedInt8(v); }
    uint16_t AsWord() const { return GetDataAsUnsignedInt16(); }
    void SetAsWord(uint16_t v) { SetDataAsUnsignedInt16(v); }
    uint32_t AsCardinal() const { return GetDataAsUnsignedInt32(); }
    void SetAsCardinal(uint32_t v) { SetDataAsUnsignedInt32(v); }
    uint32_t AsLongWord() const { return GetDataAsUnsignedInt32(); }
    void SetAsLongWord(uint32_t v) { SetDataAsUnsignedInt32(v); }
    float AsSingle() const { return GetDataAsSingle(); }
    void SetAsSingle(float v) { SetDataAsSingle(v); }
    double AsDouble() const { return GetDataAsDouble(); }
    void SetAsDouble(double v) { SetDataAsDouble(v); }
    long double AsExtended() const { return GetDataAsExtended(); }
    void SetAsExtended(long double v) { SetDataAsExtended(v); }
    std::string AsAnsiString() const { return GetDataAsAnsiString(); }
    void SetAsAnsiString(const std::string& v) { SetDataAsAnsiString(v); }
    std::u16string AsWideString() const { return GetDataAsWideString(); }
    void SetAsWideString(const std::u16string& v) { SetDataAsWideString(v); }
    int32_t AsVOZDate() const { return GetDataAsVOZDate(); }
    void SetAsVOZDate(int32_t v) { SetDataAsVOZDate(v); }
    int32_t AsVOZTime() const { return GetDataAsVOZTime(); }
    void SetAsVOZTime(int32_t v) { SetDataAsVOZTime(v); }
    TVOZDateTime AsVOZDateTime() const { return GetDataAsVOZDateTime(); }
    void SetAsVOZDateTime(const TVOZDateTime& v) { SetDataAsVOZDateTime(v); }
    rtl::TDateTime AsTDate() const { return GetDataAsTDate(); }
    void SetAsTDate(rtl::TDateTime v) { SetDataAsTDate(v); }
    rtl::TDateTime AsTTime() const { return GetDataAsTTime(); }
    void SetAsTTime(rtl::TDateTime v) { SetDataAsTTime(v); }
    rtl::TDateTime AsTDateTime() const { return GetDataAsTDateTime(); }
    void SetAsTDateTime(rtl::TDateTime v) { SetDataAsTDateTime(v); }
    bool AsBoolean() const { return GetDataAsBoolean(); }
    void SetAsBoolean(bool v) { SetDataAsBoolean(v); }
    bool AsLogical() const { return GetDataAsBoolean(); }
    void SetAsLogical(bool v) { SetDataAsBoolean(v); }
    double AsCurrency() const { return GetDataAsCurrency(); }
    void SetAsCurrency(double v) { SetDataAsCurrency(v); }
    rtl::Variant AsVariant() const { return GetDataAsVariant(); }
    void SetAsVariant(const rtl::Variant& v) { SetDataAsVariant(v); }

    // Stream form: type byte, null byte (0, or FF for NULL), and for a value
    // its 32-bit size and bytes.
    void SaveToStream(rtl::TStream& Stream) const;
    void LoadFromStream(rtl::TStream& Stream);

    // Negation in place.
    void InvertValue();
    // box := box op Value, in the common type of the two.
    void Add(const TVOZVariant& Value);
    void Sub(const TVOZVariant& Value);
    void Mul(const TVOZVariant& Value);
    void Division(const TVOZVariant& Value);
    TVOZCompareResult Compare(const TVOZVariant& Value, bool TrueFalseNullLogic, bool CaseInsensitive,
                              bool PartialKey) const;
    // A wide text that the 8-bit code page holds without loss becomes an
    // 8-bit text (bftVarchar).
    void TryToReduceWideStringToAnsiString();

private:
    void SetTypedValue(TVOZBaseFieldType T, const void* Value, int32_t Size);
    // A text of type T (terminated) over the owned bytes of the same type
    // and length; false, with nothing changed, otherwise.
    bool OverwriteTextInPlace(TVOZBaseFieldType T, const void* Value);
    void* GetTypedValue(TVOZBaseFieldType T, int32_t& Size) const;
    template <class R>
    R GetFixed(TVOZBaseFieldType T) const;
    void Arithmetic(const TVOZVariant& Value, char Op);
    void TakeBuffer(void* Buffer, int32_t Size);
    // Whether p points into the bytes this box owns.
    bool OwnsBytesAt(const void* p) const;

    TVOZBaseFieldType FDataType;
    int32_t FDataSize = 0;
    void* FPData = nullptr;
    bool FIsDataLinked = false;
    bool FIsNull = true;
};

// A whole number's value read in its own width (IsWholeNumberType); false
// for a value of another kind.
bool WholeNumberOf(const TVOZVariant& Value, int64_t& Result);

}  // namespace voz
