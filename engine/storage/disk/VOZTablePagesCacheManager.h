// Which cached table pages of a multi-user database are known to be current.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/VOZPage.h"

namespace voz {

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
    // Whether the counters were read in the current lock period (never
    // outside one).
    bool GetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID);
    // Records the counter the first time it is read in a lock period; a
    // reading while the session holds neither lock is not recorded.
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

    // SessionID + 2; a slot stays empty until its number is first asked for.
    std::vector<std::unique_ptr<TVOZDTPCSessionInfo>> FSessionInfo;
};

}  // namespace voz
