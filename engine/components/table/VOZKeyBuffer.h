// Key buffers as the table component hands them to the engine cursor.
//
// A key buffer has the head of a record buffer (null flags and field
// values); at the cursor's key offset, where a record buffer keeps its
// record id, it carries a 6-byte key header:
//
//   KeyOffset + 0   Modified    1 byte: the key has been set (for the two
//                               current-range buffers: a range is in force)
//   KeyOffset + 1   Exclusive   1 byte: a bound or search excludes an
//                               equal key
//   KeyOffset + 2   FieldCount  Int32 LE: leading index columns that take
//                               part; 0 means every column of the index
//
// The steps here need only a cursor and the buffers, not the component:
// the search by key, the range in force, and the shared table lock held
// while the component re-reads its buffers.
#pragma once

#include <cstdint>

#include "engine/storage/VOZLocalEngine.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace keyheader {
inline constexpr int32_t Modified = 0;
inline constexpr int32_t Exclusive = 1;
inline constexpr int32_t FieldCount = 2;
inline constexpr int32_t Size = 6;
}  // namespace keyheader

// The header of one key buffer (which must be KeyOffset + 6 bytes long).
class TVOZKeyHeader {
public:
    TVOZKeyHeader(uint8_t* Key, int32_t KeyOffset) : P(Key + KeyOffset) {}

    bool Modified() const { return P[keyheader::Modified] != 0; }
    void SetModified(bool Value) { P[keyheader::Modified] = Value ? 1 : 0; }
    bool Exclusive() const { return P[keyheader::Exclusive] != 0; }
    void SetExclusive(bool Value) { P[keyheader::Exclusive] = Value ? 1 : 0; }
    int32_t FieldCount() const { return rtl::LoadI32(P + keyheader::FieldCount); }
    void SetFieldCount(int32_t Value) { rtl::StoreI32(P + keyheader::FieldCount, Value); }
    // The number of columns the cursor compares: FieldCount, or
    // IndexFieldCount when that is 0.
    int32_t CursorFieldCount(int32_t IndexFieldCount) const {
        const int32_t count = FieldCount();
        return count == 0 ? IndexFieldCount : count;
    }

private:
    uint8_t* P;
};

// Searches the cursor's current index for Key: the cursor's key buffer
// becomes Key and its key field count the key's (see CursorFieldCount).
// True, and the cursor on the record, when found; the cursor stays where it
// was otherwise.
bool FindKeyOnCursor(TVOZCursor& Cursor, uint8_t* Key, int32_t IndexFieldCount, TVOZSearchCondition Condition);

// Puts the edited range (RangeStart, RangeEnd) in force: unless it equals
// the range in force byte for byte (after the bytes behind each string
// value are cleared), it is copied into the current-range buffers and the
// cursor is given those copies. The cursor borrows the buffers it is given
// until its range is reset, so giving it the current-range copies keeps
// later edits of the range start or end out of the range in force until the
// range is applied again. True when the range changed.
bool ApplyKeyRange(TVOZCursor& Cursor, uint8_t* RangeStart, uint8_t* RangeEnd, uint8_t* CurRangeStart,
                   uint8_t* CurRangeEnd, int32_t IndexFieldCount);

// A shared lock on a cursor's table, taken with up to 900 tries 100 ms
// apart, held for the hold's life and given back by it; when the lock
// cannot be had the hold holds nothing. Only a multi-user database takes
// it for real: on a table no other process shares (the cursor's
// TableLocksMatter, asked afresh at every hold) no lock call is made.
class TVOZSharedTableHold {
public:
    // Inline, as the hold around every key search's re-read: on an
    // unshared table it is one question to the cursor.
    explicit TVOZSharedTableHold(TVOZCursor& Cursor)
        : FCursor(Cursor.TableLocksMatter() && TakeLock(Cursor) ? &Cursor : nullptr) {}
    ~TVOZSharedTableHold() {
        if (FCursor) [[unlikely]]
            LetGo();
    }
    TVOZSharedTableHold(TVOZSharedTableHold&& Other) noexcept : FCursor(Other.FCursor) { Other.FCursor = nullptr; }
    TVOZSharedTableHold(const TVOZSharedTableHold&) = delete;
    TVOZSharedTableHold& operator=(const TVOZSharedTableHold&) = delete;
    TVOZSharedTableHold& operator=(TVOZSharedTableHold&&) = delete;
    bool Held() const noexcept { return FCursor != nullptr; }
    // Gives the lock back now: a failure to is raised here, where the
    // destructor (the way out of a step that raised) can only let it go.
    void Release() {
        TVOZCursor* cursor = FCursor;
        FCursor = nullptr;
        if (cursor) [[unlikely]]
            GiveBack(*cursor);
    }

private:
    // The lock's calls, made only where table locks matter.
    static bool TakeLock(TVOZCursor& Cursor);
    static void GiveBack(TVOZCursor& Cursor);
    // The destructor's give-back, where a failure is let go.
    void LetGo() noexcept;

    // The cursor whose table is locked; none when nothing is held.
    TVOZCursor* FCursor;
};

// Runs Step under a shared hold of the cursor's table (TVOZSharedTableHold):
// the lock is given back whether Step ends or raises; when it cannot be had
// Step runs without it. A template: the step is called where it stands, a
// key search's re-read made no object of its own.
template <class TStep>
void RunUnderSharedTableLock(TVOZCursor& Cursor, TStep&& Step) {
    TVOZSharedTableHold hold(Cursor);
    try {
        Step();
    } catch (...) {
        // Given back before the failure goes on, and a failure to give it
        // back is the one raised, as at the end of a step that succeeded.
        hold.Release();
        throw;
    }
    hold.Release();
}

}  // namespace voz
