// Key headers, the search by key, the range in force and the shared lock
// around a re-read.
#include "engine/components/table/VOZKeyBuffer.h"

#include <cstring>

namespace voz {

namespace {

constexpr int32_t SharedLockTries = 900;
constexpr int32_t SharedLockDelay = 100;  // ms

}  // namespace

bool FindKeyOnCursor(TVOZCursor& Cursor, uint8_t* Key, int32_t IndexFieldCount, TVOZSearchCondition Condition) {
    Cursor.SetKeyBuffer(Key);
    Cursor.SetKeyFieldCount(TVOZKeyHeader(Key, Cursor.KeyOffset()).CursorFieldCount(IndexFieldCount));
    return Cursor.FindKey(Condition);
}

bool ApplyKeyRange(TVOZCursor& Cursor, uint8_t* RangeStart, uint8_t* RangeEnd, uint8_t* CurRangeStart,
                   uint8_t* CurRangeEnd, int32_t IndexFieldCount) {
    for (uint8_t* b : {RangeStart, CurRangeStart, RangeEnd, CurRangeEnd}) Cursor.ClearStringFieldsGarbage(b);
    const size_t size = static_cast<size_t>(Cursor.KeyBufferSize());
    if (std::memcmp(RangeStart, CurRangeStart, size) == 0 && std::memcmp(RangeEnd, CurRangeEnd, size) == 0)
        return false;
    std::memcpy(CurRangeStart, RangeStart, size);
    std::memcpy(CurRangeEnd, RangeEnd, size);
    const int32_t offset = Cursor.KeyOffset();
    const TVOZKeyHeader start(CurRangeStart, offset), end(CurRangeEnd, offset);
    Cursor.ApplyRange(CurRangeStart, CurRangeEnd, start.CursorFieldCount(IndexFieldCount),
                      end.CursorFieldCount(IndexFieldCount), start.Exclusive(), end.Exclusive());
    return true;
}

bool TVOZSharedTableHold::TakeLock(TVOZCursor& Cursor) {
    return Cursor.LockTable(ltS, SharedLockTries, SharedLockDelay, true);
}

void TVOZSharedTableHold::GiveBack(TVOZCursor& Cursor) { Cursor.UnlockTable(ltS, false); }

void TVOZSharedTableHold::LetGo() noexcept {
    // Reached with the lock held only where the hold's owner left without
    // Release (a failure that is the one reported): a lock that cannot be
    // given back then is left to the table's close.
    try {
        GiveBack(*FCursor);
    } catch (...) {
    }
}

}  // namespace voz
