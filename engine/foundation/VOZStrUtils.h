// Text services of the engine: wide upper and lower case and the string
// comparisons that value comparison, index keys and searches rest on. All
// of them go through the system's one collation (platform/rtl/Collation.h)
// and ICU's simple case mappings, never through the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/VOZTypes.h"

namespace voz {

// Simple (length-keeping) case mappings.
std::u16string WideUpperCase(std::u16string_view S);
std::u16string WideLowerCase(std::u16string_view S);
// 8-bit (Windows-1256) texts; letters whose other case the code page lacks
// stay as they are.
std::string AnsiUpperCase(std::string_view S);
std::string AnsiLowerCase(std::string_view S);

// cmprLower, cmprEqual or cmprGreater. PartialCompareLength >= 0 compares
// at most that many leading characters of each text, -1 the whole texts.
TVOZCompareResult CompareWideStrings(std::u16string_view S1, std::u16string_view S2, bool IgnoreCase,
                                     int32_t PartialCompareLength = -1);
TVOZCompareResult CompareAnsiStrings(std::string_view S1, std::string_view S2, bool IgnoreCase,
                                     int32_t PartialCompareLength = -1);

}  // namespace voz
