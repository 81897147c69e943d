// The settings window's checks and SQL texts, apart from the window.
//
// The coordinates are typed as text and stored as numbers: they are read
// in the C locale (a "." decimal point whatever the desktop's language),
// and a text that is not a whole number is refused before anything is
// posted. The prayer reminder's lead is a number of minutes before the
// call, 0 to 59: the alarm compares the clock's minutes with the call's
// minus the lead inside one hour, so any other value would never ring.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace app {

namespace settings {
inline const QString Caption = QStringLiteral("تنظیمات");
inline const QString NoCoordinates = QStringLiteral("طول و عرض جغرافیایی محل موردنظر را وارد نمایید");
inline const QString BadCoordinates = QStringLiteral("طول و عرض جغرافیایی باید عدد باشند");
inline const QString BadLead = QStringLiteral("زمان یادآور نماز باید عددی از 0 تا 59 دقیقه باشد");
}  // namespace settings

// A coordinate typed as text, read in the C locale; none when it is not a number.
std::optional<double> ReadCoordinate(const QString& Text);

// What saving must refuse, with the message to show; none when the texts
// may be saved. LeadText is the reminder's minutes (empty: none given).
std::optional<QString> SettingsRefusal(const QString& Lat, const QString& Long, const QString& LeadText);

// The reciter list's entry for the stored call file: the reciter whose
// recording it is (its full path under the program's folder, or the
// documented relative path), the first one when none is stored (the call
// then plays the first recording), and -1 for a file of the user's own,
// which no entry names.
int ReciterIndex(const QString& AzanFile);

// The place cascade's texts through the shared query.
QString TownsSql(int32_t CountryID);
QString CitiesSql(int32_t TownID);
QString CoordinatesSql(int32_t CityID);

}  // namespace app
