// The value box: conversions between the field types, the common type of two types, casts.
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

namespace {

// Truncation toward zero of a floating value that must fit 64 bits; NaN
// and values outside raise, before any conversion is attempted.
int64_t TruncToInt64(long double v) {
    // The accepted range is the open interval just outside the int64 range. NaN fails both tests,
    // so it raises EInvalidOp as well. For example, 1e19 raises, and -5.7 truncates to -5.
    if (!(v > -9223372036854775809.0L && v < 9223372036854775808.0L))
        throw rtl::EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(std::trunc(v));
}

int32_t TruncToInt32(long double v) {
    // The value is truncated to 64 bits first, then held to the int32 range. 2147483648.5
    // truncates to 2147483648 and raises EIntOverflow, while NaN raises EInvalidOp.
    const int64_t r = TruncToInt64(v);
    if (r < INT32_MIN || r > INT32_MAX) throw rtl::EIntOverflow("Integer overflow");
    return static_cast<int32_t>(r);
}

// A finite value that the narrower type cannot hold is an overflow.
float NarrowToSingle(long double v) {
    // Infinities and NaN pass unchanged. Only a finite value beyond the type's largest magnitude
    // raises E30422; values tiny in magnitude are not checked.
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) throw EVOZException(err::E30422);
    return static_cast<float>(v);
}

double NarrowToDouble(long double v) {
    if (std::isfinite(v) && std::fabs(v) > DBL_MAX) throw EVOZException(err::E30422);
    return static_cast<double>(v);
}

// With sixtyFour false, the value must fit int32: "3000000000" parses, but it still raises
// EConvertError. Text that TryStrToInt rejects raises the same error.
int64_t ParseInt(const std::string& s, bool sixtyFour) {
    int64_t v;
    if (!rtl::TryStrToInt(s, v) || (!sixtyFour && (v < INT32_MIN || v > INT32_MAX)))
        throw rtl::EConvertError(rtl::MessageFmt("'%s' is not a valid integer value", s));
    return v;
}

// Only the bytes a to z change. Other bytes, including 8-bit code page letters, stay as they are.
std::string UpperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// ---------------------------------------------------------------------------
// The conversions

// Whether a cast from a to b exists.
bool CastExists(TVOZBaseFieldType a, TVOZBaseFieldType b) {
    // The answer depends on the source's class. Text sources, CLOBs included, are the only ones
    // that reach bftBlob. Logical and currency sources reach no date kind. A source of any other
    // class, such as a BLOB or a byte string, has no cast at all. A false answer makes
    // CastToNewBuffer raise E30052 before anything is converted.
    const bool toText = IsText(b), toNumber = IsInt(b) || IsFloat(b);
    if (IsTextSource(a)) return toText || toNumber || IsDateKind(b) || b == bftBlob || b == bftLogical || b == bftCurrency;
    if (IsInt(a) || IsFloat(a) || IsDateKind(a)) return toText || toNumber || IsDateKind(b) || b == bftLogical || b == bftCurrency;
    if (a == bftLogical) return toText || toNumber || b == bftLogical;
    if (a == bftCurrency) return toText || toNumber || b == bftLogical || b == bftCurrency;
    return false;
}

// The n bytes are copied unchanged into engine memory, and the size is reported as n narrowed to
// int32.
void* NewRawBuffer(const void* bytes, size_t n, int32_t& size) {
    void* buffer = MemoryManager().GetMem(static_cast<int64_t>(n));
    std::memcpy(buffer, bytes, n);
    size = static_cast<int32_t>(n);
    return buffer;
}

// The source as an 8-bit text (for the conversions that parse texts).
std::string SourceText8(const void* p, int32_t size, TVOZBaseFieldType t) {
    // Wide text is first converted to code page 1256, so one 8-bit parser serves both text widths.
    if (IsWideSource(t)) return rtl::WideToCp1256(ReadWide(p, size));
    return ReadText8(p, size);
}

