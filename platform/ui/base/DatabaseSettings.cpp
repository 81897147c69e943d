/*
 * Locates the configuration file by the base-directory convention and reads the database password
 * there, falling back to the built-in default when the file or its key is absent.
 */
#include "platform/ui/base/DatabaseSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ui {

QString ConfigurationFile() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory specification ignores relative values.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/kovenal/kovenal.conf");
}

std::u16string DatabasePassword() {
    const QString file = ConfigurationFile();
    if (QFileInfo::exists(file)) {
        const QSettings settings(file, QSettings::IniFormat);
        const QString configured = settings.value(QStringLiteral("Database/Password")).toString();
        // An empty value counts as unset, so a blank key still gives the default.
        if (!configured.isEmpty()) return configured.toStdU16String();
    }
    return kDefaultDatabasePassword;
}

}  // namespace ui
