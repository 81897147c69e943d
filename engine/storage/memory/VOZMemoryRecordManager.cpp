/*
 * Stores a memory table's records in a flat slot block plus a block of delete bits. All
 * navigation, record-number and position questions are answered from these two blocks alone.
 * AddRecord appends after the highest live slot, growing both blocks together through Grow.
 * DeleteRecord sets the slot's bit and moves the first or last bound to the nearest live slot.
 * NextLive and PriorLive walk the bits between those bounds, and GetRecordBuffer chooses among
 * them from the cursor's position flags and mode. FindRecord and GetTablePositionByRecordID
 * convert between record numbers and slots, taking a shortcut while no record was ever deleted.
 */
#include "engine/storage/memory/VOZMemoryRecordManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz {

namespace {

// A flag byte whose eight slots are all deleted; it is also the fill value for fresh flag bytes.
constexpr uint8_t AllDeleted = 0xFF;

// The clear bits (live slots) of every flag byte, counted once: a small
// result table makes a manager per execution.
constexpr std::array<uint8_t, 256> ClearBitsOfByte = [] {
    std::array<uint8_t, 256> table{};
    // Built at compile time from popcount: byte value 0x05 has two set bits, so its entry is 8 - 2
    // = 6 live slots.
    for (size_t b = 0; b < table.size(); ++b) table[b] = static_cast<uint8_t>(8 - std::popcount(static_cast<unsigned>(b)));
    return table;
}();

}  // namespace

TVOZMemoryRecordManager::TVOZMemoryRecordManager(int32_t RecordBufferSize, int32_t AllocRecordsBy)
    : FAllocRecordsBy(AllocRecordsBy > 0 ? AllocRecordsBy : 1) {
    // A zero record size is accepted only in design mode; Grow, AddRecord and UpdateRecord then
    // skip the record block.
    if (RecordBufferSize <= 0 && !IsDesignMode) throw EVOZException(err::E10011);
    FRecordBufferSize = RecordBufferSize;
    FBitsTable = ClearBitsOfByte;
}

TVOZMemoryRecordManager::~TVOZMemoryRecordManager() = default;

// FNoRecordsDeleted is left as it is, so after a delete followed by Empty, the lookups keep
// counting flag bytes.
void TVOZMemoryRecordManager::Empty(int32_t) {
    FRecordBuffer.reset();
    FDeleteFlagBuffer.reset();
    FRecordCount = 0;
    FAllocatedRecordCount = 0;
    FFirstRecordID = 0;
    FLastRecordID = 0;
    IncTableState();
}

bool TVOZMemoryRecordManager::IsDeleted(int64_t Slot) const {
    // Slot >> 3 picks the flag byte and Slot & 7 the bit; slot 13, for example, is bit 5 of byte
    // 1. There is no bounds check here, so callers keep Slot below the allocated count.
    return (FDeleteFlagBuffer.get()[Slot >> 3] >> (Slot & 7)) & 1;
}

void TVOZMemoryRecordManager::SetDeleted(int64_t Slot, bool Value) {
    uint8_t& b = FDeleteFlagBuffer.get()[Slot >> 3];
    const auto mask = static_cast<uint8_t>(1u << (Slot & 7));
    b = Value ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
}

bool TVOZMemoryRecordManager::IsLive(int64_t Slot) const {
    // The first/last bounds are tested before the bit, so a slot outside the bounds is never
    // looked up.
    return FRecordCount > 0 && Slot >= FFirstRecordID && Slot <= FLastRecordID && !IsDeleted(Slot);
}

const uint8_t* TVOZMemoryRecordManager::RecordAt(int64_t Slot) const {
    return IsLive(Slot) ? FRecordBuffer.get() + Slot * FRecordBufferSize : nullptr;
}

