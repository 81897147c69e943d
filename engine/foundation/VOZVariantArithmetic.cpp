// TVOZVariant: arithmetic.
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
// TVOZVariant: arithmetic and comparison

namespace {

// Every failure of a division, integer or floating, leaves as 30128 carrying this message, so
// callers of Division see one error number whatever the type.
[[noreturn]] void DivisionError(const char* message) { throw EVOZException::Fmt(err::E30128, message); }

// A floating result that left the finite range although its operands had
// not is an overflow; a NaN made of operands that were numbers (INF - INF,
// INF * 0) is an invalid operation.
template <class F>
F CheckFinite(F r, F a, F b) {
    // Operands that are already infinite or NaN pass through unchecked: INF + 1 stays INF and NaN
    // * 2 stays NaN without an error.
    if (!std::isfinite(r) && std::isfinite(a) && std::isfinite(b)) throw EVOZException(err::E30421);
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) throw rtl::EInvalidOp("Invalid floating point operation");
    return r;
}

// op is '+', '-', '*', or anything else for division. The division reports through DivisionError
// (30128), where the other three raise 30421 or EInvalidOp through CheckFinite.
template <class F>
F FloatOp(F a, F b, char op) {
    switch (op) {
        case '+': return CheckFinite<F>(a + b, a, b);
        case '-': return CheckFinite<F>(a - b, a, b);
        case '*': return CheckFinite<F>(a * b, a, b);
        default:
            // Zero is refused before dividing, -0 included. 0/0 and NaN/0 would give NaN and are
            // reported as an invalid operation; 5/0 would give INF and is reported as division by
            // zero.
            if (b == 0) DivisionError(a == 0 || std::isnan(a) ? "Invalid floating point operation"
                                                               : "Floating point division by zero");
            const F r = a / b;
            if (!std::isfinite(r) && std::isfinite(a) && std::isfinite(b)) DivisionError("Floating point overflow");
            if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) DivisionError("Invalid floating point operation");
            return r;
    }
}

// Integers wrap around (computed in unsigned arithmetic); division
// truncates toward zero. Only a 32- or 64-bit minimum divided by -1 has no
// result in its width.
int64_t IntOp(int64_t a, int64_t b, char op, TVOZBaseFieldType t) {
    // Unsigned copies make overflow wrap modulo 2^64 where signed overflow would be undefined;
    // INT64_MAX + 1 comes out as INT64_MIN.
    const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (op) {
        case '+': return static_cast<int64_t>(ua + ub);
        case '-': return static_cast<int64_t>(ua - ub);
        case '*': return static_cast<int64_t>(ua * ub);
        default:
            if (b == 0) DivisionError("Division by zero");
            // An integer type that is not signed divides its bit patterns as unsigned, so the -1
            // case below never applies to it.
            if (!IsSignedInt(t) && IsInt(t)) return static_cast<int64_t>(ua / ub);
            // A minimum divided by -1 is undefined in C++, so -1 is handled apart. The minimum of
            // a 32-bit type, or INT64_MIN in any width, raises integer overflow; any other a is
            // negated, so -7 / -1 gives 7.
            if (b == -1) {
                if ((IntBits(t) == 32 && a == INT32_MIN) || a == INT64_MIN) DivisionError("Integer overflow");
                return static_cast<int64_t>(0 - ua);
            }
            // C++ division truncates toward zero: -7 / 2 gives -3 and 7 / -2 gives -3.
            return a / b;
    }
}

// 32-bit wraparound for dates and times: the 64-bit result keeps its low 32 bits, so INT32_MAX + 1
// gives INT32_MIN, and division gets the 32-bit minimum check.
int32_t Int32Op(int32_t a, int32_t b, char op) {
    return static_cast<int32_t>(static_cast<uint32_t>(IntOp(a, b, op, bftSignedInt32)));
}

}  // namespace

