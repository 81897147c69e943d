#include "engine/sql/plan/join/VOZJoinPairRecords.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypes.h"

namespace voz {

void TVOZJoinPairRecords::UseProbeRows(std::vector<TColumn> Columns, const uint8_t* Rows, size_t RowSize,
                                       const uint8_t* Nulls, size_t Width) {
    assert(FDriving.empty() && !FRows.Data());
#ifndef NDEBUG
    for (const TColumn& c : Columns)
        assert(c.Value < Width && c.Place >= 0 && static_cast<size_t>(c.Place) + static_cast<size_t>(c.Size) <= RowSize &&
               c.Offset >= 0 && static_cast<size_t>(c.Offset) + static_cast<size_t>(c.Size) <= FRecordSize);
#endif
    FLeastBytes = 0;
    for (const TColumn& c : Columns)
        FLeastBytes = std::max({FLeastBytes, static_cast<size_t>(c.Offset) + static_cast<size_t>(c.Size),
                                static_cast<size_t>(c.FieldNo) / 8 + 1});
    FColumns = std::move(Columns);
    FRowsAt = Rows;
    FRowSize = RowSize;
    FNoNulls.assign(Width, 0);
    FNullsAt = Nulls ? Nulls : FNoNulls.data();
    FWidth = Width;
}

void TVOZJoinPairRecords::AddDrivingRow(const uint8_t* Start, size_t From, size_t To) {
    assert(From < To && FRowsAt);
    FDriving.push_back({FCount, From, To});
    FStarts.insert(FStarts.end(), Start, Start + FRecordSize);
    FCount += static_cast<int64_t>(To - From);
}

void TVOZJoinPairRecords::ClearDrivingRows() {
    FDriving.clear();
    FStarts.clear();
    FCount = 0;
}

void TVOZJoinPairRecords::KeepProbeRows(TVOZWorkBuffer Rows, std::vector<uint8_t> Nulls) {
    // The rows lent are these buffers' bytes, which move with them.
    assert(Rows.Data() == FRowsAt && (Nulls.empty() ? FNullsAt == FNoNulls.data() : Nulls.data() == FNullsAt));
#ifndef NDEBUG
    // Every pair reads its probe row's bytes and flags within what is kept.
    size_t rows = 0;
    for (const TDrivingRow& row : FDriving) rows = std::max(rows, row.To);
    assert(rows * FRowSize <= Rows.Bytes() && (Nulls.empty() || rows * FWidth <= Nulls.size()));
#endif
    FRows = std::move(Rows);
    FNulls = std::move(Nulls);
}

void TVOZJoinPairRecords::Compose(int64_t First, int64_t Count, uint8_t* To, size_t Stride, size_t Bytes) const {
    assert(First >= 0 && Count >= 0 && First + Count <= FCount);
    if (Bytes < FLeastBytes || Bytes > FRecordSize) throw EVOZException(err::E10127);
    if (Count <= 0) return;
    // The driving row of the first pair: the last one whose first pair is
    // not past it.
    const auto after = std::upper_bound(FDriving.begin(), FDriving.end(), First,
                                        [](int64_t Pair, const TDrivingRow& Row) { return Pair < Row.FirstPair; });
    assert(after != FDriving.begin());
    size_t row = static_cast<size_t>(after - FDriving.begin()) - 1;
    size_t probe = FDriving[row].From + static_cast<size_t>(First - FDriving[row].FirstPair);
    // In locals: the records' bytes written below may be any memory to the
    // compiler, which would read these again after every byte written.
    // Without a NULL every row reads the one row of flags.
    const uint8_t* const rows = FRowsAt;
    const uint8_t* const nulls = FNullsAt;
    const size_t nullsStride = FNullsAt == FNoNulls.data() ? 0 : FWidth;
    const size_t rowSize = FRowSize;
    const size_t size = FRecordSize;
    const size_t bytesMade = Bytes;
    const TColumn* const columns = FColumns.data();
    const TColumn* const columnsEnd = columns + FColumns.size();
    const uint8_t* start = FStarts.data() + row * size;
    size_t end = FDriving[row].To;
    for (int64_t made = 0; made < Count; ++made, ++probe, To += Stride) {
        if (probe == end) {
            ++row;
            assert(row < FDriving.size());
            probe = FDriving[row].From;
            end = FDriving[row].To;
            start = FStarts.data() + row * size;
        }
        std::memcpy(To, start, bytesMade);
        const uint8_t* bytes = rows + probe * rowSize;
        const uint8_t* flags = nulls + probe * nullsStride;
        for (const TColumn* column = columns; column != columnsEnd; ++column) {
            const TColumn& c = *column;
            // A NULL keeps the start's blank bytes, as the writer leaves
            // them.
            const bool null = flags[c.Value] != 0;
            if (!null) CopyColumn(To + c.Offset, bytes + c.Place, c.Size);
            SetNullFlag(null, c.FieldNo, To);
        }
    }
}

}  // namespace voz
