// TVOZVariant: state, typed access and stream form.
#include "engine/foundation/VOZVariant.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZConverts.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariantDetail.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

using namespace variantdetail;

// ---------------------------------------------------------------------------
// TVOZVariant: state

TVOZVariant::TVOZVariant(TVOZBaseFieldType DataType) : FDataType(DataType) {}

// Clear frees only an owned buffer; bytes that are linked are left to whoever lent them.
TVOZVariant::~TVOZVariant() { Clear(bftUnknown); }

// Returns the box to NULL with the given type. FPData is reset even when it was linked, so the
// link is dropped without touching the lender's bytes.
void TVOZVariant::Clear(TVOZBaseFieldType DataType) {
    if (FPData && !FIsDataLinked) MemoryManager().FreeAndNillMem(FPData);
    FPData = nullptr;
    FDataSize = 0;
    FIsNull = true;
    FIsDataLinked = false;
    FDataType = DataType;
}

// Only the flag changes. An owned buffer stays allocated until Clear, TakeBuffer or a later store
// replaces it, and the type is kept because the argument is ignored.
void TVOZVariant::SetNull(TVOZBaseFieldType) { FIsNull = true; }

// Adopts a MemoryManager() block as owned data, freeing any previous owned block first. The type
// is left unchanged, and a nullptr Buffer leaves the box NULL.
void TVOZVariant::TakeBuffer(void* Buffer, int32_t Size) {
    if (FPData && !FIsDataLinked) MemoryManager().FreeAndNillMem(FPData);
    FPData = Buffer;
    FDataSize = Size;
    FIsDataLinked = false;
    FIsNull = Buffer == nullptr;
}

// A NULL box is retyped without conversion. A leftover owned buffer, as after SetNull, is released
// by Clear so that stale bytes never take on the new type.
void TVOZVariant::SetDataType(TVOZBaseFieldType DataType) {
    if (GetIsNull()) {
        if (FPData && !FIsDataLinked) Clear(DataType);
        else FDataType = DataType;
        return;
    }
    // A value that cannot take the type raises: the value is kept, never
    // silently lost.
    Cast(DataType);
}

void TVOZVariant::Cast(TVOZBaseFieldType NewDataType) {
    if (FDataType == NewDataType) return;
    if (GetIsNull()) {
        Clear(NewDataType);
        return;
    }
    // Always into a new owned buffer: linked bytes belong to their lender.
    int32_t size = 0;
    // The conversion runs before TakeBuffer, so when it raises, the old bytes and type stay
    // untouched.
    void* buffer = CastToNewBuffer(FPData, FDataSize, FDataType, NewDataType, size);
    TakeBuffer(buffer, size);
    FDataType = NewDataType;
}

void TVOZVariant::Assign(const TVOZVariant& Source, bool CopyDataFlag) {
    // Self-assignment with CopyDataFlag turns a link into an owned copy through SetData; without
    // the flag it does nothing.
    if (&Source == this) {
        if (CopyDataFlag && FIsDataLinked && FPData) SetData(FPData, FDataSize, FDataType, true);
        return;
    }
    // A link to bytes this box owns would dangle once they are freed below:
    // those are copied instead.
    if (!CopyDataFlag && OwnsBytesAt(Source.FPData)) CopyDataFlag = true;
    // Copy before clearing: Source may link into this box's own bytes.
    MemPtr copy;
    // NULL and zero-size sources allocate nothing, so copy stays empty.
    if (CopyDataFlag && !Source.GetIsNull() && Source.FDataSize > 0) {
        copy.reset(MemoryManager().GetMem(Source.FDataSize));
        std::memcpy(copy.get(), Source.FPData, static_cast<size_t>(Source.FDataSize));
    }
    Clear(Source.FDataType);
    FDataSize = Source.FDataSize;
    FIsNull = Source.FIsNull;
    // The link flag is set even for a NULL source, whose FPData stays nullptr after Clear.
    FIsDataLinked = !CopyDataFlag;
    if (Source.GetIsNull()) return;
    FPData = CopyDataFlag ? copy.release() : Source.FPData;
    // A zero-size source leaves FPData nullptr, so the size is zeroed to match.
    if (!FPData) FDataSize = 0;
}

