/*
 * Tracks, for each session and table, how many shared and read-write table locks are held, and the
 * table state counter read while they are held. The first lock of a period and the last unlock
 * forget the reading, so it is trusted only inside the period in which it was taken. A per-session
 * stack of work tables selects which table's reading applies. IsSafeNotToSyncPage compares that
 * reading with the page's tag, and UpdatePageTableState writes the tag.
 */
#include "engine/storage/disk/VOZTablePagesCacheManager.h"

#include <algorithm>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"

namespace voz {

// Linear search; a record is created on first request, so this never returns null. The records are
// held by unique_ptr, so their addresses stay stable as the vector grows.
TVOZDTPCTableInfo* TVOZDTPCSessionInfo::GetTableInfo(int32_t TableID) {
    for (auto& t : FTableInfo)
        if (t->TableID == TableID) return t.get();
    FTableInfo.push_back(std::make_unique<TVOZDTPCTableInfo>(TableID));
    return FTableInfo.back().get();
}

TVOZDTPCSessionInfo* TVOZDiskTablePagesCacheManager::GetSessionInfo(int32_t SessionID) {
    // Session numbers below SYSTEM_SESSION_ID raise E20186.
    if (SessionID < SYSTEM_SESSION_ID) throw EVOZException(err::E20186);
    // The sum is taken in 64 bits so INT32_MAX cannot overflow. For example, SessionID 5 gives
    // index 7, and the vector grows to 8 slots.
    const size_t index = static_cast<size_t>(int64_t(SessionID) + 2);
    // Grown once to the number asked for; a number's record is made when it
    // is first asked for (a single-user open asks for one number only).
    if (FSessionInfo.size() <= index) FSessionInfo.resize(index + 1);
    std::unique_ptr<TVOZDTPCSessionInfo>& info = FSessionInfo[index];
    if (!info) info = std::make_unique<TVOZDTPCSessionInfo>();
    return info.get();
}

// Replaces the record with a fresh one, which destroys every table record and the work stack.
// TVOZDTPCTableInfo pointers obtained earlier for this session must not be used afterwards.
void TVOZDiskTablePagesCacheManager::ClearSessionInfo(int32_t SessionID) {
    *GetSessionInfo(SessionID) = TVOZDTPCSessionInfo();
}

// Example: with no locks held, an S lock clears the reading and then sets TableSLockCount to 1. A
// later RW lock finds the table still locked, so it keeps the reading.
void TVOZDiskTablePagesCacheManager::Locked(int32_t SessionID, int32_t TableID, bool RW) {
    TVOZDTPCTableInfo* t = GetSessionInfo(SessionID)->GetTableInfo(TableID);
    // A new lock period starts with the counter unknown.
    if (!t->IsTableLockedFromModification()) t->Clear();
    ++(RW ? t->TableRWLockCount : t->TableSLockCount);
}

void TVOZDiskTablePagesCacheManager::Unlocked(int32_t SessionID, int32_t TableID, bool RW) {
    TVOZDTPCTableInfo* t = GetSessionInfo(SessionID)->GetTableInfo(TableID);
    int32_t& count = RW ? t->TableRWLockCount : t->TableSLockCount;
    // Clamped at zero, so an unmatched unlock cannot make a count negative.
    if (count > 0) --count;
    // When the last lock of either kind is released, the reading is forgotten.
    if (!t->IsTableLockedFromModification()) t->Clear();
}

void TVOZDiskTablePagesCacheManager::TableIsSLocked(int32_t SessionID, int32_t TableID) {
    Locked(SessionID, TableID, false);
}
void TVOZDiskTablePagesCacheManager::TableIsSUnlocked(int32_t SessionID, int32_t TableID) {
    Unlocked(SessionID, TableID, false);
}
void TVOZDiskTablePagesCacheManager::TableIsRWLocked(int32_t SessionID, int32_t TableID) {
    Locked(SessionID, TableID, true);
}
void TVOZDiskTablePagesCacheManager::TableIsRWUnlocked(int32_t SessionID, int32_t TableID) {
    Unlocked(SessionID, TableID, true);
}

bool TVOZDiskTablePagesCacheManager::GetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID) {
    const TVOZDTPCTableInfo* t = GetSessionInfo(SessionID)->GetTableInfo(TableID);
    return t->IsMostUpdatedLoaded && t->IsTableLockedFromModification();
}

void TVOZDiskTablePagesCacheManager::SetIsMostUpdatedLoaded(int32_t SessionID, int32_t TableID, int32_t TableState) {
    TVOZDTPCTableInfo* t = GetSessionInfo(SessionID)->GetTableInfo(TableID);
    // A reading outside a lock period vouches for nothing: another process
    // may change the counters right after it, and no unlock would ever
    // forget it.
    if (t->IsMostUpdatedLoaded || !t->IsTableLockedFromModification()) return;
    t->IsMostUpdatedLoaded = true;
    t->TableState = TableState;
}

void TVOZDiskTablePagesCacheManager::BeginWorkWithTable(int32_t SessionID, int32_t TableID) {
    GetSessionInfo(SessionID)->FWorkTableIDs.push_back(TableID);
}

// Removes the first matching entry from the front. For example, after Begin(1), Begin(2),
// Begin(1), End(1) leaves [2, 1], so table 1 is still the work table.
void TVOZDiskTablePagesCacheManager::EndWorkWithTable(int32_t SessionID, int32_t TableID) {
    auto& ids = GetSessionInfo(SessionID)->FWorkTableIDs;
    auto it = std::find(ids.begin(), ids.end(), TableID);
    if (it != ids.end()) ids.erase(it);
}

TVOZDTPCTableInfo* TVOZDiskTablePagesCacheManager::WorkTable(int32_t SessionID) {
    TVOZDTPCSessionInfo* s = GetSessionInfo(SessionID);
    // The innermost table is the last one begun.
    return s->FWorkTableIDs.empty() ? nullptr : s->GetTableInfo(s->FWorkTableIDs.back());
}

bool TVOZDiskTablePagesCacheManager::GetWorkTableState(int32_t SessionID, int32_t& WorkTableState) {
    const TVOZDTPCTableInfo* t = WorkTable(SessionID);
    if (!t) return false;
    // WorkTableState is set even when false is returned because the reading is not reliable.
    WorkTableState = t->TableState;
    return t->IsTableLockedFromModification() && t->IsMostUpdatedLoaded;
}

// Short-circuit order matters: WorkTable is called only after GetWorkTableState has returned true,
// so it is not null then. The page's tag must give both the same counter value and the same table.
bool TVOZDiskTablePagesCacheManager::IsSafeNotToSyncPage(int32_t SessionID, const TVOZPage* Page) {
    int32_t S = 0, T = 0, TagTable = 0;
    return GetWorkTableState(SessionID, S) && Page->GetTableState(SessionID, T, TagTable) && S == T &&
           TagTable == WorkTable(SessionID)->TableID;
}

void TVOZDiskTablePagesCacheManager::UpdatePageTableState(int32_t SessionID, TVOZPage* Page) {
    int32_t S = 0;
    // A page is tagged only when the work table's reading is reliable; otherwise its tag is left
    // unchanged.
    if (GetWorkTableState(SessionID, S)) Page->SetTableState(SessionID, S, WorkTable(SessionID)->TableID);
}

}  // namespace voz
