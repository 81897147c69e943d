// The one string order of the system. Index keys stored in database files
// depend on it, so it depends on nothing outside this file: not on the
// locale, the machine or a library version. Changing the weights is a
// change of file format.
//
// Every UTF-16 code unit has a weight of its own (a single level), and two
// texts compare as the sequences of their weights, a proper prefix first.
// Two texts are therefore equal only when identical, and cutting two texts
// to a common length never reverses their order. The weights, lowest first:
//   1. ASCII code units that are neither letters nor digits, by code point
//      (controls, space, punctuation);
//   2. digits: ASCII 0-9, then Persian U+06F0-U+06F9, then Arabic-Indic
//      U+0660-U+0669;
//   3. Latin letters A-Z, each capital just before its small letter;
//   4. ZERO WIDTH NON-JOINER, then the Persian alphabet in its order
//      (آ ا ب پ ت ث ج چ ح خ د ذ ر ز ژ س ش ص ض ط ظ ع غ ف ق ک گ ل م ن و ه ی),
//      with ARABIC KAF right after KEHEH and ARABIC YEH right after
//      FARSI YEH;
//   5. every other code unit, by code point.
// Case-insensitive comparison first applies simple case folding (CaseMap.h)
// to both texts, then compares the same way.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rtl {

uint16_t CollationWeight(char16_t c);

// The weight of each Windows-1256 byte's character, or of its case-folded
// character: the weights CompareCp1256 compares by.
const std::array<uint16_t, 256>& Cp1256Weights(bool IgnoreCase);

// -1, 0 or 1. PartialLength >= 0 compares at most that many leading code
// units of each text; a negative one compares the whole texts.
int CompareWide(std::u16string_view a, std::u16string_view b, bool IgnoreCase = false,
                int32_t PartialLength = -1);

// 8-bit Windows-1256 texts, in the order of their characters.
int CompareCp1256(std::string_view a, std::string_view b, bool IgnoreCase = false, int32_t PartialLength = -1);

// Equality under the collation, cheaper than a comparison.
bool SameWide(std::u16string_view a, std::u16string_view b, bool IgnoreCase = false);

}  // namespace rtl
