/*
 * Routes the engine's case mappings and string comparisons to the platform runtime, the wide
 * functions for UTF-16 text and the Cp1256 ones for 8-bit text, and turns the runtime's signed
 * comparison result into a TVOZCompareResult.
 */
#include "engine/foundation/VOZStrUtils.h"

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/Collation.h"

namespace voz {

namespace {
// Only the sign counts (-7 gives cmprLower, 3 gives cmprGreater, 0 gives cmprEqual), so the null
// results never come from here.
TVOZCompareResult FromSign(int c) { return c < 0 ? cmprLower : c > 0 ? cmprGreater : cmprEqual; }
}  // namespace

std::u16string WideUpperCase(std::u16string_view S) { return rtl::WideUpperCase(S); }
std::u16string WideLowerCase(std::u16string_view S) { return rtl::WideLowerCase(S); }
std::string AnsiUpperCase(std::string_view S) { return rtl::Cp1256UpperCase(S); }
std::string AnsiLowerCase(std::string_view S) { return rtl::Cp1256LowerCase(S); }

TVOZCompareResult CompareWideStrings(std::u16string_view S1, std::u16string_view S2, bool IgnoreCase,
                                     int32_t PartialCompareLength) {
    return FromSign(rtl::CompareWide(S1, S2, IgnoreCase, PartialCompareLength));
}

TVOZCompareResult CompareAnsiStrings(std::string_view S1, std::string_view S2, bool IgnoreCase,
                                     int32_t PartialCompareLength) {
    // IgnoreCase and PartialCompareLength go to the runtime unchanged.
    return FromSign(rtl::CompareCp1256(S1, S2, IgnoreCase, PartialCompareLength));
}

}  // namespace voz
