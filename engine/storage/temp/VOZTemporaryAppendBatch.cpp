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
    FRecords.resize(FStride * (1 + FCapacity));
    FCursor.InternalInitRecord(Blank(), true);
    FCursor.SetCurrentRecordBuffer(Record());
}

void TVOZTemporaryAppendBatch::Clear() {
#ifndef NDEBUG
    std::vector<uint8_t> fresh(Blank(), Blank() + FStride);
    FCursor.InternalInitRecord(fresh.data(), true);
    assert(std::memcmp(fresh.data(), Blank(), FStride) == 0);
#endif
    std::memcpy(Record(), Blank(), FStride);
}

bool TVOZTemporaryAppendBatch::GrowOrFlush() {
    assert(FCount == FCapacity && (1 + FCapacity) * FStride == FRecords.size());
    if (FCapacity == Records) return Flush();
    // The records built so far move with the room they are in.
    FCapacity = std::min(2 * FCapacity, Records);
    FRecords.resize(FStride * (1 + FCapacity));
    FCursor.SetCurrentRecordBuffer(Record());
    return true;
}

bool TVOZTemporaryAppendBatch::Flush() {
    const size_t count = FCount;
    // Taken either way: a refused batch is not offered again.
    FCount = 0;
    const bool added = FTable.AppendRecords(&FCursor, FirstRecord(), FStride, static_cast<int32_t>(count));
    FCursor.SetCurrentRecordBuffer(Record());
    return added;
}

}  // namespace voz
