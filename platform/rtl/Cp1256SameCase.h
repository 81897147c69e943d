// Whether two 8-bit (Windows-1256) names are the same upper case, byte by
// byte through the code page's case table, without making either upper-cased
// copy: tables, fields and indexes are looked up by name this way many times
// per statement. The mapping is Cp1256UpperCase's (CaseMap.h).
#pragma once

#include <string_view>

namespace rtl {

// Cp1256UpperCase(a) == Cp1256UpperCase(b).
bool Cp1256SameUpperCase(std::string_view a, std::string_view b);

}  // namespace rtl
