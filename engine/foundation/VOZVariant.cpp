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
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

// ---------------------------------------------------------------------------
// Type classes

bool IsText(TVOZBaseFieldType t) { return t >= bftChar && t <= bftWideVarchar; }
bool IsWideTextType(TVOZBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar; }
bool Is8BitSource(TVOZBaseFieldType t) { return t == bftChar || t == bftVarchar || t == bftClob; }
bool IsWideSource(TVOZBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar || t == bftWideClob; }
bool IsTextSource(TVOZBaseFieldType t) { return Is8BitSource(t) || IsWideSource(t); }
bool IsClob(TVOZBaseFieldType t) { return t == bftClob || t == bftWideClob; }
bool IsInt(TVOZBaseFieldType t) { return t >= bftSignedInt8 && t <= bftUnsignedInt32; }
bool IsSignedInt(TVOZBaseFieldType t) { return t >= bftSignedInt8 && t <= bftSignedInt64; }
bool IsFloat(TVOZBaseFieldType t) { return t >= bftSingle && t <= bftExtended; }
bool IsDateKind(TVOZBaseFieldType t) { return t >= bftDate && t <= bftDateTime; }

int IntBits(TVOZBaseFieldType t) {
    switch (t) {
        case bftSignedInt8: case bftUnsignedInt8: return 8;
        case bftSignedInt16: case bftUnsignedInt16: return 16;
        case bftSignedInt32: case bftUnsignedInt32: return 32;
        default: return 64;
    }
}

TVOZBaseFieldType SignedOfBits(int bits) {
    return bits <= 8 ? bftSignedInt8 : bits <= 16 ? bftSignedInt16 : bits <= 32 ? bftSignedInt32 : bftSignedInt64;
}

// Size in memory of a fixed-size type.
int32_t FixedSize(TVOZBaseFieldType t) { return GetDataSizeInMemory(t, 0); }

// The types whose every value has the size FixedSize.
bool HasFixedSize(TVOZBaseFieldType t) {
    return IsInt(t) || IsFloat(t) || IsDateKind(t) || t == bftLogical || t == bftCurrency;
}

// A buffer of MemoryManager() that goes back to it when the holder ends.
struct MemFree {
    void operator()(void* p) const {
        if (p) MemoryManager().FreeAndNillMem(p);
    }
};
using MemPtr = std::unique_ptr<void, MemFree>;

// ---------------------------------------------------------------------------
// Reading values from raw (possibly unaligned) buffers

// A size of 0 or more bounds the text (a value of size 0 is empty); only -1
// (unknown) reads up to the terminating zero.
std::string ReadText8(const void* p, int32_t size) {
    const char* s = static_cast<const char*>(p);
    if (size >= 0) return std::string(s, strnlen(s, static_cast<size_t>(size)));
    return std::string(s);
}

std::u16string ReadWide(const void* p, int32_t size) {
    const auto* b = static_cast<const uint8_t*>(p);
    const size_t limit = size >= 0 ? static_cast<size_t>(size) / 2 : SIZE_MAX;
    std::u16string out;
    for (size_t i = 0; i < limit; ++i) {
        const char16_t c = rtl::LoadU16(b + 2 * i);
        if (c == 0) break;
        out += c;
    }
    return out;
}

// A value of a text, CLOB or byte-string type whose terminating zero lies
// within its size, for the routines that read such values up to the zero
// and have no size to stop at (the comparison). A value already terminated
// is returned as it is; otherwise a terminated copy, which Holder keeps.
// CLOB bytes, and bytes read from a file, need not be terminated.
const void* TerminatedWithin(const void* p, int32_t size, TVOZBaseFieldType t, MemPtr& Holder) {
    if (!p || size < 0) return p;
    const auto* b = static_cast<const uint8_t*>(p);
    if (IsWideSource(t)) {
        const size_t units = static_cast<size_t>(size) / 2;
        for (size_t i = 0; i < units; ++i)
            if (rtl::LoadU16(b + 2 * i) == 0) return p;
        Holder.reset(MemoryManager().GetMem(static_cast<int64_t>(units + 1) * 2));
        std::memcpy(Holder.get(), p, units * 2);
        std::memset(static_cast<uint8_t*>(Holder.get()) + units * 2, 0, 2);
        return Holder.get();
    }
    if (!Is8BitSource(t) && t != bftBytes) return p;
    if (std::memchr(p, 0, static_cast<size_t>(size))) return p;
    Holder.reset(MemoryManager().GetMem(int64_t{size} + 1));
    std::memcpy(Holder.get(), p, static_cast<size_t>(size));
    static_cast<uint8_t*>(Holder.get())[size] = 0;
    return Holder.get();
}

// Integers widened to 64 bits: sign extension from a signed type, zero
// extension from an unsigned one.
int64_t ReadInt(const void* p, TVOZBaseFieldType t) {
    switch (t) {
        case bftSignedInt8: return rtl::LoadLE<int8_t>(p);
        case bftSignedInt16: return rtl::LoadI16(p);
        case bftSignedInt32: return rtl::LoadI32(p);
        case bftSignedInt64: return rtl::LoadI64(p);
        case bftUnsignedInt8: return rtl::LoadLE<uint8_t>(p);
        case bftUnsignedInt16: return rtl::LoadU16(p);
        case bftUnsignedInt32: return rtl::LoadU32(p);
        default: return 0;
    }
}

