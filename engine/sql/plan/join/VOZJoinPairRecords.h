// The pairs of an inner join held in memory, as the records of its result
// table: made when read (VOZComputedRecords.h) from each driving row's
// record and the probe rows held, rather than written out whole.
//
// Every pair of one driving row repeats that row's columns; only the probe
// row's differ. So each driving row keeps one record, blank but for its
// own columns (its start), and a pair is its start with the probe row's
// columns written in, as their bytes and null flags. A result of a million
// pairs then costs the probe rows held (a few bytes each) instead of a
// million records, and the same loop writes the pairs into a table that
// stores them where its table cannot take them so.
//
// The pairs are numbered in the order the join gives them: driving row by
// driving row, each with the probe rows From to To - 1 in turn. A pair's
// driving row is found by its number among the first pair numbers, one
// per driving row (a binary search over the driving rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZLargeMemory.h"
#include "engine/storage/temp/VOZComputedRecords.h"

namespace voz {

class TVOZJoinPairRecords final : public TVOZComputedRecords {
public:
    // A probe column written into each pair: value Value of its probe row
    // (its null flag's place), at Place within the row's bytes, Size bytes
    // to Offset of the record, whose field FieldNo it is.
    struct TColumn {
        size_t Value;
        int32_t Place;
        int32_t Size;
        int32_t Offset;
        int32_t FieldNo;
    };

    // Records of RecordSize bytes (the starts' size).
    explicit TVOZJoinPairRecords(size_t RecordSize) : FRecordSize(RecordSize) {}

    // The next driving row: its start record (RecordSize bytes, copied)
    // and its probe rows From to To - 1 (From < To).
    void AddDrivingRow(const uint8_t* Start, size_t From, size_t To);
    // Once every driving row is in: the probe rows, RowSize bytes apart in
    // Rows, their null flags Width apart in Nulls (empty: no row has a
    // NULL), all taken over, and the columns written from them.
    void TakeProbeRows(std::vector<TColumn> Columns, TVOZWorkBuffer Rows, size_t RowSize, std::vector<uint8_t> Nulls,
                       size_t Width);

    // Bytes held to make the pairs: the starts, the driving rows' places
    // and the probe rows. A join whose driving rows have a partner or two
    // each holds more than its pairs written out would take.
    size_t HeldBytes() const {
        return FStarts.size() + FDriving.size() * sizeof(TDrivingRow) + FRows.Bytes() + FNulls.size();
    }

    int64_t Count() const override { return FCount; }
    size_t LeastBytes() const override { return FLeastBytes; }
    // 10127 where Bytes is short of LeastBytes() or past the record size.
    void Compose(int64_t First, int64_t Count, uint8_t* To, size_t Stride, size_t Bytes) const override;

    // A column's bytes, copied for every row a join holds and every pair
    // written: the common widths of numbers without a call.
    static void CopyColumn(uint8_t* To, const uint8_t* From, int32_t Size) {
        switch (Size) {
            case 4: std::memcpy(To, From, 4); break;
            case 8: std::memcpy(To, From, 8); break;
            default: std::memcpy(To, From, static_cast<size_t>(Size)); break;
        }
    }

private:
    struct TDrivingRow {
        int64_t FirstPair;
        size_t From;
        size_t To;
    };

    size_t FRecordSize;
    // The end of the last column's bytes or null flag.
    size_t FLeastBytes = 0;
    std::vector<TColumn> FColumns;
    TVOZWorkBuffer FRows;
    size_t FRowSize = 0;
    std::vector<uint8_t> FNulls;
    // The flags every row reads where no row has a NULL.
    std::vector<uint8_t> FNoNulls;
    size_t FWidth = 0;
    // Per driving row: its pairs, and its start at its index times
    // FRecordSize in FStarts.
    std::vector<TDrivingRow> FDriving;
    std::vector<uint8_t> FStarts;
    int64_t FCount = 0;
};

}  // namespace voz