// Shared body of Add, Sub, Mul and Division, with Op '+', '-', '*' or '/'. Apart from the NULL
// cases, which return early, the box's bytes and type change only at the very end, so a throw from
// a cast or an operation leaves the box as it was.
void TVOZVariant::Arithmetic(const TVOZVariant& Value, char Op) {
    // The error raised below when the common type has no such operation, with the operator as its
    // text.
    const TVOZNativeError& opError = Op == '+' ? err::E30124 : Op == '-' ? err::E30125 : Op == '*' ? err::E30126 : err::E30127;
    const char opText[2] = {Op, 0};

    // For '+' a NULL behaves on a text box like an empty text: text + NULL keeps the text, and a
    // NULL text box + Value becomes a copy of Value. For other types a NULL operand leaves the box
    // NULL.
    if (Op == '+') {
        if (Value.GetIsNull()) {
            if (!IsText(FDataType)) SetNull();
            return;
        }
        if (GetIsNull()) {
            if (IsText(FDataType)) Assign(Value, true);  // a copy of Value, its type included
            return;
        }
    } else {
        // For '-', '*' and '/' any NULL operand gives NULL: the box is set NULL or simply stays
        // so.
        if (Value.GetIsNull()) {
            SetNull();
            return;
        }
        if (GetIsNull()) return;
    }

    const TVOZBaseFieldType C = GetCommonDataType(FDataType, Value.FDataType, false);
    // Types that do not meet fail where a value would be cast to the common
    // type: nothing converts to bftUnknown.
    if (C == bftUnknown && FDataType != bftUnknown)
        throw EVOZException::Fmt(err::E30052, BftToStr(FDataType), BftToStr(C));
    if (C == bftUnknown && Value.FDataType != bftUnknown)
        throw EVOZException::Fmt(err::E30052, BftToStr(Value.FDataType), BftToStr(C));
    // Texts only concatenate, so '-' between two texts fails here with the operator's error. The
    // date kinds, logical values and currency accept all four operators.
    const bool supported = IsInt(C) || IsFloat(C) || IsDateKind(C) || C == bftLogical || C == bftCurrency ||
                           (Op == '+' && IsText(C));
    if (!supported) throw EVOZException::Fmt(opError, opText);

    // Both operands in the common type; the box changes only when the result
    // is complete.
    MemPtr left, right;
    // Sizes start as the boxes' own. Where an operand already has the common type its own bytes
    // are read directly, with no copy; otherwise the cast buffer and its size take over.
    int32_t leftSize = FDataSize, rightSize = Value.FDataSize, size = 0;
    const void* a = FPData;
    const void* b = Value.FPData;
    if (FDataType != C) {
        left.reset(CastToNewBuffer(FPData, FDataSize, FDataType, C, leftSize));
        a = left.get();
    }
    if (Value.FDataType != C) {
        right.reset(CastToNewBuffer(Value.FPData, Value.FDataSize, Value.FDataType, C, rightSize));
        b = right.get();
    }
    // A fixed-size value shorter than its type, as from a damaged stream, is refused with 30051
    // before any read could run past its bytes.
    if (!IsText(C) && (leftSize < FixedSize(C) || rightSize < FixedSize(C)))
        throw EVOZException::Fmt(err::E30051, BftToStr(C), BftToStr(C));

    void* result = nullptr;
    if (IsText(C)) {
        if (IsWideTextType(C)) {
            const std::u16string r = ReadWide(a, leftSize) + ReadWide(b, rightSize);
            result = NewValueBuffer(C, r.c_str(), size);
        } else {
            const std::string r = ReadText8(a, leftSize) + ReadText8(b, rightSize);
            result = NewValueBuffer(C, r.c_str(), size);
        }
    } else if (IsInt(C)) {
        uint8_t out[8];
        // IntOp works in 64 bits for every integer width; CutInt then writes the result into out
        // in C's width.
        CutInt(IntOp(ReadInt(a, C), ReadInt(b, C), Op, C), C, out);
        result = NewValueBuffer(C, out, size);
    } else if (C == bftSingle) {
        const float r = FloatOp<float>(rtl::LoadLE<float>(a), rtl::LoadLE<float>(b), Op);
        result = NewValueBuffer(C, &r, size);
    } else if (C == bftDouble || C == bftCurrency) {
        const double r = FloatOp<double>(rtl::LoadF64(a), rtl::LoadF64(b), Op);
        result = NewValueBuffer(C, &r, size);
    } else if (C == bftExtended) {
        const long double r = FloatOp<long double>(LoadExtended(a), LoadExtended(b), Op);
        result = NewValueBuffer(C, &r, size);
    } else if (C == bftDate || C == bftTime) {
        // Dates (day numbers) and times (milliseconds) combine as plain 32-bit integers that wrap.
        // Nothing here keeps a time within one day.
        const int32_t r = Int32Op(rtl::LoadI32(a), rtl::LoadI32(b), Op);
        result = NewValueBuffer(C, &r, size);
    } else if (C == bftDateTime) {
        const TVOZDateTime x = ReadDateTime(a), y = ReadDateTime(b);
        // A date part of DATE_IS_NULL (a time met with a date) is no date:
        // it counts as 0 days, as in the cast of a date-time to a number.
        auto days = [](int32_t d) { return d == DATE_IS_NULL ? 0 : d; };
        int32_t date = Int32Op(days(x.Date), days(y.Date), Op);
        int32_t time = Int32Op(x.Time, y.Time, Op);
        // A sum past the end of the day carries whole days into the date. 20:00 + 06:00 gives
        // 93,600,000 ms, which becomes 1 more day and 7,200,000 ms (02:00).
        if (time > VOZMSecsPerDay - 1) {
            date = static_cast<int32_t>(static_cast<uint32_t>(date) + static_cast<uint32_t>(time / VOZMSecsPerDay));
            time %= VOZMSecsPerDay;
        }
        // A difference below midnight borrows one day. 01:00 - 03:00 gives -7,200,000 ms, so the
        // date drops by 1 and the time becomes 79,200,000 (22:00).
        if (Op == '-' && time < 0) {
            date = static_cast<int32_t>(static_cast<uint32_t>(date) - 1u);
            time += VOZMSecsPerDay;
        }
        uint8_t out[8];
        rtl::StoreI32(out, date);
        rtl::StoreI32(out + 4, time);
        result = NewValueBuffer(C, out, size);
    } else {  // bftLogical: the OR of the two, whatever the operator
        const uint16_t r = (rtl::LoadU16(a) != 0 || rtl::LoadU16(b) != 0) ? 0xFFFF : 0;
        result = NewValueBuffer(C, &r, size);
    }
    // Only now does the box change: it takes the new owned bytes, and its type becomes the common
    // type, which may differ from the one it had.
    TakeBuffer(result, size);
    FDataType = C;
}

