/*
 * Wraps text in apostrophes as an SQL literal, doubling each apostrophe inside, with one template
 * serving both the 16-bit and the 8-bit form.
 */
#include "engine/components/dataset/VOZSqlQuote.h"

namespace voz {

namespace {

template <class String, class View, class Char>
String Quote(View Text, Char Apostrophe) {
    String out;
    // Room for the text and both enclosing apostrophes; each doubled apostrophe may grow it
    // further.
    out.reserve(Text.size() + 2);
    out.push_back(Apostrophe);
    for (const Char c : Text) {
        out.push_back(c);
        // For O'Neil this gives 'O''Neil'.
        if (c == Apostrophe) out.push_back(Apostrophe);
    }
    out.push_back(Apostrophe);
    return out;
}

}  // namespace

std::u16string QuoteSqlString(std::u16string_view Text) {
    return Quote<std::u16string>(Text, u'\'');
}

std::string QuoteSqlString(std::string_view Text) { return Quote<std::string>(Text, '\''); }

}  // namespace voz
