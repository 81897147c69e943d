/*
 * Converts runtime variants to the framework's scalar types and compares them. Each conversion
 * first maps empty and NULL to a zero value, then dispatches on the variant's type group (signed,
 * unsigned, float-like, boolean, text). Text is tried against one or more parsers in a fixed
 * order, and any combination left unhandled raises EVariantError naming both types. VarSameValue
 * builds on these conversions, catching their errors where a mixed text and non-text comparison
 * simply means the values differ.
 */
#include "platform/db/DBVariants.h"

#include <cmath>
#include <limits>

#include "platform/db/DBConsts.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatSettings.h"

namespace db {

namespace {

// The message names both types through VarTypeAsText, so an unrecognised tag prints as "Unknown".
[[noreturn]] void ConvertError(rtl::TVarType from, rtl::TVarType to) {
    throw EVariantError(rtl::Format("Could not convert variant of type (%s) into type (%s)",
                                    VarTypeAsText(from), VarTypeAsText(to)));
}

// Currency and Date count as float-like in the IsFloat group below; they are read through AsDouble
// like Single and Double.
bool IsText(rtl::TVarType t) { return t == rtl::varString || t == rtl::varUString || t == rtl::varOleStr; }
bool IsSigned(rtl::TVarType t) {
    return t == rtl::varSmallint || t == rtl::varInteger || t == rtl::varShortInt || t == rtl::varInt64;
}
bool IsUnsigned(rtl::TVarType t) {
    return t == rtl::varByte || t == rtl::varWord || t == rtl::varLongWord || t == rtl::varUInt64;
}
bool IsFloat(rtl::TVarType t) {
    return t == rtl::varSingle || t == rtl::varDouble || t == rtl::varCurrency || t == rtl::varDate;
}

// An 8-bit string is taken as it is; wide strings are converted to Windows-1256 before parsing.
std::string TextOf(const Variant& V) {
    return V.VarType() == rtl::varString ? V.AsString() : rtl::WideToCp1256(V.AsWideString());
}

}  // namespace

// Empty and NULL are treated alike, and every conversion below returns its zero value for both.
bool VarIsNull(const Variant& V) { return V.IsNull() || V.IsEmpty(); }
bool VarIsArray(const Variant& V) { return V.IsArray(); }
Variant VarArrayOf(std::vector<Variant> Items) { return Variant::Array(std::move(Items)); }

std::string VarTypeAsText(rtl::TVarType T) {
    switch (T) {
        case rtl::varEmpty: return "Empty";
        case rtl::varNull: return "Null";
        case rtl::varSmallint: return "Smallint";
        case rtl::varInteger: return "Integer";
        case rtl::varSingle: return "Single";
        case rtl::varDouble: return "Double";
        case rtl::varCurrency: return "Currency";
        case rtl::varDate: return "Date";
        case rtl::varOleStr: return "OleStr";
        case rtl::varBoolean: return "Boolean";
        case rtl::varShortInt: return "ShortInt";
        case rtl::varByte: return "Byte";
        case rtl::varWord: return "Word";
        case rtl::varLongWord: return "LongWord";
        case rtl::varInt64: return "Int64";
        case rtl::varUInt64: return "UInt64";
        case rtl::varString: return "String";
        case rtl::varUString: return "UnicodeString";
        case rtl::varArray: return "Array";
    }
    return "Unknown";
}

int64_t VarAsInt64(const Variant& V) {
    const rtl::TVarType t = V.VarType();
    if (VarIsNull(V)) return 0;
    if (IsSigned(t)) return V.AsInt64();
    if (IsUnsigned(t)) {
        // Unsigned values above the int64 maximum cannot be represented and raise instead of
        // wrapping negative.
        if (V.AsUInt64() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) ConvertError(t, rtl::varInt64);
        return static_cast<int64_t>(V.AsUInt64());
    }
    // True converts to -1, matching VarAsDouble.
    if (t == rtl::varBoolean) return V.AsBoolean() ? -1 : 0;
    if (IsFloat(t)) {
        // Rounding uses the current rounding mode, ties to even by default, so 2.5 gives 2 and 3.5
        // gives 4.
        const double d = std::nearbyint(V.AsDouble());
        // Keeps the value within the int64 range, from -2^63 inclusive to 2^63 exclusive; the
        // negated form also rejects NaN, for which both comparisons are false.
        if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) ConvertError(t, rtl::varInt64);
        return static_cast<int64_t>(d);
    }
    if (IsText(t)) {
        int64_t v = 0;
        // Integer text is parsed exactly first, so large values do not lose precision through a
        // double; only non-integer text such as "7.6" falls back to the float parse and is
        // rounded, here to 8.
        if (rtl::TryStrToInt(TextOf(V), v)) return v;
        long double f = 0;
        if (rtl::TryStrToFloat(TextOf(V), f) && f >= -9.2233720368547758e18L && f < 9.2233720368547758e18L)
            return static_cast<int64_t>(std::nearbyint(static_cast<double>(f)));
    }
    ConvertError(t, rtl::varInt64);
}

// Uses the same type order as VarAsInt64, but without range checks, since every integer fits a
// double, possibly rounded.
double VarAsDouble(const Variant& V) {
    const rtl::TVarType t = V.VarType();
    if (VarIsNull(V)) return 0;
    if (IsFloat(t)) return V.AsDouble();
    if (IsSigned(t)) return static_cast<double>(V.AsInt64());
    if (IsUnsigned(t)) return static_cast<double>(V.AsUInt64());
    if (t == rtl::varBoolean) return V.AsBoolean() ? -1 : 0;
    if (IsText(t)) {
        long double f = 0;
        if (rtl::TryStrToFloat(TextOf(V), f)) return static_cast<double>(f);
        rtl::TDateTime d = 0;
        // Text that is not a number may still parse as a date and time, giving its serial value as
        // a double.
        if (rtl::TryStrToDateTime(TextOf(V), d)) return d;
    }
    ConvertError(t, rtl::varDouble);
}

