// The disk engine: the database's operating-system file with its byte locks,
// and the bookkeeping of which cached table pages are known to be current.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/Files.h"

namespace voz {

class TVOZPage;

// Calls Func up to TryCount times and answers true at its first success;
// pauses DelayMS after every failure, the last one included.
bool TryUsingTimeOut(const std::function<bool()>& Func, int32_t TryCount, int32_t DelayMS);

// The engine's handle on the one file that holds a database. Positions and
// sizes are byte counts from the start of the file. An operation whose OS
// step fails tries once more after ReopenDatabaseFile, which reopens the
// file when its handle has gone bad; byte locks and tests never wait.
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
    void CloseFile();
    // Counted open and close around every page-manager operation while the
    // engine runs in a form designer.
    void OpenFileForDesignTime();
    void CloseFileForDesignTime();

    void Seek(int64_t Offset, int32_t ErrorCode);
    void SetPosition(int64_t Value);
    int64_t GetPosition();
    void SetSize(int64_t NewSize);
    int64_t GetSize();

    // True when the bytes could be read; a read that meets the end of the
    // file is a success and leaves the rest of the buffer as it was.
    bool ReadBuffer(void* Buffer, int64_t Count, int64_t Position);
    // The same, raising ErrorCode when the read fails.
    void ReadBuffer(void* Buffer, int64_t Count, int64_t Position, int32_t ErrorCode);
    void WriteBuffer(const void* Buffer, int64_t Count, int64_t Position, int32_t ErrorCode);
    void FlushFileBuffers();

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
    // Reopens the file when its handle has gone bad; true when a usable
    // handle is there afterwards.
    bool ReopenDatabaseFile();

    const std::u16string& FileName() const { return FFileName; }
    int64_t Size() { return GetSize(); }
    int64_t Position() { return GetPosition(); }
    bool IsOpened() const { return FIsOpened; }
    TVOZAccessMode AccessMode() const { return FAccessMode; }
    TVOZShareMode ShareMode() const { return FShareMode; }
    // A lock call last failed because the handle or its storage was gone.
    bool WasCriticalError() const { return FWasCriticalError; }
    // The OS descriptor, for the tests of the recovery path.
    rtl::File& Handle() { return FHandle; }

    int32_t DesignOpenCount = 0;

private:
    void CheckOpened(const char* Operation) const;
    void CheckClosed(const char* Operation) const;
    std::string OSName() const;
    // Runs an OS step, and once more after a successful ReopenDatabaseFile
    // when it failed; the second result is final.
    template <class Step>
    int Retry(Step step);
    bool ReadStep(void* Buffer, int64_t Count, int64_t Position);
    bool LockStep(int64_t Offset, int32_t Count, bool Unlock);
    bool RegionLocked(int64_t Offset, int64_t Count);
    [[noreturn]] void RaiseTransfer(int32_t ErrorCode, const char* Verb, int64_t Position, int64_t Count, int Error);

    std::u16string FFileName;
    TVOZAccessMode FAccessMode = amReadWrite;
    TVOZShareMode FShareMode = smExclusive;
    rtl::File FHandle;
    bool FIsOpened = false;
    bool FWasCriticalError = false;
    int FLastError = 0;
};

// One session's view of one table in multi-user mode: how many shared and
// read-write table locks it holds, and the table's state counter as read
// while they are held.
class TVOZDTPCTableInfo {
public:
    explicit TVOZDTPCTableInfo(int32_t ATableID) : TableID(ATableID) {}
    // While the session holds one of these locks, no process changes the table.
    bool IsTableLockedFromModification() const { return TableSLockCount + TableRWLockCount > 0; }
    // Forgets the state counter.
    void Clear() {
        IsMostUpdatedLoaded = false;
        TableState = -1;
    }

    int32_t TableID;
    int32_t TableSLockCount = 0;
    int32_t TableRWLockCount = 0;
    bool IsMostUpdatedLoaded = false;
    int32_t TableState = -1;
};

class TVOZDTPCSessionInfo {
public:
    // The record of the table, made on first use.
    TVOZDTPCTableInfo* GetTableInfo(int32_t TableID);

    std::vector<std::unique_ptr<TVOZDTPCTableInfo>> FTableInfo;  // in order of first use
    std::vector<int32_t> FWorkTableIDs;  // the tables being worked on, innermost last
};

// Which cached pages of a multi-user database are known to be current: a
// page is, for a session, while the session holds a shared or read-write lock
// on the table it is working on, that table's state counter was read during
// the lock, and the page was last used under that same counter value.
class TVOZDiskTablePagesCacheManager {
public:
    // The session's record (SessionID -2 upwards), made on first use.
    TVOZDTPCSessionInfo* GetSessionInfo(int32_t SessionID);
    // Forgets everything about the session. Session numbers are reused, so
    // a session starts and ends with a clean record: a new session must not
    // inherit the lock counts and counter readings of an old one.
    void ClearSessionInfo(int32_t SessionID);

    void TableIsSLocked(int32_t SessionID, int32_t TableID);
    void TableIsSUnlocked(int32_t SessionID, int32_t TableID);
    void TableIsRWLocked(int32_t SessionID, int32_t TableID);
    void TableIsRWUnlocked(int32_t SessionID, int32_t TableID);
    bool GetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID);
    // Records the counter the first time it is read in a lock period.
    void SetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID, int32_t TableState);
    void BeginWorkWithTable(int32_t SessionID, int32_t TableID);
    void EndWorkWithTable(int32_t SessionID, int32_t TableID);
    // For the innermost table being worked on: its counter, and whether that
    // counter is reliable now (locked and read during the lock). False
    // without touching WorkTableState when no table is being worked on.
    bool GetWorkTableState(int32_t SessionID, int32_t& WorkTableState);

    // What the multi-user disk page manager answers for a cached page: safe
    // when the page was last tagged under the reliable counter of the work
    // table (that table's, not another's that happens to have the same
    // value); and the tag it then gives the page.
    bool IsSafeNotToSyncPage(int32_t SessionID, const TVOZPage* Page);
    void UpdatePageTableState(int32_t SessionID, TVOZPage* Page);

    int32_t SessionInfoCount() const { return static_cast<int32_t>(FSessionInfo.size()); }

private:
    // The innermost table the session works on; nil when none.
    TVOZDTPCTableInfo* WorkTable(int32_t SessionID);
    void Locked(int32_t SessionID, int32_t TableID, bool RW);
    void Unlocked(int32_t SessionID, int32_t TableID, bool RW);

    std::vector<std::unique_ptr<TVOZDTPCSessionInfo>> FSessionInfo;  // SessionID + 2
};

}  // namespace voz
