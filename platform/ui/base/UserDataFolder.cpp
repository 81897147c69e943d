#include "platform/ui/base/UserDataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Tells the seam of a change about to be made.
void Tell(const TFileChangeSeam& Changes, const fs::path& Path, TFileChange::TKind Kind, int64_t Position = 0,
          const void* Bytes = nullptr, int64_t Count = 0, const fs::path& NewPath = {}) {
    if (!Changes) return;
    TFileChange change;
    change.Kind = Kind;
    change.Position = Position;
    change.Bytes = Bytes;
    change.Count = Count;
    change.NewPath = QString::fromStdString(NewPath.string());
    Changes(QString::fromStdString(Path.string()), change);
}

// Closes a descriptor at the end of its scope.
struct TFd {
    int Fd;
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
};

// Source's bytes into a new file Target (one left by a copy cut short is
// made anew). Each step is told first, so that a test that plays the disk
// sees every byte the copy writes.
void CopyBytes(const fs::path& Source, const fs::path& Target, const TFileChangeSeam& Changes) {
    const auto failed = [](const std::string& What, const fs::path& Path) { Fail(What, Path, errno); };
    TFd in{::open(Source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.Fd < 0) failed("cannot copy", Source);
    // The copy keeps the shipped file's permissions.
    struct stat status {};
    if (::fstat(in.Fd, &status) != 0) failed("cannot copy", Source);
    Tell(Changes, Target, TFileChange::Create);
    TFd out{::open(Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, status.st_mode & 07777)};
    if (out.Fd < 0 || ::fchmod(out.Fd, status.st_mode & 07777) != 0) failed("cannot create", Target);
    std::vector<char> buffer(1 << 16);
    int64_t at = 0;
    for (;;) {
        const ssize_t got = ::read(in.Fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed("cannot copy", Source);
        if (got == 0) break;
        Tell(Changes, Target, TFileChange::Write, at, buffer.data(), got);
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.Fd, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) failed("cannot copy", Target);
            done += put;
        }
        at += got;
    }
}

// Makes the bytes of the file at Path durable.
void SyncFile(const fs::path& Path, const TFileChangeSeam& Changes) {
    Tell(Changes, Path, TFileChange::Sync);
    rtl::File file;
    int code = file.Open(Path.string(), rtl::FileAccess::ReadWrite, rtl::FileShare::DenyNone);
    if (code == 0) code = file.FlushAll();
    if (code != 0) Fail("cannot sync", Path, code);
}

// Makes the entries of the path's folder durable.
void SyncFolderOf(const fs::path& Path, const TFileChangeSeam& Changes) {
    Tell(Changes, Path, TFileChange::SyncFolder);
    if (const int code = rtl::SyncFolderOf(Path.string())) Fail("cannot sync the folder of", Path, code);
}

// Source to Target through a temporary name beside Target: the bytes are
// durable before the name is given, and the name before the next file.
void CopyOne(const fs::path& Source, const fs::path& Target, const TCopyStepSeam& Seam,
             const TFileChangeSeam& Changes) {
    const auto step = [&](TCopyStep Step) {
        if (Seam) Seam(Step, QString::fromStdString(Target.string()));
    };
    std::error_code ec;
    fs::create_directories(Target.parent_path(), ec);
    if (ec) Fail("cannot create", Target.parent_path(), ec);
    const fs::path part = Target.string() + ".part";
    CopyBytes(Source, part, Changes);
    step(TCopyStep::Copied);
    SyncFile(part, Changes);
    step(TCopyStep::FileSynced);
    Tell(Changes, part, TFileChange::Rename, 0, nullptr, 0, Target);
    fs::rename(part, Target, ec);
    if (ec) Fail("cannot rename", part, ec);
    step(TCopyStep::Renamed);
    SyncFolderOf(Target, Changes);
    step(TCopyStep::FolderSynced);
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
                             const TCopyStepSeam& Seam, const TFileChangeSeam& Changes) {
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
            Tell(Changes, copiedJournal, TFileChange::Remove);
            fs::remove(copiedJournal, ec);
            if (ec) Fail("cannot remove", copiedJournal, ec);
            SyncFolderOf(copiedJournal, Changes);
        }
        if (fs::exists(journal)) files.push_back(journal);
        if (fs::exists(database)) files.push_back(database);
    }
    for (const fs::path& p : files) {
        const fs::path to = target / fs::relative(p, source);
        if (!fs::exists(to, ec)) CopyOne(p, to, Seam, Changes);
    }
}

}  // namespace ui
