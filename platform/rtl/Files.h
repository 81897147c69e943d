// Operating-system files for the database engine: positioned reads and
// writes, size, flush, share modes and one-process-wide byte-range locks.
//
// Byte locks are Linux open-file-description locks (F_OFD_SETLK), so they
// belong to one open of the file, as a lock belongs to one handle on the
// system the engine's lock protocol was designed for: a second open of the
// same file in the same process conflicts with the first, and closing an
// unrelated descriptor of the file does not drop them. Each File keeps a
// registry of the ranges it holds, because the kernel would silently merge
// a second lock of the same range into the first: locking a held byte again
// must fail, and asking whether a byte is locked must never release it.
//
// Share modes are whole-file flock locks: exclusive for an exclusive open,
// shared for the others, so a file opened exclusively refuses every other
// open of ours and an exclusive open refuses a file that is open elsewhere.
//
// Every operation returns 0 or an errno value and raises nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rtl {

enum class FileAccess { Read, ReadWrite };
enum class FileShare { Exclusive, DenyNone, DenyWrite };

// The identity of a file on this machine, whatever name it was opened by.
struct FileId {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const FileId&) const = default;
};

// What one look at an open file tells: its size, identity, and the times
// of its last change of content and of any change (nanoseconds).
struct FileStatus {
    int64_t Size = 0;
    FileId Id;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
};

// The operating system's text for an errno value.
std::string SysErrorMessage(int code);

bool FileExists(const std::string& path);
// The identity of the file a path names (links followed); an errno value
// (ENOENT for a missing file) and nothing set when there is none.
int GetFileId(const std::string& path, FileId& id);
// True when the file carries no write permission at all (the read-only
// attribute of the file); false for a missing file.
bool FileIsReadOnly(const std::string& path);
// What one look at the file a path names tells: its identity (GetFileId)
// and its read-only attribute (FileIsReadOnly). An open asks both of the
// same name within moments, and every call to the system is dear.
struct FileLook {
    FileId Id;
    bool ReadOnly = false;
};
// An errno value (ENOENT for a missing file) and nothing set when there is
// none.
int LookAtFile(const std::string& path, FileLook& look);
// Removes a file; EBUSY while another open of ours holds it.
int DeleteFile(const std::string& path);
// Removes the name only, whoever holds the file (the caller holds it
// exclusively itself and has looked); an errno value.
int UnlinkName(const std::string& path);
// Makes a new empty file (mode 0666 less the umask); EEXIST when the name
// is taken already, nothing changed then.
int CreateNewFile(const std::string& path);
// Makes the entries of the folder that holds path durable (fsync of the
// folder), so that a file just made there survives a power cut.
int SyncFolderOf(const std::string& path);
// Gives the file at from the second name to (a hard link), made durable:
// the folder of to is synced, and the name removed again when that fails.
// EEXIST when to is taken, EXDEV when it lies on another file system.
int AddName(const std::string& from, const std::string& to);
// Moves the file at from to to, never over an existing entry. Where the
// file system (EINVAL) or the kernel (ENOSYS) cannot refuse to replace, to
// is added as a link (refused when it exists) and from removed after it; a
// file system without links refuses the move. EXDEV when to lies
// on another file system: a move never copies. Moved tells whether the
// file now lies at to; after a move both folders are synced, and a failed
// sync is returned with Moved true.
int MoveFileNoReplace(const std::string& from, const std::string& to, bool& moved);