// True when p points into this box's own owned block. std::less and std::less_equal give a total
// order even for pointers into unrelated objects. The bound uses at least 1 byte, so a zero-size
// block still claims its start; an owned 8-byte block at b covers b through b+7 but not b+8.
bool TVOZVariant::OwnsBytesAt(const void* p) const {
    if (!p || !FPData || FIsDataLinked) return false;
    const auto* b = static_cast<const uint8_t*>(FPData);
    const auto* q = static_cast<const uint8_t*>(p);
    return std::less_equal<>()(b, q) && std::less<>()(q, b + std::max(FDataSize, 1));
}

void TVOZVariant::SetData(void* Buffer, int32_t Size, TVOZBaseFieldType DataType, bool CopyDataFlag) {
    // Bytes this box owns are freed below: a link to them becomes a copy.
    if (!CopyDataFlag && OwnsBytesAt(Buffer)) CopyDataFlag = true;
    // On the link path the bytes are recorded without a copy; the lender keeps ownership and its
    // bytes must outlive their use by the box.
    if (!CopyDataFlag) {
        Clear(DataType);
        FPData = Buffer;
        FIsDataLinked = true;
    } else if (FPData && !FIsDataLinked && FDataSize == Size && Size > 0 && Buffer) {
        std::memmove(FPData, Buffer, static_cast<size_t>(Size));
    } else {
        // The copy is made before Clear, so Buffer may still point into the old owned block while
        // it is read.
        MemPtr copy;
        if (Size > 0 && Buffer) {
            copy.reset(MemoryManager().GetMem(Size));
            std::memcpy(copy.get(), Buffer, static_cast<size_t>(Size));
        }
        Clear(DataType);
        FPData = copy.release();
    }
    FDataType = DataType;
    // FIsNull is cleared even when Buffer is nullptr or Size is 0, which leaves a non-NULL box
    // with no bytes.
    FDataSize = FPData ? Size : 0;
    FIsNull = false;
}

bool TVOZVariant::CopyDataToAddress(void* Buffer, int32_t MaxSize) const {
    if (GetIsNull()) return false;
    // MaxSize -1 means no limit; otherwise a destination smaller than the stored bytes raises
    // 20056 before anything is written.
    if (MaxSize != -1 && MaxSize < FDataSize) throw EVOZException(err::E20056);
    // Text of at most one byte, empty or only the terminator, counts as no value: false is
    // returned and nothing is copied, as for NULL.
    if (IsText(FDataType) && FDataSize <= 1) return false;
    std::memcpy(Buffer, FPData, static_cast<size_t>(FDataSize));
    return true;
}

// The characters before the terminating zero. A value read in place from a
// record spans the column's whole slot, so its data size is the declared
// width: the length is counted up to the zero, never taken from the size.
int32_t TVOZVariant::StrLen() const {
    // -1 marks NULL or a non-text type, which keeps it apart from 0 for empty text.
    if (GetIsNull() || !IsText(FDataType)) return -1;
    if (!FPData || FDataSize <= 0) return 0;
    if (IsWideTextType(FDataType))
        return static_cast<int32_t>(variantdetail::ReadWide(FPData, FDataSize).size());
    // strnlen is bounded by FDataSize, so a slot filled to its end without a terminator yields the
    // slot width.
    return static_cast<int32_t>(strnlen(static_cast<const char*>(FPData), static_cast<size_t>(FDataSize)));
}

// These test the stored base type, not the advanced type of a column.
bool TVOZVariant::IsNumericDataType() const { return IsNumericFieldType(FDataType); }
bool TVOZVariant::IsStringDataType() const { return IsStringFieldType(FDataType); }
bool TVOZVariant::IsWideStringDataType() const { return IsWideStringFieldType(FDataType); }
bool TVOZVariant::IsBlobDataType() const { return IsBLOBFieldType(FDataType); }
bool TVOZVariant::IsDateTimeDataType() const { return IsDateTimeFieldType(FDataType); }