// The text of a non-text source, in the fixed format settings.
std::string NumberText(const void* p, TVOZBaseFieldType t) {
    // IsSignedInt is tested first because IsInt covers both signed and unsigned types. Unsigned
    // values print through uint64_t, so a bftUnsignedInt32 of 4294967295 prints as 4294967295.
    if (IsSignedInt(t)) return std::to_string(ReadInt(p, t));
    if (IsInt(t)) return std::to_string(static_cast<uint64_t>(ReadInt(p, t)));
    // A single is widened first, so its text shows its binary value.
    if (IsFloat(t)) return rtl::FloatToStr(ReadFloat(p, t));
    switch (t) {
        case bftDate: {
            const int32_t d = rtl::LoadI32(p);
            // The null date prints as an empty text, not as a day.
            return d == DATE_IS_NULL ? std::string() : rtl::DateToStr(VOZDateToDate(d));
        }
        case bftTime: {
            const int32_t m = rtl::LoadI32(p);
            // A stored time of 0 prints as an empty text.
            return m == 0 ? std::string() : rtl::TimeToStr(VOZTimeToTime(m));
        }
        case bftDateTime: {
            const TVOZDateTime x = ReadDateTime(p);
            // A time cast to a date-time has no date part: its text is the
            // time's (there is no day before 0001-01-01 to print).
            if (x.Date == DATE_IS_NULL) return x.Time == 0 ? std::string() : rtl::TimeToStr(VOZTimeToTime(x.Time));
            return rtl::DateTimeToStr(VOZDateTimeToDateTime(x));
        }
        // Any nonzero value prints as "True"; these words are fixed.
        case bftLogical: return rtl::LoadU16(p) != 0 ? "True" : "False";
        // Currency is stored as a double and printed by the currency formatter.
        case bftCurrency: return rtl::CurrToStr(rtl::LoadF64(p));
        // A type with no text form raises EConvertError here, which CastToNewBuffer turns into
        // E30051.
        default: throw rtl::EConvertError("no text form");
    }
}

// A text parsed as an engine date-time. The ISO forms are tried only for
// the 8-bit text types.
rtl::TDateTime ParseDateText(const std::string& s, TVOZBaseFieldType src, TVOZBaseFieldType target) {
    rtl::TDateTime v;
    // Only bftChar and bftVarchar try the ISO forms. Wide and CLOB sources go straight to the
    // general parsers, which raise on text they cannot read.
    const bool iso = src == bftChar || src == bftVarchar;
    if (target == bftTime) {
        if (iso && ISOTimeStrToTime(std::string_view(s), v)) return v;
        return rtl::StrToTime(s);
    }
    // For a date or date-time target, the full ISO time stamp is tried before the bare ISO date.
    if (iso && ISOTimeStampStrToDateTime(std::string_view(s), v)) return v;
    if (iso && ISODateStrToDate(std::string_view(s), v)) return v;
    return target == bftDate ? rtl::StrToDate(s) : rtl::StrToDateTime(s);
}