long double LoadExtended(const void* p) {
    long double v = 0;
    std::memcpy(&v, p, 10);
    return v;
}

long double ReadFloat(const void* p, TVOZBaseFieldType t) {
    switch (t) {
        case bftSingle: return rtl::LoadLE<float>(p);
        case bftDouble: case bftCurrency: return rtl::LoadF64(p);
        default: return LoadExtended(p);
    }
}

TVOZDateTime ReadDateTime(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {rtl::LoadI32(b), rtl::LoadI32(b + 4)};
}

// The low bits of v in the integer type t, stored into 8 bytes.
void CutInt(int64_t v, TVOZBaseFieldType t, uint8_t* out) {
    const auto u = static_cast<uint64_t>(v);
    std::memcpy(out, &u, static_cast<size_t>(IntBits(t) / 8));
}

// Truncation toward zero of a floating value that must fit 64 bits; NaN
// and values outside raise, before any conversion is attempted.
int64_t TruncToInt64(long double v) {
    if (!(v > -9223372036854775809.0L && v < 9223372036854775808.0L))
        throw rtl::EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(std::trunc(v));
}

int32_t TruncToInt32(long double v) {
    const int64_t r = TruncToInt64(v);
    if (r < INT32_MIN || r > INT32_MAX) throw rtl::EIntOverflow("Integer overflow");
    return static_cast<int32_t>(r);
}

// A finite value that the narrower type cannot hold is an overflow.
float NarrowToSingle(long double v) {
    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) throw rtl::EOverflow("Floating point overflow");
    return static_cast<float>(v);
}

double NarrowToDouble(long double v) {
    if (std::isfinite(v) && std::fabs(v) > DBL_MAX) throw rtl::EOverflow("Floating point overflow");
    return static_cast<double>(v);
}