// ---------------------------------------------------------------------------
// TVOZVariant: typed access

void TVOZVariant::OverwriteSameSize(const TVOZVariant& Source) {
    // This fast path needs no allocation: both values have the same byte count, this box owns its
    // block, and Source's bytes lie outside it so memcpy cannot overlap. Two 4-byte bftSignedInt32
    // boxes copy in place, while an 8-byte source into a 4-byte box goes through Assign.
    if (&Source != this && !Source.GetIsNull() && Source.FDataSize > 0 && FPData && !FIsDataLinked &&
        FDataSize == Source.FDataSize && !OwnsBytesAt(Source.FPData)) {
        std::memcpy(FPData, Source.FPData, static_cast<size_t>(FDataSize));
        // The type follows Source and only the size must match, so a 4-byte int32 can overwrite a
        // 4-byte single.
        FDataType = Source.FDataType;
        FIsNull = false;
        return;
    }
    Assign(Source, true);
}

// Writes new text into the owned block only when the box already has type T and the new text plus
// terminator is exactly FDataSize bytes. A false result sends the caller to a full store.
bool TVOZVariant::OverwriteTextInPlace(TVOZBaseFieldType T, const void* Value) {
    if (FDataType != T || !FPData || FIsDataLinked || FDataSize <= 1) return false;
    if (T == bftVarchar || T == bftChar) {
        const char* text = static_cast<const char*>(Value);
        // A box holding "abc" has 4 bytes, so "xyz" is copied in place, while "ab" or an empty
        // text returns false.
        if (text[0] == 0 || std::strlen(text) + 1 != static_cast<size_t>(FDataSize)) return false;
        std::memcpy(FPData, text, static_cast<size_t>(FDataSize));
    } else if ((T == bftWideVarchar || T == bftWideChar) && FDataSize % 2 == 0) {
        const auto* units = static_cast<const uint8_t*>(Value);
        size_t length = 0;
        while (rtl::LoadU16(units + 2 * length) != 0) ++length;
        if (length == 0 || (length + 1) * 2 != static_cast<size_t>(FDataSize)) return false;
        std::memcpy(FPData, units, static_cast<size_t>(FDataSize));
    } else {
        return false;
    }
    FIsNull = false;
    return true;
}

void TVOZVariant::OverwriteSameSize(const std::string& Text) {
    // Falls back to SetDataAsAnsiString, which converts into the box's current type when that type
    // is not bftVarchar.
    if (!OverwriteTextInPlace(bftVarchar, Text.c_str())) SetDataAsAnsiString(Text);
}

void TVOZVariant::OverwriteSameSize(const std::u16string& Text) {
    // The box's wide bytes are UTF-16 little-endian, as the string's units
    // are on every machine this builds for.
    if (!OverwriteTextInPlace(bftWideVarchar, Text.c_str())) SetDataAsWideString(Text);
}

// Stores a value given as type T, Size bytes long including any terminator. A box keeps a type it
// already has, and a value of another type is converted into it; SetDataAsDouble on a
// bftSignedInt32 box stores an int32.
void TVOZVariant::SetTypedValue(TVOZBaseFieldType T, const void* Value, int32_t Size) {
    // The same fixed-size type in an owned buffer of that size: overwritten
    // in place.
    if (FDataType == T && FPData && !FIsDataLinked && !IsText(T) && FDataSize == FixedSize(T)) {
        std::memcpy(FPData, Value, static_cast<size_t>(Size));
        FIsNull = false;
        return;
    }
    // Clear runs before the conversion, so a conversion that raises leaves the box NULL with its
    // old type.
    Clear(FDataType);
    if (FDataType == bftUnknown) FDataType = T;
    // An empty text stores nothing and the box stays NULL, so an empty string and NULL read back
    // alike.
    if (T == bftVarchar && static_cast<const char*>(Value)[0] == 0) return;
    if (T == bftWideVarchar && rtl::LoadU16(Value) == 0) return;
    int32_t size = 0;
    void* buffer = FDataType == T ? NewValueBuffer(T, Value, size) : CastToNewBuffer(Value, Size, T, FDataType, size);
    TakeBuffer(buffer, size);
}

