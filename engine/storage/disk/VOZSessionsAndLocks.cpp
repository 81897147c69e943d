/*
 * Keeps database sessions and their table and record locks apart across processes, using
 * byte-range locks on two internal files stored in the database's pages. The active sessions file
 * has one byte per session slot: a connect takes a free byte, and that byte marks the session as
 * live for as long as it is held. The table locks file holds 12 bytes per slot, arranged so that
 * each lock type's bytes for all sessions sit side by side at row plus session, with a record-lock
 * byte and room for the locked record's id. TVOZTableLockList counts each session's logical locks
 * per table. The manager turns those counts into bytes, taking the locks file's own lock around
 * every check and take, and retrying with pauses that let go of its thread lock.
 */
#include "engine/storage/disk/VOZSessionsAndLocks.h"

#include <algorithm>
#include <cassert>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Sleep.h"

namespace voz {

namespace {
using FileLock = TVOZFileLockGuard<TVOZInternalDBDirectAccessFile>;
using LocksFileLock = TVOZFileLockGuard<TVOZTableLocksFile>;
}  // namespace

// ---------------------------------------------------------------------------
// TVOZActiveSessionsFile

int32_t TVOZActiveSessionsFile::CreateFile(int32_t aMaxSessionCount) {
    // Makes the file with as many bytes as there are session slots and returns its start page,
    // which OpenFile takes later; FHandle is not set here.
    TVOZInternalDBDirectAccessFile file(LPageManager, ptActiveSessionList);
    file.CreateFile(aMaxSessionCount);
    return file.StartPageNo();
}

void TVOZActiveSessionsFile::OpenFile(int32_t aStartPageNo) {
    // The handle replaces FHandle only after its OpenFile succeeds, so a throw leaves the old
    // handle and the old slot count as they were.
    auto handle = std::make_unique<TVOZInternalDBDirectAccessFile>(LPageManager, ptActiveSessionList);
    // The slots are the bytes the file was made with, not the rest of its
    // last page: every process must count the same slots.
    FMaxSessionCount = handle->OpenFile(aStartPageNo);
    FHandle = std::move(handle);
}

TVOZInternalDBDirectAccessFile& TVOZActiveSessionsFile::Opened() const {
    // E20156 until OpenFile has set the handle.
    if (!FHandle) throw EVOZException::Fmt(err::E20156, std::string("LockFile"));
    return *FHandle;
}

bool TVOZActiveSessionsFile::TakeFileLock(int32_t Retries, int32_t Delay) {
    TVOZInternalDBDirectAccessFile& file = Opened();
    // Tries the file lock again and again, pausing between tries through the page manager's
    // OnPause; false means every try failed.
    return TryUsingTimeOut([&] { return file.LockFile(); }, Retries, Delay, LPageManager->OnPause);
}

// Without the file lock nothing is scanned or changed: the operation ends
// with the error its final unlock would have given.
int32_t TVOZActiveSessionsFile::MultiUserConnect() {
    // A single-user database has one session, 0, and no slot byte is taken for it here.
    if (!LPageManager->MultiUser()) return 0;
    TVOZInternalDBDirectAccessFile& file = Opened();
    if (!TakeFileLock(ConnectSessionLockRetries, ConnectSessionLockDelay)) throw EVOZException(err::E20093);
    // From here on the guard lets go of the file lock even when a byte call throws.
    FileLock lock(&file);
    int32_t session = -1;
    // Takes the first byte no other holder has and stops there: with slots 0 and 1 held elsewhere,
    // the session is 2.
    for (int32_t i = 0; i < FMaxSessionCount && session == -1; ++i)
        if (file.LockByte(i)) session = i;
    // The unlock result is kept so the checks below can run in order: no free slot is reported
    // first, then a failed unlock.
    const bool released = lock.Release();
    if (session == -1) throw EVOZException(err::E20094);
    if (!released) {
        // A slot taken while the file lock could not be let go is given back, so a failed connect
        // holds no session byte.
        file.UnlockByte(session);
        throw EVOZException(err::E20093);
    }
    // Session numbers are reused: the new session starts with a clean record.
    LPageManager->TablePagesCacheManager()->ClearSessionInfo(session);
    return session;
}

void TVOZActiveSessionsFile::MultiUserDisconnect(int32_t SessionID) {
    if (!LPageManager->MultiUser()) return;
    TVOZInternalDBDirectAccessFile& file = Opened();
    // An out-of-range ID is refused before the file lock is taken.
    if (SessionID < 0 || SessionID >= FMaxSessionCount) throw EVOZException(err::E20095);
    if (!TakeFileLock(DisconnectSessionLockRetries, DisconnectSessionLockDelay)) throw EVOZException(err::E20096);
    FileLock lock(&file);
    // The unlock and the release are both done, and the session record is cleared, before either
    // failure is raised, so neither step is skipped when the other fails.
    const bool unlocked = file.UnlockByte(SessionID);
    const bool released = lock.Release();
    LPageManager->TablePagesCacheManager()->ClearSessionInfo(SessionID);
    if (!unlocked) throw EVOZException(err::E20095);
    if (!released) throw EVOZException(err::E20096);
}

bool TVOZActiveSessionsFile::SingleUserConnect() {
    TVOZInternalDBDirectAccessFile& file = Opened();
    // True means this process now holds every slot; false means some slot is held elsewhere, and
    // nothing is taken.
    if (!TakeFileLock(ConnectSessionLockRetries, ConnectSessionLockDelay)) throw EVOZException(err::E20240);
    FileLock lock(&file);
    // Every session byte, as one range per page (a byte at a time cost two
    // system calls per slot at every open and close); some byte refused:
    // this process holds none of them. The lock is its own test: a range
    // is taken whole or not at all.
    const bool connected = file.LockRegion(0, FMaxSessionCount);
    if (!lock.Release()) {
        // The range taken under a lock that could not be let go is given back before the error.
        if (connected) file.UnlockRegion(0, FMaxSessionCount);
        throw EVOZException(err::E20240);
    }
    // Single-user work always runs as session 0.
    if (connected) LPageManager->TablePagesCacheManager()->ClearSessionInfo(0);
    return connected;
}

void TVOZActiveSessionsFile::SingleUserDisconnect() {
    TVOZInternalDBDirectAccessFile& file = Opened();
    if (!TakeFileLock(DisconnectSessionLockRetries, DisconnectSessionLockDelay)) throw EVOZException(err::E20241);
    FileLock lock(&file);
    // The whole range is let go as one call, whether or not each byte was held.
    file.UnlockRegion(0, FMaxSessionCount);
    LPageManager->TablePagesCacheManager()->ClearSessionInfo(0);
    if (!lock.Release()) throw EVOZException(err::E20241);
}

int32_t TVOZActiveSessionsFile::GetDBFileConnectionsCount() {
    TVOZInternalDBDirectAccessFile& file = Opened();
    if (!TakeFileLock(ConnectSessionLockRetries, ConnectSessionLockDelay)) throw EVOZException(err::E30484);
    // Counting under the file lock means no connect or disconnect can change slots in the middle
    // of the scan.
    FileLock lock(&file);
    int32_t count = 0;
    for (int32_t i = 0; i < FMaxSessionCount; ++i)
        if (file.IsByteLocked(i)) ++count;
    if (!lock.Release()) throw EVOZException(err::E30484);
    return count;
}

// ---------------------------------------------------------------------------
// TVOZTableLocksFile

int32_t TVOZTableLocksFile::CreateFile(int32_t aMaxSessionCount) {
    // The bound keeps 12 * aMaxSessionCount within int32; for example INT32_MAX / 12 is 178956970
    // slots. Zero is let through, and with it every CheckSession call fails.
    if (aMaxSessionCount < 0 || aMaxSessionCount > INT32_MAX / 12) throw EVOZException(err::E20200);
    auto handle = std::make_unique<TVOZInternalDBDirectAccessFile>(LPageManager, ptTableLocksFile);
    // Unlike the active sessions file, creating this one also sets the handle and the slot count.
    handle->CreateFile(12 * aMaxSessionCount);
    FMaxSessionCount = aMaxSessionCount;
    FHandle = std::move(handle);
    return FHandle->StartPageNo();
}

void TVOZTableLocksFile::OpenFile(int32_t aStartPageNo) {
    auto handle = std::make_unique<TVOZInternalDBDirectAccessFile>(LPageManager, ptTableLocksFile);
    // From the size the file was made with, as its creator counts.
    FMaxSessionCount = handle->OpenFile(aStartPageNo) / 12;
    FHandle = std::move(handle);
}

void TVOZTableLocksFile::DeleteFile() {
    if (!FHandle) return;
    FHandle->DeleteFile(-1);
    // Reset after deleting, so a second call returns early.
    FHandle.reset();
}

int32_t TVOZTableLocksFile::GetStartPageNo() const { return Opened(err::E10483).StartPageNo(); }

TVOZInternalDBDirectAccessFile& TVOZTableLocksFile::Opened(const TVOZNativeError& Error) const {
    if (!FHandle) throw EVOZException(Error);
    return *FHandle;
}

void TVOZTableLocksFile::CheckSession(int32_t SessionID) const {
    // Every byte offset below is derived from the session, so a bad ID is refused before any file
    // access.
    if (SessionID < 0 || SessionID >= FMaxSessionCount) throw EVOZException(err::E20200);
}

bool TVOZTableLocksFile::LockTable(int32_t SessionID, TVOZLockType LockType) {
    TVOZInternalDBDirectAccessFile& file = Opened(err::E10489);
    CheckSession(SessionID);
    // An exclusive lock has no byte of its own: it is the locks file's own lock, which its holder
    // keeps (see the manager's LockTable).
    if (LockType == ltX) return false;
    return file.LockByte(GetTableLockByteNo(SessionID, LockType));
}

bool TVOZTableLocksFile::UnlockTable(int32_t SessionID, TVOZLockType LockType) {
    TVOZInternalDBDirectAccessFile& file = Opened(err::E10494);
    CheckSession(SessionID);
    if (LockType == ltX) return false;
    return file.UnlockByte(GetTableLockByteNo(SessionID, LockType));
}

bool TVOZTableLocksFile::IsTableLockedByAnyOtherSession(int32_t SessionID, TVOZLockType LockType) {
    TVOZInternalDBDirectAccessFile& file = Opened(err::E10490);
    CheckSession(SessionID);
    if (LockType == ltX) return false;
    // The row starts at session 0's byte. The two regions cover every session but the caller: with
    // FMaxSessionCount 4 and session 1, that is byte row, then bytes row+2 and row+3. For session
    // 0, the first region is empty.
    const int32_t row = GetTableLockByteNo(0, LockType);
    return file.IsRegionLocked(row, SessionID) ||
           file.IsRegionLocked(row + SessionID + 1, FMaxSessionCount - SessionID - 1);
}

bool TVOZTableLocksFile::IsTableLockAllowed(int32_t SessionID, TVOZLockType LockType, bool AllowXIRWAfterSIRW) {
    // Every type from ltIS through ltX that is incompatible with the requested one blocks the
    // request when another session holds it. An X holder blocks earlier, because it keeps the
    // locks file's lock and so no other LockFile succeeds.
    for (int t = ltIS; t <= ltX; ++t) {
        const TVOZLockType other = static_cast<TVOZLockType>(t);
        if (LocksCompatible[LockType][other]) continue;
        // An XIRW request may go ahead beside another session's SIRW when the caller asks for it.
        if (AllowXIRWAfterSIRW && LockType == ltXIRW && other == ltSIRW) continue;
        if (IsTableLockedByAnyOtherSession(SessionID, other)) return false;
    }
    return true;
}

bool TVOZTableLocksFile::LockRecord(int32_t SessionID, const TVOZPageItemID& RecordID) {
    TVOZInternalDBDirectAccessFile& file = Opened(err::E10491);
    CheckSession(SessionID);
    // The byte goes first, then the id. Readers look at an id only behind a held byte.
    if (!file.LockByte(GetRecordLockByteNo(SessionID))) return false;
    uint8_t bytes[TVOZPageItemID::StoredSize];
    RecordID.SaveTo(bytes);
    try {
        file.WriteBuffer(bytes, TVOZPageItemID::StoredSize, GetRecordLockRecordIDByteNo(SessionID));
    } catch (...) {
        // Others could not tell which record the byte stands for.
        file.UnlockByte(GetRecordLockByteNo(SessionID));
        throw;
    }
    return true;
}

bool TVOZTableLocksFile::UnlockRecord(int32_t SessionID, const TVOZPageItemID&) {
    TVOZInternalDBDirectAccessFile& file = Opened(err::E10492);
    CheckSession(SessionID);
    return file.UnlockByte(GetRecordLockByteNo(SessionID));
}

bool TVOZTableLocksFile::IsRecordLockedByAnyOtherSession(int32_t SessionID, const TVOZPageItemID& RecordID) {
    TVOZInternalDBDirectAccessFile& file = Opened(err::E10493);
    CheckSession(SessionID);
    const int32_t row = GetRecordLockByteNo(0);
    // A quick test over both regions: when no other session holds a record byte, no id is read.
    if (!file.IsRegionLocked(row, SessionID) &&
        !file.IsRegionLocked(row + SessionID + 1, FMaxSessionCount - SessionID - 1))
        return false;
    // Otherwise the id behind each held byte is compared, one session at a time.
    for (int32_t other = 0; other < FMaxSessionCount; ++other) {
        if (other == SessionID || !file.IsByteLocked(row + other)) continue;
        uint8_t bytes[TVOZPageItemID::StoredSize];
        file.ReadBuffer(bytes, TVOZPageItemID::StoredSize, GetRecordLockRecordIDByteNo(other));
        if (TVOZPageItemID::LoadFrom(bytes) == RecordID) return true;
    }
    return false;
}

bool TVOZTableLocksFile::LockFile() { return Opened(err::E10489).LockFile(); }
bool TVOZTableLocksFile::UnlockFile() { return Opened(err::E10494).UnlockFile(); }

// ---------------------------------------------------------------------------
// TVOZTableLockList

bool IsLockStronger(TVOZLockType LockType1, TVOZLockType LockType2) {
    // LockType1 counts as at least as strong as LockType2 when every type compatible with
    // LockType1 is compatible with LockType2 as well. Equal types therefore pass, which is why
    // StrongerLockExists skips entries of the same type.
    for (int t = 0; t < VOZLockTypeCount; ++t)
        if (LocksCompatible[LockType1][t] && !LocksCompatible[LockType2][t]) return false;
    return true;
}

bool TVOZTableLockList::FindLock(TVOZLockType LockType, int32_t LocksFilePageNo, int32_t& ItemNo) const {
    for (size_t i = 0; i < FLockList.size(); ++i) {
        if (FLockList[i].LockType == LockType && FLockList[i].LocksFilePageNo == LocksFilePageNo) {
            ItemNo = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

// Like the first FindLock, but the XIRW-after-SIRW flag must match too.
bool TVOZTableLockList::FindLock(TVOZLockType LockType, int32_t LocksFilePageNo, bool IsXIRWAfterSIRWAllowed,
                                 int32_t& ItemNo) const {
    for (size_t i = 0; i < FLockList.size(); ++i) {
        const TVOZTableLock& lock = FLockList[i];
        if (lock.LockType == LockType && lock.LocksFilePageNo == LocksFilePageNo &&
            lock.IsXIRWAfterSIRWAllowed == IsXIRWAfterSIRWAllowed) {
            ItemNo = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

bool TVOZTableLockList::LockExists(TVOZLockType LockType, int32_t LocksFilePageNo) const {
    int32_t item = 0;
    return FindLock(LockType, LocksFilePageNo, item);
}

bool TVOZTableLockList::LockExists(TVOZLockType LockType, int32_t LocksFilePageNo, bool IsXIRWAfterSIRWAllowed) const {
    int32_t item = 0;
    return FindLock(LockType, LocksFilePageNo, IsXIRWAfterSIRWAllowed, item);
}

void TVOZTableLockList::AddLock(TVOZLockType LockType, int32_t LocksFilePageNo, bool HasPhysicalLock,
                                bool IsXIRWAfterSIRWAllowed) {
    int32_t item = 0;
    // A match needs only the type and the table. A repeated add just counts up, and keeps the
    // first entry's HasPhysicalLock and flag, so a list holds at most one entry per type and
    // table.
    if (FindLock(LockType, LocksFilePageNo, item)) {
        ++FLockList[static_cast<size_t>(item)].LockCount;
        return;
    }
    FLockList.push_back({LockType, LocksFilePageNo, 1, HasPhysicalLock, IsXIRWAfterSIRWAllowed, {}});
}

void TVOZTableLockList::RemoveLock(TVOZLockType LockType, int32_t LocksFilePageNo, bool& HasPhysicalLock,
                                   bool IgnoreCount) {
    int32_t item = 0;
    if (!FindLock(LockType, LocksFilePageNo, item)) throw EVOZException(err::E20202);
    TVOZTableLock& lock = FLockList[static_cast<size_t>(item)];
    // HasPhysicalLock comes back true only when the entry is removed (count down to 0, or
    // IgnoreCount) and it held a byte, which tells the caller a byte must now be let go.
    --lock.LockCount;
    HasPhysicalLock = false;
    if (lock.LockCount <= 0 || IgnoreCount) {
        HasPhysicalLock = lock.HasPhysicalLock;
        FLockList.erase(FLockList.begin() + item);
    }
}

bool TVOZTableLockList::StrongerLockExists(TVOZLockType LockType, int32_t LocksFilePageNo) const {
    for (const TVOZTableLock& lock : FLockList)
        if (lock.LocksFilePageNo == LocksFilePageNo && lock.LockType != LockType &&
            IsLockStronger(lock.LockType, LockType))
            return true;
    return false;
}

bool TVOZTableLockList::IsWeakerNonPhysicalLock(int32_t ItemNo, TVOZLockType LockType) const {
    const TVOZTableLock& lock = FLockList[static_cast<size_t>(ItemNo)];
    // Matches an entry that is not stronger than LockType and has no byte of its own: one that a
    // stronger lock covered until now.
    return !IsLockStronger(lock.LockType, LockType) && !lock.HasPhysicalLock;
}

void TVOZTableLockList::Destroy() const {
    // E20201 when any lock is still listed.
    if (!FLockList.empty()) throw EVOZException(err::E20201);
}

// ---------------------------------------------------------------------------
// TVOZDatabaseTableLockManager

namespace {

// The manager's lock for one operation. Every pause of a retry lets go of
// it at every level this thread holds (the caller's too, NoThreadLock or
// not), and of the database's lock through the page manager's pause, so that
// no other thread of the process waits out the pause behind either.
class ManagerLock {
public:
    // With NoThreadLock the caller already holds FCSect, and it is neither taken nor let go here.
    ManagerLock(TVOZWaitableLock& Lock, TVOZDiskPageManager* PageManager, bool NoThreadLock)
        : FLock(Lock), LPageManager(PageManager), FOwn(!NoThreadLock) {
        if (FOwn) FLock.lock();
    }
    ~ManagerLock() {
        if (FOwn) FLock.unlock();
    }
    ManagerLock(const ManagerLock&) = delete;
    ManagerLock& operator=(const ManagerLock&) = delete;
    void Pause(uint32_t ms) {
        FLock.ReleasedFor([&] { LPageManager->Pause(ms); });
    }

private:
    TVOZWaitableLock& FLock;
    TVOZDiskPageManager* LPageManager;
    bool FOwn;
};

}  // namespace

TVOZDatabaseTableLockManager::TVOZDatabaseTableLockManager(int32_t MaxSessionCount, TVOZDiskPageManager* PageManager)
    : FMaxSessionCount(std::max(MaxSessionCount, 0)), LPageManager(PageManager) {}

void TVOZDatabaseTableLockManager::Destroy() const {
    for (const auto& list : FSessionLockList)
        if (list) list->Destroy();
}

// Lists are made when first needed, growing the vector up to the session's index.
TVOZTableLockList& TVOZDatabaseTableLockManager::List(int32_t SessionID) {
    const size_t index = ListIndex(SessionID);
    if (index >= FSessionLockList.size()) FSessionLockList.resize(index + 1);
    std::unique_ptr<TVOZTableLockList>& list = FSessionLockList[index];
    if (!list) list = std::make_unique<TVOZTableLockList>();
    return *list;
}

// Sessions that never locked anything share one empty list, and the vector is not grown.
const TVOZTableLockList& TVOZDatabaseTableLockManager::SessionLocks(int32_t SessionID) const {
    static const TVOZTableLockList none;
    const size_t index = ListIndex(SessionID);
    return index < FSessionLockList.size() && FSessionLockList[index] ? *FSessionLockList[index] : none;
}

size_t TVOZDatabaseTableLockManager::ListIndex(int32_t SessionID) const {
    if (SessionID < 0 || SessionID >= FMaxSessionCount) throw EVOZException(err::E20200);
    return static_cast<size_t>(SessionID);
}

bool TVOZDatabaseTableLockManager::OwnsLocksFileLock(int32_t SessionID, int32_t Table) {
    int32_t item = 0;
    const TVOZTableLockList& list = SessionLocks(SessionID);
    // Holding a physical X entry means holding the locks file's lock.
    return list.FindLock(ltX, Table, item) && list.Items(item).HasPhysicalLock;
}

std::vector<int32_t> TVOZDatabaseTableLockManager::TablesWith(int32_t SessionID, TVOZLockType LockType) {
    std::vector<int32_t> tables;
    const TVOZTableLockList& list = SessionLocks(SessionID);
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.Items(i).LockType == LockType) tables.push_back(list.Items(i).LocksFilePageNo);
    return tables;
}

// Checks only in debug builds: each entry has a count of at least 1, there is one entry per type
// and table, and no table has a physical X entry in two sessions.
void TVOZDatabaseTableLockManager::CheckInvariants() const {
#ifndef NDEBUG
    std::vector<int32_t> exclusive;  // tables whose locks-file lock a session holds
    for (const auto& list : FSessionLockList) {
        if (!list) continue;
        for (int32_t i = 0; i < list->Count(); ++i) {
            const TVOZTableLock& a = list->Items(i);
            assert(a.LocksFilePageNo >= 0 && a.LockCount >= 1);
            for (int32_t j = i + 1; j < list->Count(); ++j) {
                const TVOZTableLock& b = list->Items(j);
                assert(!(a.LockType == b.LockType && a.LocksFilePageNo == b.LocksFilePageNo) &&
                       "two entries of one lock type and table");
            }
            if (a.LockType == ltX && a.HasPhysicalLock) {
                assert(std::find(exclusive.begin(), exclusive.end(), a.LocksFilePageNo) == exclusive.end() &&
                       "two sessions hold one table's exclusive lock");
                exclusive.push_back(a.LocksFilePageNo);
            }
        }
    }
#endif
}

bool TVOZDatabaseTableLockManager::LockTable(int32_t SessionID, TVOZLockType LockType,
                                             TVOZTableLocksFile* TableLocksFile, int32_t aTryCount, int32_t aDelayMS,
                                             bool NoThreadLock, bool AllowXIRWAfterSIRW) {
    // An exclusive open of the database needs no locks at all.
    if (LPageManager->Exclusive()) return true;
    ManagerLock guard(FCSect, LPageManager, NoThreadLock);
    DebugCheckOnExit check{this};
    TVOZTableLockList& list = List(SessionID);
    const int32_t table = TableLocksFile->GetStartPageNo();
    int32_t item = 0;
    if (list.FindLock(LockType, table, item)) {
        // SIRW cannot be taken twice. Other repeats are only counted, with no byte taken.
        if (LockType == ltSIRW) return false;
        list.AddLock(LockType, table, false, AllowXIRWAfterSIRW);
        return true;
    }
    // A stronger lock on the same table already gives the right: the new entry is counted without
    // a byte. SetPhysicalLockForWeakerLocks gives it one before the stronger lock goes.
    if (list.StrongerLockExists(LockType, table)) {
        list.AddLock(LockType, table, false, AllowXIRWAfterSIRW);
        return true;
    }
    // Each pause is random in [half, 2*half): an aDelayMS of 100 gives 50 to 99 ms, and 1 gives 0.
    const int32_t half = std::max(aDelayMS, 0) / 2;
    for (int32_t attempt = 0; attempt < LockRetries(aTryCount); ++attempt) {
        // Checking and taking the byte under the locks file's lock makes the two one step for
        // every other process.
        if (TableLocksFile->LockFile()) {
            LocksFileLock lock(TableLocksFile);
            bool granted = false;
            if (TableLocksFile->IsTableLockAllowed(SessionID, LockType, AllowXIRWAfterSIRW)) {
                // A lock that was allowed but whose byte is refused raises E20203 rather than a
                // retry.
                if (LockType != ltX && !TableLocksFile->LockTable(SessionID, LockType)) throw EVOZException(err::E20203);
                granted = true;
            }
            // An exclusive lock is the locks file's own lock, kept.
            if (granted && LockType == ltX)
                lock.Keep();
            else
                lock.Release();
            if (granted) {
                list.AddLock(LockType, table, true, AllowXIRWAfterSIRW);
                return true;
            }
        }
        const uint32_t random = half > 0 ? static_cast<uint32_t>(rtl::CurrentRandom().Next() % uint64_t(half)) : 0;
        guard.Pause(random + static_cast<uint32_t>(half));
    }
    return false;
}

bool TVOZDatabaseTableLockManager::SetPhysicalLockForWeakerLocks(int32_t SessionID, TVOZLockType LockType,
                                                                 TVOZTableLocksFile* TableLocksFile) {
    ManagerLock guard(FCSect, LPageManager, false);
    TVOZTableLockList& list = List(SessionID);
    const int32_t table = TableLocksFile->GetStartPageNo();
    // The holder of X has the locks file's lock already.
    const bool needFileLock = LockType != ltX && !OwnsLocksFileLock(SessionID, table);
    if (needFileLock) {
        bool taken = false;
        for (int32_t attempt = 0; attempt < LockRetries(TableUnlockRetries) && !taken; ++attempt) {
            taken = TableLocksFile->LockFile();
            if (!taken) guard.Pause(TableUnlockDelay);
        }
        if (!taken) return false;
    }
    // A null file gives a guard that does nothing, used when the lock is already held.
    LocksFileLock fileLock(needFileLock ? TableLocksFile : nullptr);
    bool result = true;
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (list.Items(i).LocksFilePageNo != table || !list.IsWeakerNonPhysicalLock(i, LockType)) continue;
        // A record lock takes its byte with the record's id, or other
        // sessions could not tell which record it stands for.
        const TVOZTableLock& lock = list.Items(i);
        const bool taken = lock.LockType == ltU ? TableLocksFile->LockRecord(SessionID, lock.RecordID)
                                                : TableLocksFile->LockTable(SessionID, lock.LockType);
        // One byte refused is enough to keep the stronger lock: a later
        // success must not hide it.
        if (taken)
            list.SetPhysicalLock(i);
        else
            result = false;
    }
    fileLock.Release();
    return result;
}

bool TVOZDatabaseTableLockManager::UnlockTable(int32_t SessionID, TVOZLockType LockType,
                                               TVOZTableLocksFile* TableLocksFile, bool IgnoreIfNoLock,
                                               bool IgnoreCount) {
    if (LPageManager->Exclusive()) return true;
    ManagerLock guard(FCSect, LPageManager, false);
    DebugCheckOnExit check{this};
    TVOZTableLockList& list = List(SessionID);
    const int32_t table = TableLocksFile->GetStartPageNo();
    int32_t item = 0;
    if (!list.FindLock(LockType, table, item)) {
        if (IgnoreIfNoLock) return true;
        throw EVOZException(err::E20202);
    }
    // The entry as it was, put back whenever its byte may still be held.
    const TVOZTableLock saved = list.Items(item);
    bool physical = false;
    list.RemoveLock(LockType, table, physical, IgnoreCount);
    // An entry without a byte has nothing to let go in the file.
    if (!physical) return true;
    if (list.LockExists(LockType, table)) return true;
    bool released = false;
    // Asked before the byte is freed: for a non-X type, a session that also holds X already has
    // the locks file's lock.
    const bool ownsFile = OwnsLocksFileLock(SessionID, table);
    // Whatever goes wrong, the entry stays while its byte may still be held,
    // so that the lock can be released later and is not lost.
    try {
        // The weaker entries get their bytes first. When any is refused, nothing is freed, and the
        // entry is put back below.
        if (SetPhysicalLockForWeakerLocks(SessionID, LockType, TableLocksFile)) {
            for (int32_t attempt = 0; attempt < LockRetries(TableUnlockRetries) && !released; ++attempt) {
                if (LockType == ltX) {
                    // Letting go of X is letting go of the locks file's own lock, kept since
                    // LockTable.
                    released = TableLocksFile->UnlockFile();
                } else if (ownsFile || TableLocksFile->LockFile()) {
                    LocksFileLock lock(ownsFile ? nullptr : TableLocksFile);
                    const bool unlocked = TableLocksFile->UnlockTable(SessionID, LockType);
                    lock.Release();
                    if (!unlocked) throw EVOZException(err::E20204);
                    released = true;
                }
                if (!released) guard.Pause(TableUnlockDelay);
            }
        }
    } catch (...) {
        // Any throw restores the entry, so the lock can still be released later.
        list.Restore(saved);
        throw;
    }
    if (!released) {
        list.Restore(saved);
        return false;
    }
    return true;
}

bool TVOZDatabaseTableLockManager::LockRecord(int32_t SessionID, TVOZTableLocksFile* TableLocksFile,
                                              const TVOZPageItemID& RecordID, int32_t aTryCount, int32_t aDelayMS) {
    // The deadline is the tries times the delay past now: 10 tries at 50 ms end 500 ms on.
    // Counting in 64 bits keeps the product from overflowing, and a negative product becomes 0.
    const uint64_t deadline = rtl::CurrentClock().TickCount() + uint64_t(std::max<int64_t>(0, int64_t(aTryCount) * aDelayMS));
    ManagerLock guard(FCSect, LPageManager, false);
    DebugCheckOnExit check{this};
    TVOZTableLockList& list = List(SessionID);
    const int32_t table = TableLocksFile->GetStartPageNo();
    // A session holds at most one record lock per table, so a second request is refused.
    if (list.LockExists(ltU, table)) return false;
    // X, or XIRW without the flag, is counted here without a byte. The id is still stored, so
    // SetPhysicalLockForWeakerLocks can later take the record byte with it.
    if (list.LockExists(ltX, table) || list.LockExists(ltXIRW, table, false)) {
        list.AddLock(ltU, table, false, false);
        int32_t item = 0;
        list.FindLock(ltU, table, item);
        list.SetRecordID(item, RecordID);
        return true;
    }
    for (int32_t attempt = 0; attempt < LockRetries(aTryCount); ++attempt) {
        if (TableLocksFile->LockFile()) {
            LocksFileLock lock(TableLocksFile);
            bool granted = false;
            if (!TableLocksFile->IsRecordLockedByAnyOtherSession(SessionID, RecordID)) {
                if (!TableLocksFile->LockRecord(SessionID, RecordID)) throw EVOZException(err::E20205);
                granted = true;
            }
            lock.Release();
            if (granted) {
                list.AddLock(ltU, table, true, false);
                int32_t item = 0;
                list.FindLock(ltU, table, item);
                list.SetRecordID(item, RecordID);
                return true;
            }
        }
        // A fixed pause. The deadline check after it ends the loop once time runs out, even with
        // tries left.
        guard.Pause(static_cast<uint32_t>(std::max(aDelayMS, 0)));
        if (rtl::CurrentClock().TickCount() > deadline) break;
    }
    return false;
}

bool TVOZDatabaseTableLockManager::UnlockRecord(int32_t SessionID, TVOZTableLocksFile* TableLocksFile,
                                                const TVOZPageItemID& RecordID) {
    ManagerLock guard(FCSect, LPageManager, false);
    DebugCheckOnExit check{this};
    TVOZTableLockList& list = List(SessionID);
    const int32_t table = TableLocksFile->GetStartPageNo();
    int32_t item = 0;
    if (!list.FindLock(ltU, table, item)) return false;
    const TVOZTableLock saved = list.Items(item);
    bool physical = false;
    // IgnoreCount: one unlock removes the record lock, whatever its count.
    list.RemoveLock(ltU, table, physical, true);
    if (!physical) return true;
    const bool ownsFile = OwnsLocksFileLock(SessionID, table);
    try {
        for (int32_t attempt = 0; attempt < LockRetries(RecordUnlockRetries); ++attempt) {
            if (ownsFile || TableLocksFile->LockFile()) {
                LocksFileLock lock(ownsFile ? nullptr : TableLocksFile);
                const bool unlocked = TableLocksFile->UnlockRecord(SessionID, RecordID);
                lock.Release();
                if (!unlocked) throw EVOZException(err::E20206);
                return true;
            }
            guard.Pause(RecordUnlockDelay);
        }
    } catch (...) {
        list.Restore(saved);
        throw;
    }
    // The byte is still held: so is the lock.
    list.Restore(saved);
    return false;
}

bool TVOZDatabaseTableLockManager::IsRecordLocked(int32_t SessionID, TVOZTableLocksFile* TableLocksFile,
                                                  const TVOZPageItemID& RecordID) {
    ManagerLock guard(FCSect, LPageManager, false);
    // Only the file is read. The session's own list is neither needed nor changed.
    return TableLocksFile->IsRecordLockedByAnyOtherSession(SessionID, RecordID);
}

bool TVOZDatabaseTableLockManager::AddRWLocksBeforeCommit(int32_t SessionID) {
    // For each table the session holds XIRW on, adds RW unless some entry there is already at
    // least as strong as RW. When one fails, every RW entry of the session is undone, including
    // ones taken before this call.
    ManagerLock guard(FCSect, LPageManager, false);
    TVOZTableLockList& list = List(SessionID);
    if (list.Count() == 0) return true;
    bool ok = true;
    for (int32_t table : TablesWith(SessionID, ltXIRW)) {
        bool strong = false;
        for (int32_t i = 0; i < list.Count(); ++i)
            strong = strong || (list.Items(i).LocksFilePageNo == table && IsLockStronger(list.Items(i).LockType, ltRW));
        if (strong) continue;
        // A separate locks-file object on the table's start page. LockTable uses it for the page
        // number and the byte calls.
        TVOZTableLocksFile file(LPageManager);
        file.OpenFile(table);
        // NoThreadLock, because the guard above holds FCSect; XIRW-after-SIRW is allowed here.
        if (!LockTable(SessionID, ltRW, &file, CommitTablesLockRetries, CommitTablesLockDelay, true, true)) {
            ok = false;
            break;
        }
    }
    if (ok) return true;
    for (int32_t table : TablesWith(SessionID, ltRW)) {
        TVOZTableLocksFile file(LPageManager);
        file.OpenFile(table);
        // IgnoreCount is false, so each call takes off one count. An entry counted more than once
        // is still listed afterwards, and that raises E20234.
        UnlockTable(SessionID, ltRW, &file, false, false);
    }
    if (!TablesWith(SessionID, ltRW).empty()) throw EVOZException(err::E20234);
    return false;
}

bool TVOZDatabaseTableLockManager::AddSIRWLocksToULocks(int32_t SessionID) {
    // Gives each table that holds a record lock an SIRW. It stops at the first failure, and the
    // SIRW locks taken so far stay.
    ManagerLock guard(FCSect, LPageManager, false);
    TVOZTableLockList& list = List(SessionID);
    for (int32_t table : TablesWith(SessionID, ltU)) {
        if (list.LockExists(ltSIRW, table)) continue;
        TVOZTableLocksFile file(LPageManager);
        file.OpenFile(table);
        if (!LockTable(SessionID, ltSIRW, &file, CommitTablesLockRetries, CommitTablesLockDelay, true, true))
            return false;
    }
    return true;
}

bool TVOZDatabaseTableLockManager::ClearTransactionLocks(int32_t SessionID) {
    ManagerLock guard(FCSect, LPageManager, false);
    // SIRW comes first: when it fails, no XIRW or RW lock has been dropped yet.
    if (!AddSIRWLocksToULocks(SessionID)) return false;
    bool result = true;
    for (TVOZLockType type : {ltXIRW, ltRW}) {
        for (int32_t table : TablesWith(SessionID, type)) {
            TVOZTableLocksFile file(LPageManager);
            file.OpenFile(table);
            // With IgnoreCount each lock goes whole. Placing result after the && makes every
            // unlock run, even after one has failed.
            result = UnlockTable(SessionID, type, &file, true, true) && result;
        }
    }
    return result;
}

}  // namespace voz
