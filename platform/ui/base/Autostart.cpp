/*
 * Writes and removes XDG autostart entries. AutostartEntry builds an entry's path from
 * AutostartFolder and a checked title, DesktopExecArgument quotes each Exec argument, and
 * RunOnStartup puts the entry text together and saves it whole. File-system failures raise
 * rtl::EInOutError with errno; a bad title or a line break in a command raises rtl::Exception.
 */
#include "platform/ui/base/Autostart.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include "platform/rtl/SysUtils.h"

namespace ui {

namespace {

[[noreturn]] void Fail(const QString& what, const QString& path) {
    // errno is read before the message is built, since building strings may change it.
    const int code = errno;
    throw rtl::EInOutError((what + QStringLiteral(" '") + path + QStringLiteral("'")).toStdString(), code);
}

// A title becomes a file name: no folder parts, nothing hidden.
void CheckTitle(const QString& title) {
    if (title.isEmpty() || title.contains(u'/') || title.contains(QChar(0)) || title.startsWith(u'.'))
        throw rtl::Exception("Invalid start-up entry name '" + title.toStdString() + "'");
}

// Only backslashes are doubled, the single escape the entry's values need here.
QString EscapeValue(const QString& value) {
    QString out;
    for (const QChar c : value) {
        if (c == u'\\') out += QStringLiteral("\\\\");
        else out += c;
    }
    return out;
}

}  // namespace

QString AutostartFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory specification ignores relative values.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

// For example, "Foo" with bRunOnce gives "<config>/autostart/Foo-once.desktop", so a run-once
// entry and a lasting one can exist side by side.
QString AutostartEntry(const QString& sProgTitle, bool bRunOnce) {
    CheckTitle(sProgTitle);
    return AutostartFolder() + u'/' + sProgTitle + (bRunOnce ? QStringLiteral("-once") : QString()) +
           QStringLiteral(".desktop");
}

// For example, a"b becomes "a\"b" and then "a\\"b" once the value escape doubles the backslash.
QString DesktopExecArgument(const QString& argument) {
    if (argument.contains(u'\n') || argument.contains(u'\r') || argument.contains(QChar(0)))
        throw rtl::Exception("A start-up command cannot hold a line break");
    // Inside double quotes ", `, $ and \ take a backslash; % is doubled (it
    // starts field codes); then the entry format's own string escape
    // doubles every backslash once more.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return EscapeValue(quoted);
}

void RunOnStartup(const QString& sProgTitle, const QString& sCmdLine, bool bRunOnce) {
    const QString entry = AutostartEntry(sProgTitle, bRunOnce);
    const QString folder = AutostartFolder();
    if (!QDir().mkpath(folder)) Fail(QStringLiteral("Cannot create the folder"), folder);

    QStringList exec;
    // sh receives the entry's path as $0 and the command as $1, so it deletes the entry before it
    // replaces itself with the program.
    if (bRunOnce) {
        exec << DesktopExecArgument(QStringLiteral("/bin/sh")) << DesktopExecArgument(QStringLiteral("-c"))
             << DesktopExecArgument(QStringLiteral("rm -f -- \"$0\"; exec \"$1\""))
             << DesktopExecArgument(entry);
    }
    exec << DesktopExecArgument(sCmdLine);

    QString name = sProgTitle;
    // Name is one line of the entry, so a line break would start a new key.
    name.replace(u'\n', u' ');
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=") +
                         EscapeValue(name) + QStringLiteral("\nExec=") + exec.join(u' ') +
                         QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // any earlier entry as it was.
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly)) Fail(QStringLiteral("Cannot write"), entry);
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) Fail(QStringLiteral("Cannot write"), entry);
}

void RemoveOnStartup(const QString& sProgTitle) {
    // Only the lasting entry is removed; a "-once" entry deletes itself when it runs.
    const QString entry = AutostartEntry(sProgTitle, false);
    QFile file(entry);
    if (!file.exists()) return;
    if (!file.remove()) Fail(QStringLiteral("Cannot delete"), entry);
}

}  // namespace ui
