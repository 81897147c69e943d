/*
 * Formats text from printf-like templates and converts integers to and from text. FormatArgs walks
 * the template once, copying literal characters and, for each directive, reading an optional
 * argument index, '-', width and precision before taking the next FormatArg. Digits, ZeroExtend,
 * Fixed, Scientific and General render that argument, and Pad aligns the result. A single argument
 * cursor is shared by directives and '*' widths, so each one consumes an argument in template
 * order. Every malformed template, missing argument or wrong argument kind raises EConvertError.
 */
#include "platform/rtl/SysUtils.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/rtl/MessageArg.h"

namespace rtl {

namespace {

[[noreturn]] void InvalidFormat(std::string_view fmt) {
    throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

[[noreturn]] void MissingArgument(std::string_view fmt) {
    throw EConvertError("No argument for format '" + std::string(fmt) + "'");
}

// Only widens: text at or beyond width, or a width of 0 or less, comes back unchanged, never cut.
std::string Pad(std::string s, int width, bool left) {
    if (width > 0 && static_cast<int>(s.size()) < width) {
        std::string fill(static_cast<size_t>(width) - s.size(), ' ');
        s = left ? s + fill : fill + s;
    }
    return s;
}

// Upper-cases the letter digits, so 255 in base 16 becomes "FF"; 32 bytes hold any 64-bit value in
// base 10 or 16.
std::string Digits(uint64_t v, unsigned base) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, static_cast<int>(base));
    std::string s(buf, r.ptr);
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Pads with leading zeros up to precision digits: "FF" with 4 gives "00FF"; longer digit strings
// stay whole.
std::string ZeroExtend(std::string digits, int precision) {
    if (precision > 0 && static_cast<int>(digits.size()) < precision)
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    return digits;
}

// Mantissa with `precision` significant digits and an exponent of at least
// three digits, "1.50000000000000E+000".
std::string Scientific(long double v, int precision) {
    // Precision is clamped to 1..18 significant digits; "%.*LE" takes digits after the point,
    // hence precision - 1.
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*LE", precision - 1, v);
    std::string s(buf);
    auto e = s.find('E');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    char sign = s[e + 1];
    std::string exp = s.substr(e + 2);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    while (exp.size() < 3) exp.insert(exp.begin(), '0');
    // For 1.5 at precision 15, snprintf gives "1.50000000000000E+00"; exponent "00" is stripped to
    // "0", then padded to "000".
    return mant + "E" + sign + exp;
}

std::string Fixed(long double v, int precision, bool thousands) {
    if (precision > 18) precision = 18;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*Lf", precision, v);
    std::string s(buf);
    if (thousands) {
        size_t start = (s[0] == '-') ? 1 : 0;
        size_t dot = s.find('.');
        size_t end = dot == std::string::npos ? s.size() : dot;
        // Commas are inserted from the right so earlier positions stay valid: "-1234567.50" gets
        // one at 5, then at 2, giving "-1,234,567.50".
        for (size_t i = end; i > start + 3; i -= 3) s.insert(s.begin() + static_cast<std::ptrdiff_t>(i - 3), ',');
    }
    return s;
}

// General form: the shorter of fixed and scientific with `precision`
// significant digits, trailing zeros dropped.
std::string General(long double v, int precision) {
    // Out-of-range precision falls back to 15 and zero returns "0" directly; %LG already drops
    // trailing zeros, and the exponent is kept to at least two digits.
    if (precision < 1 || precision > 18) precision = 15;
    if (v == 0) return "0";
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*LG", precision, v);
    std::string s(buf);
    auto e = s.find('E');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        char sign = s[e + 1];
        std::string exp = s.substr(e + 2);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        while (exp.size() < 2) exp.insert(exp.begin(), '0');
        s = mant + "E" + sign + exp;
    }
    return s;
}

}  // namespace

