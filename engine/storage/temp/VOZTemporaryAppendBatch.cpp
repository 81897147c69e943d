#include "engine/storage/temp/VOZTemporaryAppendBatch.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"

namespace voz {

TVOZTemporaryAppendBatch::TVOZTemporaryAppendBatch(TVOZTemporaryTableData& Table, TVOZCursor& Cursor)
    : FTable(Table), FCursor(Cursor), FStride(static_cast<size_t>(Cursor.RecordBufferSize())) {
    assert(FStride > 0);
    // Room for a few records at first: most results of a statement run
    // many times are small.
    FRecords.resize(FStride * FirstRecords);
    FBlank.resize(FStride);
    FCursor.InternalInitRecord(FBlank.data(), true);
    FCursor.SetCurrentRecordBuffer(Record());
}

void TVOZTemporaryAppendBatch::Clear() {
#ifndef NDEBUG
    std::vector<uint8_t> fresh(FBlank);
    FCursor.InternalInitRecord(fresh.data(), true);
    assert(fresh == FBlank);
#endif
    std::memcpy(Record(), FBlank.data(), FStride);
}

bool TVOZTemporaryAppendBatch::Add() {
    assert(FCount < Records && (FCount + 1) * FStride <= FRecords.size());
    ++FCount;
    bool added = true;
    if (FCount * FStride == FRecords.size()) {
        // The records built so far move with the room they are in.
        if (FCount < Records)
            FRecords.resize(FStride * std::min(2 * FCount, Records));
        else
            added = Flush();
    }
    FCursor.SetCurrentRecordBuffer(Record());
    return added;
}

bool TVOZTemporaryAppendBatch::Flush() {
    const size_t count = FCount;
    // Taken either way: a refused batch is not offered again.
    FCount = 0;
    const bool added = FTable.AppendRecords(&FCursor, FRecords.data(), FStride, static_cast<int32_t>(count));
    FCursor.SetCurrentRecordBuffer(Record());
    return added;
}

}  // namespace voz
