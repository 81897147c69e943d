#include "platform/ui/base/UserDataFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/DatabaseSettings.h"

namespace ui {

namespace fs = std::filesystem;

namespace {

fs::path DatabaseUnder(const fs::path& Folder) {
    return Folder / QString::fromLatin1(kDatabaseFile).replace(u'\\', u'/').toStdString();
}

[[noreturn]] void Fail(const std::string& What, const fs::path& Path, const std::error_code& Error) {
    throw rtl::Exception("The program's files cannot be copied to the user's data folder: " + What + " '" +
                         Path.string() + "': " + Error.message());
}

[[noreturn]] void Fail(const std::string& What, const fs::path& Path, int Code) {
    Fail(What, Path, std::error_code(Code, std::generic_category()));
}

// Makes the bytes of the file at Path durable.
void SyncFile(const fs::path& Path) {
    rtl::File file;
    int code = file.Open(Path.string(), rtl::FileAccess::ReadWrite, rtl::FileShare::DenyNone);
    if (code == 0) code = file.FlushAll();
    if (code != 0) Fail("cannot sync", Path, code);
}

// Source to Target through a temporary name beside Target: the bytes are
// durable before the name is given, and the name before the next file.
void CopyOne(const fs::path& Source, const fs::path& Target, const TCopyStepSeam& Seam) {
    const auto step = [&](TCopyStep Step) {
        if (Seam) Seam(Step, QString::fromStdString(Target.string()));
    };
    std::error_code ec;
    fs::create_directories(Target.parent_path(), ec);
    if (ec) Fail("cannot create", Target.parent_path(), ec);
    const fs::path part = Target.string() + ".part";
    fs::copy_file(Source, part, fs::copy_options::overwrite_existing, ec);
    if (ec) Fail("cannot copy", Source, ec);
    step(TCopyStep::Copied);
    SyncFile(part);
    step(TCopyStep::FileSynced);
    fs::rename(part, Target, ec);
    if (ec) Fail("cannot rename", part, ec);
    step(TCopyStep::Renamed);
    if (const int code = rtl::SyncFolderOf(Target.string())) Fail("cannot sync the folder of", Target, code);
    step(TCopyStep::FolderSynced);
}

// Makes the folder's entries durable (a removal before the copy that follows).
void SyncFolder(const fs::path& Folder) {
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", Folder, std::error_code(errno, std::generic_category()));
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0) Fail("cannot write to disk", Folder, std::error_code(error, std::generic_category()));
}

}  // namespace

QString ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw rtl::Exception("The program's own file cannot be found: " + ec.message());
    return QString::fromStdString(exe.parent_path().string());
}

bool IsInstalledProgramFolder(const QString& Folder) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(Folder.toStdString()) / kInstalledMarker, ec);
}

bool ProgramFolderIsWritable(const QString& Folder) {
    const fs::path folder = Folder.toStdString();
    if (::access(folder.c_str(), W_OK) != 0) return false;
    const fs::path database = DatabaseUnder(folder);
    std::error_code ec;
    return !fs::exists(database, ec) || ::access(database.c_str(), W_OK) == 0;
}

QString UserDataFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The specification of the variable ignores a relative value.
    if (base.isEmpty() || !base.startsWith(u'/')) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) throw rtl::Exception("Neither XDG_DATA_HOME nor HOME is set: no folder for the user's data");
        base = home + QStringLiteral("/.local/share");
    }
    while (base.size() > 1 && base.endsWith(u'/')) base.chop(1);
    return base + QStringLiteral("/kovenal");
}

void CopyMissingProgramFiles(const QString& Source, const QString& Target, const QString& SkipFile,
                             const TCopyStepSeam& Seam) {
    const fs::path source = Source.toStdString(), target = Target.toStdString();
    const fs::path database = DatabaseUnder(source);
    const fs::path journal = database.string() + "-journal";
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const fs::path& p = it->path();
        if (p == source / SkipFile.toStdString() || p == source / kInstalledMarker || p == database || p == journal)
            continue;
        if (p.extension() == ".part") continue;
        files.push_back(p);
    }
    if (ec) Fail("cannot read", source, ec);
    // The database comes last: its presence says the copy is whole. A
    // journal left beside the shipped database goes with it, first. A
    // journal already beside the missing copy (the user removed a crashed
    // database, say) is no journal of the file about to be copied: it goes,
    // durably, before anything is copied.
    const fs::path copiedDatabase = target / fs::relative(database, source);
    if (!fs::exists(copiedDatabase)) {
        const fs::path copiedJournal = copiedDatabase.string() + "-journal";
        if (fs::exists(copiedJournal, ec) || fs::is_symlink(copiedJournal, ec)) {
            fs::remove(copiedJournal, ec);
            if (ec) Fail("cannot remove", copiedJournal, ec);
            SyncFolder(copiedJournal.parent_path());
        }
        if (fs::exists(journal)) files.push_back(journal);
        if (fs::exists(database)) files.push_back(database);
    }
    for (const fs::path& p : files) {
        const fs::path to = target / fs::relative(p, source);
        if (!fs::exists(to, ec)) CopyOne(p, to, Seam);
    }
}

}  // namespace ui
