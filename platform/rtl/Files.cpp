#include "platform/rtl/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace rtl {

std::string SysErrorMessage(int code) {
    char buf[256];
    // The GNU variant returns the text, which may or may not live in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return text ? std::string(text) : std::string();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int GetFileId(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    id.Device = st.st_dev;
    id.Inode = st.st_ino;
    return 0;
}

namespace {

bool ModeIsReadOnly(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

bool FileIsReadOnly(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && ModeIsReadOnly(st.st_mode);
}

int LookAtFile(const std::string& path, FileLook& look) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    look.Id.Device = st.st_dev;
    look.Id.Inode = st.st_ino;
    look.ReadOnly = ModeIsReadOnly(st.st_mode);
    return 0;
}

namespace {

// flock without waiting; EBUSY when another open of ours holds a lock that
// this one cannot share.
int TakeShareLock(int fd, FileShare share) {
    const int op = (share == FileShare::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(fd, op) == 0) return 0;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? EBUSY : errno;
    }
}

struct flock RangeOf(short type, int64_t offset, int64_t count) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = count;
    fl.l_pid = 0;
    return fl;
}

// Takes (F_RDLCK, F_WRLCK) or releases (F_UNLCK) a byte range of the open
// file description without waiting; EAGAIN when another one holds it.
int SetRangeLock(int fd, short type, int64_t offset, int64_t count) {
    struct flock fl = RangeOf(type, offset, count);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
        if (errno == EINTR) continue;
        // EACCES is the other spelling of "held by someone else".
        return errno == EACCES ? EAGAIN : errno;
    }
}

// Other is true when another open file description holds any lock, shared
// or exclusive, on a byte of the range: asking about a write lock finds
// them all, and the description's own locks never conflict with it.
int ProbeRange(int fd, int64_t offset, int64_t count, bool& other) {
    struct flock fl = RangeOf(F_WRLCK, offset, count);
    for (;;) {
        if (::fcntl(fd, F_OFD_GETLK, &fl) == 0) break;
        if (errno != EINTR) return errno;
    }
    other = fl.l_type != F_UNLCK;
    return 0;
}

