// The data area of a record page (page type ptTableRecord), after the
// 40-byte page header whose ObjectID names the owning table.
//
//   0                 presence bitmap, ceil(N / 8) bytes: slot i is bit
//                     i mod 8 (least significant first) of byte i div 8;
//                     a set bit means the slot holds a record
//   ceil(N / 8)       slot 0: one disk record of S bytes
//   + i * S           slot i (0 <= i < N)
//   after slot N - 1  unused
//
// N, the records per page, is the same for every page of a table: one
// eighth of a byte of bitmap per slot, with one byte held back. A slot
// whose bit is clear keeps the bytes it last held; only the bit counts.
#pragma once

#include <cstdint>

namespace voz::recordpage {

inline constexpr int32_t Bitmap = 0;

// N = Trunc((PageDataSize - 1) / (S + 0.125)), computed in floating point
// as stored files were laid out with it; 0 when not one record fits.
inline int32_t MaxRecordsOnPage(int32_t PageDataSize, int32_t RecordSize) {
    if (PageDataSize < 1 || RecordSize < 1) return 0;
    const double n = static_cast<double>(PageDataSize - 1) / (static_cast<double>(RecordSize) + 0.125);
    return n >= 1 ? static_cast<int32_t>(n) : 0;
}

inline int32_t BitmapSize(int32_t MaxRecords) { return (MaxRecords + 7) / 8; }

// The offset of slot 0 in the page data.
inline int32_t RecordDataOffset(int32_t MaxRecords) { return BitmapSize(MaxRecords); }

// Bytes the bitmap and the slots take, computed in 64 bits so that no
// count read from anywhere can overflow it.
inline int64_t UsedBytes(int32_t MaxRecords, int32_t RecordSize) {
    return int64_t{BitmapSize(MaxRecords)} + int64_t{MaxRecords} * RecordSize;
}

inline bool Fits(int32_t PageDataSize, int32_t MaxRecords, int32_t RecordSize) {
    return MaxRecords > 0 && RecordSize > 0 && UsedBytes(MaxRecords, RecordSize) <= PageDataSize;
}

}  // namespace voz::recordpage