int64_t ParseInt(const std::string& s, bool sixtyFour) {
    int64_t v;
    if (!rtl::TryStrToInt(s, v) || (!sixtyFour && (v < INT32_MIN || v > INT32_MAX)))
        throw rtl::EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

std::string UpperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// ---------------------------------------------------------------------------
// The conversions

// Whether a cast from a to b exists.
bool CastExists(TVOZBaseFieldType a, TVOZBaseFieldType b) {
    const bool toText = IsText(b), toNumber = IsInt(b) || IsFloat(b);
    if (IsTextSource(a)) return toText || toNumber || IsDateKind(b) || b == bftBlob || b == bftLogical || b == bftCurrency;
    if (IsInt(a) || IsFloat(a) || IsDateKind(a)) return toText || toNumber || IsDateKind(b) || b == bftLogical || b == bftCurrency;
    if (a == bftLogical) return toText || toNumber || b == bftLogical;
    if (a == bftCurrency) return toText || toNumber || b == bftLogical || b == bftCurrency;
    return false;
}

void* NewValueBuffer(TVOZBaseFieldType t, const void* value, int32_t& size) {
    void* buffer = nullptr;
    AllocMemAndSetData(t, value, buffer, size);
    return buffer;
}

void* NewRawBuffer(const void* bytes, size_t n, int32_t& size) {
    void* buffer = MemoryManager().GetMem(static_cast<int64_t>(n));
    std::memcpy(buffer, bytes, n);
    size = static_cast<int32_t>(n);
    return buffer;
}

// The source as an 8-bit text (for the conversions that parse texts).
std::string SourceText8(const void* p, int32_t size, TVOZBaseFieldType t) {
    if (IsWideSource(t)) return rtl::WideToCp1256(ReadWide(p, size));
    return ReadText8(p, size);
}

// The text of a non-text source, in the fixed format settings.
std::string NumberText(const void* p, TVOZBaseFieldType t) {
    if (IsSignedInt(t)) return std::to_string(ReadInt(p, t));
    if (IsInt(t)) return std::to_string(static_cast<uint64_t>(ReadInt(p, t)));
    // A single is widened first, so its text shows its binary value.
    if (IsFloat(t)) return rtl::FloatToStr(ReadFloat(p, t));
    switch (t) {
        case bftDate: {
            const int32_t d = rtl::LoadI32(p);
            return d == DATE_IS_NULL ? std::string() : rtl::DateToStr(VOZDateToDate(d));
        }
        case bftTime: {
            const int32_t m = rtl::LoadI32(p);
            return m == 0 ? std::string() : rtl::TimeToStr(VOZTimeToTime(m));
        }
        case bftDateTime: {
            const TVOZDateTime x = ReadDateTime(p);
            if (x.Date == DATE_IS_NULL && x.Time == 0) return std::string();
            return rtl::DateTimeToStr(VOZDateTimeToDateTime(x));
        }
        case bftLogical: return rtl::LoadU16(p) != 0 ? "True" : "False";
        case bftCurrency: return rtl::CurrToStr(rtl::LoadF64(p));
        default: throw rtl::EConvertError("no text form");
    }
}

// A text parsed as an engine date-time. The ISO forms are tried only for
// the 8-bit text types.
rtl::TDateTime ParseDateText(const std::string& s, TVOZBaseFieldType src, TVOZBaseFieldType target) {
    rtl::TDateTime v;
    const bool iso = src == bftChar || src == bftVarchar;
    if (target == bftTime) {
        if (iso && ISOTimeStrToTime(std::string_view(s), v)) return v;
        return rtl::StrToTime(s);
    }
    if (iso && ISOTimeStampStrToDateTime(std::string_view(s), v)) return v;
    if (iso && ISODateStrToDate(std::string_view(s), v)) return v;
    return target == bftDate ? rtl::StrToDate(s) : rtl::StrToDateTime(s);
}

void* Convert(const void* p, int32_t dataSize, TVOZBaseFieldType src, TVOZBaseFieldType dst, int32_t& newSize) {
    if (!p) throw rtl::EConvertError("no value");
    if (!IsTextSource(src) && dataSize >= 0 && dataSize < FixedSize(src)) throw rtl::EConvertError("value too short");

    // A source of the target's own type is copied.
    if (src == dst) {
        if (src == bftChar || src == bftVarchar) return NewValueBuffer(dst, ReadText8(p, dataSize).c_str(), newSize);
        if (IsWideTextType(src)) return NewValueBuffer(dst, ReadWide(p, dataSize).c_str(), newSize);
        return NewRawBuffer(p, static_cast<size_t>(FixedSize(src)), newSize);
    }

    // Texts.
    if (dst == bftChar || dst == bftVarchar) {
        if (src == bftClob && dataSize >= 1) {
            // A CLOB of known size is taken whole, zero bytes included.
            void* buffer = MemoryManager().GetMem(int64_t{dataSize} + 1);
            std::memcpy(buffer, p, static_cast<size_t>(dataSize));
            static_cast<uint8_t*>(buffer)[dataSize] = 0;
            newSize = dataSize + 1;
            return buffer;
        }
        std::string s = IsTextSource(src) ? SourceText8(p, dataSize, src) : NumberText(p, src);
        return NewValueBuffer(dst, s.c_str(), newSize);
    }
    if (dst == bftWideChar || dst == bftWideVarchar) {
        std::u16string w;
        if (IsWideSource(src)) w = ReadWide(p, dataSize);
        else if (Is8BitSource(src)) w = rtl::Cp1256ToWide(ReadText8(p, dataSize));
        else w = rtl::Cp1256ToWide(NumberText(p, src));
        return NewValueBuffer(dst, w.c_str(), newSize);
    }
    if (dst == bftBlob) {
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
        if (IsTextSource(src)) v = ParseInt(SourceText8(p, dataSize, src), dst == bftSignedInt64 && !IsClob(src));
        else if (IsInt(src)) v = ReadInt(p, src);
        else if (IsFloat(src) || src == bftCurrency) v = TruncToInt64(ReadFloat(p, src));
        else if (src == bftDate || src == bftTime) v = rtl::LoadI32(p);
        else if (src == bftDateTime) v = ReadDateTime(p).Date;
        else v = rtl::LoadU16(p) != 0 ? 1 : 0;  // bftLogical
        uint8_t out[8];
        CutInt(v, dst, out);
        return NewValueBuffer(dst, out, newSize);
    }

    // Floating types and currency.
    if (IsFloat(dst) || dst == bftCurrency) {
        long double v;
        if (IsTextSource(src)) {
            const std::string s = SourceText8(p, dataSize, src);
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
            v = static_cast<long double>(x.Date == DATE_IS_NULL ? 0 : x.Date) + x.Time / 86400000.0L;
            if (dst == bftCurrency) v = rtl::RoundToCurrency(v);
        } else {
            v = rtl::LoadU16(p) != 0 ? 1 : 0;  // bftLogical
        }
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
            v = dst == bftDate ? DateToVOZDate(t) : TimeToVOZTime(t);
        } else if (IsInt(src)) {
            v = static_cast<int32_t>(static_cast<uint32_t>(ReadInt(p, src)));
        } else if (IsFloat(src)) {
            const long double f = ReadFloat(p, src);
            v = dst == bftDate ? TruncToInt32(f) : static_cast<int32_t>(TruncToInt64(f) % VOZMSecsPerDay);
        } else if (src == bftDateTime) {
            const TVOZDateTime x = ReadDateTime(p);
            v = dst == bftDate ? x.Date : x.Time;
        } else {
            const int32_t n = rtl::LoadI32(p);  // the other of bftDate, bftTime
            v = dst == bftTime ? n % VOZMSecsPerDay : n;
        }
        return NewValueBuffer(dst, &v, newSize);
    }
    if (dst == bftDateTime) {
        TVOZDateTime x{0, 0};
        if (IsTextSource(src)) {
            x = DateTimeToVOZDateTime(ParseDateText(SourceText8(p, dataSize, src), src, dst));
        } else if (IsInt(src)) {
            x.Date = static_cast<int32_t>(static_cast<uint32_t>(ReadInt(p, src)));
        } else if (IsFloat(src)) {
            const long double f = ReadFloat(p, src);
            x.Date = TruncToInt32(f);
            x.Time = static_cast<int32_t>(std::trunc((f - std::trunc(f)) * VOZMSecsPerDay));
        } else if (src == bftDate) {
            x.Date = rtl::LoadI32(p);
        } else {  // bftTime
            x.Date = DATE_IS_NULL;
            x.Time = rtl::LoadI32(p);
        }
        uint8_t out[8];
        rtl::StoreI32(out, x.Date);
        rtl::StoreI32(out + 4, x.Time);
        return NewValueBuffer(dst, out, newSize);
    }

    // bftLogical
    bool b;
    if (IsTextSource(src)) {
        const std::string s = UpperAscii(SourceText8(p, dataSize, src));
        b = s == "1" || s == "TRUE";
    } else if (IsInt(src)) {
        b = ReadInt(p, src) != 0;
    } else if (IsFloat(src) || src == bftCurrency) {
        b = ReadFloat(p, src) != 0;
    } else if (src == bftDate) {
        b = rtl::LoadI32(p) != DATE_IS_NULL;
    } else if (src == bftTime) {
        b = rtl::LoadI32(p) != 0;
    } else {  // bftDateTime
        const TVOZDateTime x = ReadDateTime(p);
        b = !(x.Date == DATE_IS_NULL && x.Time == 0);
    }
    const uint16_t out = b ? 0xFFFF : 0;
    return NewValueBuffer(dst, &out, newSize);
}