// Returns a new buffer holding the value converted to T, with its byte count in Size; the callers
// here hold it in a MemPtr.
void* TVOZVariant::GetTypedValue(TVOZBaseFieldType T, int32_t& Size) const {
    return CastToNewBuffer(FPData, FDataSize, FDataType, T, Size);
}

template <class R>
R TVOZVariant::GetFixed(TVOZBaseFieldType T) const {
    // A NULL box raises 30016 from every fixed-size getter.
    if (GetIsNull()) throw EVOZException(err::E30016);
    if (FDataType == T) {
        const int32_t size = FixedSize(T);
        // A stored block shorter than the type's fixed size, such as a short linked slot, raises
        // 30051 instead of being read past its end.
        if (FDataSize < size) throw EVOZException::Fmt(err::E30051, BftToStr(T), BftToStr(T));
        R r{};
        std::memcpy(&r, FPData, static_cast<size_t>(size));
        return r;
    }
    int32_t size = 0;
    // Any other stored type is converted first, and exactly FixedSize(T) bytes are copied into R.
    MemPtr converted(GetTypedValue(T, size));
    R r{};
    std::memcpy(&r, converted.get(), static_cast<size_t>(FixedSize(T)));
    return r;
}

int8_t TVOZVariant::GetDataAsSignedInt8() const { return GetFixed<int8_t>(bftSignedInt8); }
int16_t TVOZVariant::GetDataAsSignedInt16() const { return GetFixed<int16_t>(bftSignedInt16); }
int32_t TVOZVariant::GetDataAsSignedInt32() const { return GetFixed<int32_t>(bftSignedInt32); }
int64_t TVOZVariant::GetDataAsSignedInt64() const { return GetFixed<int64_t>(bftSignedInt64); }
uint8_t TVOZVariant::GetDataAsUnsignedInt8() const { return GetFixed<uint8_t>(bftUnsignedInt8); }
uint16_t TVOZVariant::GetDataAsUnsignedInt16() const { return GetFixed<uint16_t>(bftUnsignedInt16); }
uint32_t TVOZVariant::GetDataAsUnsignedInt32() const { return GetFixed<uint32_t>(bftUnsignedInt32); }
float TVOZVariant::GetDataAsSingle() const { return GetFixed<float>(bftSingle); }
double TVOZVariant::GetDataAsDouble() const { return GetFixed<double>(bftDouble); }
long double TVOZVariant::GetDataAsExtended() const { return GetFixed<long double>(bftExtended); }
int32_t TVOZVariant::GetDataAsVOZDate() const { return GetFixed<int32_t>(bftDate); }
int32_t TVOZVariant::GetDataAsVOZTime() const { return GetFixed<int32_t>(bftTime); }
TVOZDateTime TVOZVariant::GetDataAsVOZDateTime() const {
    // The 8 bytes travel as a uint64_t only as a carrier; ReadDateTime splits them into Date and
    // Time in the layout SetDataAsVOZDateTime writes.
    const auto raw = GetFixed<uint64_t>(bftDateTime);
    return ReadDateTime(&raw);
}
rtl::TDateTime TVOZVariant::GetDataAsTDate() const { return VOZDateToDate(GetDataAsVOZDate()); }
rtl::TDateTime TVOZVariant::GetDataAsTTime() const { return VOZTimeToTime(GetDataAsVOZTime()); }
rtl::TDateTime TVOZVariant::GetDataAsTDateTime() const { return VOZDateTimeToDateTime(GetDataAsVOZDateTime()); }
// Any nonzero 16-bit value reads as true.
bool TVOZVariant::GetDataAsBoolean() const { return GetFixed<uint16_t>(bftLogical) != 0; }
// Currency is held as an 8-byte double.
double TVOZVariant::GetDataAsCurrency() const { return GetFixed<double>(bftCurrency); }

