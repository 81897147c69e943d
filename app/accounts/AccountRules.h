// The accounts list's rules, apart from its windows: scrambling the stored
// password and answer, and the search filter.
//
// The scrambled texts stay UTF-16 from the edit to the field and back, so
// no code unit is lost (Persian letters included). The scrambling step is
// a setting ("Accounts/ScrambleStep" of the program's configuration), 1
// when it names none, the value every stored row was written with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

namespace db {
class TDataSet;
}

namespace app {

namespace account {
inline const QString Caption = QStringLiteral("حساب کاربری");
inline const QString Incomplete = QStringLiteral("لطفا مشخصات را بصورت کامل وارد نمایید");
inline const QString AskDelete = QStringLiteral("آیا از حذف حساب کاربری انتخابی اطمینان دارید؟");
}  // namespace account

// The configured scrambling step (1 without a setting).
uint16_t ScrambleStep();

// Each code unit at position i (from 1) with i times Step added (S true)
// or subtracted (S false), modulo 65536.
std::u16string DeCodePass(std::u16string_view InPass, bool S, uint16_t Step = ScrambleStep());

// The filter of tbAccount for a search text: titles containing it, the
// text quoted by the one quoting helper, yeh and kaf in either form.
std::string AccountFilterText(const QString& Search);
void ApplyAccountSearch(db::TDataSet& Accounts, const QString& Search);

}  // namespace app