void TVOZVariant::Add(const TVOZVariant& Value) { Arithmetic(Value, '+'); }
void TVOZVariant::Sub(const TVOZVariant& Value) { Arithmetic(Value, '-'); }
void TVOZVariant::Mul(const TVOZVariant& Value) { Arithmetic(Value, '*'); }

// EVOZException passes through unchanged. Any other standard exception, from a cast or the
// runtime, is rewrapped as 30128 with its message; Add, Sub and Mul do not rewrap.
void TVOZVariant::Division(const TVOZVariant& Value) {
    try {
        Arithmetic(Value, '/');
    } catch (const EVOZException&) {
        throw;
    } catch (const std::exception& e) {
        throw EVOZException::Fmt(err::E30128, rtl::UTF8Text{e.what()});
    }
}

// Negates in place, and NULL stays NULL. Texts, times and date-times are refused with 30123, and a
// logical value is flipped rather than negated.
void TVOZVariant::InvertValue() {
    if (GetIsNull()) return;
    const TVOZBaseFieldType t = FDataType;
    if (!(IsInt(t) || IsFloat(t) || t == bftCurrency || t == bftDate || t == bftLogical))
        throw EVOZException::Fmt(err::E30123, BftToStr(t));
    if (FDataSize < FixedSize(t)) throw EVOZException::Fmt(err::E30051, BftToStr(t), BftToStr(t));
    int32_t size = 0;
    void* result;
    if (IsInt(t)) {
        const int64_t v = ReadInt(FPData, t);
        // The minimum of a signed 32- or 64-bit type has no negative in its width, so it raises
        // integer overflow. Other widths go through the unsigned negation below.
        if ((t == bftSignedInt32 && v == INT32_MIN) || (t == bftSignedInt64 && v == INT64_MIN))
            throw rtl::EIntOverflow("Integer overflow");
        uint8_t out[8];
        // 0 - v in unsigned arithmetic avoids undefined signed negation: 5 becomes 2^64 - 5, which
        // reads back as -5.
        CutInt(static_cast<int64_t>(0 - static_cast<uint64_t>(v)), t, out);
        result = NewValueBuffer(t, out, size);
    } else if (t == bftSingle) {
        const float r = -rtl::LoadLE<float>(FPData);
        result = NewValueBuffer(t, &r, size);
    } else if (t == bftDouble || t == bftCurrency) {
        const double r = -rtl::LoadF64(FPData);
        result = NewValueBuffer(t, &r, size);
    } else if (t == bftExtended) {
        const long double r = -LoadExtended(FPData);
        result = NewValueBuffer(t, &r, size);
    } else if (t == bftDate) {
        const int32_t d = rtl::LoadI32(FPData);
        if (d == INT32_MIN) throw rtl::EIntOverflow("Integer overflow");
        const int32_t r = -d;
        result = NewValueBuffer(t, &r, size);
    } else {
        // Logical NOT: any nonzero pattern, not only FFFF, counts as true and becomes 0, while 0
        // becomes FFFF.
        const uint16_t r = rtl::LoadU16(FPData) != 0 ? 0 : 0xFFFF;
        result = NewValueBuffer(t, &r, size);
    }
    TakeBuffer(result, size);
}

