/*
 * Holds the settings checks apart from the window: coordinates are parsed in the C locale, a
 * stored call file is mapped to an entry of Reciters(), and the place queries are built from
 * numeric IDs.
 */
#include "app/settings/SettingsRules.h"

#include <QDir>
#include <QLocale>

#include <exception>

#include "app/alarms/AlarmTimes.h"
#include "app/settings/Reciters.h"
#include "platform/ui/base/Paths.h"

namespace app {

std::optional<double> ReadCoordinate(const QString& Text) {
    bool ok = false;
    // Trimmed and read in the C locale: " 35.7 " reads as 35.7, while "35,7" is refused.
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return v;
}

int ReciterIndex(const QString& AzanFile) {
    const QString stored = AzanFile.trimmed();
    if (stored.isEmpty()) return 0;
    QString path = QDir::isAbsolutePath(stored) ? stored : QString();
    if (path.isEmpty()) {
        try {
            path = ui::ProgramPath(stored);
        } catch (const std::exception&) {
            return -1;  // a relative path that leaves the program's folder names no recording
        }
    }
    // The stored path and each entry's path are cleaned the same way before comparing, so the
    // relative "Files\Azan\03.mp3" and its full path both give 2.
    path = QDir::cleanPath(path);
    const auto& list = Reciters();
    for (size_t i = 0; i < list.size(); ++i)
        if (path == QDir::cleanPath(ui::ProgramPath(QStringLiteral("Files\\Azan\\") + list[i].File)))
            return static_cast<int>(i);
    return -1;
}

std::optional<QString> SettingsRefusal(const QString& Lat, const QString& Long, const QString& LeadText) {
    if (Lat.trimmed().isEmpty() || Long.trimmed().isEmpty()) return settings::NoCoordinates;
    // Empty texts are reported before unreadable ones, so an empty latitude gets NoCoordinates
    // even when the longitude is not a number.
    if (!ReadCoordinate(Lat) || !ReadCoordinate(Long)) return settings::BadCoordinates;
    if (!LeadText.trimmed().isEmpty()) {
        bool ok = false;
        const int lead = LeadText.trimmed().toInt(&ok);
        if (!ok || !ReminderLeadAccepted(lead)) return settings::BadLead;
    }
    return std::nullopt;
}

QString TownsSql(int32_t CountryID) {
    // IDs go in through QString::number, so only a signed integer is spliced into the SQL.
    return QStringLiteral("SELECT * From tbTown\r\nWhere CountryID = ") + QString::number(CountryID);
}

QString CitiesSql(int32_t TownID) {
    return QStringLiteral("SELECT CityID, CityName From tbCity\r\nWhere TownID = ") + QString::number(TownID);
}

QString CoordinatesSql(int32_t CityID) {
    return QStringLiteral("SELECT Latitude, Longitude From tbCity\r\nWhere CityID = ") + QString::number(CityID);
}

}  // namespace app