std::string TVOZVariant::GetDataAsAnsiString() const {
    // NULL reads as an empty string, the same as empty text.
    if (GetIsNull()) return std::string();
    if (FDataType == bftVarchar || FDataType == bftChar) return ReadText8(FPData, FDataSize);
    int32_t size = 0;
    MemPtr converted(GetTypedValue(bftVarchar, size));
    // The converted size counts the terminator, so size 4 gives a 3-character string and size 0
    // gives an empty one.
    return std::string(static_cast<const char*>(converted.get()), static_cast<size_t>(size > 0 ? size - 1 : 0));
}

std::u16string TVOZVariant::GetDataAsWideString() const {
    if (GetIsNull()) return std::u16string();
    // Wide text is read straight from its UTF-16 bytes.
    if (IsWideTextType(FDataType)) return ReadWide(FPData, FDataSize);
    int32_t size = 0;
    MemPtr converted(GetTypedValue(bftWideVarchar, size));
    return ReadWide(converted.get(), size);
}

void TVOZVariant::SetDataAsSignedInt8(int8_t Value) { SetTypedValue(bftSignedInt8, &Value, 1); }
void TVOZVariant::SetDataAsSignedInt16(int16_t Value) { SetTypedValue(bftSignedInt16, &Value, 2); }
void TVOZVariant::SetDataAsSignedInt32(int32_t Value) { SetTypedValue(bftSignedInt32, &Value, 4); }
void TVOZVariant::SetDataAsSignedInt64(int64_t Value) { SetTypedValue(bftSignedInt64, &Value, 8); }
void TVOZVariant::SetDataAsUnsignedInt8(uint8_t Value) { SetTypedValue(bftUnsignedInt8, &Value, 1); }
void TVOZVariant::SetDataAsUnsignedInt16(uint16_t Value) { SetTypedValue(bftUnsignedInt16, &Value, 2); }
void TVOZVariant::SetDataAsUnsignedInt32(uint32_t Value) { SetTypedValue(bftUnsignedInt32, &Value, 4); }
void TVOZVariant::SetDataAsSingle(float Value) { SetTypedValue(bftSingle, &Value, 4); }
void TVOZVariant::SetDataAsDouble(double Value) { SetTypedValue(bftDouble, &Value, 8); }
// 10 bytes, the fixed size for bftExtended.
void TVOZVariant::SetDataAsExtended(long double Value) { SetTypedValue(bftExtended, &Value, 10); }
void TVOZVariant::SetDataAsVOZDate(int32_t Value) { SetTypedValue(bftDate, &Value, 4); }
void TVOZVariant::SetDataAsVOZTime(int32_t Value) { SetTypedValue(bftTime, &Value, 4); }
void TVOZVariant::SetDataAsVOZDateTime(const TVOZDateTime& Value) {
    uint8_t raw[8];
    // Date fills the first four bytes and Time the next four.
    rtl::StoreI32(raw, Value.Date);
    rtl::StoreI32(raw + 4, Value.Time);
    SetTypedValue(bftDateTime, raw, 8);
}
void TVOZVariant::SetDataAsTDate(rtl::TDateTime Value) { SetDataAsVOZDate(DateToVOZDate(Value)); }
void TVOZVariant::SetDataAsTTime(rtl::TDateTime Value) { SetDataAsVOZTime(TimeToVOZTime(Value)); }
void TVOZVariant::SetDataAsTDateTime(rtl::TDateTime Value) { SetDataAsVOZDateTime(DateTimeToVOZDateTime(Value)); }
void TVOZVariant::SetDataAsBoolean(bool Value) {
    // True is stored as all ones and false as zero.
    const uint16_t raw = Value ? 0xFFFF : 0;
    SetTypedValue(bftLogical, &raw, 2);
}
void TVOZVariant::SetDataAsCurrency(double Value) { SetTypedValue(bftCurrency, &Value, 8); }