// With PartialKey the comparison runs only over Value's length as a text. StrLen gives -1 for a
// non-text or NULL Value, which means a full comparison.
TVOZCompareResult TVOZVariant::Compare(const TVOZVariant& Value, bool TrueFalseNullLogic, bool CaseInsensitive,
                                       bool PartialKey) const {
    // A value of a fixed-size type with fewer bytes than its type (a damaged
    // stream) is refused as the getters refuse it, before anything reads
    // it; a NULL on either side is ordered without reading the bytes.
    if (!GetIsNull() && !Value.GetIsNull()) {
        for (const TVOZVariant* v : {this, &Value})
            if (HasFixedSize(v->FDataType) && v->FDataSize < FixedSize(v->FDataType))
                throw EVOZException::Fmt(err::E30051, BftToStr(v->FDataType), BftToStr(v->FDataType));
    }
    // The comparison reads texts up to their zero: never past a box's bytes.
    MemPtr copy1, copy2;
    // copy1 and copy2 hold any terminated copy that TerminatedWithin makes, and they live until
    // the comparison has returned.
    const void* p1 = GetIsNull() ? FPData : TerminatedWithin(FPData, FDataSize, FDataType, copy1);
    const void* p2 =
        Value.GetIsNull() ? Value.FPData : TerminatedWithin(Value.FPData, Value.FDataSize, Value.FDataType, copy2);
    const TVOZCompareResult r =
        CompareValueBuffers(p1, p2, FDataType, Value.FDataType, GetIsNull(), Value.GetIsNull(),
                            PartialKey ? Value.StrLen() : -1, CaseInsensitive, DefaultLocaleToCompareWideStrings);
    // With TrueFalseNullLogic the three NULL results pass out unchanged for the caller to handle.
    // Otherwise a NULL sorts before every value and two NULLs are equal.
    if (TrueFalseNullLogic) return r;
    switch (r) {
        case cmprLeftNull: return cmprLower;
        case cmprRightNull: return cmprGreater;
        case cmprBothNull: return cmprEqual;
        default: return r;
    }
}

// A round-trip test: the text is reduced only if it converts to code page 1256 and converting it
// back yields the same wide text, so no character is lost or replaced. Otherwise nothing changes.
void TVOZVariant::TryToReduceWideStringToAnsiString() {
    if (!IsWideTextType(FDataType) || GetIsNull()) return;
    const std::u16string wide = GetDataAsWideString();
    std::string narrow;
    if (!rtl::TryWideToCp1256(wide, narrow) || rtl::Cp1256ToWide(narrow) != wide) return;
    // Clearing first gives the box type bftVarchar, so the setter stores the text as 8-bit instead
    // of converting it back into the box's wide type.
    Clear(bftVarchar);
    SetDataAsAnsiString(narrow);
}

}  // namespace voz
