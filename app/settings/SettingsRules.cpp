#include "app/settings/SettingsRules.h"

#include <QLocale>

#include "app/alarms/AlarmTimes.h"

namespace app {

std::optional<double> ReadCoordinate(const QString& Text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<QString> SettingsRefusal(const QString& Lat, const QString& Long, const QString& LeadText) {
    if (Lat.trimmed().isEmpty() || Long.trimmed().isEmpty()) return settings::NoCoordinates;
    if (!ReadCoordinate(Lat) || !ReadCoordinate(Long)) return settings::BadCoordinates;
    if (!LeadText.trimmed().isEmpty()) {
        bool ok = false;
        const int lead = LeadText.trimmed().toInt(&ok);
        if (!ok || !ReminderLeadAccepted(lead)) return settings::BadLead;
    }
    return std::nullopt;
}

QString TownsSql(int32_t CountryID) {
    return QStringLiteral("SELECT * From tbTown\r\nWhere CountryID = ") + QString::number(CountryID);
}

QString CitiesSql(int32_t TownID) {
    return QStringLiteral("SELECT CityID, CityName From tbCity\r\nWhere TownID = ") + QString::number(TownID);
}

QString CoordinatesSql(int32_t CityID) {
    return QStringLiteral("SELECT Latitude, Longitude From tbCity\r\nWhere CityID = ") + QString::number(CityID);
}

}  // namespace app
