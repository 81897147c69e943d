// The records of a memory table: one growing block of the engine memory
// manager with a slot per record, and a bit per slot that marks the slot
// deleted.
//
// A record id is (slot, 0). A new record always takes the slot after the
// highest one in use (slot 0 in an empty table): deleted slots in the
// middle stay empty, deleted slots at the end are taken again. The block
// grows by AllocRecordsBy slots, or by as many slots as it has when that is
// more.
//
// The invariant every read relies on: a slot's delete bit is clear exactly
// when the slot holds a live record. Slots gained by growth, and slots
// emptied by a delete, have their bit set; a read, a count or a record
// number never looks at the bytes of a slot whose bit is set.
//
// Record numbers (1-based, physical order of live slots) need no index:
// while no record was ever deleted, slot n holds record number n + 1;
// afterwards whole flag bytes are counted with a 256-entry table of the
// live records per flag byte.
//
// Every change counts in the table state, emptying the table included, so
// that a cursor's record bitmap or a temporary index that remembers an
// older state is known to be out of date.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/foundation/VOZMemory.h"
#include "engine/storage/core/VOZRecordManager.h"

namespace voz {

class TVOZMemoryRecordManager : public TVOZBaseRecordManager {
public:
    // No block, no slot yet. 10011 for a record size of 0 (outside a form
    // designer, where a table without fields may exist).
    TVOZMemoryRecordManager(int32_t RecordBufferSize, int32_t AllocRecordsBy);
    ~TVOZMemoryRecordManager() override;

    // Frees both blocks: no slot, no record. Whether a record was ever
    // deleted is kept.
    void Empty(int32_t SessionID) override;
    // Takes the slot after the last one in use; false when the block cannot
    // grow (or the slot numbers are used up).
    bool AddRecord(int32_t SessionID, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) override;
    // False, changing nothing, for a slot that holds no live record.
    bool UpdateRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override;
    // False for a slot that holds no live record. When the last slot goes,
    // RecordID names the new last slot.
    bool DeleteRecord(int32_t SessionID, TVOZPageItemID& RecordID) override;
    // The position rules of every record manager over the live slots; 10019
    // when the record cannot be copied into the caller's buffer.
    void GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo) override;
    int32_t CompareRecordID(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) override;
    // The slot's place between the first and the last slot in use, spread
    // over 1 .. record count; -1 for an empty table or a slot outside them.
    int64_t GetApproximateRecNo(int32_t SessionID, const TVOZPageItemID& RecordID) override;

    // The slot of the (RecordNo + 1)-th live record (RecordNo 0-based); -1
    // when RecordNo is negative or not below the record count. Always a live
    // slot.
    int64_t FindRecord(int64_t RecordNo) const;
    // The 1-based record number of a live slot: the live slots from 0 to
    // Slot inclusive (for a deleted slot, the live slots before it); -1 for
    // a slot outside the allocated ones.
    int64_t GetTablePositionByRecordID(int64_t Slot) const;

    // Whether the slot holds a live record.
    bool IsLive(int64_t Slot) const;
    // The stored bytes of a live slot; nil otherwise.
    const uint8_t* RecordAt(int64_t Slot) const;
    // The lowest and highest live slot; both 0 in an empty table.
    int32_t FirstRecordID() const { return FFirstRecordID; }
    int32_t LastRecordID() const { return FLastRecordID; }
    int32_t AllocatedRecordCount() const { return FAllocatedRecordCount; }
    int32_t AllocRecordsBy() const { return FAllocRecordsBy; }
    bool NoRecordsDeleted() const { return FNoRecordsDeleted; }

private:
    using TBlock = TVOZMemBlock;

    // The delete flag byte of a slot and its bit.
    bool IsDeleted(int64_t Slot) const;
    void SetDeleted(int64_t Slot, bool Value);
    // Both blocks cover Count slots; new flag bits read "deleted".
    void Grow(int32_t Count);
    // The next live slot after Slot (or before it), within first .. last;
    // -1 when there is none.
    int64_t NextLive(int64_t Slot) const;
    int64_t PriorLive(int64_t Slot) const;
    // Copies the slot into NavigationInfo's buffer and names it.
    void ReturnSlot(int64_t Slot, TVOZNavigationInfo& NavigationInfo) const;

    TBlock FRecordBuffer;
    TBlock FDeleteFlagBuffer;
    int32_t FAllocatedRecordCount = 0;
    int32_t FAllocRecordsBy;
    int32_t FFirstRecordID = 0;
    int32_t FLastRecordID = 0;
    // Entry b: the zero bits of the byte value b, the live records of a
    // flag byte.
    std::array<uint8_t, 256> FBitsTable{};
    bool FNoRecordsDeleted = true;
};

}  // namespace voz
