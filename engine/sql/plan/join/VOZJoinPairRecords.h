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
// driving row, each with the probe rows From to To - 1 in turn. A join
// that writes its pairs out makes them with the same loop, a driving row
// at a time, from the probe rows it lends. A pair's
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

    // Before the first driving row: the probe rows, RowSize bytes apart
    // from Rows, their null flags Width apart from Nulls (nullptr: no row
    // has a NULL), and the columns written from them. The rows stay the
    // lender's, who keeps them as they are while the pairs are made, until
    // KeepProbeRows.
    void UseProbeRows(std::vector<TColumn> Columns, const uint8_t* Rows, size_t RowSize, const uint8_t* Nulls,
                      size_t Width);
    // The next driving row: its start record (RecordSize bytes, copied)
    // and its probe rows From to To - 1 (From < To).
    void AddDrivingRow(const uint8_t* Start, size_t From, size_t To);
    // Forgets the driving rows added, their pairs written out: the next
    // one's pairs are numbered from 0.
    void ClearDrivingRows();
    // Takes over the probe rows lent to UseProbeRows (Rows and Nulls, the
    // buffers they lie in; Nulls empty where no row has a NULL).
    void KeepProbeRows(TVOZWorkBuffer Rows, std::vector<uint8_t> Nulls);

    // Bytes the pairs of DrivingRows driving rows hold, made when read,
    // with the probe rows' ProbeBytes (flags included): each driving row's
    // start and place. A join whose driving rows have a partner or two
    // each holds more than its pairs written out would take.
    static uint64_t HeldBytesFor(size_t RecordSize, uint64_t DrivingRows, uint64_t ProbeBytes) {
        return DrivingRows * (RecordSize + sizeof(TDrivingRow)) + ProbeBytes;
    }
    // What they hold, once the probe rows are kept.
    uint64_t HeldBytes() const { return HeldBytesFor(FRecordSize, FDriving.size(), FRows.Bytes() + FNulls.size()); }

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
    // The probe rows and their flags (FNoNulls where no row has a NULL):
    // lent, or in FRows and FNulls once kept.
    const uint8_t* FRowsAt = nullptr;
    const uint8_t* FNullsAt = nullptr;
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