// The result is a new engine-memory buffer of type dst, and newSize reports its size. A dataSize
// of -1 means the size is unknown. Failures raise rtl or engine exceptions, which CastToNewBuffer
// rewraps. The branches are chosen by dst, and within each branch by src.
void* Convert(const void* p, int32_t dataSize, TVOZBaseFieldType src, TVOZBaseFieldType dst, int32_t& newSize) {
    if (!p) throw rtl::EConvertError("no value");
    // A fixed-size source with a known size must hold at least one whole value. Text sources are
    // bounded by their readers instead.
    if (!IsTextSource(src) && dataSize >= 0 && dataSize < FixedSize(src)) throw rtl::EConvertError("value too short");

    // A source of the target's own type is copied.
    if (src == dst) {
        // Texts are read again, so the copy stops at dataSize or at the first zero. Any other type
        // copies its fixed number of bytes.
        if (src == bftChar || src == bftVarchar) return NewValueBuffer(dst, ReadText8(p, dataSize).c_str(), newSize);
        if (IsWideTextType(src)) return NewValueBuffer(dst, ReadWide(p, dataSize).c_str(), newSize);
        return NewRawBuffer(p, static_cast<size_t>(FixedSize(src)), newSize);
    }

    // Texts.
    if (dst == bftChar || dst == bftVarchar) {
        // This applies only to a CLOB with a known size of at least 1. The buffer is one byte
        // longer and ends in a zero: 5 bytes become 6. Size 0 or -1 goes through the text reader
        // below and stops at the first zero.
        if (src == bftClob && dataSize >= 1) {
            // A CLOB of known size is taken whole, zero bytes included.
            void* buffer = MemoryManager().GetMem(int64_t{dataSize} + 1);
            std::memcpy(buffer, p, static_cast<size_t>(dataSize));
            static_cast<uint8_t*>(buffer)[dataSize] = 0;
            newSize = dataSize + 1;
            return buffer;
        }
        // Text sources are read, narrowing wide text as needed. Every other source is printed by
        // NumberText.
        std::string s = IsTextSource(src) ? SourceText8(p, dataSize, src) : NumberText(p, src);
        return NewValueBuffer(dst, s.c_str(), newSize);
    }
    if (dst == bftWideChar || dst == bftWideVarchar) {
        std::u16string w;
        // Wide sources are copied. 8-bit text is widened from code page 1256. Anything else is
        // printed first and then widened.
        if (IsWideSource(src)) w = ReadWide(p, dataSize);
        else if (Is8BitSource(src)) w = rtl::Cp1256ToWide(ReadText8(p, dataSize));
        else w = rtl::Cp1256ToWide(NumberText(p, src));
        return NewValueBuffer(dst, w.c_str(), newSize);
    }
    if (dst == bftBlob) {
        // A BLOB gets the text's bytes together with its terminating zero. Three wide units give 8
        // bytes, and three 8-bit characters give 4.
        if (IsWideSource(src)) {
            const std::u16string w = ReadWide(p, dataSize);
            return NewRawBuffer(w.c_str(), (w.size() + 1) * 2, newSize);
        }
        const std::string s = ReadText8(p, dataSize);
        return NewRawBuffer(s.c_str(), s.size() + 1, newSize);
    }

    // Integers: the value's low bits.
    if (IsInt(dst)) {
        int64_t v;
        // Text is parsed in the full 64-bit range only for a bftSignedInt64 target from a non-CLOB
        // source; every other case is held to the int32 range first. Floats and currency truncate
        // toward zero and raise outside int64. A date-time gives only its date number, and a
        // logical gives 1 or 0.
        if (IsTextSource(src)) v = ParseInt(SourceText8(p, dataSize, src), dst == bftSignedInt64 && !IsClob(src));
        else if (IsInt(src)) v = ReadInt(p, src);
        else if (IsFloat(src) || src == bftCurrency) v = TruncToInt64(ReadFloat(p, src));
        else if (src == bftDate || src == bftTime) v = rtl::LoadI32(p);
        else if (src == bftDateTime) v = ReadDateTime(p).Date;
        else v = rtl::LoadU16(p) != 0 ? 1 : 0;  // bftLogical
        uint8_t out[8];
        // CutInt keeps the first IntBits/8 bytes of the 64-bit value without any range check.
        // "300" parsed into a byte keeps only one byte, and -1 stored into bftUnsignedInt16 reads
        // back as 65535.
        CutInt(v, dst, out);
        return NewValueBuffer(dst, out, newSize);
    }

    // Floating types and currency.
    if (IsFloat(dst) || dst == bftCurrency) {
        long double v;
        if (IsTextSource(src)) {
            const std::string s = SourceText8(p, dataSize, src);
            // A currency target uses the currency parser; the floating types use the float parser.
            v = dst == bftCurrency ? rtl::StrToCurr(s) : rtl::StrToFloat(s);
        } else if (IsSignedInt(src)) {
            v = static_cast<long double>(ReadInt(p, src));
        } else if (IsInt(src)) {
            v = static_cast<long double>(static_cast<uint64_t>(ReadInt(p, src)));
        } else if (IsFloat(src) || src == bftCurrency) {
            v = ReadFloat(p, src);
        } else if (src == bftDate || src == bftTime) {
            v = rtl::LoadI32(p);
        } else if (src == bftDateTime) {
            const TVOZDateTime x = ReadDateTime(p);
            // A date-time becomes days plus a fraction of a day: Date 10 with Time 43200000 gives
            // 10.5. The null date counts as day 0, and only a currency target rounds the result.
            v = static_cast<long double>(x.Date == DATE_IS_NULL ? 0 : x.Date) + x.Time / 86400000.0L;
            if (dst == bftCurrency) v = rtl::RoundToCurrency(v);
        } else {
            v = rtl::LoadU16(p) != 0 ? 1 : 0;  // bftLogical
        }
        // Single and double are narrowed with the overflow check. Extended keeps the full long
        // double, and currency is stored as a double, like bftDouble.
        if (dst == bftSingle) {
            const float f = NarrowToSingle(v);
            return NewValueBuffer(dst, &f, newSize);
        }
        if (dst == bftExtended) return NewValueBuffer(dst, &v, newSize);
        const double d = NarrowToDouble(v);
        return NewValueBuffer(dst, &d, newSize);
    }

    // Dates and times.
    if (dst == bftDate || dst == bftTime) {
        int32_t v;
        if (IsTextSource(src)) {
            const rtl::TDateTime t = ParseDateText(SourceText8(p, dataSize, src), src, dst);
            // The parsed date-time keeps only the part the target holds.
            v = dst == bftDate ? DateToVOZDate(t) : TimeToVOZTime(t);
        } else if (IsInt(src)) {
            // Only the low 32 bits of an integer are kept: 4294967295 becomes -1.
            v = static_cast<int32_t>(static_cast<uint32_t>(ReadInt(p, src)));
        } else if (IsFloat(src)) {
            const long double f = ReadFloat(p, src);
            // To a date, a float keeps its whole part and raises outside int32. To a time, it is
            // truncated and reduced modulo VOZMSecsPerDay, so -5.7 gives -5.
            v = dst == bftDate ? TruncToInt32(f) : static_cast<int32_t>(TruncToInt64(f) % VOZMSecsPerDay);
        } else if (src == bftDateTime) {
            const TVOZDateTime x = ReadDateTime(p);
            v = dst == bftDate ? x.Date : x.Time;
        } else {
            const int32_t n = rtl::LoadI32(p);  // the other of bftDate, bftTime
            // The source is the other date kind. A date becoming a time is reduced modulo
            // VOZMSecsPerDay, and a time becoming a date keeps its number.
            v = dst == bftTime ? n % VOZMSecsPerDay : n;
        }
        return NewValueBuffer(dst, &v, newSize);
    }
    if (dst == bftDateTime) {
        // A part no branch sets stays 0, so integer and date sources get time 0.
        TVOZDateTime x{0, 0};
        if (IsTextSource(src)) {
            x = DateTimeToVOZDateTime(ParseDateText(SourceText8(p, dataSize, src), src, dst));
        } else if (IsInt(src)) {
            x.Date = static_cast<int32_t>(static_cast<uint32_t>(ReadInt(p, src)));
        } else if (IsFloat(src)) {
            const long double f = ReadFloat(p, src);
            x.Date = TruncToInt32(f);
            // The fraction of a day becomes milliseconds, truncated toward zero: 10.25 gives Date
            // 10 and a quarter of VOZMSecsPerDay.
            x.Time = static_cast<int32_t>(std::trunc((f - std::trunc(f)) * VOZMSecsPerDay));
        } else if (src == bftDate) {
            x.Date = rtl::LoadI32(p);
        } else {  // bftTime
            // A lone time gets the null date, which NumberText and the logical cast treat as
            // having no date.
            x.Date = DATE_IS_NULL;
            x.Time = rtl::LoadI32(p);
        }
        uint8_t out[8];
        // The result is two 32-bit numbers, date first and then time, in the layout ReadDateTime
        // reads.
        rtl::StoreI32(out, x.Date);
        rtl::StoreI32(out + 4, x.Time);
        return NewValueBuffer(dst, out, newSize);
    }

    // bftLogical
    bool b;
    if (IsTextSource(src)) {
        // Only "1" or "TRUE", in any ASCII case, is true. Any other text, including an empty one,
        // is false and raises nothing.
        const std::string s = UpperAscii(SourceText8(p, dataSize, src));
        b = s == "1" || s == "TRUE";
    } else if (IsInt(src)) {
        b = ReadInt(p, src) != 0;
    } else if (IsFloat(src) || src == bftCurrency) {
        b = ReadFloat(p, src) != 0;
    } else if (src == bftDate) {
        // A date is false only when it is the null date, a time only when it is 0, and a date-time
        // only when both hold.
        b = rtl::LoadI32(p) != DATE_IS_NULL;
    } else if (src == bftTime) {
        b = rtl::LoadI32(p) != 0;
    } else {  // bftDateTime
        const TVOZDateTime x = ReadDateTime(p);
        b = !(x.Date == DATE_IS_NULL && x.Time == 0);
    }
    // True is stored with all bits set; the readers take any nonzero value as true.
    const uint16_t out = b ? 0xFFFF : 0;
    return NewValueBuffer(dst, &out, newSize);
}

}  // namespace