int OpenPath(const std::string& path, int flags) {
    for (;;) {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

}  // namespace

int DeleteFile(const std::string& path) {
    // Another open of ours holds at least a shared flock; an exclusive probe
    // therefore tells whether the file is in use.
    int fd = OpenPath(path, O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
        const int rc = TakeShareLock(fd, FileShare::Exclusive);
        if (rc != 0) {
            ::close(fd);
            return rc;
        }
    }
    int result = ::unlink(path.c_str()) == 0 ? 0 : errno;
    if (fd >= 0) ::close(fd);
    return result;
}

int UnlinkName(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int CreateNewFile(const std::string& path) {
    const int fd = OpenPath(path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int SyncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = OpenPath(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    int rc = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        rc = errno;
        break;
    }
    ::close(fd);
    return rc;
}

int AddName(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (const int synced = SyncFolderOf(to)) {
        ::unlink(to.c_str());
        return synced;
    }
    return 0;
}

int MoveFileNoReplace(const std::string& from, const std::string& to, bool& moved) {
    moved = false;
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (rc == EINVAL || rc == ENOSYS) {
        // No rename that refuses to replace: the new name is added as a
        // link, which the system refuses when the name exists (a look
        // before a plain rename could lose a file made in between), and
        // the old name is removed after it.
        rc = ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        if (rc == 0 && ::unlink(from.c_str()) != 0) {
            rc = errno;
            ::unlink(to.c_str());
        }
    }
    if (rc != 0) return rc;
    moved = true;
    const int synced = SyncFolderOf(to);
    const int syncedFrom = SyncFolderOf(from);
    return synced != 0 ? synced : syncedFrom;
}

bool IsCriticalFileError(int code) {
    switch (code) {
        case EBADF:
        case EIO:
        case ESTALE:
        case ENXIO:
        case ENODEV:
        case ENOLINK:
        case EREMOTEIO:
        case ENETDOWN:
        case ENETUNREACH:
        case ENETRESET:
        case ECONNABORTED:
        case ECONNRESET:
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ETIMEDOUT:
            return true;
        default:
            return false;
    }
}

File::~File() {
    if (FFd >= 0) ::close(FFd);
}

int File::OpenDescriptor(bool create) {
    int fd = -1;
    bool writable = true;
    if (create) {
        fd = OpenPath(FPath, O_RDWR | O_CREAT);
    } else {
        fd = OpenPath(FPath, O_RDWR);
        if (fd < 0 && FAccess == FileAccess::Read && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            fd = OpenPath(FPath, O_RDONLY);
            writable = false;
        }
    }
    if (fd < 0) return errno;
    // A folder opened for writing is refused by the open itself (EISDIR);
    // only a read-only open needs to ask.
    struct stat st {};
    if (!writable && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return err;
    }
    if (int rc = TakeShareLock(fd, FShare); rc != 0) {
        ::close(fd);
        return rc;
    }
    if (create && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    FFd = fd;
    FDescriptorWritable = writable;
    FPosition = 0;
    return 0;
}

int File::Open(const std::string& path, FileAccess access, FileShare share) {
    if (FFd >= 0) return EBUSY;
    FPath = path;
    FAccess = access;
    FShare = share;
    FHeldLocks.clear();
    FLocksLost = false;
    return OpenDescriptor(false);
}

int File::Reshare(FileShare share) {
    if (FFd < 0) return EBADF;
    if (share == FShare) return 0;
    if (int rc = TakeShareLock(FFd, share); rc != 0) return rc;
    FShare = share;
    return 0;
}

int File::Create(const std::string& path) {
    if (FFd >= 0) return EBUSY;
    FPath = path;
    FAccess = FileAccess::ReadWrite;
    FShare = FileShare::Exclusive;
    FHeldLocks.clear();
    FLocksLost = false;
    return OpenDescriptor(true);
}

int File::Close() {
    FHeldLocks.clear();
    FLocksLost = false;
    if (FFd < 0) return EBADF;
    const int fd = FFd;
    FFd = -1;
    // The descriptor is released even when close reports an error; retrying
    // could close a descriptor that another thread has been given since.
    return ::close(fd) == 0 ? 0 : errno;
}

void File::DropDescriptor() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

int File::Reopen() {
    if (FPath.empty()) return ENOENT;
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    // Ranges lost before are still counted on by their users: a new
    // descriptor without them would let those users go on unprotected.
    if (FLocksLost) return ENOLCK;
    if (int rc = OpenDescriptor(false); rc != 0) return rc;
    for (const auto& [offset, count] : FHeldLocks) {
        if (LockDescriptor(offset, count) == 0) continue;
        // All or nothing: closing the descriptor gives back what was taken.
        ::close(FFd);
        FFd = -1;
        FLocksLost = true;
        return ENOLCK;
    }
    return 0;
}

int File::Seek(int64_t position) {
    if (FFd < 0) return EBADF;
    if (position < 0) return EINVAL;
    FPosition = position;
    return 0;
}

int File::GetPosition(int64_t& position) const {
    if (FFd < 0) return EBADF;
    position = FPosition;
    return 0;
}

int File::Read(void* buffer, int64_t count, int64_t position, int64_t& done) {
    done = 0;
    if (FFd < 0) return EBADF;
    if (count < 0 || position < 0) return EINVAL;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::pread(FFd, p + done, static_cast<size_t>(count - done), position + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;  // end of file
        done += n;
    }
    FPosition = position + done;
    return 0;
}

int File::Write(const void* buffer, int64_t count, int64_t position) {
    if (FFd < 0) return EBADF;
    if (FAccess != FileAccess::ReadWrite) return EBADF;
    if (count < 0 || position < 0) return EINVAL;
    const auto* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(FFd, p + done, static_cast<size_t>(count - done), position + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            FPosition = position + done;
            return errno;
        }
        if (n == 0) {
            FPosition = position + done;
            return EIO;
        }
        done += n;
    }
    FPosition = position + done;
    return 0;
}

int File::GetSize(int64_t& size) const {
    if (FFd < 0) return EBADF;
    struct stat st {};
    if (::fstat(FFd, &st) != 0) return errno;
    size = st.st_size;
    return 0;
}

int File::SetSize(int64_t size) {
    if (FFd < 0) return EBADF;
    if (FAccess != FileAccess::ReadWrite) return EBADF;
    if (size < 0) return EINVAL;
    for (;;) {
        if (::ftruncate(FFd, size) == 0) {
            FPosition = size;
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

int File::Flush() {
    if (FFd < 0) return EBADF;
    if (FAccess != FileAccess::ReadWrite) return EBADF;
    for (;;) {
        if (::fdatasync(FFd) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int File::StartWriteBack(int64_t position, int64_t count) {
    if (FFd < 0) return EBADF;
    if (FAccess != FileAccess::ReadWrite) return EBADF;
    if (position < 0 || count < 0) return EINVAL;
#if defined(SYNC_FILE_RANGE_WRITE)
    if (::sync_file_range(FFd, position, count, SYNC_FILE_RANGE_WRITE) != 0) return errno;
#endif
    return 0;
}

int File::FlushAll() {
    if (FFd < 0) return EBADF;
    if (FAccess != FileAccess::ReadWrite) return EBADF;
    for (;;) {
        if (::fsync(FFd) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int File::GetStatus(FileStatus& status) const {
    if (FFd < 0) return EBADF;
    struct stat st {};
    if (::fstat(FFd, &st) != 0) return errno;
    status.Size = st.st_size;
    status.Id.Device = st.st_dev;
    status.Id.Inode = st.st_ino;
    status.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return 0;
}

int File::GetId(FileId& id) const {
    if (FFd < 0) return EBADF;
    struct stat st {};
    if (::fstat(FFd, &st) != 0) return errno;
    id.Device = st.st_dev;
    id.Inode = st.st_ino;
    return 0;
}

std::vector<File::HeldRange>::const_iterator File::HeldAtOrAfter(int64_t offset) const {
    return std::lower_bound(FHeldLocks.begin(), FHeldLocks.end(), offset,
                            [](const HeldRange& r, int64_t at) { return r.Offset < at; });
}

bool File::Overlaps(int64_t offset, int64_t count) const {
    // The held ranges never overlap one another, so only the last range that
    // starts at or before the end of the asked range can reach into it.
    auto it = HeldAtOrAfter(offset + count);
    if (it == FHeldLocks.begin()) return false;
    --it;
    return it->Offset + it->Count > offset;
}

bool File::HoldsLock(int64_t offset, int64_t count) const {
    auto it = HeldAtOrAfter(offset);
    return it != FHeldLocks.end() && it->Offset == offset && it->Count == count;
}

int File::LockDescriptor(int64_t offset, int64_t count) {
    if (FDescriptorWritable) return SetRangeLock(FFd, F_WRLCK, offset, count);
    // A descriptor that cannot write can only take a shared lock, which a
    // second reader would be granted as well. So the lock is taken and then
    // the range is asked about: when another open holds any lock on it, ours
    // goes again and the byte counts as held by someone else. Two readers
    // racing for a byte may both give up; neither ever believes it has it.
    if (int rc = SetRangeLock(FFd, F_RDLCK, offset, count); rc != 0) return rc;
    bool other = true;
    const int rc = ProbeRange(FFd, offset, count, other);
    if (rc == 0 && !other) return 0;
    SetRangeLock(FFd, F_UNLCK, offset, count);
    return rc != 0 ? rc : EAGAIN;
}

int File::Lock(int64_t offset, int64_t count) {
    if (FFd < 0) return EBADF;
    // A length of 0 would mean "to the end of the file and beyond".
    if (offset < 0 || count <= 0 || offset > INT64_MAX - count) return EINVAL;
    if (Overlaps(offset, count)) return EAGAIN;
    // Room first, so that a lock taken is always recorded.
    try {
        if (FHeldLocks.size() == FHeldLocks.capacity())
            FHeldLocks.reserve(std::max<size_t>(8, FHeldLocks.capacity() * 2));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    if (int rc = LockDescriptor(offset, count); rc != 0) return rc;
    FHeldLocks.insert(HeldAtOrAfter(offset), HeldRange{offset, count});
    return 0;
}

void File::ForgetHeld(int64_t offset) {
    auto it = HeldAtOrAfter(offset);
    assert(it != FHeldLocks.end() && it->Offset == offset);
    FHeldLocks.erase(it);
}

int File::Unlock(int64_t offset, int64_t count) {
    if (FFd < 0 && FLocksLost && HoldsLock(offset, count)) {
        ForgetHeld(offset);
        if (FHeldLocks.empty()) FLocksLost = false;
        return 0;
    }
    if (FFd < 0) return EBADF;
    if (!HoldsLock(offset, count)) return ENOLCK;
    if (int rc = SetRangeLock(FFd, F_UNLCK, offset, count); rc != 0) return rc;
    ForgetHeld(offset);
    return 0;
}

int File::TestLock(int64_t offset, int64_t count, bool& locked) const {
    locked = false;
    if (FFd < 0) return EBADF;
    if (offset < 0 || count <= 0 || offset > INT64_MAX - count) return EINVAL;
    if (Overlaps(offset, count)) {
        locked = true;
        return 0;
    }
    return ProbeRange(FFd, offset, count, locked);
}

}  // namespace rtl
