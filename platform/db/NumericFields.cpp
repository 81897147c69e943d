// Whole-number, floating-point and Boolean fields.
#include <cmath>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DBError.h"
#include "platform/db/DBUtils.h"
#include "platform/db/FieldReads.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/FormatSettings.h"

namespace db {

TIntegerField::TIntegerField(TFieldType DataType, int32_t DataSize, int64_t TypeMin, int64_t TypeMax)
    : TField(DataType), FDataSize(DataSize), FTypeMin(TypeMin), FTypeMax(TypeMax) {}

int64_t TIntegerField::AsLargeInt() const {
    // Zeroed so a narrower native value leaves the rest defined; a null field, where ReadData
    // fails, reads as 0.
    uint8_t buf[8] = {};
    if (!ReadData(buf)) return 0;
    // The stored width follows the type: 2 bytes for Smallint and Word, 8 for Largeint, 4 for the
    // others; memcpy avoids reading the buffer through a cast pointer.
    switch (DataType()) {
        case ftSmallint: { int16_t v; std::memcpy(&v, buf, 2); return v; }
        case ftWord: { uint16_t v; std::memcpy(&v, buf, 2); return v; }
        case ftLargeint: { int64_t v; std::memcpy(&v, buf, 8); return v; }
        default: { int32_t v; std::memcpy(&v, buf, 4); return v; }
    }
}

int32_t TIntegerField::AsInteger() const {
    const int64_t v = AsLargeInt();
    // Only a Largeint can hold values outside this range; those raise rather than wrap.
    if (v < INT32_MIN || v > INT32_MAX) AccessError("Integer");
    return static_cast<int32_t>(v);
}

bool TIntegerField::NativeOf(int64_t Value, uint8_t (&Buffer)[8]) const {
    // A range counts as set when either bound is nonzero; MinValue 0 with MaxValue 0 means the
    // type's own limits. With MinValue 1 and MaxValue 10, 11 returns false and nothing is written.
    const int64_t lo = (FMinValue != 0 || FMaxValue != 0) ? FMinValue : FTypeMin;
    const int64_t hi = (FMinValue != 0 || FMaxValue != 0) ? FMaxValue : FTypeMax;
    if (Value < lo || Value > hi) return false;
    switch (DataType()) {
        case ftSmallint: { const int16_t v = static_cast<int16_t>(Value); std::memcpy(Buffer, &v, 2); break; }
        case ftWord: { const uint16_t v = static_cast<uint16_t>(Value); std::memcpy(Buffer, &v, 2); break; }
        case ftLargeint: std::memcpy(Buffer, &Value, 8); break;
        default: { const int32_t v = static_cast<int32_t>(Value); std::memcpy(Buffer, &v, 4); break; }
    }
    return true;
}

void TIntegerField::SetAsLargeInt(int64_t Value) {
    uint8_t buf[8] = {};
    if (!NativeOf(Value, buf)) {
        // Reports the same bounds NativeOf checked, so the message matches the rule applied.
        const bool set = FMinValue != 0 || FMaxValue != 0;
        RangeError(rtl::IntToStr(Value), rtl::IntToStr(set ? FMinValue : FTypeMin),
                   rtl::IntToStr(set ? FMaxValue : FTypeMax));
    }
    SetData(buf);
}

void TIntegerField::SetAsFloat(double Value) {
    // nearbyint rounds in the current rounding mode, by default to nearest with ties to even, so
    // 2.5 becomes 2. The upper bound is exclusive because 2^63 has no int64 value, and the negated
    // test also rejects NaN.
    const double r = std::nearbyint(Value);
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        RangeError(rtl::FloatToStr(Value), rtl::IntToStr(FTypeMin), rtl::IntToStr(FTypeMax));
    SetAsLargeInt(static_cast<int64_t>(r));
}

std::string TIntegerField::AsString() const { return IsNull() ? std::string() : rtl::IntToStr(AsLargeInt()); }

void TIntegerField::SetAsString(const std::string& Value) {
    // Empty text makes the field null instead of failing the parse.
    if (Value.empty()) {
        Clear();
        return;
    }
    int64_t v = 0;
    // Text that is not a whole number raises, naming both the text and the field's display name.
    if (!rtl::TryStrToInt(Value, v)) DatabaseErrorFmt(SInvalidIntegerValue, nullptr, Value, DisplayName());
    SetAsLargeInt(v);
}

Variant TIntegerField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    const int64_t v = AsLargeInt();
    // The variant kind follows the storage width, so a Word comes back unsigned.
    switch (DataType()) {
        case ftSmallint: return Variant(static_cast<int16_t>(v));
        case ftWord: return Variant(static_cast<uint16_t>(v));
        case ftLargeint: return Variant(v);
        default: return Variant(static_cast<int32_t>(v));
    }
}

// Currency fields differ only in how they are shown as text and as a variant.
TFloatField::TFloatField(TFieldType DataType) : TField(DataType), FCurrency(DataType == ftCurrency) {}

double TFloatField::AsFloat() const {
    double v = 0;
    return GetData(&v) ? v : 0;
}

void TFloatField::SetAsFloat(double Value) {
    // As with integers, a range applies only when either bound is nonzero.
    if ((FMinValue != 0 || FMaxValue != 0) && (Value < FMinValue || Value > FMaxValue))
        RangeError(rtl::FloatToStr(Value), rtl::FloatToStr(FMinValue), rtl::FloatToStr(FMaxValue));
    SetData(&Value);
}

int32_t TFloatField::AsInteger() const {
    const double r = std::nearbyint(AsFloat());
    // The negated comparison sends NaN to the error as well as values outside int32.
    if (!(r >= INT32_MIN && r <= INT32_MAX)) AccessError("Integer");
    return static_cast<int32_t>(r);
}

int64_t TFloatField::AsLargeInt() const {
    const double r = std::nearbyint(AsFloat());
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) AccessError("Largeint");
    return static_cast<int64_t>(r);
}

std::string TFloatField::AsString() const {
    if (IsNull()) return {};
    return FCurrency ? rtl::CurrToStr(AsFloat()) : rtl::FloatToStr(AsFloat());
}

void TFloatField::SetAsString(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    // Parsed at long double precision, then narrowed to the stored double.
    long double v = 0;
    if (!rtl::TryStrToFloat(Value, v)) DatabaseErrorFmt(SInvalidFloatValue, nullptr, Value, DisplayName());
    SetAsFloat(static_cast<double>(v));
}

Variant TFloatField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return FCurrency ? Variant::Currency(AsFloat()) : Variant(AsFloat());
}

bool TBooleanField::AsBoolean() const {
    // Stored as a 16-bit value; any nonzero reads as true, and a null field reads false.
    int16_t v = 0;
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool Value) {
    // True is written as -1, all bits set.
    const int16_t v = Value ? -1 : 0;
    SetData(&v);
}

std::string TBooleanField::AsString() const {
    if (IsNull()) return {};
    return AsBoolean() ? STextTrue : STextFalse;
}

void TBooleanField::SetAsString(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    const std::string t(STextTrue), f(STextFalse);
    // Any leading part of the true or false text matches, case ignored; true is tested first, so a
    // prefix both texts share reads as true.
    if (Value.size() <= t.size() && SameText(Value, t.substr(0, Value.size()))) SetAsBoolean(true);
    else if (Value.size() <= f.size() && SameText(Value, f.substr(0, Value.size()))) SetAsBoolean(false);
    else DatabaseErrorFmt(SInvalidBoolValue, nullptr, Value, DisplayName());
}

Variant TBooleanField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsBoolean());
}

}  // namespace db
