/*
 * Reads the scrambling step from the INI configuration and shifts each UTF-16 code unit of a
 * password or answer by an amount that grows with its position. It also applies the account
 * search: a LIKE filter on ATitle together with a record callback that compares titles with yeh
 * and kaf unified.
 */
#include "app/accounts/AccountRules.h"

#include <QSettings>

#include "app/phonebook/PhoneSearch.h"
#include "engine/components/dataset/VOZSqlQuote.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/DatabaseSettings.h"

namespace app {

uint16_t ScrambleStep() {
    const QSettings config(ui::ConfigurationFile(), QSettings::IniFormat);
    bool ok = false;
    const uint32_t step = config.value(QStringLiteral("Accounts/ScrambleStep")).toUInt(&ok);
    // A missing, non-numeric, zero or too-large value gives 1; for example, "70000" gives 1 and
    // "3" gives 3.
    return ok && step > 0 && step < 65536 ? static_cast<uint16_t>(step) : 1;
}

// With Step 2 and S true, "ab" becomes 'a'+2 followed by 'b'+4; S false subtracts the same amounts
// and restores "ab".
std::u16string DeCodePass(std::u16string_view InPass, bool S, uint16_t Step) {
    std::u16string out(InPass);
    for (size_t i = 0; i < out.size(); ++i) {
        // The product is truncated to 16 bits, so shifts wrap modulo 65536.
        const uint16_t d = static_cast<uint16_t>((i + 1) * Step);
        out[i] = static_cast<char16_t>(S ? static_cast<uint16_t>(out[i] + d) : static_cast<uint16_t>(out[i] - d));
    }
    return out;
}

std::string AccountFilterText(const QString& Search) {
    // A search for x becomes "ATitle Like " followed by the quoted pattern %x%, with x passed
    // through LikePatternOf first.
    std::string pattern = "%";
    pattern += LikePatternOf(Search);
    pattern += '%';
    std::string text = "ATitle Like ";
    text += voz::QuoteSqlString(pattern);
    return text;
}

void ApplyAccountSearch(db::TDataSet& Accounts, const QString& Search) {
    Accounts.SetFilter(AccountFilterText(Search));
    const QString want = ToArabicYehKaf(Search);
    Accounts.SetOnFilterRecord([want](db::TDataSet& T, bool& Accept) {
        const db::TField& f = T.FieldByName("ATitle");
        // A null title counts as empty text. An empty search matches every row, because any text
        // contains the empty string.
        Accept = ToArabicYehKaf(f.IsNull() ? QString() : QString::fromStdU16String(f.AsWideString()))
                     .contains(want, Qt::CaseInsensitive);
    });
    Accounts.SetFiltered(true);
    // An inactive dataset only keeps the filter until it is opened.
    if (Accounts.Active()) Accounts.Refresh();
}

}  // namespace app
