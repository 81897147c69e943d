// The engine's handle on the one operating-system file that holds a
// database, with its byte locks.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/Files.h"

namespace voz {

// The wait between two tries of a retry loop, in milliseconds. The owner
// of a lock held around the loop gives one that lets its lock go for the
// wait; nil waits through rtl::Sleep.
using TVOZRetryPause = std::function<void(uint32_t)>;

// Calls Func up to LockRetries(TryCount) times and answers true at its
// first success; pauses DelayMS after every failure, the last one included,
// through Pause.
bool TryUsingTimeOut(const std::function<bool()>& Func, int32_t TryCount, int32_t DelayMS,
                     const TVOZRetryPause& Pause = {});

// A change a file is about to make to what it stores, told before the OS
// step: a test that plays the disk records the changes, and stops the file
// at a chosen one by raising (a power cut). Create: the file was made
// (Position 0); SyncFolder: its folder's entries were made durable.
struct TVOZFileChange {
    // Remove: the file's name was removed (durable once its folder is synced).
    // Rename: the file takes the name NewName, replacing any file of that
    // name; a change of folder entries, durable once the folder is synced.
    enum TKind { Write, SetSize, Sync, Create, SyncFolder, Remove, Rename };
    TKind Kind = Write;
    int64_t Position = 0;  // Write: where; SetSize: the new size
    const void* Bytes = nullptr;
    int64_t Count = 0;
    const std::u16string* NewName = nullptr;  // Rename only
};
using TVOZFileObserver = std::function<void(const std::u16string& FileName, const TVOZFileChange& Change)>;

// An operating-system step a file is about to take, offered first to a test
// that plays a failing disk (an I/O error, a full disk): the test answers
// an errno value, which the step then returns as the system would have,
// without being taken, or 0 to let it go on. The file's own handling of a
// failed step (its second try, the error it raises) runs as for a real
// failure.
struct TVOZFileCall {
    enum TKind { Read, Write, SetSize, Sync };
    TKind Kind = Read;
    int64_t Position = 0;  // Read, Write: where; SetSize: the new size
    int64_t Count = 0;
};
using TVOZFileFault = std::function<int(const std::u16string& FileName, const TVOZFileCall& Call)>;

// The engine's handle on the one file that holds a database. Positions and
// sizes are byte counts from the start of the file. An operation whose OS
// step fails tries once more after ReopenDatabaseFile, which reopens the
// file when its handle has gone bad; byte locks and tests never wait.
//
// A reopen takes back every byte lock the handle held, or fails: once
// another process took one of them meanwhile, every transfer raises 20253
// (and every lock is refused) until the users of the lost locks have let
// them go, so that no write is made on the strength of a lock not held.
class TVOZDatabaseFile {
public:
    TVOZDatabaseFile() = default;
    ~TVOZDatabaseFile();
    TVOZDatabaseFile(const TVOZDatabaseFile&) = delete;
    TVOZDatabaseFile& operator=(const TVOZDatabaseFile&) = delete;

    // Replaces any file of that name by a new empty one, opened read-write
    // and exclusive.
    void CreateAndOpenFile(const std::u16string& FileName);
    void OpenFile(const std::u16string& FileName, TVOZAccessMode AccessMode, TVOZShareMode ShareMode);
    // Opens the file for reading and writing with the share mode Probe,
    // which tells whether the open may write (no other open holds the file
    // so that Probe is refused, and the system lets it write), then holds
    // it with ShareMode as OpenFile would have: one open serves the test
    // and the use. Answers the system's refusal of the first open (0 when
    // open), the file left closed then; a refused change to ShareMode
    // raises as OpenFile does.
    // OSFileName is FileName as the system takes it (UTF-8), made by the
    // caller, who needed it before the open already.
    int OpenFileProbed(const std::u16string& FileName, const std::string& OSFileName, TVOZShareMode Probe,
                       TVOZShareMode ShareMode);
    void CloseFile();
    // Counted open and close around every page-manager operation while the
    // engine runs in a form designer.
    void OpenFileForDesignTime();
    void CloseFileForDesignTime();

    // A failed seek raises Error's code with the text of 30372.
    void Seek(int64_t Offset, const TVOZNativeError& Error = err::E30372);
    void SetPosition(int64_t Value);
    int64_t GetPosition();
    void SetSize(int64_t NewSize);
    int64_t GetSize();
    // The size, identity and times of the file (one look at it).
    rtl::FileStatus GetStatus();

    // True when the bytes could be read; a read that meets the end of the
    // file is a success and leaves the rest of the buffer as it was.
    bool ReadBuffer(void* Buffer, int64_t Count, int64_t Position);
    // The same, telling in Done how many bytes were read: fewer than Count
    // only where the file ends. Whether a whole page lies in the file is
    // known so at the moment of the read, with no question of the file's
    // size (another process may grow or cut it at any time).
    bool ReadBuffer(void* Buffer, int64_t Count, int64_t Position, int64_t& Done);
    // The same, raising Error's code when the read fails, with the read
    // text ("Cannot Read from file: ..."), whatever other failure the code
    // may also stand for.
    void ReadBuffer(void* Buffer, int64_t Count, int64_t Position, const TVOZNativeError& Error);
    // Raises Error's code with the write text, or with the seek text when
    // the seek fails.
    void WriteBuffer(const void* Buffer, int64_t Count, int64_t Position, const TVOZNativeError& Error);
    // Count pages of PageSize bytes that follow one another from Position,
    // stored by one write where the system takes them so. Each page is
    // told (OnChange) and offered to a failing disk (OnFault) as a write of
    // its own, in order, exactly as WriteBuffer page by page would; from a
    // page the disk refuses on, and where the one write fails, the pages
    // go one by one through WriteBuffer's steps, so that a failure names
    // the page it would have named there.
    void WritePages(const void* Buffer, int32_t PageSize, int32_t Count, int64_t Position,
                    const TVOZNativeError& Error);
    // Makes the written data durable (what reading it back needs).
    void FlushFileBuffers();
    // Lets the system start storing Count bytes at Position while the
    // caller writes on: the flush that follows a long write then waits for
    // less. A hint only, never a step of durability: it tells no one, is
    // offered to no failing disk, and its own failure changes nothing.
    void StartWriteBack(int64_t Position, int64_t Count) noexcept;
    // Makes the file durable with all its metadata (times included).
    void FlushFileMetadata();

