#include "platform/ui/base/Shell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace ui {

namespace {

// The desktop's opener hands a file on without waiting for a program to
// take it: asked to open a file whose type no program takes, it reports
// success and then shows nothing. So a local file is handed on only when
// the desktop names a program for its type.
bool OpenWithDesktop(const QUrl& url) {
    if (url.isLocalFile() && !DesktopHasProgramFor(url.toLocalFile())) return false;
    return QDesktopServices::openUrl(url);
}

TShellLauncher& Launcher() {
    static TShellLauncher launcher = OpenWithDesktop;
    return launcher;
}

bool HasControlOrSpace(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.isSpace()) return true;
    return false;
}

// The first bytes of executables the desktop could start: ELF, scripts
// with an interpreter line, and Windows programs (which a compatibility
// layer may run).
bool LooksLikeProgram(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray head = f.read(4);
    return head.startsWith("\x7f" "ELF") || head.startsWith("#!") || head.startsWith("MZ");
}

}  // namespace

bool DesktopHasProgramFor(const QString& path) {
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty()) return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    QStringList names{type.name()};
    names += type.aliases();
    for (const QString& name : names) {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(query, {QStringLiteral("query"), QStringLiteral("default"), name});
        // A query that hangs counts as no answer rather than stopping the program.
        if (!process.waitForFinished(kDesktopQueryLimitMs)) {
            process.kill();
            process.waitForFinished();
            continue;
        }
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
            !process.readAllStandardOutput().trimmed().isEmpty())
            return true;
    }
    return false;
}

const QStringList& AllowedDocumentExtensions() {
    static const QStringList extensions = {
        // documents
        "pdf", "rtf", "txt", "doc", "docx", "odt", "xls", "xlsx", "ods", "ppt", "pptx", "pps", "ppsx", "odp",
        // pictures
        "jpg", "jpeg", "png", "gif", "bmp",
        // sound and video
        "mp3", "wav", "wma", "ogg", "mp4", "avi", "wmv", "mpg", "mpeg", "mkv", "flv",
    };
    return extensions;
}

bool IsAllowedAddress(const QString& address, QUrl* url) {
    const QString text = address.trimmed();
    if (text.isEmpty() || HasControlOrSpace(text)) return false;
    const QUrl u(text, QUrl::StrictMode);
    if (!u.isValid() || u.isRelative()) return false;
    const QString scheme = u.scheme().toLower();
    bool allowed = false;
    if (scheme == u"http" || scheme == u"https") {
        allowed = !u.host().isEmpty();
    } else if (scheme == u"mailto") {
        // One address: something, one "@", a domain; no host part, no
        // second scheme hidden in the path.
        const QString to = u.path();
        const qsizetype at = to.indexOf(u'@');
        allowed = u.host().isEmpty() && at > 0 && at == to.lastIndexOf(u'@') && at < to.size() - 1 &&
                  !to.contains(u'/') && !to.contains(u':');
    }
    if (allowed && url) *url = u;
    return allowed;
}

bool IsAllowedDocument(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo given(path);
    // The name and the file it finally names must both be documents: a
    // link called "a.pdf" may point at a program.
    const QFileInfo target(given.canonicalFilePath());
    if (!given.exists() || !target.isFile()) return false;
    const QStringList& allowed = AllowedDocumentExtensions();
    if (!allowed.contains(given.suffix().toLower()) || !allowed.contains(target.suffix().toLower())) return false;
    return !LooksLikeProgram(target.filePath());
}

bool ShellOpenAddress(const QString& address) {
    QUrl url;
    if (!IsAllowedAddress(address, &url)) return false;
    return Launcher()(url);
}

bool ShellOpenDocument(const QString& path) {
    if (!IsAllowedDocument(path)) return false;
    return Launcher()(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
}

ScopedShellLauncher::ScopedShellLauncher(TShellLauncher launcher) : FPrevious(std::move(Launcher())) {
    Launcher() = std::move(launcher);
}

ScopedShellLauncher::~ScopedShellLauncher() { Launcher() = std::move(FPrevious); }

}  // namespace ui