void TVOZVariant::SetDataAsAnsiString(const std::string& Value) {
    // The size counts the terminator, so "abc" passes 4.
    SetTypedValue(bftVarchar, Value.c_str(), static_cast<int32_t>(Value.size() + 1));
}

void TVOZVariant::SetDataAsWideString(const std::u16string& Value) {
    // The size is in bytes and counts the zero unit, so u"ab" passes 6.
    SetTypedValue(bftWideVarchar, Value.c_str(), static_cast<int32_t>((Value.size() + 1) * 2));
}

// Each variant kind goes to the setter of its own width. Empty and NULL variants both make the box
// NULL, and an unlisted kind raises 30113 with its numeric code.
void TVOZVariant::SetDataAsVariant(const rtl::Variant& Value) {
    switch (Value.VarType()) {
        case rtl::varEmpty: case rtl::varNull: SetNull(); break;
        case rtl::varSmallint: SetAsSmallint(static_cast<int16_t>(Value.AsInt64())); break;
        case rtl::varInteger: SetAsInteger(static_cast<int32_t>(Value.AsInt64())); break;
        case rtl::varSingle: SetAsSingle(static_cast<float>(Value.AsDouble())); break;
        case rtl::varDouble: SetAsDouble(Value.AsDouble()); break;
        case rtl::varCurrency: SetAsCurrency(Value.AsDouble()); break;
        // A date variant carries a TDateTime as a double, which is read with AsDouble.
        case rtl::varDate: SetAsTDateTime(Value.AsDouble()); break;
        case rtl::varOleStr: case rtl::varUString: SetAsWideString(Value.AsWideString()); break;
        case rtl::varBoolean: SetAsBoolean(Value.AsBoolean()); break;
        case rtl::varShortInt: SetAsShortint(static_cast<int8_t>(Value.AsInt64())); break;
        case rtl::varByte: SetAsByte(static_cast<uint8_t>(Value.AsUInt64())); break;
        case rtl::varWord: SetAsWord(static_cast<uint16_t>(Value.AsUInt64())); break;
        case rtl::varLongWord: SetAsCardinal(static_cast<uint32_t>(Value.AsUInt64())); break;
        case rtl::varInt64: SetAsInt64(Value.AsInt64()); break;
        case rtl::varString: SetAsAnsiString(Value.AsString()); break;
        default: throw EVOZException::Fmt(err::E30113, std::to_string(Value.VarType()));
    }
}

rtl::Variant TVOZVariant::GetDataAsVariant() const {
    // A NULL box becomes a NULL variant. Single, double, extended and currency all come back as
    // double, and a BLOB comes back as its raw bytes in a string. Any type not listed, such as
    // bftClob or bftBytes, raises 30114.
    if (GetIsNull()) return rtl::Variant::Null();
    switch (FDataType) {
        case bftChar: case bftVarchar: return rtl::Variant(GetDataAsAnsiString());
        case bftBlob: return rtl::Variant(std::string(static_cast<const char*>(FPData), static_cast<size_t>(FDataSize)));
        case bftWideChar: case bftWideVarchar: return rtl::Variant::OleStr(GetDataAsWideString());
        case bftSignedInt8: return rtl::Variant(AsShortint());
        case bftSignedInt16: return rtl::Variant(AsSmallint());
        case bftSignedInt32: return rtl::Variant(AsInteger());
        case bftSignedInt64: return rtl::Variant(AsInt64());
        case bftUnsignedInt8: return rtl::Variant(AsByte());
        case bftUnsignedInt16: return rtl::Variant(AsWord());
        case bftUnsignedInt32: return rtl::Variant(AsCardinal());
        case bftSingle: case bftDouble: case bftExtended: case bftCurrency: return rtl::Variant(AsDouble());
        case bftDate: return rtl::Variant::Date(AsTDate());
        case bftTime: return rtl::Variant::Date(AsTTime());
        case bftDateTime: return rtl::Variant::Date(AsTDateTime());
        case bftLogical: return rtl::Variant(AsBoolean());
        default: throw EVOZException::Fmt(err::E30114, BftToStr(FDataType));
    }
}

