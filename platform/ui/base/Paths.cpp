/*
 * Resolves the program's folder and maps documented relative paths under it. The override variable
 * is read on every call and normalized to an absolute path without trailing slashes. Without it,
 * the folder is worked out once from the executable's folder. RelativePath throws on absolute or
 * drive-letter paths and on ".." or NUL parts, drops empty and "." parts, and keeps a trailing
 * separator.
 */
#include "platform/ui/base/Paths.h"

#include <filesystem>
#include <system_error>

#include <QStringList>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/UserDataFolder.h"

namespace ui {

namespace {

[[noreturn]] void Refuse(const QString& path) {
    throw rtl::Exception("The path '" + path.toStdString() + "' leaves the program's folder");
}

}  // namespace

QString ProgramFolder() {
    const QString overridden = qEnvironmentVariable(kProgramFolderVariable);
    if (!overridden.isEmpty()) {
        QString folder = QString::fromStdString(
            std::filesystem::absolute(overridden.toStdString()).lexically_normal().string());
        while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
        return folder;
    }
    // Decided once per run (UserDataFolder.h).
    static const QString folder = [] {
        std::error_code ec;
        // A failed read leaves exe empty, so the name passed on is empty rather than an error
        // being raised.
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ProgramFolderFor(ExecutableFolder(), QString::fromStdString(exe.filename().string()));
    }();
    return folder;
}

QString ProgramFolderFor(const QString& ExecutableFolder, const QString& ExecutableName) {
    // A hand-built folder is used only when it lacks the install marker and is writable; otherwise
    // the user's data folder gets the missing files.
    if (!IsInstalledProgramFolder(ExecutableFolder) && ProgramFolderIsWritable(ExecutableFolder))
        return ExecutableFolder;
    const QString data = UserDataFolder();
    CopyMissingProgramFiles(ExecutableFolder, data, ExecutableName);
    return data;
}

QString RelativePath(const QString& documentedPath) {
    if (documentedPath.startsWith(u'\\') || documentedPath.startsWith(u'/') ||
        (documentedPath.size() >= 2 && documentedPath[1] == u':'))
        Refuse(documentedPath);
    QStringList parts;
    for (const QString& part : QString(documentedPath).replace(u'\\', u'/').split(u'/')) {
        // "Files\.\Azan\\01.mp3" becomes "Files/Azan/01.mp3", because the "." and the empty part
        // between the doubled separators are dropped.
        if (part.isEmpty() || part == u".") continue;
        if (part == u"..") Refuse(documentedPath);
        if (part.contains(QChar(0))) Refuse(documentedPath);
        parts << part;
    }
    QString result = parts.join(u'/');
    if (documentedPath.endsWith(u'\\') || documentedPath.endsWith(u'/')) result += u'/';
    return result;
}

QString ProgramPath(const QString& documentedPath) {
    const QString relative = RelativePath(documentedPath);
    const QString folder = ProgramFolder();
    if (relative.isEmpty()) return folder;
    // When the folder is the root, "a/b" joins as "/a/b", not "//a/b".
    return folder == u"/" ? folder + relative : folder + u'/' + relative;
}

}  // namespace ui
