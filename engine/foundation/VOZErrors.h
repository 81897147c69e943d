// The one table of the engine's native error codes and messages.
//
// Every raise site of the engine owns one native code; the code, not the
// message, identifies the failure (several codes share a message text).
// The list lives in VOZErrors.def, one line per code:
//
//     VOZ_ERROR(30004, "Memory limit exceeded (Limit = %d bytes)")
//
// To add codes, insert their lines at their place in code order (keep the
// list sorted, one code per line, the message exactly as documented, format
// directives included). Each line becomes
//   - a named constant voz::err::E<code> of type TVOZNativeError, and
//   - an entry of voz::err::VOZNativeErrors, sorted by code, for look-ups
//     (FindNativeError) and table tests.
//
// Every code lies in one of the engine's blocks (10000-10515, 20001-20303,
// 30001-30508) or is one of the parser's 2011 and 2156. A raise site of our
// own that no documented code covers takes a number of a block that no
// documented raise site uses, and keeps it for good: stored error logs and
// callers may test it.
//
// Raise through EVOZException (VOZExcept.h):
//     throw EVOZException(err::E30286);                    // plain message
//     throw EVOZException::Fmt(err::E30004, limit);        // formatted
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace voz {

struct TVOZNativeError {
    int32_t Code;
    std::string_view Message;
};

namespace err {

#define VOZ_ERROR(code, message) inline constexpr TVOZNativeError E##code{code, message};
#include "engine/foundation/VOZErrors.def"
#undef VOZ_ERROR

inline constexpr TVOZNativeError VOZNativeErrors[] = {
#define VOZ_ERROR(code, message) E##code,
#include "engine/foundation/VOZErrors.def"
#undef VOZ_ERROR
};

inline constexpr std::size_t VOZNativeErrorCount = sizeof(VOZNativeErrors) / sizeof(VOZNativeErrors[0]);

// The entry of a code, or nullptr when the table has none.
constexpr const TVOZNativeError* FindNativeError(int32_t code) {
    std::size_t lo = 0, hi = VOZNativeErrorCount;
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (VOZNativeErrors[mid].Code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < VOZNativeErrorCount && VOZNativeErrors[lo].Code == code ? &VOZNativeErrors[lo] : nullptr;
}

namespace detail {
constexpr bool SortedByCode() {
    for (std::size_t i = 1; i < VOZNativeErrorCount; ++i)
        if (VOZNativeErrors[i - 1].Code >= VOZNativeErrors[i].Code) return false;
    return true;
}
constexpr bool InsideTheBlocks() {
    for (const auto& e : VOZNativeErrors) {
        const int32_t c = e.Code;
        const bool ok = (c >= 10000 && c <= 10515) || (c >= 20001 && c <= 20303) || (c >= 30001 && c <= 30508) ||
                        c == 2011 || c == 2156;
        if (!ok) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::InsideTheBlocks(), "native error codes must lie inside the engine's code blocks");
static_assert(detail::SortedByCode(), "VOZErrors.def must be sorted by code, one line per code");

}  // namespace err
}  // namespace voz
