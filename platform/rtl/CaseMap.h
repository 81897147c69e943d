// Upper case, lower case and case folding of wide texts: ICU's simple
// (one character to one character) mappings, so a text keeps its length.
// The BMP's tables are laid out when the library is compiled (CaseMapRuns.h,
// written from ICU); characters beyond it ask ICU.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

char16_t UpperChar(char16_t c);
char16_t LowerChar(char16_t c);
char16_t FoldChar(char16_t c);  // simple case folding
char32_t FoldCodePoint(char32_t c);
// The code unit at i of the case-folded text: a surrogate pair is folded as
// the one character it encodes, a lone surrogate stays as it is.
char16_t FoldSurrogateAt(std::u16string_view s, size_t i);
inline char16_t FoldUnitAt(std::u16string_view s, size_t i) {
    const char16_t c = s[i];
    return c < 0xD800 || c > 0xDFFF ? FoldChar(c) : FoldSurrogateAt(s, i);
}

std::u16string WideUpperCase(std::u16string_view s);
std::u16string WideLowerCase(std::u16string_view s);
std::u16string WideFoldCase(std::u16string_view s);

// The same for 8-bit Windows-1256 texts; a letter whose other case the code
// page cannot hold stays as it is.
std::string Cp1256UpperCase(std::string_view s);
// Cp1256UpperCase(s) written into Out, in the room Out has: a name copied
// upper-cased again and again makes no text of its own each time.
void Cp1256UpperCaseInto(std::string& Out, std::string_view s);
std::string Cp1256LowerCase(std::string_view s);

}  // namespace rtl
