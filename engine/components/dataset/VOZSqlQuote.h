// Quoting a user's text for the SQL texts the program builds: filters made
// from a search box, locate conditions. An apostrophe inside the text is
// doubled and the whole is put between apostrophes, so the text can never
// end the literal early and smuggle its own condition in.
#pragma once

#include <string>
#include <string_view>

namespace voz {

std::u16string QuoteSqlString(std::u16string_view Text);
// The 8-bit (Windows-1256) form, for the framework's Filter text.
std::string QuoteSqlString(std::string_view Text);

}  // namespace voz
