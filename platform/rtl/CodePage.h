// The 8-bit code page of the engine's 8-bit texts: Windows-1256, by our own
// table, whatever the process locale.
//
// Decoding is total (every byte has a character). Encoding adds best-fit
// entries for the Persian letters the code page lacks: FARSI YEH (U+06CC)
// is stored as 0xED (ARABIC YEH) and KEHEH (U+06A9) as 0x98. Any other
// character the code page cannot hold becomes '?' in data; a password
// refuses it with EConvertError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtl {

char16_t Cp1256ToChar(uint8_t b);
// The byte of a code point, best-fit entries included; nullopt when none.
std::optional<uint8_t> CharToCp1256(char32_t c);

std::u16string Cp1256ToWide(std::string_view s);
// Each character without a byte (a surrogate pair is one character, a lone
// surrogate another) becomes '?'.
std::string WideToCp1256(std::u16string_view s);
// False when some character has no byte; Out then holds the text with '?'.
bool TryWideToCp1256(std::u16string_view s, std::string& Out);
// For passwords: raises EConvertError naming the first character that the
// code page cannot hold, since a '?' would silently change the key.
std::string PasswordToCp1256(std::u16string_view s);

}  // namespace rtl