std::string FormatArgs(std::string_view fmt, const std::vector<FormatArg>& args) {
    std::string out;
    size_t argIndex = 0;
    size_t i = 0;
    const size_t n = fmt.size();

    auto nextArg = [&]() -> const FormatArg& {
        if (argIndex >= args.size()) MissingArgument(fmt);
        return args[argIndex++];
    };
    // Accepts only integer arguments, and unsigned ones only up to the int64 maximum.
    auto intArg = [&](const FormatArg& a) -> int64_t {
        if (auto p = std::get_if<int64_t>(&a.value())) return *p;
        if (auto p = std::get_if<uint64_t>(&a.value())) {
            if (*p > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) InvalidFormat(fmt);
            return static_cast<int64_t>(*p);
        }
        InvalidFormat(fmt);
    };
    // Widths and precisions are bounded on both sides: a negative '*' width
    // is turned positive, and its size is the text's size.
    constexpr int64_t kMaxWidth = 1 << 20;
    // True when '*' or digits were consumed; otherwise target keeps its value. Capping each step
    // at kMaxWidth keeps v * 10 from overflowing.
    auto readNumber = [&](int& target) -> bool {
        if (i < n && fmt[i] == '*') {
            int64_t v = intArg(nextArg());
            if (v < -kMaxWidth || v > kMaxWidth) InvalidFormat(fmt);
            target = static_cast<int>(v);
            ++i;
            return true;
        }
        bool any = false;
        int64_t v = 0;
        while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
            v = v * 10 + (fmt[i] - '0');
            if (v > kMaxWidth) InvalidFormat(fmt);
            ++i;
            any = true;
        }
        if (any) target = static_cast<int>(v);
        return any;
    };

    while (i < n) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        // A lone '%' at the end of the template is invalid.
        if (i >= n) InvalidFormat(fmt);
        if (fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index:] selects the argument; the following directives go on from it.
        {
            const size_t save = i;
            int idx = -1;
            // Digits count as an index only when ':' follows; otherwise i rewinds so they are read
            // again as width. "%1:d" picks args[1], and later directives continue from args[2].
            if (i < n && fmt[i] != '*' && readNumber(idx) && i < n && fmt[i] == ':') {
                argIndex = static_cast<size_t>(idx);
                ++i;
            } else {
                i = save;
            }
        }
        bool left = false;
        if (i < n && fmt[i] == '-') {
            left = true;
            ++i;
        }
        // A negative width from '*' means left-aligned, as a '-' does.
        int width = 0;
        // Format("%*d", -5, 42) gives width 5, left-aligned: "42   ".
        if (readNumber(width) && width < 0) {
            left = true;
            width = -width;
        }
        int precision = -1;
        if (i < n && fmt[i] == '.') {
            ++i;
            // A '.' with no digits means precision 0.
            precision = 0;
            readNumber(precision);
        }
        if (i >= n) InvalidFormat(fmt);
        // Type letters are case-insensitive.
        char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
        ++i;
        const FormatArg& a = nextArg();
        const auto& v = a.value();
        std::string piece;
        switch (type) {
            case 'd': {
                if (auto p = std::get_if<int64_t>(&v)) {
                    // The magnitude is taken in unsigned arithmetic, so INT64_MIN gives
                    // 9223372036854775808; the sign goes on after zero-extending, so "%.4d" of -7
                    // is "-0007".
                    uint64_t mag = *p < 0 ? 0 - static_cast<uint64_t>(*p) : static_cast<uint64_t>(*p);
                    piece = ZeroExtend(Digits(mag, 10), precision);
                    if (*p < 0) piece.insert(piece.begin(), '-');
                } else if (auto q = std::get_if<uint64_t>(&v)) {
                    piece = ZeroExtend(Digits(*q, 10), precision);
                } else {
                    InvalidFormat(fmt);
                }
                break;
            }
            case 'u':
            case 'x': {
                uint64_t u;
                if (auto p = std::get_if<int64_t>(&v)) {
                    // Negative numbers print as their two's complement in the
                    // narrowest of 32 and 64 bits that holds them.
                    if (*p < 0 && *p >= std::numeric_limits<int32_t>::min())
                        u = static_cast<uint32_t>(static_cast<int32_t>(*p));
                    else
                        u = static_cast<uint64_t>(*p);
                } else if (auto q = std::get_if<uint64_t>(&v)) {
                    u = *q;
                } else {
                    InvalidFormat(fmt);
                }
                // -1 prints as FFFFFFFF with %x, while -2^40, outside 32 bits, prints all 64 bits.
                piece = ZeroExtend(Digits(u, type == 'x' ? 16 : 10), precision);
                break;
            }
            case 's': {
                auto p = std::get_if<std::string>(&v);
                if (!p) InvalidFormat(fmt);
                piece = *p;
                // For strings, precision is a maximum length in bytes.
                if (precision >= 0 && static_cast<size_t>(precision) < piece.size())
                    piece.resize(static_cast<size_t>(precision));
                break;
            }
            case 'f':
            case 'n':
            case 'e':
            case 'g': {
                auto p = std::get_if<long double>(&v);
                if (!p) InvalidFormat(fmt);
                long double d = *p;
                // NaN and infinities bypass the helpers; default precision is 2 decimals for f and
                // n, 15 digits for e and g.
                if (std::isnan(d)) piece = "NAN";
                else if (std::isinf(d)) piece = d > 0 ? "INF" : "-INF";
                else if (type == 'f') piece = Fixed(d, precision < 0 ? 2 : precision, false);
                else if (type == 'n') piece = Fixed(d, precision < 0 ? 2 : precision, true);
                else if (type == 'e') piece = Scientific(d, precision < 0 ? 15 : precision);
                else piece = General(d, precision < 0 ? 15 : precision);
                break;
            }
            case 'p': {
                auto p = std::get_if<const void*>(&v);
                if (!p) InvalidFormat(fmt);
                // Pointers get two hex digits per byte, 16 on a 64-bit build.
                piece = ZeroExtend(Digits(reinterpret_cast<uintptr_t>(*p), 16), 2 * sizeof(void*));
                break;
            }
            default:
                InvalidFormat(fmt);
        }
        // Width padding comes after precision, so "%6.2f" of 3.14159 is "  3.14".
        out += Pad(std::move(piece), width, left);
    }
    return out;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

// Trims spaces only (not tabs), allows one sign, then '$' or "0x" for hex, so "-$10" is -16. A
// bare "0x" fails, since from_chars stops at the 'x'. On failure v is left untouched.
bool TryStrToInt(std::string_view s, int64_t& v) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return false;
    bool neg = false;
    if (s.front() == '+' || s.front() == '-') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t mag = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), mag, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    if (neg) {
        if (mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return false;
        // The negative limit is one larger: a magnitude of 2^63 wraps through 0 - mag to
        // INT64_MIN.
        v = static_cast<int64_t>(0 - mag);
    } else {
        if (mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
        v = static_cast<int64_t>(mag);
    }
    return true;
}

int64_t StrToInt(std::string_view s) {
    int64_t v;
    if (!TryStrToInt(s, v)) throw EConvertError(MessageFmt("'%s' is not a valid integer value", s));
    return v;
}

// digits is a minimum, not a maximum: IntToHex(255, 4) is "00FF", and IntToHex(0x12345, 2) keeps
// all five digits.
std::string IntToHex(uint64_t v, int digits) { return ZeroExtend(Digits(v, 16), digits); }

}  // namespace rtl
