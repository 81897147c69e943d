// UTF-8 and UTF-16 conversions for file names and messages. Ill-formed
// input (a lone surrogate, a bad UTF-8 sequence) becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

std::string UTF16ToUTF8(std::u16string_view s);
std::u16string UTF8ToUTF16(std::string_view s);

}  // namespace rtl