// ---------------------------------------------------------------------------
// Common type

TVOZBaseFieldType GetCommonDataType(TVOZBaseFieldType a, TVOZBaseFieldType b, bool ForCompare) {
    // These types share a common type with nothing, and neither does any type after bftBFile in
    // the enum.
    auto meetsNothing = [](TVOZBaseFieldType t) {
        return t == bftUnknown || t == bftBlob || t == bftBytes || t == bftVarBytes || t == bftBFile ||
               t > bftBFile;
    };
    if (meetsNothing(a) || meetsNothing(b)) return bftUnknown;

    // Wide wins over 8-bit, then varying over fixed, with width tested first: bftVarchar with
    // bftWideChar gives bftWideChar.
    if (IsText(a) && IsText(b)) {
        if (a == bftWideVarchar || b == bftWideVarchar) return bftWideVarchar;
        if (a == bftWideChar || b == bftWideChar) return bftWideChar;
        if (a == bftVarchar || b == bftVarchar) return bftVarchar;
        return bftChar;
    }
    if (IsClob(a) || IsClob(b)) {
        // Two 8-bit CLOBs meet in bftChar; any wide CLOB in the pair gives bftWideChar. A CLOB met
        // with a non-text type has no common type.
        if (IsClob(a) && IsClob(b)) return a == bftClob && b == bftClob ? bftChar : bftWideChar;
        const TVOZBaseFieldType clob = IsClob(a) ? a : b;
        const TVOZBaseFieldType other = IsClob(a) ? b : a;
        if (!IsText(other)) return bftUnknown;
        // An 8-bit CLOB takes the other text's type. A wide CLOB widens the other text but keeps
        // fixed or varying: bftVarchar gives bftWideVarchar.
        if (clob == bftClob) return other;
        return other == bftChar || other == bftWideChar ? bftWideChar : bftWideVarchar;
    }
    if (IsText(a) || IsText(b)) {
        const TVOZBaseFieldType text = IsText(a) ? a : b;
        const TVOZBaseFieldType other = IsText(a) ? b : a;
        // A text met with any other type takes the text's type, except that for a comparison a
        // date kind wins.
        return IsDateKind(other) && ForCompare ? other : text;
    }
    if (IsInt(a) && IsInt(b)) {
        // With the same signedness, the wider type wins. With mixed signedness, the result is
        // signed, at twice the unsigned width or the signed width if that is larger:
        // bftSignedInt16 with bftUnsignedInt32 gives bftSignedInt64, and bftSignedInt32 with
        // bftUnsignedInt8 gives bftSignedInt32.
        if (IsSignedInt(a) == IsSignedInt(b)) return IntBits(a) >= IntBits(b) ? a : b;
        const TVOZBaseFieldType s = IsSignedInt(a) ? a : b;
        const TVOZBaseFieldType u = IsSignedInt(a) ? b : a;
        return SignedOfBits(std::max(IntBits(s), 2 * IntBits(u)));
    }
    // The result is the later of the two in enum order within bftSingle to bftExtended.
    if (IsFloat(a) && IsFloat(b)) return std::max(a, b);
    if ((IsInt(a) && IsFloat(b)) || (IsFloat(a) && IsInt(b))) return IsFloat(a) ? a : b;
    if (a == bftCurrency || b == bftCurrency) {
        const TVOZBaseFieldType other = a == bftCurrency ? b : a;
        if (other == bftCurrency || IsInt(other)) return bftCurrency;
        // The order of the arguments decides: (bftCurrency, bftDouble) gives bftDouble, and
        // (bftDouble, bftCurrency) gives bftCurrency.
        if (IsFloat(other)) return a == bftCurrency ? b : bftCurrency;  // the side decides
        return bftUnknown;
    }
    if (a == bftLogical || b == bftLogical) {
        const TVOZBaseFieldType other = a == bftLogical ? b : a;
        if (other == bftLogical) return bftLogical;
        // A logical met with a number takes the number's type.
        if (IsInt(other) || IsFloat(other)) return other;
        return bftUnknown;
    }
    // Dates and times among themselves and with numbers.
    if (IsDateKind(a) && IsDateKind(b)) return a == b ? a : bftDateTime;
    // A date kind met with a number keeps the date kind: bftDate with bftSignedInt32 gives
    // bftDate.
    return IsDateKind(a) ? a : b;
}

