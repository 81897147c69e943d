// The bitmap of the records visible through one cursor: one bit per record
// of the table, set when the record is visible. Bits are numbered either
// by record (the engine maps a record id to a bit number) or by position
// in the cursor's index (so that record numbers follow the index order).
//
// The table data object answers the numbering; the bitmap itself only
// counts, finds and flips bits.
//
// A record's bit number grows with its place in the file, and a cursor that
// finds a few records by a condition shows only their bits: a point look-up
// in a large table would size, clear and scan an array of a bit for every
// record before the one it found. The bits are kept from a base on (a
// multiple of 64), every bit below it clear: a bitmap's first set bit makes
// the base, and a bit shown below it moves the base down, at least twice
// the kept span each time. A bit number that the bits array cannot
// hold (negative, or past its Int32 range) is never visible; showing such a
// record raises the bits array's range error.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/VOZTypes.h"

namespace voz {

class TVOZKeyPath;

// What a record bitmap needs of its table data.
class TVOZRecordBitmapTable {
public:
    virtual ~TVOZRecordBitmapTable() = default;
    // What the bits are stamped with: the record manager's change stamp,
    // which, unlike its stored table state, never goes back to a value it
    // had, so a roll-back always leaves the bitmap out of date.
    virtual int32_t GetRecordManagerTableState() = 0;
    virtual int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) = 0;
    virtual TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t RecordNo) = 0;
    // The index's fan-out numbers its positions (TVOZKeyPath).
    virtual int64_t GetBitmapRecNoByIndexPosition(int32_t IndexID, const TVOZKeyPath& IndexPos) = 0;
    virtual void GetIndexPositionByBitmapRecNo(int32_t IndexID, TVOZKeyPath& IndexPos, int64_t RecordNo) = 0;
};

class TVOZRecordBitmap {
public:
    // 10425 for a nil table.
    explicit TVOZRecordBitmap(TVOZRecordBitmapTable* aTableData);
    TVOZRecordBitmap(const TVOZRecordBitmap&) = delete;
    TVOZRecordBitmap& operator=(const TVOZRecordBitmap&) = delete;
    virtual ~TVOZRecordBitmap();

    int64_t GetSize() const { return FBase + FBitmap->Size(); }
    // New bits are clear; 10395 for a size past the bits array's range.
    void SetSize(int64_t NewSize);
    // The table's records changed since the bits were filled.
    bool GetOutdated() const;
    int64_t GetRecordCount() const { return FBitmap->NonZeroBitCount(); }

    // The 1-based number of the record in the view; -1 when its bit number
    // lies outside the bitmap.
    int64_t GetRecNoByRecordID(const TVOZPageItemID& RecordID) const;
    int64_t GetRecNoByIndexPos(int32_t IndexID, const TVOZKeyPath& IndexPos) const;
    // The RecNo-th visible record (1 .. record count; 10428 beyond).
    TVOZPageItemID GetRecordIDByRecNo(int64_t RecNo) const;
    void GetIndexPosByRecNo(int32_t IndexID, TVOZKeyPath& IndexPos, int64_t RecNo) const;

    bool IsRecordVisible(const TVOZPageItemID& RecordID) const;
    bool IsRecordVisible(int32_t IndexID, const TVOZKeyPath& IndexPos) const;
    // By record id: an index-numbered bitmap cannot place the record, so it
    // is cleared (and rebuilt later). Otherwise the bitmap grows as needed.
    void ShowRecord(const TVOZPageItemID& RecordID);
    void HideRecord(const TVOZPageItemID& RecordID);
    void ShowRecord(int32_t IndexID, const TVOZKeyPath& IndexPos);
    void HideRecord(int32_t IndexID, const TVOZKeyPath& IndexPos);

    void SetAllBits();
    // Inactive and empty, so that the next read rebuilds it.
    virtual void Clear();

    // The next visible record after CurRecordID in the direction, or the
    // first / last with Restart.
    bool FindRecord(bool Restart, bool GoForward, TVOZPageItemID& FoundRecordID, const TVOZPageItemID& CurRecordID);
    bool FindRecord(bool Restart, bool GoForward, int32_t IndexID, TVOZKeyPath& FoundRecordIndexPos,
                    const TVOZKeyPath& CurIndexPos);

    bool Active() const { return FActive; }
    void SetActive(bool v) { FActive = v; }
    bool IndexBased() const { return FIndexBased; }
    void SetIndexBased(bool v) { FIndexBased = v; }
    int32_t TableState() const { return FTableState; }
    void SetTableState(int32_t v) { FTableState = v; }
    // The bits kept, bit 0 of them being bit Base() of the bitmap.
    const TVOZBitsArray& Bitmap() const { return *FBitmap; }
    int64_t Base() const { return FBase; }

private:
    int64_t RecNoOfBit(int64_t BitNo) const;
    bool IsBitSet(int64_t BitNo) const;
    void SetBitGrowing(int64_t BitNo, bool Value);
    // Keeps the bits from NewBase (a multiple of 64, below the base) on.
    void MoveBaseDown(int64_t NewBase);
    // The kept bit of BitNo (at or above the base), and back.
    int32_t Kept(int64_t BitNo) const { return static_cast<int32_t>(BitNo - FBase); }

    std::unique_ptr<TVOZBitsArray> FBitmap = std::make_unique<TVOZBitsArray>();
    int64_t FBase = 0;
    TVOZRecordBitmapTable* LTableData;
    bool FActive = false;
    bool FIndexBased = false;
    int32_t FTableState = -1;
};

}  // namespace voz