// ---------------------------------------------------------------------------
// Comparison in one type

template <class T>
TVOZCompareResult Order(T a, T b) {
    return a < b ? cmprLower : b < a ? cmprGreater : cmprEqual;
}

// NaN has no place among numbers: "equal" to every one of them, it would
// make the order intransitive (1 = NaN, NaN = 2, 1 < 2) and misplace keys in
// a tree or a sort. It orders before every number, as index keys do, and
// equals NaN. v != v also catches the 10-byte encodings the FPU does not
// order.
TVOZCompareResult OrderFloats(long double a, long double b) {
    const bool nanA = !(a == a), nanB = !(b == b);
    if (nanA || nanB) return nanA == nanB ? cmprEqual : nanA ? cmprLower : cmprGreater;
    return Order(a, b);
}

TVOZCompareResult CompareInType(const void* p1, const void* p2, TVOZBaseFieldType t, int32_t partial, bool ignoreCase) {
    switch (t) {
        case bftChar: case bftVarchar: case bftBytes:
            return CompareAnsiStrings(ReadText8(p1, -1), ReadText8(p2, -1), ignoreCase, partial);
        case bftWideChar: case bftWideVarchar:
            return CompareWideStrings(ReadWide(p1, -1), ReadWide(p2, -1), ignoreCase, partial);
        case bftSignedInt8: case bftSignedInt16: case bftSignedInt32: case bftSignedInt64:
            return Order(ReadInt(p1, t), ReadInt(p2, t));
        case bftUnsignedInt8: case bftUnsignedInt16: case bftUnsignedInt32:
            return Order(static_cast<uint64_t>(ReadInt(p1, t)), static_cast<uint64_t>(ReadInt(p2, t)));
        case bftDate: case bftTime:
            return Order(rtl::LoadI32(p1), rtl::LoadI32(p2));
        case bftDateTime: {
            const TVOZDateTime a = ReadDateTime(p1), b = ReadDateTime(p2);
            return a.Date != b.Date ? Order(a.Date, b.Date) : Order(a.Time, b.Time);
        }
        case bftSingle: case bftDouble: case bftExtended: case bftCurrency:
            return OrderFloats(ReadFloat(p1, t), ReadFloat(p2, t));
        case bftLogical:
            return Order(rtl::LoadU16(p1) != 0, rtl::LoadU16(p2) != 0);
        default:
            throw EVOZException::Fmt(err::E30047, BftToStr(t));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Common type

TVOZBaseFieldType GetCommonDataType(TVOZBaseFieldType a, TVOZBaseFieldType b, bool ForCompare) {
    auto meetsNothing = [](TVOZBaseFieldType t) {
        return t == bftUnknown || t == bftBlob || t == bftBytes || t == bftVarBytes || t == bftBFile ||
               t > bftBFile;
    };
    if (meetsNothing(a) || meetsNothing(b)) return bftUnknown;

    if (IsText(a) && IsText(b)) {
        if (a == bftWideVarchar || b == bftWideVarchar) return bftWideVarchar;
        if (a == bftWideChar || b == bftWideChar) return bftWideChar;
        if (a == bftVarchar || b == bftVarchar) return bftVarchar;
        return bftChar;
    }
    if (IsClob(a) || IsClob(b)) {
        if (IsClob(a) && IsClob(b)) return a == bftClob && b == bftClob ? bftChar : bftWideChar;
        const TVOZBaseFieldType clob = IsClob(a) ? a : b;
        const TVOZBaseFieldType other = IsClob(a) ? b : a;
        if (!IsText(other)) return bftUnknown;
        if (clob == bftClob) return other;
        return other == bftChar || other == bftWideChar ? bftWideChar : bftWideVarchar;
    }
    if (IsText(a) || IsText(b)) {
        const TVOZBaseFieldType text = IsText(a) ? a : b;
        const TVOZBaseFieldType other = IsText(a) ? b : a;
        return IsDateKind(other) && ForCompare ? other : text;
    }
    if (IsInt(a) && IsInt(b)) {
        if (IsSignedInt(a) == IsSignedInt(b)) return IntBits(a) >= IntBits(b) ? a : b;
        const TVOZBaseFieldType s = IsSignedInt(a) ? a : b;
        const TVOZBaseFieldType u = IsSignedInt(a) ? b : a;
        return SignedOfBits(std::max(IntBits(s), 2 * IntBits(u)));
    }
    if (IsFloat(a) && IsFloat(b)) return std::max(a, b);
    if ((IsInt(a) && IsFloat(b)) || (IsFloat(a) && IsInt(b))) return IsFloat(a) ? a : b;
    if (a == bftCurrency || b == bftCurrency) {
        const TVOZBaseFieldType other = a == bftCurrency ? b : a;
        if (other == bftCurrency || IsInt(other)) return bftCurrency;
        if (IsFloat(other)) return a == bftCurrency ? b : bftCurrency;  // the side decides
        return bftUnknown;
    }
    if (a == bftLogical || b == bftLogical) {
        const TVOZBaseFieldType other = a == bftLogical ? b : a;
        if (other == bftLogical) return bftLogical;
        if (IsInt(other) || IsFloat(other)) return other;
        return bftUnknown;
    }
    // Dates and times among themselves and with numbers.
    if (IsDateKind(a) && IsDateKind(b)) return a == b ? a : bftDateTime;
    return IsDateKind(a) ? a : b;
}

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
    if (!CastExists(DataType, NewDataType))
        throw EVOZException::Fmt(err::E30052, BftToStr(DataType), BftToStr(NewDataType));
    try {
        return Convert(Buffer, DataSize, DataType, NewDataType, NewDataSize);
    } catch (const std::exception&) {
        throw EVOZException::Fmt(err::E30051, BftToStr(DataType), BftToStr(NewDataType));
    }
}

void* CastToNewBuffer(const void* Buffer, int32_t DataSize, TVOZBaseFieldType DataType,
                      TVOZBaseFieldType NewDataType) {
    int32_t size;
    return CastToNewBuffer(Buffer, DataSize, DataType, NewDataType, size);
}

// ---------------------------------------------------------------------------
// Comparison

TVOZCompareResult CompareValueBuffers(const void* Buffer1, const void* Buffer2, TVOZBaseFieldType BaseFieldType1,
                                      TVOZBaseFieldType BaseFieldType2, bool IsField1Null, bool IsField2Null,
                                      int32_t PartialCompareLength, bool IgnoreCase, uint32_t /*LocaleID*/) {
    if (IsField1Null && IsField2Null) return cmprBothNull;
    if (IsField1Null) return cmprLeftNull;
    if (IsField2Null) return cmprRightNull;

    // Keys of one index meet here with one type: compared in place.
    if (BaseFieldType1 == BaseFieldType2 && !IsClob(BaseFieldType1)) {
        if (!Buffer1 || !Buffer2) throw EVOZException(err::E30140);
        return CompareInType(Buffer1, Buffer2, BaseFieldType1, PartialCompareLength, IgnoreCase);
    }
    const TVOZBaseFieldType common = GetCommonDataType(BaseFieldType1, BaseFieldType2, true);
    if (common == bftUnknown)
        throw EVOZException::Fmt(err::E30044, BftToStr(BaseFieldType1), BftToStr(BaseFieldType2));
    if (!Buffer1 || !Buffer2) throw EVOZException(err::E30140);
    MemPtr temp1, temp2;
    if (BaseFieldType1 != common) temp1.reset(CastToNewBuffer(Buffer1, -1, BaseFieldType1, common));
    if (BaseFieldType2 != common) temp2.reset(CastToNewBuffer(Buffer2, -1, BaseFieldType2, common));
    return CompareInType(temp1 ? temp1.get() : Buffer1, temp2 ? temp2.get() : Buffer2, common, PartialCompareLength,
                         IgnoreCase);
}

int32_t CompareValueBuffersForOrder(const void* Buffer1, const void* Buffer2, TVOZBaseFieldType BaseFieldType1,
                                    TVOZBaseFieldType BaseFieldType2, bool IsField1Null, bool IsField2Null,
                                    int32_t PartialCompareLength, bool IgnoreCase, uint32_t LocaleID) {
    switch (CompareValueBuffers(Buffer1, Buffer2, BaseFieldType1, BaseFieldType2, IsField1Null, IsField2Null,
                                PartialCompareLength, IgnoreCase, LocaleID)) {
        case cmprLower: case cmprLeftNull: return -1;
        case cmprGreater: case cmprRightNull: return 1;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// TVOZVariant: state

TVOZVariant::TVOZVariant(TVOZBaseFieldType DataType) : FDataType(DataType) {}

TVOZVariant::~TVOZVariant() { Clear(bftUnknown); }

void TVOZVariant::Clear(TVOZBaseFieldType DataType) {
    if (FPData && !FIsDataLinked) MemoryManager().FreeAndNillMem(FPData);
    FPData = nullptr;
    FDataSize = 0;
    FIsNull = true;
    FIsDataLinked = false;
    FDataType = DataType;
}

void TVOZVariant::SetNull(TVOZBaseFieldType) { FIsNull = true; }

void TVOZVariant::TakeBuffer(void* Buffer, int32_t Size) {
    if (FPData && !FIsDataLinked) MemoryManager().FreeAndNillMem(FPData);
    FPData = Buffer;
    FDataSize = Size;
    FIsDataLinked = false;
    FIsNull = Buffer == nullptr;
}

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
    void* buffer = CastToNewBuffer(FPData, FDataSize, FDataType, NewDataType, size);
    TakeBuffer(buffer, size);
    FDataType = NewDataType;
}

void TVOZVariant::Assign(const TVOZVariant& Source, bool CopyDataFlag) {
    if (&Source == this) {
        if (CopyDataFlag && FIsDataLinked && FPData) SetData(FPData, FDataSize, FDataType, true);
        return;
    }
    // A link to bytes this box owns would dangle once they are freed below:
    // those are copied instead.
    if (!CopyDataFlag && OwnsBytesAt(Source.FPData)) CopyDataFlag = true;
    // Copy before clearing: Source may link into this box's own bytes.
    MemPtr copy;
    if (CopyDataFlag && !Source.GetIsNull() && Source.FDataSize > 0) {
        copy.reset(MemoryManager().GetMem(Source.FDataSize));
        std::memcpy(copy.get(), Source.FPData, static_cast<size_t>(Source.FDataSize));
    }
    Clear(Source.FDataType);
    FDataSize = Source.FDataSize;
    FIsNull = Source.FIsNull;
    FIsDataLinked = !CopyDataFlag;
    if (Source.GetIsNull()) return;
    FPData = CopyDataFlag ? copy.release() : Source.FPData;
    if (!FPData) FDataSize = 0;
}

bool TVOZVariant::OwnsBytesAt(const void* p) const {
    if (!p || !FPData || FIsDataLinked) return false;
    const auto* b = static_cast<const uint8_t*>(FPData);
    const auto* q = static_cast<const uint8_t*>(p);
    return std::less_equal<>()(b, q) && std::less<>()(q, b + std::max(FDataSize, 1));
}

void TVOZVariant::SetData(void* Buffer, int32_t Size, TVOZBaseFieldType DataType, bool CopyDataFlag) {
    // Bytes this box owns are freed below: a link to them becomes a copy.
    if (!CopyDataFlag && OwnsBytesAt(Buffer)) CopyDataFlag = true;
    if (!CopyDataFlag) {
        Clear(DataType);
        FPData = Buffer;
        FIsDataLinked = true;
    } else if (FPData && !FIsDataLinked && FDataSize == Size && Size > 0 && Buffer) {
        std::memmove(FPData, Buffer, static_cast<size_t>(Size));
    } else {
        MemPtr copy;
        if (Size > 0 && Buffer) {
            copy.reset(MemoryManager().GetMem(Size));
            std::memcpy(copy.get(), Buffer, static_cast<size_t>(Size));
        }
        Clear(DataType);
        FPData = copy.release();
    }
    FDataType = DataType;
    FDataSize = FPData ? Size : 0;
    FIsNull = false;
}

bool TVOZVariant::CopyDataToAddress(void* Buffer, int32_t MaxSize) const {
    if (GetIsNull()) return false;
    if (MaxSize != -1 && MaxSize < FDataSize) throw EVOZException(err::E20056);
    if (IsText(FDataType) && FDataSize <= 1) return false;
    std::memcpy(Buffer, FPData, static_cast<size_t>(FDataSize));
    return true;
}

int32_t TVOZVariant::StrLen() const {
    if (GetIsNull() || !IsText(FDataType)) return -1;
    return IsWideTextType(FDataType) ? FDataSize / 2 - 1 : FDataSize - 1;
}

bool TVOZVariant::IsNumericDataType() const { return IsNumericFieldType(FDataType); }
bool TVOZVariant::IsStringDataType() const { return IsStringFieldType(FDataType); }
bool TVOZVariant::IsWideStringDataType() const { return IsWideStringFieldType(FDataType); }
bool TVOZVariant::IsBlobDataType() const { return IsBLOBFieldType(FDataType); }
bool TVOZVariant::IsDateTimeDataType() const { return IsDateTimeFieldType(FDataType); }

// ---------------------------------------------------------------------------
// TVOZVariant: typed access

void TVOZVariant::SetTypedValue(TVOZBaseFieldType T, const void* Value, int32_t Size) {
    // The same fixed-size type in an owned buffer of that size: overwritten
    // in place.
    if (FDataType == T && FPData && !FIsDataLinked && !IsText(T) && FDataSize == FixedSize(T)) {
        std::memcpy(FPData, Value, static_cast<size_t>(Size));
        FIsNull = false;
        return;
    }
    Clear(FDataType);
    if (FDataType == bftUnknown) FDataType = T;
    if (T == bftVarchar && static_cast<const char*>(Value)[0] == 0) return;
    if (T == bftWideVarchar && rtl::LoadU16(Value) == 0) return;
    int32_t size = 0;
    void* buffer = FDataType == T ? NewValueBuffer(T, Value, size) : CastToNewBuffer(Value, Size, T, FDataType, size);
    TakeBuffer(buffer, size);
}

void* TVOZVariant::GetTypedValue(TVOZBaseFieldType T, int32_t& Size) const {
    return CastToNewBuffer(FPData, FDataSize, FDataType, T, Size);
}

template <class R>
R TVOZVariant::GetFixed(TVOZBaseFieldType T) const {
    if (GetIsNull()) throw EVOZException(err::E30016);
    if (FDataType == T) {
        if (FDataSize < FixedSize(T)) throw EVOZException::Fmt(err::E30051, BftToStr(T), BftToStr(T));
        R r{};
        std::memcpy(&r, FPData, static_cast<size_t>(FixedSize(T)));
        return r;
    }
    int32_t size = 0;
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
    const auto raw = GetFixed<uint64_t>(bftDateTime);
    return ReadDateTime(&raw);
}
rtl::TDateTime TVOZVariant::GetDataAsTDate() const { return VOZDateToDate(GetDataAsVOZDate()); }
rtl::TDateTime TVOZVariant::GetDataAsTTime() const { return VOZTimeToTime(GetDataAsVOZTime()); }
rtl::TDateTime TVOZVariant::GetDataAsTDateTime() const { return VOZDateTimeToDateTime(GetDataAsVOZDateTime()); }
bool TVOZVariant::GetDataAsBoolean() const { return GetFixed<uint16_t>(bftLogical) != 0; }
double TVOZVariant::GetDataAsCurrency() const { return GetFixed<double>(bftCurrency); }

std::string TVOZVariant::GetDataAsAnsiString() const {
    if (GetIsNull()) return std::string();
    if (FDataType == bftVarchar || FDataType == bftChar) return ReadText8(FPData, FDataSize);
    int32_t size = 0;
    MemPtr converted(GetTypedValue(bftVarchar, size));
    return std::string(static_cast<const char*>(converted.get()), static_cast<size_t>(size > 0 ? size - 1 : 0));
}

std::u16string TVOZVariant::GetDataAsWideString() const {
    if (GetIsNull()) return std::u16string();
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
void TVOZVariant::SetDataAsExtended(long double Value) { SetTypedValue(bftExtended, &Value, 10); }
void TVOZVariant::SetDataAsVOZDate(int32_t Value) { SetTypedValue(bftDate, &Value, 4); }
void TVOZVariant::SetDataAsVOZTime(int32_t Value) { SetTypedValue(bftTime, &Value, 4); }
void TVOZVariant::SetDataAsVOZDateTime(const TVOZDateTime& Value) {
    uint8_t raw[8];
    rtl::StoreI32(raw, Value.Date);
    rtl::StoreI32(raw + 4, Value.Time);
    SetTypedValue(bftDateTime, raw, 8);
}
void TVOZVariant::SetDataAsTDate(rtl::TDateTime Value) { SetDataAsVOZDate(DateToVOZDate(Value)); }
void TVOZVariant::SetDataAsTTime(rtl::TDateTime Value) { SetDataAsVOZTime(TimeToVOZTime(Value)); }
void TVOZVariant::SetDataAsTDateTime(rtl::TDateTime Value) { SetDataAsVOZDateTime(DateTimeToVOZDateTime(Value)); }
void TVOZVariant::SetDataAsBoolean(bool Value) {
    const uint16_t raw = Value ? 0xFFFF : 0;
    SetTypedValue(bftLogical, &raw, 2);
}
void TVOZVariant::SetDataAsCurrency(double Value) { SetTypedValue(bftCurrency, &Value, 8); }

void TVOZVariant::SetDataAsAnsiString(const std::string& Value) {
    SetTypedValue(bftVarchar, Value.c_str(), static_cast<int32_t>(Value.size() + 1));
}

void TVOZVariant::SetDataAsWideString(const std::u16string& Value) {
    SetTypedValue(bftWideVarchar, Value.c_str(), static_cast<int32_t>((Value.size() + 1) * 2));
}

void TVOZVariant::SetDataAsVariant(const rtl::Variant& Value) {
    switch (Value.VarType()) {
        case rtl::varEmpty: case rtl::varNull: SetNull(); break;
        case rtl::varSmallint: SetAsSmallint(static_cast<int16_t>(Value.AsInt64())); break;
        case rtl::varInteger: SetAsInteger(static_cast<int32_t>(Value.AsInt64())); break;
        case rtl::varSingle: SetAsSingle(static_cast<float>(Value.AsDouble())); break;
        case rtl::varDouble: SetAsDouble(Value.AsDouble()); break;
        case rtl::varCurrency: SetAsCurrency(Value.AsDouble()); break;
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
    Clear(bftUnknown);
    uint8_t type;
    int64_t pos = Stream.Position();
    LoadDataFromStream(&type, 1, Stream, err::E10183.Code);
    // A type byte outside the enumeration is a damaged stream.
    if (type > bftBFile) throw EVOZException::Fmt(err::E10183, pos, Stream.Size(), 1, 0);
    uint8_t nullFlag;
    LoadDataFromStream(&nullFlag, 1, Stream, err::E10184.Code);
    FDataType = static_cast<TVOZBaseFieldType>(type);
    if (nullFlag != 0) return;
    uint8_t sizeBytes[4];
    LoadDataFromStream(sizeBytes, 4, Stream, err::E10185.Code);
    const int32_t size = rtl::LoadI32(sizeBytes);
    // The size is checked against what the stream holds before anything is
    // allocated for it.
    pos = Stream.Position();
    const int64_t available = Stream.Size() - pos;
    if (size < 0 || size > available) throw EVOZException::Fmt(err::E10186, pos, Stream.Size(), size, 0);
    if (size == 0) {
        FIsNull = false;  // no bytes: reads as NULL
        return;
    }
    MemPtr data(MemoryManager().GetMem(size));
    LoadDataFromStream(data.get(), size, Stream, err::E10186.Code);
    TakeBuffer(data.release(), size);
}

// ---------------------------------------------------------------------------
// TVOZVariant: arithmetic and comparison

namespace {

[[noreturn]] void DivisionError(const char* message) { throw EVOZException::Fmt(err::E30128, message); }

// A floating result that left the finite range although its operands had
// not is an overflow; a NaN made of operands that were numbers (INF - INF,
// INF * 0) is an invalid operation.
template <class F>
F CheckFinite(F r, F a, F b) {
    if (!std::isfinite(r) && std::isfinite(a) && std::isfinite(b)) throw rtl::EOverflow("Floating point overflow");
    if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) throw rtl::EInvalidOp("Invalid floating point operation");
    return r;
}

template <class F>
F FloatOp(F a, F b, char op) {
    switch (op) {
        case '+': return CheckFinite<F>(a + b, a, b);
        case '-': return CheckFinite<F>(a - b, a, b);
        case '*': return CheckFinite<F>(a * b, a, b);
        default:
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
    const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (op) {
        case '+': return static_cast<int64_t>(ua + ub);
        case '-': return static_cast<int64_t>(ua - ub);
        case '*': return static_cast<int64_t>(ua * ub);
        default:
            if (b == 0) DivisionError("Division by zero");
            if (!IsSignedInt(t) && IsInt(t)) return static_cast<int64_t>(ua / ub);
            if (b == -1) {
                if ((IntBits(t) == 32 && a == INT32_MIN) || a == INT64_MIN) DivisionError("Integer overflow");
                return static_cast<int64_t>(0 - ua);
            }
            return a / b;
    }
}

int32_t Int32Op(int32_t a, int32_t b, char op) {
    return static_cast<int32_t>(static_cast<uint32_t>(IntOp(a, b, op, bftSignedInt32)));
}

}  // namespace

void TVOZVariant::Arithmetic(const TVOZVariant& Value, char Op) {
    const TVOZNativeError& opError = Op == '+' ? err::E30124 : Op == '-' ? err::E30125 : Op == '*' ? err::E30126 : err::E30127;
    const char opText[2] = {Op, 0};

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
    const bool supported = IsInt(C) || IsFloat(C) || IsDateKind(C) || C == bftLogical || C == bftCurrency ||
                           (Op == '+' && IsText(C));
    if (!supported) throw EVOZException::Fmt(opError, opText);

    // Both operands in the common type; the box changes only when the result
    // is complete.
    MemPtr left, right;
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
        const int32_t r = Int32Op(rtl::LoadI32(a), rtl::LoadI32(b), Op);
        result = NewValueBuffer(C, &r, size);
    } else if (C == bftDateTime) {
        const TVOZDateTime x = ReadDateTime(a), y = ReadDateTime(b);
        // A date part of DATE_IS_NULL (a time met with a date) is no date:
        // it counts as 0 days, as in the cast of a date-time to a number.
        auto days = [](int32_t d) { return d == DATE_IS_NULL ? 0 : d; };
        int32_t date = Int32Op(days(x.Date), days(y.Date), Op);
        int32_t time = Int32Op(x.Time, y.Time, Op);
        if (time > VOZMSecsPerDay - 1) {
            date = static_cast<int32_t>(static_cast<uint32_t>(date) + static_cast<uint32_t>(time / VOZMSecsPerDay));
            time %= VOZMSecsPerDay;
        }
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
    TakeBuffer(result, size);
    FDataType = C;
}

void TVOZVariant::Add(const TVOZVariant& Value) { Arithmetic(Value, '+'); }
void TVOZVariant::Sub(const TVOZVariant& Value) { Arithmetic(Value, '-'); }
void TVOZVariant::Mul(const TVOZVariant& Value) { Arithmetic(Value, '*'); }

void TVOZVariant::Division(const TVOZVariant& Value) {
    try {
        Arithmetic(Value, '/');
    } catch (const EVOZException&) {
        throw;
    } catch (const std::exception& e) {
        throw EVOZException::Fmt(err::E30128, e.what());
    }
}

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
        if ((t == bftSignedInt32 && v == INT32_MIN) || (t == bftSignedInt64 && v == INT64_MIN))
            throw rtl::EIntOverflow("Integer overflow");
        uint8_t out[8];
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
        const uint16_t r = rtl::LoadU16(FPData) != 0 ? 0 : 0xFFFF;
        result = NewValueBuffer(t, &r, size);
    }
    TakeBuffer(result, size);
}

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
    const void* p1 = GetIsNull() ? FPData : TerminatedWithin(FPData, FDataSize, FDataType, copy1);
    const void* p2 =
        Value.GetIsNull() ? Value.FPData : TerminatedWithin(Value.FPData, Value.FDataSize, Value.FDataType, copy2);
    const TVOZCompareResult r =
        CompareValueBuffers(p1, p2, FDataType, Value.FDataType, GetIsNull(), Value.GetIsNull(),
                            PartialKey ? Value.StrLen() : -1, CaseInsensitive, DefaultLocaleToCompareWideStrings);
    if (TrueFalseNullLogic) return r;
    switch (r) {
        case cmprLeftNull: return cmprLower;
        case cmprRightNull: return cmprGreater;
        case cmprBothNull: return cmprEqual;
        default: return r;
    }
}

void TVOZVariant::TryToReduceWideStringToAnsiString() {
    if (!IsWideTextType(FDataType) || GetIsNull()) return;
    const std::u16string wide = GetDataAsWideString();
    std::string narrow;
    if (!rtl::TryWideToCp1256(wide, narrow) || rtl::Cp1256ToWide(narrow) != wide) return;
    Clear(bftVarchar);
    SetDataAsAnsiString(narrow);
}

}  // namespace voz