// The common type is worked out on base types. When it equals one side's base type, that side's
// advanced type is returned as it is, preferring a when both match; otherwise the base type is
// mapped back.
TVOZAdvancedFieldType GetCommonDataType(TVOZAdvancedFieldType a, TVOZAdvancedFieldType b, bool ForCompare) {
    const TVOZBaseFieldType ba = AdvancedFieldTypeToBaseFieldType(a);
    const TVOZBaseFieldType bb = AdvancedFieldTypeToBaseFieldType(b);
    const TVOZBaseFieldType c = GetCommonDataType(ba, bb, ForCompare);
    if (c == ba) return a;
    if (c == bb) return b;
    return BaseFieldTypeToAdvancedFieldType(c);
}

// ---------------------------------------------------------------------------
// Casts

void* CastToNewBuffer(const void* Buffer, int32_t DataSize, TVOZBaseFieldType DataType,
                      TVOZBaseFieldType NewDataType, int32_t& NewDataSize) {
    // A pair with no cast raises E30052 before any work is done. Any std::exception during the
    // conversion, such as a parse failure or an overflow, becomes E30051 naming both types.
    if (!CastExists(DataType, NewDataType))
        throw EVOZException::Fmt(err::E30052, BftToStr(DataType), BftToStr(NewDataType));
    try {
        return Convert(Buffer, DataSize, DataType, NewDataType, NewDataSize);
    } catch (const std::exception&) {
        throw EVOZException::Fmt(err::E30051, BftToStr(DataType), BftToStr(NewDataType));
    }
}

// This form is for callers that do not need the size of the new buffer.
void* CastToNewBuffer(const void* Buffer, int32_t DataSize, TVOZBaseFieldType DataType,
                      TVOZBaseFieldType NewDataType) {
    int32_t size;
    return CastToNewBuffer(Buffer, DataSize, DataType, NewDataType, size);
}

}  // namespace voz
