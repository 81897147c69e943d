// The phone page's search: the filter of tbPhoneBook built from what the
// user typed, the field chosen and the group chosen.
//
// The typed text reaches the filter only through the one quoting helper
// (apostrophes doubled, the whole between apostrophes), so it can never
// end the literal and add a condition of its own. The filter's texts are
// 8-bit (code page 1256), which has the Arabic yeh but not the Persian
// one; and users type either form of yeh and kaf while the shipped rows
// hold both. So the LIKE pattern leaves a yeh or kaf (and any letter the
// code page lacks) open as "_", and a record filter then compares the
// field's text with the typed one literally as a prefix, each with its
// yeh and kaf in the Arabic form: "علی" finds "علي" and the reverse, and a
// typed "%" or "_" means that character, not any text.
#pragma once

#include <cstdint>
#include <string>

#include <QString>

namespace db {
class TDataSet;
}

namespace app {

// The search fields of FieldCmbBox, by index.
enum class TPhoneField { Name = 0, LName = 1, Tel = 2, Mobile = 3 };

// Text with the Persian yeh (U+06CC) and kaf (U+06A9) in their Arabic
// forms (U+064A, U+0643).
QString ToArabicYehKaf(const QString& Text);

// A LIKE pattern of the typed text in code page 1256 (without a closing
// "%"): yeh, kaf and letters the code page lacks left open as "_".
std::string LikePatternOf(const QString& Search);

// The filter text: the field clause (unknown index: none) and, for a group
// other than 0, CR LF "And GroupID = " and the group.
std::string PhoneFilterText(const QString& Search, int FieldIndex, int32_t GroupID);

// Whether the active record of the phone book matches the typed text in
// the field chosen (a prefix of either column for the numbers).
bool PhoneRowMatches(const db::TDataSet& Table, const QString& Search, int FieldIndex);

// Sets filter text and record filter on the table, switches filtering on
// and refreshes it. The engine's error on a filter it cannot take passes
// on, leaving the table's filter as it was.
void ApplyPhoneSearch(db::TDataSet& Table, const QString& Search, int FieldIndex, int32_t GroupID);

}  // namespace app
