// The file side of a database rebuild (see VOZRebuildFiles.h).
#include "engine/components/rebuild/VOZRebuildFiles.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/db/DBError.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/UTF.h"

namespace voz::rebuild_files {

namespace {

constexpr const char* SCannotFlush = "Cannot write database file '%s' to disk: %s";
constexpr const char* SCannotReplace = "Cannot rename database file '%s' to '%s': %s";
constexpr const char* SCannotBackUp = "Cannot make a backup of database file '%s': %s";

// The folder of a path ("." for a bare name).
std::string FolderOf(const std::string& OSPath) {
    const std::size_t slash = OSPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return OSPath.substr(0, slash);
}

int64_t FileSystemFreeBytes(const std::string& Name) {
    struct statvfs info {};
    if (statvfs(FolderOf(Name).c_str(), &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

TFreeSpaceProbe GFreeSpaceProbe;
TVOZFileObserver GFileObserver;

void Tell(const std::string& OSPath, TVOZFileChange::TKind Kind, const std::string& NewOSPath = {}) {
    if (!GFileObserver) return;
    const std::u16string newName = rtl::UTF8ToUTF16(NewOSPath);
    TVOZFileChange change;
    change.Kind = Kind;
    if (Kind == TVOZFileChange::Rename) change.NewName = &newName;
    GFileObserver(rtl::UTF8ToUTF16(OSPath), change);
}

// Closes a descriptor at the end of its scope.
struct TFd {
    int Fd;
    ~TFd() {
        if (Fd >= 0) close(Fd);
    }
};

int FsyncPath(const std::string& OSPath, int Flags) {
    TFd fd{open(OSPath.c_str(), Flags | O_CLOEXEC)};
    if (fd.Fd < 0) return errno;
    return fsync(fd.Fd) == 0 ? 0 : errno;
}

// Copies From into a file To that must not exist yet; an errno value.
int CopyInto(const std::string& From, const std::string& To) {
    TFd in{open(From.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.Fd < 0) return errno;
    TFd out{open(To.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.Fd < 0) return errno;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(in.Fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out.Fd, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += put;
        }
    }
    return fsync(out.Fd) == 0 ? 0 : errno;
}

}  // namespace

bool SameFile(const std::string& A, const std::string& B) {
    rtl::FileId a, b;
    return rtl::GetFileId(A, a) == 0 && rtl::GetFileId(B, b) == 0 && a == b;
}

int64_t FileSize(const std::string& Name) {
    rtl::File file;
    if (file.Open(Name, rtl::FileAccess::Read, rtl::FileShare::DenyNone) != 0) return 0;
    int64_t size = 0;
    return file.GetSize(size) == 0 ? size : 0;
}

int64_t FreeBytesFor(const std::string& Name) {
    return GFreeSpaceProbe ? GFreeSpaceProbe(Name) : FileSystemFreeBytes(Name);
}

void SetFreeSpaceProbe(TFreeSpaceProbe Probe) { GFreeSpaceProbe = std::move(Probe); }

void SetFileObserver(TVOZFileObserver Observer) { GFileObserver = std::move(Observer); }

void FlushFile(const std::string& Name) {
    if (int error = FsyncPath(Name, O_RDONLY))
        db::DatabaseErrorFmt(SCannotFlush, nullptr, rtl::UTF8Text{Name}, rtl::UTF8Text{rtl::SysErrorMessage(error)});
}

void ReplaceFile(const std::string& NewName, const std::string& OldName) {
    const std::string& from = NewName;
    const std::string& to = OldName;
    Tell(from, TVOZFileChange::Sync);
    FlushFile(NewName);
    // The old file's journal goes first, and durably: no journal of it may
    // ever meet the new file under its name (the new file names another
    // database, so none would be applied, but none is left to look at
    // either). One that somebody still holds (the old file is open
    // elsewhere) stops the replacement. The new file's own journal, under
    // its temporary name, goes too.
    const std::string journal = to + "-journal";
    if (rtl::FileExists(journal)) {
        Tell(journal, TVOZFileChange::Remove);
        if (int error = rtl::DeleteFile(journal); error != 0 && error != ENOENT)
            db::DatabaseErrorFmt(SCannotReplace, nullptr, rtl::UTF8Text{NewName}, rtl::UTF8Text{OldName},
                                 rtl::UTF8Text{rtl::SysErrorMessage(error)});
    }
    if (rtl::FileExists(from + "-journal")) {
        Tell(from + "-journal", TVOZFileChange::Remove);
        rtl::DeleteFile(from + "-journal");
    }
    Tell(to, TVOZFileChange::SyncFolder);
    if (int error = FsyncPath(FolderOf(to), O_RDONLY | O_DIRECTORY))
        db::DatabaseErrorFmt(SCannotFlush, nullptr, rtl::UTF8Text{FolderOf(to)},
                             rtl::UTF8Text{rtl::SysErrorMessage(error)});
    Tell(from, TVOZFileChange::Rename, to);
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        const int error = errno;
        db::DatabaseErrorFmt(SCannotReplace, nullptr, rtl::UTF8Text{NewName}, rtl::UTF8Text{OldName},
                             rtl::UTF8Text{rtl::SysErrorMessage(error)});
    }
    // The rename itself must survive a crash, or the name could come back
    // on the old file after the caller was told it is the new one.
    Tell(to, TVOZFileChange::SyncFolder);
    if (int error = FsyncPath(FolderOf(to), O_RDONLY | O_DIRECTORY))
        db::DatabaseErrorFmt(SCannotFlush, nullptr, rtl::UTF8Text{FolderOf(to)},
                             rtl::UTF8Text{rtl::SysErrorMessage(error)});
}

std::string MakeBackup(const std::string& Name) {
    for (int n = 0; n < 1000; ++n) {
        const std::string backup = n == 0 ? Name + ".bak" : Name + "." + std::to_string(n) + ".bak";
        const int error = CopyInto(Name, backup);
        if (error == EEXIST) continue;
        if (error != 0) {
            std::remove(backup.c_str());
            db::DatabaseErrorFmt(SCannotBackUp, nullptr, rtl::UTF8Text{Name},
                                 rtl::UTF8Text{rtl::SysErrorMessage(error)});
        }
        FsyncPath(FolderOf(backup), O_RDONLY | O_DIRECTORY);
        return backup;
    }
    db::DatabaseErrorFmt(SCannotBackUp, nullptr, rtl::UTF8Text{Name}, rtl::UTF8Text{rtl::SysErrorMessage(EEXIST)});
}

void RemoveRebuildFile(const std::string& Name, const std::string& DatabaseFileName) {
    if (Name.empty() || SameFile(Name, DatabaseFileName)) return;
    rtl::DeleteFile(Name);
}

}  // namespace voz::rebuild_files