// True for the errors that mean the handle itself is gone or the storage
// behind it is unreachable (as with a dropped network share), as opposed to
// a refused request on a healthy handle.
bool IsCriticalFileError(int code);

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file. EBUSY when another open of the file does not
    // admit this one's share mode. A write lock needs a descriptor open for
    // writing, so a read-only open takes one when the file allows it and
    // refuses writes itself; byte locks are then exclusive as for any other
    // open. On a file that cannot be opened for writing they are shared
    // locks that count as taken only while no other open holds any lock on
    // the range, so they exclude readers and writers alike.
    int Open(const std::string& path, FileAccess access, FileShare share);
    // Changes the share mode of the open descriptor to share, without
    // waiting: an open that first held the file exclusively (to learn that
    // no other open has it) then shares it as every later open will. The
    // change is not atomic: another open may take the file in between, and
    // EBUSY is returned then, the descriptor left open without its share
    // lock; the caller closes it. The mode is the one Reopen takes again.
    int Reshare(FileShare share);
    // Creates the file read-write and exclusive, or empties an existing one
    // that no other open holds (EBUSY otherwise; nothing is truncated then).
    int Create(const std::string& path);
    // Closes the descriptor; its locks go with it. EBADF when there is none.
    int Close();
    // Closes the descriptor (when there is one) and opens the same path again
    // with the same access and share mode, then takes again every byte range
    // the registry says it held. When another open took one of them
    // meanwhile, the new descriptor is closed again (giving up the ranges it
    // got back) and ENOLCK is returned: the users of the lost ranges still
    // act as their holders, so nothing may be read, written or locked on
    // this File until each of them has let its range go (Unlock, which then
    // succeeds) or the File is closed. Until then every Reopen fails alike.
    int Reopen();
    // Ranges were lost at a reopen and are still held by their users.
    bool LocksLost() const { return FLocksLost; }
    bool IsOpen() const { return FFd >= 0; }
    const std::string& Path() const { return FPath; }

    // The position that the positioned calls below leave behind (the end of
    // the last transfer); nothing else depends on it.
    int Seek(int64_t position);
    int GetPosition(int64_t& position) const;

    // Reads up to count bytes at position; stops early only at the end of the
    // file. Done tells how many bytes arrived.
    int Read(void* buffer, int64_t count, int64_t position, int64_t& done);
    // Writes all count bytes at position, continuing after short writes.
    int Write(const void* buffer, int64_t count, int64_t position);
    int GetSize(int64_t& size) const;
    int SetSize(int64_t size);
    // Makes the written data durable (fdatasync).
    int Flush();
    // Asks the system to start storing count bytes at position without
    // waiting for them, so that a long write followed by Flush waits less
    // in the Flush. It promises nothing: only Flush makes data durable.
    int StartWriteBack(int64_t position, int64_t count);
    // Makes the file durable with all its metadata (fsync).
    int FlushAll();
    int GetId(FileId& id) const;
    // The size, identity and times of the file from one look at it.
    int GetStatus(FileStatus& status) const;

    // Takes an exclusive lock on count bytes at offset, without waiting.
    // EAGAIN when another open holds any of them or this File already holds
    // any of them.
    int Lock(int64_t offset, int64_t count);
    // Releases a range taken by Lock with the same offset and count; ENOLCK
    // when this File holds no such range. A range lost at a reopen is
    // released without a descriptor: nobody of ours holds it any more.
    int Unlock(int64_t offset, int64_t count);
    // Locked is true when this File or another open holds any of the bytes.
    // Takes and releases nothing.
    int TestLock(int64_t offset, int64_t count, bool& locked) const;
    bool HoldsLock(int64_t offset, int64_t count) const;

    // Closes the descriptor as a lost connection would, keeping the path,
    // modes and lock registry for Reopen. Every call but Reopen then fails
    // with EBADF. Lets tests reach the recovery path.
    void DropDescriptor();

private:
    int OpenDescriptor(bool create);
    int LockDescriptor(int64_t offset, int64_t count);
    bool Overlaps(int64_t offset, int64_t count) const;

    int FFd = -1;
    std::string FPath;
    FileAccess FAccess = FileAccess::Read;
    FileShare FShare = FileShare::DenyNone;
    bool FDescriptorWritable = false;
    bool FLocksLost = false;
    int64_t FPosition = 0;
    // The ranges held, by offset, apart from one another: a few per file,
    // in one block rather than a node of the heap each.
    struct HeldRange {
        int64_t Offset;
        int64_t Count;
    };
    std::vector<HeldRange> FHeldLocks;
    // The first range at or after offset.
    std::vector<HeldRange>::const_iterator HeldAtOrAfter(int64_t offset) const;
    // The range held from offset leaves the list.
    void ForgetHeld(int64_t offset);
};

}  // namespace rtl