void TVOZMemoryRecordManager::Grow(int32_t Count) {
    // Flag bytes round up. Growing from 1000 to 2000 slots goes from 125 to 250 bytes, and only
    // bytes 125..249 are filled as deleted.
    const int64_t oldFlagBytes = (int64_t(FAllocatedRecordCount) + 7) / 8;
    const int64_t flagBytes = (int64_t(Count) + 7) / 8;
    if (FRecordBufferSize > 0) ResizeMemBlock(FRecordBuffer, int64_t(Count) * FRecordBufferSize);
    ResizeMemBlock(FDeleteFlagBuffer, flagBytes);
    // A slot nobody has used yet holds no record.
    std::memset(FDeleteFlagBuffer.get() + oldFlagBytes, AllDeleted, static_cast<size_t>(flagBytes - oldFlagBytes));
    FAllocatedRecordCount = Count;
}

bool TVOZMemoryRecordManager::AddRecord(int32_t, const uint8_t* RecordBuffer, TVOZPageItemID& RecordID) {
    try {
        // Example: with slots 0..4 live, deleting slot 4 makes last 3, so the next record takes
        // slot 4 again. Deleting slot 2 instead leaves last at 4, so the new record takes slot 5.
        const int64_t slot = FRecordCount == 0 ? 0 : int64_t(FLastRecordID) + 1;
        // This keeps slot + 1 and the growth sums within int32.
        if (slot > INT32_MAX - 1) return false;
        if (slot >= FAllocatedRecordCount) {
            // By the step, or by as many slots as there are when that is
            // more: a fixed step would copy the whole block once per step.
            const int64_t count = std::min<int64_t>(
                int64_t(FAllocatedRecordCount) + std::max(FAllocRecordsBy, FAllocatedRecordCount), INT32_MAX);
            // Example: with step 1000, the first growth gives 1000 slots, the next 2000, then
            // 4000. Growth doubles once the block holds at least as many slots as the step.
            Grow(static_cast<int32_t>(count));
        }
        // The data is written first and the bit cleared after, so the slot reads as live only once
        // it holds the record.
        if (FRecordBufferSize > 0)
            std::memcpy(FRecordBuffer.get() + slot * FRecordBufferSize, RecordBuffer, static_cast<size_t>(FRecordBufferSize));
        SetDeleted(slot, false);
        if (FRecordCount == 0) {
            FFirstRecordID = static_cast<int32_t>(slot);
            FLastRecordID = static_cast<int32_t>(slot);
        } else {
            FFirstRecordID = std::min(FFirstRecordID, static_cast<int32_t>(slot));
            FLastRecordID = std::max(FLastRecordID, static_cast<int32_t>(slot));
        }
        ++FRecordCount;
        IncTableState();
        RecordID = TVOZPageItemID{static_cast<int32_t>(slot), 0};
        return true;
    } catch (...) {
        return false;
    }
}

bool TVOZMemoryRecordManager::UpdateRecord(int32_t, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) {
    // Only a live slot is overwritten; the id's PageItemNo is not looked at.
    if (!IsLive(RecordID.PageNo)) return false;
    if (FRecordBufferSize > 0)
        std::memcpy(FRecordBuffer.get() + int64_t(RecordID.PageNo) * FRecordBufferSize, RecordBuffer,
                    static_cast<size_t>(FRecordBufferSize));
    IncTableState();
    return true;
}

bool TVOZMemoryRecordManager::DeleteRecord(int32_t, TVOZPageItemID& RecordID) {
    // PageItemNo is reset even when the delete fails, so the caller always gets a (slot, 0) id
    // back.
    RecordID.PageItemNo = 0;
    const int32_t slot = RecordID.PageNo;
    if (!IsLive(slot)) return false;
    SetDeleted(slot, true);
    --FRecordCount;
    // The bit is already set, so the scans below step past the deleted slot. Example: with slots
    // 2, 5 and 9 live, deleting 9 makes last 5 and RecordID (5,0).
    if (FRecordCount > 0) {
        if (slot == FFirstRecordID) FFirstRecordID = static_cast<int32_t>(NextLive(slot));
        if (slot == FLastRecordID) {
            FLastRecordID = static_cast<int32_t>(PriorLive(slot));
            RecordID.PageNo = FLastRecordID;
        }
    } else {
        // An emptied table resets both bounds to 0, so the next AddRecord starts again at slot 0.
        FFirstRecordID = 0;
        FLastRecordID = 0;
    }
    FNoRecordsDeleted = false;
    IncTableState();
    return true;
}

