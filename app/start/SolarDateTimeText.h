// A moment as the program writes one for its user: in Iran's civil time,
// as the program's clock reads, the solar date of the program's calendar
// (year/month/day, "1405/09/24") and the time to the minute ("11:56"). The
// file dialogs show files' times this way.
#pragma once

#include <QDateTime>
#include <QString>

namespace app {

// Empty for a moment without a solar date (invalid, or before the era),
// or when the machine's zone database lacks Iran's zone.
QString SolarDateTimeText(const QDateTime& Time);

}  // namespace app
