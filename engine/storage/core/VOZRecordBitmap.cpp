// The record bitmap of a cursor.
#include "engine/storage/core/VOZRecordBitmap.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "engine/foundation/VOZExcept.h"

namespace voz {

namespace {

// Bit numbers from here up cannot be kept, since a kept bit is addressed as an Int32 offset from
// the base.
constexpr int64_t MaxBitCount = std::numeric_limits<int32_t>::max();

}  // namespace

TVOZRecordBitmap::TVOZRecordBitmap(TVOZRecordBitmapTable* aTableData) : LTableData(aTableData) {
    // The bitmap keeps the table data pointer without owning it; every numbering and stamp
    // question goes through it.
    if (!aTableData) throw EVOZException(err::E10425);
}

TVOZRecordBitmap::~TVOZRecordBitmap() = default;

void TVOZRecordBitmap::SetSize(int64_t NewSize) {
    if (NewSize > MaxBitCount) throw EVOZException::Fmt(err::E10395, NewSize, GetSize());
    if (NewSize < 0) NewSize = 0;
    // A new size at or below the base would leave only clear bits, so the array is reset to base
    // 0. For example, base 128 and new size 100 give base 0 with 100 kept bits, while new size 200
    // keeps base 128 with 72 kept bits.
    if (NewSize <= FBase) {
        // Every bit left is below the base, so clear.
        FBitmap->SetSize(0);
        FBase = 0;
    }
    FBitmap->SetSize(Kept(NewSize));
}

void TVOZRecordBitmap::SetAllBits() {
    // Bits below the base must become real bits before they can be set. MoveBaseDown requires a
    // lower base, hence the guard.
    if (FBase > 0) MoveBaseDown(0);
    FBitmap->SetAllBits();
}

// FTableState is whatever the cursor last gave SetTableState; any difference from the table data's
// stamp counts as out of date.
bool TVOZRecordBitmap::GetOutdated() const { return LTableData->GetRecordManagerTableState() != FTableState; }

bool TVOZRecordBitmap::IsBitSet(int64_t BitNo) const {
    // A bit number below the base or at or past the size reads as clear, and so does a negative
    // one, since the base is never negative.
    return BitNo >= FBase && BitNo < GetSize() && FBitmap->GetBit(Kept(BitNo));
}

int64_t TVOZRecordBitmap::RecNoOfBit(int64_t BitNo) const {
    if (BitNo < 0 || BitNo >= GetSize()) return -1;
    // No bit below the base is set.
    if (BitNo < FBase) return 1;
    // The set bits below BitNo, plus one.
    const int32_t bit = Kept(BitNo);
    const int32_t upTo = FBitmap->GetBitPositionByBitNo(bit) + 1;  // set bits in 0 .. BitNo
    // This gives the set bits strictly below BitNo, plus one, so a clear bit takes the number of
    // the next visible record. With kept bits 2 and 5 set, bit 5 gives 2-1+1 = 2 and bit 4 gives
    // 1-0+1 = 2.
    return int64_t(upTo) - (FBitmap->GetBit(bit) ? 1 : 0) + 1;
}

void TVOZRecordBitmap::MoveBaseDown(int64_t NewBase) {
    assert(NewBase >= 0 && NewBase < FBase && NewBase % 64 == 0);
    auto wider = std::make_unique<TVOZBitsArray>();
    // The total size stays the same. With base 640, 100 kept bits and new base 512, the new array
    // holds 228 bits and each set bit moves up by 128.
    wider->SetSize(static_cast<int32_t>(GetSize() - NewBase));
    const int32_t shift = static_cast<int32_t>(FBase - NewBase);
    int32_t bit = 0;
    // The first Find restarts from the start and each later one continues forward from the bit
    // just found.
    for (bool first = true; FBitmap->Find(first, true, bit, bit); first = false) wider->SetBit(bit + shift, true);
    FBitmap = std::move(wider);
    FBase = NewBase;
}

void TVOZRecordBitmap::SetBitGrowing(int64_t BitNo, bool Value) {
    if (BitNo < 0 || BitNo >= MaxBitCount) {
        // A clear bit outside the array is clear already.
        if (!Value) return;
        throw EVOZException::Fmt(err::E10395, BitNo, GetSize());
    }
    if (BitNo < FBase) {
        if (!Value) return;
        const int64_t span = std::max<int64_t>(int64_t(FBitmap->Size()), 64);
        // The new base reaches at least the current kept span (64 at least) below BitNo, rounded
        // down to a multiple of 64. With base 1024, 100 kept bits and BitNo 1000, it gives 900 &
        // ~63 = 896.
        MoveBaseDown(std::max<int64_t>(0, BitNo - span) & ~int64_t(63));
    } else if (Value && BitNo >= GetSize() && FBitmap->NonZeroBitCount() == 0) {
        // The first bit set past the end makes the base: the bits below it
        // are not kept.
        FBitmap->SetSize(0);
        // With no bit set, nothing is lost by dropping the kept bits. BitNo 1000 gives base 960,
        // and the array grows to 41 bits below.
        FBase = BitNo & ~int64_t(63);
    }
    if (BitNo >= GetSize()) FBitmap->SetSize(Kept(BitNo + 1));
    FBitmap->SetBit(Kept(BitNo), Value);
}

int64_t TVOZRecordBitmap::GetRecNoByRecordID(const TVOZPageItemID& RecordID) const {
    return RecNoOfBit(LTableData->GetBitmapRecNoByRecordID(RecordID));
}

int64_t TVOZRecordBitmap::GetRecNoByIndexPos(int32_t IndexID, const TVOZKeyPath& IndexPos) const {
    return RecNoOfBit(LTableData->GetBitmapRecNoByIndexPosition(IndexID, IndexPos));
}

TVOZPageItemID TVOZRecordBitmap::GetRecordIDByRecNo(int64_t RecNo) const {
    // RecNo counts the set bits from 1; the error reports it 0-based.
    if (RecNo < 1 || RecNo > FBitmap->NonZeroBitCount())
        throw EVOZException::Fmt(err::E10428, RecNo - 1, GetSize());
    return LTableData->GetRecordIDByBitmapRecNo(FBase +
                                                FBitmap->GetBitNoByBitPosition(static_cast<int32_t>(RecNo - 1)));
}

void TVOZRecordBitmap::GetIndexPosByRecNo(int32_t IndexID, TVOZKeyPath& IndexPos, int64_t RecNo) const {
    if (RecNo < 1 || RecNo > FBitmap->NonZeroBitCount())
        throw EVOZException::Fmt(err::E10428, RecNo - 1, GetSize());
    LTableData->GetIndexPositionByBitmapRecNo(
        IndexID, IndexPos, FBase + FBitmap->GetBitNoByBitPosition(static_cast<int32_t>(RecNo - 1)));
}

bool TVOZRecordBitmap::IsRecordVisible(const TVOZPageItemID& RecordID) const {
    return IsBitSet(LTableData->GetBitmapRecNoByRecordID(RecordID));
}

bool TVOZRecordBitmap::IsRecordVisible(int32_t IndexID, const TVOZKeyPath& IndexPos) const {
    return IsBitSet(LTableData->GetBitmapRecNoByIndexPosition(IndexID, IndexPos));
}

void TVOZRecordBitmap::ShowRecord(const TVOZPageItemID& RecordID) {
    // The bit number of a record id does not place it in index order, so the bitmap is emptied and
    // made inactive instead.
    if (FIndexBased) {
        Clear();
        return;
    }
    SetBitGrowing(LTableData->GetBitmapRecNoByRecordID(RecordID), true);
}

void TVOZRecordBitmap::HideRecord(const TVOZPageItemID& RecordID) {
    if (FIndexBased) {
        Clear();
        return;
    }
    SetBitGrowing(LTableData->GetBitmapRecNoByRecordID(RecordID), false);
}

void TVOZRecordBitmap::ShowRecord(int32_t IndexID, const TVOZKeyPath& IndexPos) {
    SetBitGrowing(LTableData->GetBitmapRecNoByIndexPosition(IndexID, IndexPos), true);
}

void TVOZRecordBitmap::HideRecord(int32_t IndexID, const TVOZKeyPath& IndexPos) {
    SetBitGrowing(LTableData->GetBitmapRecNoByIndexPosition(IndexID, IndexPos), false);
}

void TVOZRecordBitmap::Clear() {
    // Inactive even when it is already empty, so that the next read rebuilds it.
    FActive = false;
    // Cleared at every range, filter and give-back of a cursor, most often
    // when it is empty already.
    if (FBase == 0 && FBitmap->Size() == 0) return;
    FBitmap->SetSize(0);
    FBase = 0;
}

bool TVOZRecordBitmap::FindRecord(bool Restart, bool GoForward, TVOZPageItemID& FoundRecordID,
                                  const TVOZPageItemID& CurRecordID) {
    int32_t current = 0;
    if (!Restart) {
        // A bit number below zero comes before every bit, so going forward starts from the first
        // set bit.
        const int64_t bit = LTableData->GetBitmapRecNoByRecordID(CurRecordID);
        // A record past the end: going back starts from the last bit.
        if (bit < 0) {
            if (GoForward) return FindRecord(true, true, FoundRecordID, CurRecordID);
            return false;
        }
        // Past the end there is nothing further forward, and going back starts from the last set
        // bit.
        if (bit >= GetSize()) {
            if (GoForward) return false;
            return FindRecord(true, false, FoundRecordID, CurRecordID);
        }
        // Below the base no bit is set: on from the first, back to none.
        if (bit < FBase) {
            if (!GoForward) return false;
            return FindRecord(true, true, FoundRecordID, CurRecordID);
        }
        current = Kept(bit);
    }
    int32_t found;
    if (!FBitmap->Find(Restart, GoForward, current, found)) return false;
    // Find gives a kept bit number, and the base turns it back into the table's bit number.
    FoundRecordID = LTableData->GetRecordIDByBitmapRecNo(FBase + found);
    return true;
}

bool TVOZRecordBitmap::FindRecord(bool Restart, bool GoForward, int32_t IndexID, TVOZKeyPath& FoundRecordIndexPos,
                                  const TVOZKeyPath& CurIndexPos) {
    int32_t current = 0;
    if (!Restart) {
        // This follows the same cases as the record id search, with the bit number taken from the
        // index position.
        const int64_t bit = LTableData->GetBitmapRecNoByIndexPosition(IndexID, CurIndexPos);
        if (bit < 0) {
            if (GoForward) return FindRecord(true, true, IndexID, FoundRecordIndexPos, CurIndexPos);
            return false;
        }
        if (bit >= GetSize()) {
            if (GoForward) return false;
            return FindRecord(true, false, IndexID, FoundRecordIndexPos, CurIndexPos);
        }
        if (bit < FBase) {
            if (!GoForward) return false;
            return FindRecord(true, true, IndexID, FoundRecordIndexPos, CurIndexPos);
        }
        current = Kept(bit);
    }
    int32_t found;
    if (!FBitmap->Find(Restart, GoForward, current, found)) return false;
    LTableData->GetIndexPositionByBitmapRecNo(IndexID, FoundRecordIndexPos, FBase + found);
    return true;
}

}  // namespace voz