int64_t TVOZMemoryRecordManager::NextLive(int64_t Slot) const {
    if (FRecordCount == 0) return -1;
    // The scan starts no earlier than the first live slot, so a Slot of -1 or one below the bounds
    // lands on the first record.
    int64_t s = std::max<int64_t>(Slot + 1, FFirstRecordID);
    const uint8_t* flags = FDeleteFlagBuffer.get();
    while (s <= FLastRecordID) {
        // Whole bytes of deleted slots are passed at once.
        if ((s & 7) == 0 && flags[s >> 3] == AllDeleted) {
            s += 8;
            continue;
        }
        if (!IsDeleted(s)) return s;
        ++s;
    }
    return -1;
}

int64_t TVOZMemoryRecordManager::PriorLive(int64_t Slot) const {
    if (FRecordCount == 0) return -1;
    int64_t s = std::min<int64_t>(Slot - 1, FLastRecordID);
    const uint8_t* flags = FDeleteFlagBuffer.get();
    while (s >= FFirstRecordID) {
        // This mirrors NextLive: a byte is skipped whole only when the scan stands on its top
        // slot, where s & 7 is 7.
        if ((s & 7) == 7 && flags[s >> 3] == AllDeleted) {
            s -= 8;
            continue;
        }
        if (!IsDeleted(s)) return s;
        --s;
    }
    return -1;
}

void TVOZMemoryRecordManager::ReturnSlot(int64_t Slot, TVOZNavigationInfo& NavigationInfo) const {
    // A null record buffer asks only for the id, so the copy is skipped.
    if (NavigationInfo.RecordBuffer && FRecordBufferSize > 0) {
        try {
            std::memcpy(NavigationInfo.RecordBuffer, FRecordBuffer.get() + Slot * FRecordBufferSize,
                        static_cast<size_t>(FRecordBufferSize));
        } catch (...) {
            throw EVOZException(err::E10019);
        }
    }
    NavigationInfo.RecordID = TVOZPageItemID{static_cast<int32_t>(Slot), 0};
    // Both position flags are cleared, because the cursor now stands on a record rather than
    // before the first or after the last.
    NavigationInfo.FirstPosition = false;
    NavigationInfo.LastPosition = false;
    NavigationInfo.GetRecordResult = grrOK;
}

void TVOZMemoryRecordManager::GetRecordBuffer(int32_t, TVOZNavigationInfo& NavigationInfo) {
    // An empty table answers EOF whatever the mode.
    if (FRecordCount == 0) {
        NavigationInfo.GetRecordResult = grrEOF;
        return;
    }
    const TVOZGetRecordMode mode = NavigationInfo.GetRecordMode;
    int64_t slot = -1;
    TVOZGetRecordResult miss = grrError;
    // Before the first record, only Next finds one; Prior reports BOF and Current reports an
    // error.
    if (NavigationInfo.FirstPosition) {
        if (mode == grmNext) slot = FFirstRecordID;
        miss = mode == grmPrior ? grrBOF : grrError;
    } else if (NavigationInfo.LastPosition) {
        if (mode == grmPrior) slot = FLastRecordID;
        miss = mode == grmNext ? grrEOF : grrError;
    } else {
        // The current slot need not be live any more: Next and Prior still find its live
        // neighbours, while Current fails.
        const int64_t current = NavigationInfo.RecordID.PageNo;
        switch (mode) {
            case grmCurrent:
                if (IsLive(current)) slot = current;
                miss = grrError;
                break;
            case grmNext:
                slot = NextLive(current);
                miss = grrEOF;
                break;
            case grmPrior:
                slot = PriorLive(current);
                miss = grrBOF;
                break;
        }
    }
    if (slot < 0) {
        NavigationInfo.GetRecordResult = miss;
        return;
    }
    ReturnSlot(slot, NavigationInfo);
}

