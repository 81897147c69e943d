/*
 * Finds the database file under the program folder and finds its password. The environment
 * variable wins whenever it is set, even to an empty value. Otherwise the ini entry is used, else
 * an empty string.
 */
#include "app/start/DatabaseSettings.h"

#include <QFileInfo>
#include <QSettings>

#include "platform/ui/base/Paths.h"

namespace app {

QString DatabaseFilePath() { return ui::ProgramPath(QStringLiteral("Database\\LumbraxDB.VOZ")); }

QString DatabasePassword() {
    QString password;
    if (qEnvironmentVariableIsSet(kDatabasePasswordVariable)) {
        password = qEnvironmentVariable(kDatabasePasswordVariable);
    } else {
        const QString ini = ui::ProgramPath(QStringLiteral("Kovenal.ini"));
        if (QFileInfo::exists(ini)) {
            QSettings settings(ini, QSettings::IniFormat);
            password = settings.value(QStringLiteral("Database/Password")).toString();
        }
    }
    return password;
}

}  // namespace app