// ---------------------------------------------------------------------------
// TVOZVariant: stream form

void TVOZVariant::SaveToStream(rtl::TStream& Stream) const {
    // The layout is one type byte, one null byte (0xFF for NULL, 0 otherwise), then, for a value,
    // a 4-byte size and the bytes themselves. An int32 takes 1 + 1 + 4 + 4 = 10 bytes and a NULL
    // takes 2. Each write passes its own error code, so a failure shows which part was being
    // written.
    const uint8_t type = FDataType;
    SaveDataToStream(&type, 1, Stream, err::E10179.Code);
    const bool isNull = GetIsNull();
    const uint8_t nullFlag = isNull ? 0xFF : 0;
    SaveDataToStream(&nullFlag, 1, Stream, err::E10180.Code);
    if (isNull) return;
    uint8_t size[4];
    rtl::StoreI32(size, FDataSize);
    SaveDataToStream(size, 4, Stream, err::E10181.Code);
    SaveDataToStream(FPData, FDataSize, Stream, err::E10182.Code);
}

void TVOZVariant::LoadFromStream(rtl::TStream& Stream) {
    // Starts from an untyped NULL box, so a read that raises keeps nothing of the old value.
    Clear(bftUnknown);
    uint8_t type;
    int64_t pos = Stream.Position();
    LoadDataFromStream(&type, 1, Stream, err::E10183.Code);
    // A type byte outside the enumeration is a damaged stream.
    if (type > bftBFile) throw EVOZException::Fmt(err::E10183, pos, Stream.Size(), 1, 0);
    uint8_t nullFlag;
    LoadDataFromStream(&nullFlag, 1, Stream, err::E10184.Code);
    FDataType = static_cast<TVOZBaseFieldType>(type);
    // Any nonzero null byte means NULL, and the type just read is kept.
    if (nullFlag != 0) return;
    uint8_t sizeBytes[4];
    LoadDataFromStream(sizeBytes, 4, Stream, err::E10185.Code);
    const int32_t size = rtl::LoadI32(sizeBytes);
    // The size is checked against what the stream holds before anything is
    // allocated for it.
    pos = Stream.Position();
    const int64_t available = Stream.Size() - pos;
    // With 6 bytes left after the size field, a size of 10 raises 10186 before anything is
    // allocated.
    if (size < 0 || size > available) throw EVOZException::Fmt(err::E10186, pos, Stream.Size(), size, 0);
    if (size == 0) {
        FIsNull = false;  // no bytes: reads as NULL
        return;
    }
    MemPtr data(MemoryManager().GetMem(size));
    LoadDataFromStream(data.get(), size, Stream, err::E10186.Code);
    // The box takes ownership only after the read has succeeded.
    TakeBuffer(data.release(), size);
}

// True only for the seven integer base types that IsWholeNumberType lists, and a uint32 widens
// into int64_t without loss. A NULL value of one of those types raises 30016 from its getter
// rather than returning false.
bool WholeNumberOf(const TVOZVariant& Value, int64_t& Result) {
    switch (Value.DataType()) {
        case bftSignedInt8: Result = Value.GetDataAsSignedInt8(); return true;
        case bftSignedInt16: Result = Value.GetDataAsSignedInt16(); return true;
        case bftSignedInt32: Result = Value.GetDataAsSignedInt32(); return true;
        case bftSignedInt64: Result = Value.GetDataAsSignedInt64(); return true;
        case bftUnsignedInt8: Result = Value.GetDataAsUnsignedInt8(); return true;
        case bftUnsignedInt16: Result = Value.GetDataAsUnsignedInt16(); return true;
        case bftUnsignedInt32: Result = Value.GetDataAsUnsignedInt32(); return true;
        default: return false;
    }
}

}  // namespace voz