int32_t TVOZMemoryRecordManager::CompareRecordID(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) {
    // Only the slot decides the order; ids made here always carry PageItemNo 0.
    if (RecordID1.PageNo == RecordID2.PageNo) return 0;
    return RecordID1.PageNo > RecordID2.PageNo ? 1 : -1;
}

int64_t TVOZMemoryRecordManager::GetApproximateRecNo(int32_t, const TVOZPageItemID& RecordID) {
    const int64_t slot = RecordID.PageNo;
    if (FRecordCount == 0 || slot < FFirstRecordID || slot > FLastRecordID) return -1;
    // A single live slot is record 1.
    if (FRecordCount == 1 || FLastRecordID == FFirstRecordID) return 1;
    // The first slot in use is record 1 and the last one the last record,
    // so that what remains to be read after it is never negative.
    const double share = double(slot - FFirstRecordID) / double(FLastRecordID - FFirstRecordID);
    // Example: first 10, last 110 and 51 records. Slot 60 gives share 0.5, 0.5 × 50 = 25, so the
    // result is record 26.
    return static_cast<int64_t>(std::nearbyint(share * double(FRecordCount - 1))) + 1;
}

int64_t TVOZMemoryRecordManager::FindRecord(int64_t RecordNo) const {
    // RecordNo is 0-based: a table of 5 records accepts 0..4.
    if (RecordNo < 0 || RecordNo >= FRecordCount) return -1;
    // With no deletions, records fill slots from 0 without gaps, so record n is in slot n.
    if (FNoRecordsDeleted) return RecordNo;
    const uint8_t* flags = FDeleteFlagBuffer.get();
    const int64_t bytes = (int64_t(FAllocatedRecordCount) + 7) / 8;
    int64_t skip = RecordNo;
    // Whole bytes are passed using their live count from the table; only the byte holding the
    // target is scanned bit by bit. Example: RecordNo 10 with byte 0 fully live and byte 1 = 0x01
    // (slot 8 deleted). skip drops to 2 after byte 0, then bits 1 and 2 are passed, and slot 11 is
    // returned.
    for (int64_t i = 0; i < bytes; ++i) {
        const int64_t live = FBitsTable[flags[i]];
        if (skip >= live) {
            skip -= live;
            continue;
        }
        for (int bit = 0; bit < 8; ++bit) {
            if ((flags[i] >> bit) & 1) continue;
            if (skip == 0) return i * 8 + bit;
            --skip;
        }
    }
    return -1;
}

int64_t TVOZMemoryRecordManager::GetTablePositionByRecordID(int64_t Slot) const {
    if (Slot < 0 || Slot >= FAllocatedRecordCount) return -1;
    // With no deletions, slot n is record n + 1.
    if (FNoRecordsDeleted) return Slot + 1;
    const uint8_t* flags = FDeleteFlagBuffer.get();
    int64_t live = 0;
    // Full bytes before the slot's byte are counted by the table, then the slot's own byte bit by
    // bit up to and including the slot. Example: slot 10 with only slot 3 deleted gives 7 from
    // byte 0 plus slots 8..10, so 10.
    for (int64_t i = 0; i < (Slot >> 3); ++i) live += FBitsTable[flags[i]];
    const uint8_t last = flags[Slot >> 3];
    for (int64_t bit = 0; bit <= (Slot & 7); ++bit)
        if (!((last >> bit) & 1)) ++live;
    return live;
}

}  // namespace voz
