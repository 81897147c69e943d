// The lock of an internal file (the sessions file, a table's locks file),
// held for a scope: whoever took the file's lock hands it to a guard, which
// gives it up on every way out. The file's lock is byte 0 of its first page,
// held by this process through its open of the database file.
#pragma once

namespace voz {

template <class File>
class TVOZFileLockGuard {
public:
    // Nothing held (a caller that owns the lock already passes nil).
    TVOZFileLockGuard() noexcept = default;
    // Takes over the lock of *LockedFile, already taken by the caller.
    explicit TVOZFileLockGuard(File* LockedFile) noexcept : LFile(LockedFile) {}
    // A failed unlock is not raised from here, where it would replace an
    // error already unwinding; Release reports it.
    ~TVOZFileLockGuard() {
        if (!LFile) return;
        try {
            LFile->UnlockFile();
        } catch (...) {
        }
    }
    TVOZFileLockGuard(const TVOZFileLockGuard&) = delete;
    TVOZFileLockGuard& operator=(const TVOZFileLockGuard&) = delete;

    // Gives the lock up now; false when the unlock failed. True when nothing
    // was held.
    bool Release() {
        File* file = LFile;
        LFile = nullptr;
        return file ? file->UnlockFile() : true;
    }
    // Leaves the lock held beyond the guard (an exclusive table lock is the
    // locks file's own lock, kept until the table is unlocked).
    void Keep() noexcept { LFile = nullptr; }

private:
    File* LFile = nullptr;
};

}  // namespace voz