// Numbers are true when non-zero; text must be "True" or "False" ignoring case, or an integer, so
// "2" is true and "yes" raises.
bool VarAsBoolean(const Variant& V) {
    const rtl::TVarType t = V.VarType();
    if (VarIsNull(V)) return false;
    if (t == rtl::varBoolean) return V.AsBoolean();
    if (IsSigned(t)) return V.AsInt64() != 0;
    if (IsUnsigned(t)) return V.AsUInt64() != 0;
    if (IsFloat(t)) return V.AsDouble() != 0;
    if (IsText(t)) {
        const std::string s = TextOf(V);
        if (rtl::CompareCp1256(s, STextTrue, true) == 0) return true;
        if (rtl::CompareCp1256(s, STextFalse, true) == 0) return false;
        int64_t v = 0;
        if (rtl::TryStrToInt(s, v)) return v != 0;
    }
    ConvertError(t, rtl::varBoolean);
}

// Unlike VarAsDouble, text here is parsed only as a date and time, and booleans raise.
rtl::TDateTime VarAsDateTime(const Variant& V) {
    const rtl::TVarType t = V.VarType();
    if (VarIsNull(V)) return 0;
    if (IsFloat(t)) return V.AsDouble();
    if (IsSigned(t) || IsUnsigned(t)) return VarAsDouble(V);
    if (IsText(t)) {
        rtl::TDateTime d = 0;
        if (rtl::TryStrToDateTime(TextOf(V), d)) return d;
    }
    ConvertError(t, rtl::varDate);
}

// Currency and Date are tested before the general float case, so each gets its own format rather
// than a plain float.
std::string VarToStr(const Variant& V) {
    const rtl::TVarType t = V.VarType();
    if (VarIsNull(V)) return "";
    if (t == rtl::varString) return V.AsString();
    if (IsText(t)) return rtl::WideToCp1256(V.AsWideString());
    if (IsSigned(t)) return rtl::IntToStr(V.AsInt64());
    if (IsUnsigned(t)) return std::to_string(V.AsUInt64());
    if (t == rtl::varBoolean) return V.AsBoolean() ? STextTrue : STextFalse;
    if (t == rtl::varCurrency) return rtl::CurrToStr(V.AsDouble());
    if (t == rtl::varDate) return rtl::DateTimeToStr(V.AsDouble());
    if (IsFloat(t)) return rtl::FloatToStr(V.AsDouble());
    ConvertError(t, rtl::varString);
}

// Wide strings are returned as they are; everything else goes through VarToStr and is widened from
// Windows-1256.
std::u16string VarToWideStr(const Variant& V) {
    if (V.VarType() == rtl::varUString || V.VarType() == rtl::varOleStr) return V.AsWideString();
    return rtl::Cp1256ToWide(VarToStr(V));
}

bool VarSameValue(const Variant& A, const Variant& B, bool IgnoreCase) {
    const bool an = VarIsNull(A), bn = VarIsNull(B);
    // NULL equals only NULL, and empty counts as NULL, so Empty and Null compare equal.
    if (an || bn) return an && bn;
    const rtl::TVarType ta = A.VarType(), tb = B.VarType();
    // Arrays match only arrays of the same length whose items match pairwise, compared recursively
    // with the same case rule.
    if (A.IsArray() || B.IsArray()) {
        if (!A.IsArray() || !B.IsArray() || A.ArrayItems().size() != B.ArrayItems().size()) return false;
        for (size_t i = 0; i < A.ArrayItems().size(); ++i)
            if (!VarSameValue(A.ArrayItems()[i], B.ArrayItems()[i], IgnoreCase)) return false;
        return true;
    }
    if (IsText(ta) || IsText(tb)) {
        if (IsText(ta) && IsText(tb))
            return rtl::SameWide(VarToWideStr(A), VarToWideStr(B), IgnoreCase);
        // The text is converted to the other side's kind; text that cannot be converted, such as
        // "abc" against 5, means the values differ, not an error.
        try {  // a text against a number or a date: compare as the non-text kind
            const Variant& other = IsText(ta) ? B : A;
            if (other.VarType() == rtl::varBoolean) return VarAsBoolean(A) == VarAsBoolean(B);
            return VarAsDouble(A) == VarAsDouble(B);
        } catch (const EVariantError&) {
            return false;
        }
    }
    if ((IsSigned(ta) || IsUnsigned(ta)) && (IsSigned(tb) || IsUnsigned(tb))) {
        if (IsUnsigned(ta) && IsUnsigned(tb)) return A.AsUInt64() == B.AsUInt64();
        if (IsSigned(ta) && IsSigned(tb)) return A.AsInt64() == B.AsInt64();
        const Variant& s = IsSigned(ta) ? A : B;
        const Variant& u = IsSigned(ta) ? B : A;
        // A negative signed value never equals an unsigned one; without this check, -1 cast to
        // uint64 would equal UInt64 max.
        return s.AsInt64() >= 0 && static_cast<uint64_t>(s.AsInt64()) == u.AsUInt64();
    }
    // Reached for a boolean against a number or another boolean, so 5 equals true and 0 equals
    // false.
    if (ta == rtl::varBoolean || tb == rtl::varBoolean) return VarAsBoolean(A) == VarAsBoolean(B);
    // What remains are floats, currencies and dates against each other or against integers, so
    // Integer 2 equals Double 2.0.
    return VarAsDouble(A) == VarAsDouble(B);
}

}  // namespace db