    // True only when the lock was taken (or released). A byte that another
    // open holds, or that this file holds already, is refused at once.
    bool LockByte(int64_t Offset, int32_t Count);
    bool UnlockByte(int64_t Offset, int32_t Count);
    // True when this file or another open holds the byte (or any byte of the
    // region), and also when the question cannot be answered. Takes and
    // releases nothing.
    bool IsByteLocked(int64_t Offset);
    bool IsRegionLocked(int64_t Offset, int32_t Count);

    // Looks for the database header in the file: at 0 first, then anywhere.
    // On success Offset is its position; otherwise Offset is left alone.
    bool FindSignature(int64_t& Offset);
    // The same; where the header is at 0, found by the first read, Head is
    // filled from that read and HeadRead says so, so that an open holding
    // the header's lock need not read it again. That read takes HeadReadSize
    // bytes (the database header, the crypto header and the size of the
    // locked bytes, all an open reads of the head), bytes past the end of
    // the file reading as zeros; Head takes no more than that. HeadRead is
    // false otherwise.
    static constexpr int32_t HeadReadSize = 358;
    bool FindSignature(int64_t& Offset, std::span<uint8_t> Head, bool& HeadRead);
    // Reopens the file when its handle has gone bad; true when a usable
    // handle is there afterwards, with every lock it held before.
    bool ReopenDatabaseFile();

    const std::u16string& FileName() const { return FFileName; }
    bool IsOpened() const { return FIsOpened; }
    TVOZAccessMode AccessMode() const { return FAccessMode; }
    TVOZShareMode ShareMode() const { return FShareMode; }
    // A lock call last failed because the handle or its storage was gone.
    bool WasCriticalError() const { return FWasCriticalError; }
    // The OS descriptor, for the tests of the recovery path.
    rtl::File& Handle() { return FHandle; }
    // The errno value of the last OS step that failed (EBUSY: a share mode
    // another open does not admit).
    int LastError() const { return FLastError; }

    int32_t DesignOpenCount = 0;
    // Told of every write, size change and flush before it is made.
    TVOZFileObserver OnChange;
    void Tell(const TVOZFileChange& Change) const {
        if (OnChange) OnChange(FFileName, Change);
    }
    // Asked before every read, write, size change and flush.
    TVOZFileFault OnFault;
    // What a test's failing disk answers for a read of Count bytes at
    // Position (0: it goes on), asked by one that serves the read from
    // bytes it read before.
    int ReadFault(int64_t Position, int64_t Count) const { return Fault(TVOZFileCall::Read, Position, Count); }

    // Moves at every write, size change, open, close and reopen of the file
    // through this object: bytes read while it stays the same are still
    // the file's, as far as this process changes it.
    uint64_t ChangeStamp() const { return FChangeStamp; }

private:
    void CheckOpened(const char* Operation) const;
    // 20253 once a reopen could not take back a lock this file held: what
    // it protected may have been changed by another process meanwhile.
    void CheckLocksKept();
    void CheckClosed(const char* Operation) const;
    // FFileName as the system takes it.
    const std::string& OSName() const { return FOSName; }
    // Both names of the file, which always go together.
    void SetFileName(const std::u16string& FileName, const std::string* OSFileName = nullptr);
    static uint64_t NewChangeStamp();
    // Runs an OS step, and once more after a successful ReopenDatabaseFile
    // when it failed; the second result is final.
    template <class Step>
    int Retry(Step step);
    bool ReadStep(void* Buffer, int64_t Count, int64_t Position, int64_t& Done);
    // The errno value a test's failing disk gives the step, or 0.
    int Fault(TVOZFileCall::TKind Kind, int64_t Position, int64_t Count) const {
        return OnFault ? OnFault(FFileName, {Kind, Position, Count}) : 0;
    }
    // A flush, tried again only on a handle that had gone bad.
    void FlushStep(bool Metadata);
    bool LockStep(int64_t Offset, int32_t Count, bool Unlock);
    bool RegionLocked(int64_t Offset, int64_t Count);
    [[noreturn]] void RaiseTransfer(const TVOZNativeError& Error, const char* Verb, int64_t Position, int64_t Count,
                                    int OSError);

    std::u16string FFileName;
    // FFileName in UTF-8: the name the system calls take, and the one the
    // errors show; made once per name, not at every call.
    std::string FOSName;
    TVOZAccessMode FAccessMode = amReadWrite;
    TVOZShareMode FShareMode = smExclusive;
    rtl::File FHandle;
    bool FIsOpened = false;
    bool FWasCriticalError = false;
    int FLastError = 0;
    uint64_t FChangeStamp = NewChangeStamp();
};

}  // namespace voz
