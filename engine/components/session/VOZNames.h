// Session and database names compare ignoring the case of ASCII letters
// only: the names are the program's own identifiers, and a comparison that
// followed the user's locale could make two names one on one machine and two
// on another.
#pragma once

#include <string_view>

namespace voz {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace voz
